#pragma once
// Exact order statistics of round trips with deletion: a radix tree of counts over
// the microsecond values (32 slots a node, six levels), nodes made on demand and
// given back when their count falls to zero. Adding and removing touch six
// counters; a rank query scans at most 32 counters a level. Memory follows the
// number of distinct values in it, not the number of samples: a leaf counts in
// bytes until one of its counts needs more, then in 16, then in 32 bits.
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

class RttRankCounts
{
public:
    RttRankCounts();

    void Add(uint32_t rttUs);
    // The value must be in it.
    void Remove(uint32_t rttUs);
    void Clear();

    uint64_t Count() const { return m_count; }
    // The value of 0-based rank k in ascending order; k < Count().
    uint32_t ValueAtRank(uint64_t k) const;
    // Nearest rank: the smallest value with at least percent % of all values at or
    // below it, the value of 1-based rank ceil(percent * n / 100). 0 when empty.
    uint32_t Percentile(int percent) const;

private:
    static constexpr int kSlotBits = 5;
    static constexpr int kSlots = 1 << kSlotBits;
    static constexpr int kInnerLevels = 5;
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Inner
    {
        uint32_t count[kSlots];
        uint32_t child[kSlots]; // below the last inner level: a leaf reference
    };
    // A leaf reference: its width (0: 8, 1: 16, 2: 32 bits) above its index.
    static constexpr int kWidthShift = 30;
    template <typename T>
    struct Pool
    {
        std::deque<T> items; // a deque grows without copying
        std::vector<uint32_t> free;
        uint32_t Make(const T& from);
    };
    template <typename C>
    using Leaves = Pool<std::array<C, kSlots>>;

    static int Slot(uint32_t value, int level) { return (value >> (kSlotBits * (kInnerLevels - level))) & (kSlots - 1); }
    uint32_t NewInner();
    void CountInLeaf(uint32_t& leaf, int slot);
    void UncountInLeaf(uint32_t leaf, int slot);
    void FreeLeaf(uint32_t leaf);

    Pool<Inner> m_inner;
    Leaves<uint8_t> m_leaves8;
    Leaves<uint16_t> m_leaves16;
    Leaves<uint32_t> m_leaves32;
    uint64_t m_count = 0;
};
