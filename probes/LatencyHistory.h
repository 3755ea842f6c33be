#pragma once
// The stored requests of one latency source, oldest dropped past a cap, with a
// summary pyramid so that any range of them summarises in time that does not
// grow with the history: chunks of 65,536 samples, each with summaries of its
// blocks of 512 and 8,192 samples and of itself: about 8.05 bytes a sample.
//
// Samples are numbered from the first one ever pushed; the stored ones are
// [FirstIndex(), EndIndex()). Times never go backwards (an earlier time is taken
// as the newest one). One thread uses a history.
#include "probes/LatencySample.h"

#include <cstdint>
#include <deque>
#include <memory>

// What a range of samples holds. A break is a loss, or a gap before a sample.
struct LatencySummary
{
    uint32_t minUs = UINT32_MAX;
    uint32_t maxUs = 0;
    uint64_t sumUs = 0;
    uint32_t answered = 0;
    uint32_t lost : 30 = 0;
    // With answers: a break before the first / after the last one. Without: any break.
    uint32_t leadingBreak : 1 = 0;
    uint32_t trailingBreak : 1 = 0;

    static LatencySummary Of(uint64_t packed);
    // a followed by b.
    static LatencySummary Combine(const LatencySummary& a, const LatencySummary& b);
};

class LatencyHistory
{
public:
    static constexpr int kChunkBits = 16;
    static constexpr uint64_t kChunkSize = uint64_t(1) << kChunkBits;
    static constexpr uint64_t kDefaultCap = 10'000'000;

    // cap: at least two chunks. When full, a push drops the oldest chunk.
    explicit LatencyHistory(uint64_t cap = kDefaultCap);
    ~LatencyHistory();

    uint64_t Cap() const { return m_cap; }
    uint64_t FirstIndex() const { return m_firstChunk << kChunkBits; }
    uint64_t EndIndex() const { return m_end; }
    uint64_t Size() const { return m_end - FirstIndex(); }
    bool Empty() const { return m_end == FirstIndex(); }
    // The first index that stays after the next push (FirstIndex() unless full).
    uint64_t FirstIndexAfterPush() const;

    uint64_t Packed(uint64_t index) const;
    qint64 TimeAt(uint64_t index) const;
    LatencySample At(uint64_t index) const;
    qint64 FirstTime() const { return TimeAt(FirstIndex()); }
    qint64 LastTime() const { return TimeAt(m_end - 1); }
    // The first stored index whose time is at least timeMs (EndIndex() if none).
    uint64_t LowerBound(qint64 timeMs) const;

    void Push(const LatencySample& sample);
    // Gives the newest sample, which is in flight, its outcome.
    void ResolveNewest(LatencyOutcome outcome, uint32_t rttUs);
    // Takes the newest sample away.
    void PopNewest();
    void Clear();

    // [begin, end) clipped to the stored samples.
    LatencySummary Summarize(uint64_t begin, uint64_t end) const;

private:
    struct Chunk;
    Chunk& ChunkOf(uint64_t index) const;
    void Rebuild(Chunk& chunk, uint32_t offset, uint32_t filled);

    const uint64_t m_cap;
    std::deque<std::unique_ptr<Chunk>> m_chunks;
    uint64_t m_firstChunk = 0;
    uint64_t m_end = 0;
    qint64 m_lastTime = 0;
};
