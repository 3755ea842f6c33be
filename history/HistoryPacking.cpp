/*
 * Packs one minute of samples into a compact run of bytes and reads it back. RawMinuteEncoder and
 * RawMinuteDecoder keep the same running state (offset, step and round trip so far) and must
 * change it in the same way, or the stored differences no longer add up. An encoder that continues
 * a blob first runs a decoder over it to take over that state.
 */
#include "history/HistoryPacking.h"

#include <algorithm>

namespace {

// Folds the sign into the lowest bit so that small differences of either sign stay small: 0, -1,
// 1, -2 become 0, 1, 2, 3.
uint64_t ZigZag(int64_t value)
{
    return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}

int64_t UnZigZag(uint64_t value)
{
    return int64_t(value >> 1) ^ -int64_t(value & 1);
}

// Seven bits a byte, lowest first, with the high bit set on each byte but the last: 300 becomes
// 0xAC 0x02.
void PutVarint(std::vector<uint8_t>& out, uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

constexpr uint64_t kAnswered = 0, kTimedOut = 1, kLostOther = 2, kAnsweredOther = 3;

} // namespace

RawMinuteEncoder::RawMinuteEncoder(qint64 minute, std::span<const uint8_t> existing)
    : m_minuteStartMs(minute * kMinuteMs), m_bytes(existing.begin(), existing.end())
{
    RawMinuteDecoder decoder(minute, existing);
    HistorySample sample;
    size_t count = 0;
    while (decoder.Next(sample))
        ++count;
    if (decoder.Damaged()) {
        // What follows the damage could not be read back: start the row afresh
        // from what could.
        m_bytes.clear();
        // The first decoder has already run up to the damage, so a second one reads the good
        // samples again.
        RawMinuteDecoder again(minute, existing);
        RawMinuteEncoder fresh(minute);
        while (again.Next(sample))
            fresh.Append(sample);
        *this = std::move(fresh);
        return;
    }
    m_previousOffset = decoder.PreviousOffset();
    m_previousStep = decoder.PreviousStep();
    m_previousRtt = decoder.PreviousRtt();
    m_count = count;
}

void RawMinuteEncoder::Append(const HistorySample& sample)
{
    // The clamp keeps the offset inside what the decoder accepts; one outside the minute would be
    // read back as damage.
    const int64_t offset = std::clamp<int64_t>(sample.timeMs - m_minuteStartMs, 0, kMinuteMs - 1);
    const int64_t step = offset - m_previousOffset;
    uint64_t kind;
    if (sample.Answered())
        kind = sample.outcome == RecordOutcome::Answered ? kAnswered : kAnsweredOther;
    else
        kind = sample.outcome == RecordOutcome::Timeout ? kTimedOut : kLostOther;
    // Answers at 0, 1000 and 2000 ms have steps 0, 1000, 1000 and second differences 0, 1000, 0,
    // so their heads are 0, 8000 and 0, taking one, two and one byte.
    PutVarint(m_bytes, ZigZag(step - m_previousStep) << 2 | kind);
    m_previousOffset = offset;
    m_previousStep = step;
    if (kind == kLostOther || kind == kAnsweredOther)
        m_bytes.push_back(uint8_t(sample.outcome));
    if (sample.Answered()) {
        PutVarint(m_bytes, ZigZag(int64_t(sample.rttUs) - m_previousRtt));
        // Losses leave this value alone, so the next answer is compared with the last one that had
        // a round trip.
        m_previousRtt = sample.rttUs;
    }
    ++m_count;
}

bool RawMinuteDecoder::Varint(uint64_t& value)
{
    value = 0;
    // Ten bytes cover 64 bits; a tenth that still asks for more, or an end inside the number, is a
    // failure.
    for (int shift = 0; shift < 64; shift += 7) {
        if (m_at >= m_bytes.size())
            return false;
        const uint8_t byte = m_bytes[m_at++];
        value |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool RawMinuteDecoder::Next(HistorySample& sample)
{
    if (m_damaged || m_at >= m_bytes.size())
        return false;
    const auto fail = [this] {
        m_damaged = true;
        return false;
    };
    uint64_t head;
    if (!Varint(head))
        return fail();
    const uint64_t kind = head & 3;
    const int64_t step = UnZigZag(head >> 2) + m_previousStep;
    const int64_t offset = m_previousOffset + step;
    if (offset < 0 || offset >= kMinuteMs)
        return fail();
    RecordOutcome outcome = kind == kTimedOut ? RecordOutcome::Timeout : RecordOutcome::Answered;
    if (kind == kLostOther || kind == kAnsweredOther) {
        // LookupFailed is the highest outcome accepted, so an outcome added after it needs this
        // bound raised.
        if (m_at >= m_bytes.size() || m_bytes[m_at] > uint8_t(RecordOutcome::LookupFailed))
            return fail();
        outcome = RecordOutcome(m_bytes[m_at++]);
    }
    uint32_t rtt = HistorySample::kNoRtt;
    if (kind == kAnswered || kind == kAnsweredOther) {
        uint64_t delta;
        if (!Varint(delta))
            return fail();
        const int64_t value = m_previousRtt + UnZigZag(delta);
        if (value < 0 || value >= int64_t(HistorySample::kNoRtt))
            return fail();
        rtt = uint32_t(value);
        m_previousRtt = value;
    }
    m_previousOffset = offset;
    m_previousStep = step;
    sample.timeMs = m_minuteStartMs + offset;
    sample.rttUs = rtt;
    sample.outcome = outcome;
    return true;
}

std::vector<HistorySample> DecodeRawMinute(qint64 minute, std::span<const uint8_t> bytes)
{
    std::vector<HistorySample> samples;
    samples.reserve(bytes.size() / 2);
    RawMinuteDecoder decoder(minute, bytes);
    HistorySample sample;
    bool sorted = true;
    while (decoder.Next(sample)) {
        sorted = sorted && (samples.empty() || samples.back().timeMs <= sample.timeMs);
        samples.push_back(sample);
    }
    // Two processes writing one series interleave their batches.
    if (!sorted)
        std::stable_sort(samples.begin(), samples.end(),
                         [](const HistorySample& a, const HistorySample& b) { return a.timeMs < b.timeMs; });
    return samples;
}
