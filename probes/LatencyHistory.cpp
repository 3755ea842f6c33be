/*
 * Keeps latency samples in time order in a row of fixed-size chunks and summarizes ranges of them
 * without reading every sample. Push appends to the newest chunk and folds the sample into three
 * levels of summaries: small blocks, larger blocks and the whole chunk. LowerBound turns a time
 * into an index, and Summarize combines the largest blocks that fit between two indices. Indices
 * keep counting when the oldest chunk is dropped; m_firstChunk maps them to positions in m_chunks.
 * ResolveNewest and PopNewest change the last sample and must keep all three levels in step.
 */
#include "probes/LatencyHistory.h"

#include <algorithm>

using namespace LatencyPacking;

namespace {
// 512 samples to a level-0 block and 8,192 to a level-2 block, which is 16 level-0 blocks.
constexpr int kLevel0Bits = 9;
constexpr int kLevel2Bits = 13;
constexpr uint32_t kOffsetMask = uint32_t(LatencyHistory::kChunkSize - 1);
} // namespace

// Samples are left uninitialised (new without braces) so that a chunk costs
// resident memory only as it fills.
struct LatencyHistory::Chunk
{
    // The time of the first sample; each sample stores its offset from it.
    qint64 baseTime;
    uint64_t samples[kChunkSize];
    LatencySummary level0[kChunkSize >> kLevel0Bits];
    LatencySummary level2[kChunkSize >> kLevel2Bits];
    LatencySummary all;
};

LatencySummary LatencySummary::Of(uint64_t packed)
{
    LatencySummary s;
    const LatencyOutcome outcome = Outcome(packed);
    if (outcome == LatencyOutcome::Answered) {
        s.minUs = s.maxUs = Rtt(packed);
        s.sumUs = s.minUs;
        s.answered = 1;
        s.leadingBreak = GapBefore(packed);
    } else {
        // Without an answer there is nothing to trail, so the break counts as leading.
        s.lost = IsLost(outcome);
        s.leadingBreak = IsLost(outcome) || GapBefore(packed);
    }
    return s;
}

// The order matters: a must come directly before b. A leading break lies before the first answer,
// a trailing one after the last; breaks between two answers are dropped.
LatencySummary LatencySummary::Combine(const LatencySummary& a, const LatencySummary& b)
{
    LatencySummary r;
    r.minUs = std::min(a.minUs, b.minUs);
    r.maxUs = std::max(a.maxUs, b.maxUs);
    r.sumUs = a.sumUs + b.sumUs;
    r.answered = a.answered + b.answered;
    r.lost = a.lost + b.lost;
    r.leadingBreak = a.answered ? a.leadingBreak : a.leadingBreak | b.leadingBreak;
    // When b has no answer, its leading breaks follow a's last answer: answered then lost gives a
    // trailing break, and one more answer clears it.
    r.trailingBreak = b.answered ? b.trailingBreak : a.answered ? a.trailingBreak | b.leadingBreak : 0;
    return r;
}

// Combine over Of for each sample, in one tight loop: the ends of every column
// are walked sample by sample.
static LatencySummary Scan(const uint64_t* p, const uint64_t* end)
{
    uint32_t minUs = UINT32_MAX, maxUs = 0, answered = 0, lost = 0;
    uint64_t sumUs = 0;
    bool leading = false, trailing = false;
    for (; p < end; ++p) {
        const uint64_t packed = *p;
        const LatencyOutcome outcome = Outcome(packed);
        if (outcome == LatencyOutcome::Answered) {
            const uint32_t rtt = Rtt(packed);
            minUs = std::min(minUs, rtt);
            maxUs = std::max(maxUs, rtt);
            sumUs += rtt;
            // Only a gap before the first answer leads; a later one lies between answers.
            leading = leading || (answered == 0 && GapBefore(packed));
            trailing = false;
            ++answered;
        } else {
            const bool isLost = IsLost(outcome);
            lost += isLost;
            const bool broken = isLost || GapBefore(packed);
            (answered ? trailing : leading) |= broken;
        }
    }
    LatencySummary s;
    s.minUs = minUs;
    s.maxUs = maxUs;
    s.sumUs = sumUs;
    s.answered = answered;
    s.lost = lost;
    s.leadingBreak = leading;
    s.trailingBreak = trailing;
    return s;
}

// At least two chunks, so that dropping the oldest still leaves a full chunk of samples.
LatencyHistory::LatencyHistory(uint64_t cap) : m_cap(std::max(cap, 2 * kChunkSize)) {}

LatencyHistory::~LatencyHistory() = default;

