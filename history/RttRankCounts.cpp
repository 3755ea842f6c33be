/*
 * Keeps a count for each distinct value in a tree that Add() and Remove() walk from the root, five
 * bits of the value at a time, down to a leaf. An inner slot counts the values below it, so
 * ValueAtRank() can skip whole subtrees, and Percentile() turns a percentage into such a rank.
 * Nodes and leaves live in pools and point to each other by index, with freed indexes handed out
 * again. The root is inner node 0, which Clear() must make before anything is added.
 */
#include "history/RttRankCounts.h"

#include <algorithm>
#include <limits>

// A freed index is used again before the pool grows. The whole item is overwritten, so counts left
// over from its last use do not show.
template <typename T>
uint32_t RttRankCounts::Pool<T>::Make(const T& from)
{
    if (!free.empty()) {
        const uint32_t index = free.back();
        free.pop_back();
        items[index] = from;
        return index;
    }
    items.push_back(from);
    return uint32_t(items.size() - 1);
}

RttRankCounts::RttRankCounts()
{
    Clear();
}

void RttRankCounts::Clear()
{
    m_inner = {};
    m_leaves8 = {};
    m_leaves16 = {};
    m_leaves32 = {};
    m_count = 0;
    // With the pools just emptied, the new root gets index 0, where the walks start.
    NewInner();
}

uint32_t RttRankCounts::NewInner()
{
    Inner node;
    std::fill(std::begin(node.count), std::end(node.count), 0u);
    std::fill(std::begin(node.child), std::end(node.child), kNone);
    return m_inner.Make(node);
}

namespace {
template <typename To, typename From>
std::array<To, 32> Widened(const std::array<From, 32>& from)
{
    std::array<To, 32> to;
    std::copy(from.begin(), from.end(), to.begin());
    return to;
}
} // namespace

// Takes the reference by reference because it may change: a new leaf replaces kNone, and a full
// count moves the leaf to the next wider pool. The caller must store the result back in the
// parent.
void RttRankCounts::CountInLeaf(uint32_t& leaf, int slot)
{
    if (leaf == kNone)
        leaf = m_leaves8.Make({});
    const uint32_t index = leaf & ((1u << kWidthShift) - 1);
    switch (leaf >> kWidthShift) {
    case 0:
        if (m_leaves8.items[index][slot] < std::numeric_limits<uint8_t>::max()) {
            ++m_leaves8.items[index][slot];
            return;
        }
        // A count at 255 cannot take the 256th sample, so all 32 counts are copied to a 16-bit
        // leaf and the call repeats there, giving 256. The old index is then free. Uncounting does
        // not narrow a leaf again.
        leaf = 1u << kWidthShift | m_leaves16.Make(Widened<uint16_t>(m_leaves8.items[index]));
        m_leaves8.free.push_back(index);
        return CountInLeaf(leaf, slot);
    case 1:
        if (m_leaves16.items[index][slot] < std::numeric_limits<uint16_t>::max()) {
            ++m_leaves16.items[index][slot];
            return;
        }
        leaf = 2u << kWidthShift | m_leaves32.Make(Widened<uint32_t>(m_leaves16.items[index]));
        m_leaves16.free.push_back(index);
        return CountInLeaf(leaf, slot);
    default:
        ++m_leaves32.items[index][slot];
    }
}

void RttRankCounts::UncountInLeaf(uint32_t leaf, int slot)
{
    const uint32_t index = leaf & ((1u << kWidthShift) - 1);
    switch (leaf >> kWidthShift) {
    case 0: --m_leaves8.items[index][slot]; break;
    case 1: --m_leaves16.items[index][slot]; break;
    default: --m_leaves32.items[index][slot];
    }
}

void RttRankCounts::FreeLeaf(uint32_t leaf)
{
    const uint32_t index = leaf & ((1u << kWidthShift) - 1);
    switch (leaf >> kWidthShift) {
    case 0: m_leaves8.free.push_back(index); break;
    case 1: m_leaves16.free.push_back(index); break;
    default: m_leaves32.free.push_back(index);
    }
}

