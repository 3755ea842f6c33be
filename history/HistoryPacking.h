#pragma once
// The raw samples of one series in one minute, packed into one blob: a sample is
// a varint of its time's second difference (against the step before it, so a
// steady interval costs nothing) with its kind in the low two bits, and for an
// answer a varint of the difference to the answer before it. A 1 s target with a
// few ms of jitter takes about three bytes a sample.
//
//   kind 0: answered; zigzag(rtt - previous rtt) follows
//   kind 1: timed out
//   kind 2: lost otherwise; the outcome's byte follows
//   kind 3: answered with another outcome (a router's answer to a path hop); the
//           outcome's byte and the round trip as for kind 0 follow
//
// Samples are appended in the order they come; a blob decodes whole or up to the
// first byte that makes no sense (a damaged row gives what it can).
#include "history/HistorySample.h"

#include <cstdint>
#include <span>
#include <vector>

class RawMinuteEncoder
{
public:
    // Continues the blob: its samples are decoded for the state they leave.
    RawMinuteEncoder(qint64 minute, std::span<const uint8_t> existing);
    explicit RawMinuteEncoder(qint64 minute) : m_minuteStartMs(minute * kMinuteMs) {}

    // The sample's time lies in the minute.
    void Append(const HistorySample& sample);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    size_t Count() const { return m_count; }

private:
    qint64 m_minuteStartMs;
    std::vector<uint8_t> m_bytes;
    int64_t m_previousOffset = 0;
    int64_t m_previousStep = 0;
    int64_t m_previousRtt = 0;
    size_t m_count = 0;

    friend class RawMinuteDecoder;
};

class RawMinuteDecoder
{
public:
    RawMinuteDecoder(qint64 minute, std::span<const uint8_t> bytes) : m_minuteStartMs(minute * kMinuteMs), m_bytes(bytes) {}

    // False at the end, or at the first byte that makes no sense (Damaged()).
    bool Next(HistorySample& sample);
    bool Damaged() const { return m_damaged; }

    int64_t PreviousOffset() const { return m_previousOffset; }
    int64_t PreviousStep() const { return m_previousStep; }
    int64_t PreviousRtt() const { return m_previousRtt; }

private:
    bool Varint(uint64_t& value);

    qint64 m_minuteStartMs;
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
    int64_t m_previousOffset = 0;
    int64_t m_previousStep = 0;
    int64_t m_previousRtt = 0;
    bool m_damaged = false;
};

// Every sample of the blob, in time order.
std::vector<HistorySample> DecodeRawMinute(qint64 minute, std::span<const uint8_t> bytes);