// The index must be a retained one, from FirstIndex() up to but not including m_end.
LatencyHistory::Chunk& LatencyHistory::ChunkOf(uint64_t index) const
{
    return *m_chunks[size_t((index >> kChunkBits) - m_firstChunk)];
}

// Foretells the drop in Push with the same test; the two must change together.
uint64_t LatencyHistory::FirstIndexAfterPush() const
{
    return Size() >= m_cap ? FirstIndex() + kChunkSize : FirstIndex();
}

uint64_t LatencyHistory::Packed(uint64_t index) const
{
    return ChunkOf(index).samples[index & kOffsetMask];
}

qint64 LatencyHistory::TimeAt(uint64_t index) const
{
    const Chunk& chunk = ChunkOf(index);
    return chunk.baseTime + qint64(TimeOffset(chunk.samples[index & kOffsetMask]));
}

LatencySample LatencyHistory::At(uint64_t index) const
{
    const uint64_t packed = Packed(index);
    return {TimeAt(index), Outcome(packed), Rtt(packed), GapBefore(packed)};
}

void LatencyHistory::Push(const LatencySample& sample)
{
    // Time never runs backwards here: after 1000, a sample at 990 is stored as 1000. The binary
    // searches in LowerBound and the unsigned offset below depend on it.
    const qint64 time = Empty() ? sample.timeMs : std::max(sample.timeMs, m_lastTime);
    if (Size() >= m_cap) {
        m_chunks.pop_front();
        ++m_firstChunk;
    }
    const uint32_t offset = uint32_t(m_end & kOffsetMask);
    if (offset == 0) {
        m_chunks.push_back(std::unique_ptr<Chunk>(new Chunk));
        m_chunks.back()->baseTime = time;
    }
    Chunk& chunk = *m_chunks.back();
    const uint64_t packed = Pack(sample.outcome, sample.rttUs, sample.gapBefore, uint64_t(time - chunk.baseTime));
    chunk.samples[offset] = packed;
    const LatencySummary one = LatencySummary::Of(packed);
    auto add = [&](LatencySummary& s, int bits) {
        // The first sample of a block overwrites its summary, which may be uninitialised or left
        // over from a popped sample. Offset 512 starts level0[1] but is combined into level2[0].
        s = (offset & ((1u << bits) - 1)) == 0 ? one : LatencySummary::Combine(s, one);
    };
    add(chunk.level0[offset >> kLevel0Bits], kLevel0Bits);
    add(chunk.level2[offset >> kLevel2Bits], kLevel2Bits);
    add(chunk.all, kChunkBits);
    m_lastTime = time;
    ++m_end;
}

// Completes the newest sample in place, keeping its time and gap. Adding to the summaries is
// enough only because a sample in flight has added neither an answer nor a loss.
void LatencyHistory::ResolveNewest(LatencyOutcome outcome, uint32_t rttUs)
{
    if (Empty())
        return;
    const uint64_t index = m_end - 1;
    Chunk& chunk = ChunkOf(index);
    const uint32_t offset = uint32_t(index & kOffsetMask);
    uint64_t& packed = chunk.samples[offset];
    if (Outcome(packed) != LatencyOutcome::InFlight)
        return;
    packed = Pack(outcome, rttUs, GapBefore(packed), TimeOffset(packed));
    // The newest sample's gap is counted already: its outcome is what follows.
    const LatencySummary one = LatencySummary::Of(Pack(outcome, rttUs, false, 0));
    for (LatencySummary* s : {&chunk.level0[offset >> kLevel0Bits],
                              &chunk.level2[offset >> kLevel2Bits], &chunk.all})
        *s = LatencySummary::Combine(*s, one);
}

void LatencyHistory::PopNewest()
{
    if (Empty())
        return;
    // A minimum or maximum cannot be subtracted, so the blocks around the new last sample are
    // rebuilt instead. At offset 0 the popped sample was alone in its chunk, and the chunk goes.
    --m_end;
    const uint32_t offset = uint32_t(m_end & kOffsetMask);
    if (offset == 0) {
        m_chunks.pop_back();
        if (m_chunks.empty())
            m_firstChunk = m_end >> kChunkBits;
    } else {
        Rebuild(*m_chunks.back(), offset - 1, offset);
    }
    // When empty, the old m_lastTime can stay: Push ignores it then.
    if (!Empty())
        m_lastTime = LastTime();
}

