#pragma once
// Exact order statistics of round trips with deletion: a radix tree of counts over
// the microsecond values (32 slots a node, six levels), nodes made on demand and
// given back when their count falls to zero. Adding and removing touch six
// counters; a rank query scans at most 32 counters a level. Memory follows the
// number of distinct values in it, not the number of samples.
#include <cstdint>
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
    struct Inner
    {
        uint32_t count[kSlots];
        int32_t child[kSlots];
    };
    struct Leaf
    {
        uint32_t count[kSlots];
    };
    static int Slot(uint32_t value, int level) { return (value >> (kSlotBits * (kInnerLevels - level))) & (kSlots - 1); }
    int32_t NewInner();
    int32_t NewLeaf();

    std::vector<Inner> m_inner;
    std::vector<Leaf> m_leaves;
    std::vector<int32_t> m_freeInner;
    std::vector<int32_t> m_freeLeaves;
    uint64_t m_count = 0;
};
