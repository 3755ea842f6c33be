/*
 * Keeps a collection of round trips as a tree of digit counts. Add and Remove walk the same path,
 * one five-bit digit a level, and an inner slot counts all values below it, so a rank query can
 * choose its slot by subtracting counts. Nodes refer to each other by index, which stays valid
 * when a vector grows. A value of 100, which is 3 * 32 + 4, takes slot 0 on four levels, slot 3 on
 * the fifth and slot 4 in the leaf.
 */
#include "probes/RttRankCounts.h"

#include <algorithm>

RttRankCounts::RttRankCounts()
{
    Clear();
}

void RttRankCounts::Clear()
{
    m_inner.clear();
    m_leaves.clear();
    m_freeInner.clear();
    m_freeLeaves.clear();
    m_count = 0;
    // With the vectors and free lists empty, the root gets index 0, where each walk starts.
    NewInner();
}

int32_t RttRankCounts::NewInner()
{
    Inner node;
    std::fill(std::begin(node.count), std::end(node.count), 0u);
    std::fill(std::begin(node.child), std::end(node.child), -1);
    if (!m_freeInner.empty()) {
        const int32_t index = m_freeInner.back();
        m_freeInner.pop_back();
        m_inner[size_t(index)] = node;
        return index;
    }
    m_inner.push_back(node);
    return int32_t(m_inner.size() - 1);
}

int32_t RttRankCounts::NewLeaf()
{
    Leaf leaf;
    std::fill(std::begin(leaf.count), std::end(leaf.count), 0u);
    if (!m_freeLeaves.empty()) {
        const int32_t index = m_freeLeaves.back();
        m_freeLeaves.pop_back();
        m_leaves[size_t(index)] = leaf;
        return index;
    }
    m_leaves.push_back(leaf);
    return int32_t(m_leaves.size() - 1);
}

void RttRankCounts::Add(uint32_t rttUs)
{
    int32_t node = 0;
    for (int level = 0; level < kInnerLevels; ++level) {
        const int slot = Slot(rttUs, level);
        ++m_inner[size_t(node)].count[slot];
        int32_t child = m_inner[size_t(node)].child[slot];
        if (child < 0) {
            child = level + 1 < kInnerLevels ? NewInner() : NewLeaf();
            // The node is looked up again by index, because NewInner may have moved the vector's
            // storage.
            m_inner[size_t(node)].child[slot] = child;
        }
        node = child;
    }
    ++m_leaves[size_t(node)].count[rttUs & (kSlots - 1)];
    ++m_count;
}

void RttRankCounts::Remove(uint32_t rttUs)
{
    int32_t path[kInnerLevels + 1];
    int emptiedAt = -1; // the highest level whose slot fell to zero
    int32_t node = 0;
    for (int level = 0; level < kInnerLevels; ++level) {
        path[level] = node;
        const int slot = Slot(rttUs, level);
        if (--m_inner[size_t(node)].count[slot] == 0 && emptiedAt < 0)
            emptiedAt = level;
        node = m_inner[size_t(node)].child[slot];
    }
    path[kInnerLevels] = node;
    --m_leaves[size_t(node)].count[rttUs & (kSlots - 1)];
    --m_count;
    if (emptiedAt < 0)
        return;
    // Everything below an emptied slot held only this value: give it back.
    m_inner[size_t(path[emptiedAt])].child[Slot(rttUs, emptiedAt)] = -1;
    // The node at emptiedAt itself stays: it is the root or still counts other values in its other
    // slots.
    for (int level = emptiedAt + 1; level < kInnerLevels; ++level)
        m_freeInner.push_back(path[level]);
    m_freeLeaves.push_back(path[kInnerLevels]);
}

uint32_t RttRankCounts::ValueAtRank(uint64_t k) const
{
    // High ranks are found from the top, so a p95 scans as little as a p5.
    const bool fromTop = k >= m_count / 2;
    // From the top the rank is counted backwards: of 10 values, k = 8 leaves 1, the second
    // largest.
    uint64_t rest = fromTop ? m_count - 1 - k : k;
    uint32_t value = 0;
    auto pick = [&](const uint32_t* counts) {
        for (int i = 0; i < kSlots; ++i) {
            const int slot = fromTop ? kSlots - 1 - i : i;
            if (rest < counts[slot])
                return slot;
            rest -= counts[slot];
        }
        return fromTop ? 0 : kSlots - 1; // only for a rank out of range
    };
    int32_t node = 0;
    for (int level = 0; level < kInnerLevels; ++level) {
        const Inner& inner = m_inner[size_t(node)];
        const int slot = pick(inner.count);
        value = value << kSlotBits | uint32_t(slot);
        node = inner.child[slot];
        if (node < 0)
            return value << (kSlotBits * (kInnerLevels - level));
    }
    return value << kSlotBits | uint32_t(pick(m_leaves[size_t(node)].count));
}

uint32_t RttRankCounts::Percentile(int percent) const
{
    if (m_count == 0)
        return 0;
    // Of 7 values, 50 percent gives 449 / 100 = 4, the median, and 95 percent gives 764 / 100 = 7,
    // the largest. The clamp below turns 0 percent into the smallest value.
    const uint64_t rank = (uint64_t(percent) * m_count + 99) / 100; // ceil, 1-based
    return ValueAtRank(std::clamp<uint64_t>(rank, 1, m_count) - 1);
}