// Works upwards, since each level reads the one below. With offset 600 and 601 filled, level0[1]
// comes from samples 512 to 600, level2[0] from level0[0] and level0[1], and the chunk from
// level2[0].
void LatencyHistory::Rebuild(Chunk& chunk, uint32_t offset, uint32_t filled)
{
    auto rebuild = [&](LatencySummary& target, const auto& parts, int partBits, int bits) {
        const uint32_t begin = (offset >> bits) << bits;
        LatencySummary s;
        for (uint32_t i = begin; i < std::min(filled, begin + (1u << bits)); i += 1u << partBits)
            s = LatencySummary::Combine(s, parts(i));
        target = s;
    };
    rebuild(chunk.level0[offset >> kLevel0Bits], [&](uint32_t i) { return LatencySummary::Of(chunk.samples[i]); },
            0, kLevel0Bits);
    rebuild(chunk.level2[offset >> kLevel2Bits], [&](uint32_t i) { return chunk.level0[i >> kLevel0Bits]; },
            kLevel0Bits, kLevel2Bits);
    rebuild(chunk.all, [&](uint32_t i) { return chunk.level2[i >> kLevel2Bits]; }, kLevel2Bits, kChunkBits);
}

// Indices start again at 0, so those taken before no longer apply.
void LatencyHistory::Clear()
{
    m_chunks.clear();
    m_firstChunk = 0;
    m_end = 0;
    m_lastTime = 0;
}

uint64_t LatencyHistory::LowerBound(qint64 timeMs) const
{
    // Past these two exits some sample lies before timeMs and some at or after it, so stepping
    // back from the partition point below stays inside m_chunks.
    if (Empty() || FirstTime() >= timeMs)
        return FirstIndex();
    if (m_lastTime < timeMs)
        return m_end;
    // The last sample before timeMs, found chunk, block, sample; the answer follows it.
    const auto chunkIt = std::partition_point(m_chunks.begin(), m_chunks.end(),
                                              [&](const auto& c) { return c->baseTime < timeMs; }) - 1;
    const Chunk& chunk = **chunkIt;
    const uint64_t chunkStart = (m_firstChunk + uint64_t(chunkIt - m_chunks.begin())) << kChunkBits;
    const uint32_t filled = uint32_t(std::min<uint64_t>(kChunkSize, m_end - chunkStart));
    const uint64_t offsetLimit = uint64_t(timeMs - chunk.baseTime);
    auto before = [&](uint64_t p) { return TimeOffset(p) < offsetLimit; };
    // Level-0 blocks by their first sample, then samples within the block.
    uint32_t low = 0, high = (filled + (1u << kLevel0Bits) - 1) >> kLevel0Bits;
    // Block low starts before timeMs; block high, if there is one, does not. 600 filled samples
    // make 2 blocks.
    while (high - low > 1) {
        const uint32_t middle = (low + high) / 2;
        (before(chunk.samples[middle << kLevel0Bits]) ? low : high) = middle;
    }
    const uint32_t begin = low << kLevel0Bits;
    const uint32_t end = std::min(filled, begin + (1u << kLevel0Bits));
    const uint64_t* last = std::partition_point(chunk.samples + begin, chunk.samples + end, before);
    return chunkStart + uint64_t(last - chunk.samples);
}

// Clamps the range, then walks it from left to right as Combine requires; an empty range gives the
// default summary. From 500 to 9000 it scans 12 samples, takes 15 level-0 blocks up to 8192 and
// one more up to 8704, then scans the last 296.
LatencySummary LatencyHistory::Summarize(uint64_t begin, uint64_t end) const
{
    begin = std::max(begin, FirstIndex());
    end = std::min(end, m_end);
    LatencySummary s;
    while (begin < end) {
        const Chunk& chunk = ChunkOf(begin);
        const uint32_t offset = uint32_t(begin & kOffsetMask);
        const uint64_t left = end - begin;
        // A block is used only if the range covers it whole, so a partly filled one is never taken
        // for full.
        auto fits = [&](int bits) { return (offset & ((1u << bits) - 1)) == 0 && left >= (uint64_t(1) << bits); };
        if (fits(kChunkBits)) {
            s = LatencySummary::Combine(s, chunk.all);
            begin += kChunkSize;
        } else if (fits(kLevel2Bits)) {
            s = LatencySummary::Combine(s, chunk.level2[offset >> kLevel2Bits]);
            begin += 1u << kLevel2Bits;
        } else if (fits(kLevel0Bits)) {
            s = LatencySummary::Combine(s, chunk.level0[offset >> kLevel0Bits]);
            begin += 1u << kLevel0Bits;
        } else {
            // Up to the next level-0 block or the end, whichever comes first.
            const uint32_t blockEnd = ((offset >> kLevel0Bits) + 1) << kLevel0Bits;
            const uint32_t stop = uint32_t(std::min<uint64_t>(blockEnd, offset + left));
            s = LatencySummary::Combine(s, Scan(chunk.samples + offset, chunk.samples + stop));
            begin += stop - offset;
        }
    }
    return s;
}