void RttRankCounts::Add(uint32_t rttUs)
{
    uint32_t node = 0;
    for (int level = 0; level < kInnerLevels; ++level) {
        // Levels 0 to 4 use bits 29 down to 5, the leaf the last five. So 1000 goes through slot 0
        // four times, then slot 31, then leaf slot 8, as 31 * 32 + 8 = 1000.
        const int slot = Slot(rttUs, level);
        ++m_inner.items[node].count[slot];
        if (level + 1 == kInnerLevels) {
            uint32_t leaf = m_inner.items[node].child[slot];
            CountInLeaf(leaf, rttUs & (kSlots - 1));
            m_inner.items[node].child[slot] = leaf;
            break;
        }
        uint32_t child = m_inner.items[node].child[slot];
        if (child == kNone) {
            child = NewInner();
            m_inner.items[node].child[slot] = child;
        }
        node = child;
    }
    ++m_count;
}

void RttRankCounts::Remove(uint32_t rttUs)
{
    uint32_t path[kInnerLevels + 1];
    int emptiedAt = -1; // the highest level whose slot fell to zero
    uint32_t node = 0;
    for (int level = 0; level < kInnerLevels; ++level) {
        path[level] = node;
        const int slot = Slot(rttUs, level);
        // An upper slot counts all that lies below it, so once one falls to zero the slots under
        // it on this path do too. The first one found is the place to cut.
        if (--m_inner.items[node].count[slot] == 0 && emptiedAt < 0)
            emptiedAt = level;
        node = m_inner.items[node].child[slot];
    }
    path[kInnerLevels] = node; // the leaf
    UncountInLeaf(node, rttUs & (kSlots - 1));
    --m_count;
    if (emptiedAt < 0)
        return;
    // Everything below an emptied slot held only this value: give it back.
    m_inner.items[path[emptiedAt]].child[Slot(rttUs, emptiedAt)] = kNone;
    // Starts below the emptied slot's own node, which may still hold other values. This also keeps
    // the root from being freed.
    for (int level = emptiedAt + 1; level < kInnerLevels; ++level)
        m_inner.free.push_back(path[level]);
    FreeLeaf(path[kInnerLevels]);
}

uint32_t RttRankCounts::ValueAtRank(uint64_t k) const
{
    // High ranks are found from the top, so a p95 scans as little as a p5.
    const bool fromTop = k >= m_count / 2;
    // From the top, the rank is counted down from the largest value: with 10 values, k = 9 gives
    // rest 0, the first one met from the high end.
    uint64_t rest = fromTop ? m_count - 1 - k : k;
    uint32_t value = 0;
    // Leaves in rest the rank within the slot it picked, so the next level goes on from there. The
    // levels must therefore be picked in order.
    auto pick = [&](const auto& counts) {
        for (int i = 0; i < kSlots; ++i) {
            const int slot = fromTop ? kSlots - 1 - i : i;
            if (rest < counts[slot])
                return slot;
            rest -= counts[slot];
        }
        return fromTop ? 0 : kSlots - 1; // only for a rank out of range
    };
    uint32_t node = 0;
    for (int level = 0; level < kInnerLevels; ++level) {
        const Inner& inner = m_inner.items[node];
        const int slot = pick(inner.count);
        value = value << kSlotBits | uint32_t(slot);
        node = inner.child[slot];
        // A rank in range picks slots with a count above zero, and those have a child. This ends
        // the walk for other ranks, with the lower bits zero.
        if (node == kNone)
            return value << (kSlotBits * (kInnerLevels - level));
    }
    const uint32_t index = node & ((1u << kWidthShift) - 1);
    switch (node >> kWidthShift) {
    case 0: return value << kSlotBits | uint32_t(pick(m_leaves8.items[index]));
    case 1: return value << kSlotBits | uint32_t(pick(m_leaves16.items[index]));
    default: return value << kSlotBits | uint32_t(pick(m_leaves32.items[index]));
    }
}

uint32_t RttRankCounts::Percentile(int percent) const
{
    if (m_count == 0)
        return 0;
    const uint64_t rank = (uint64_t(percent) * m_count + 99) / 100; // ceil, 1-based
    // Percent 0 gives rank 0, which is raised to 1, the smallest value. For 50 % of 5 values, (250
    // + 99) / 100 = 3, so k = 2, the middle one.
    return ValueAtRank(std::clamp<uint64_t>(rank, 1, m_count) - 1);
}
