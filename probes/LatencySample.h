#pragma once
// One request of a latency history: when it left, what became of it, and whether
// a pause (the break between continuous-ping cycles, a new run) came before it.
#include <QtGlobal>
#include <cstdint>

enum class LatencyOutcome : uint8_t { InFlight = 0, Answered = 1, RouterError = 2, TimedOut = 3 };

inline bool IsLost(LatencyOutcome outcome)
{
    return outcome == LatencyOutcome::RouterError || outcome == LatencyOutcome::TimedOut;
}

// What became of a request as its worker hands it over: its outcome and round
// trip, or InFlight when it was stopped before it had one.
struct PingSample
{
    LatencyOutcome outcome = LatencyOutcome::InFlight;
    uint32_t rttUs = 0;
};

struct LatencySample
{
    qint64 timeMs = 0;     // when the request was sent, ms since the epoch
    LatencyOutcome outcome = LatencyOutcome::InFlight;
    uint32_t rttUs = 0;    // answered only
    bool gapBefore = false;
};

// Eight bytes in the store: the round trip (27 bits, up to 134 s: the longest
// timeout is 99 s), the outcome, the gap flag and the time since the start of the
// sample's chunk (34 bits of ms, 198 days).
namespace LatencyPacking {
inline constexpr int kRttBits = 27;
inline constexpr uint32_t kMaxRttUs = (1u << kRttBits) - 1;
inline constexpr int kTimeShift = 30;
inline constexpr uint64_t kMaxTimeOffset = (uint64_t(1) << 34) - 1;

inline uint64_t Pack(LatencyOutcome outcome, uint32_t rttUs, bool gapBefore, uint64_t timeOffset)
{
    const uint64_t rtt = outcome == LatencyOutcome::Answered ? (rttUs > kMaxRttUs ? kMaxRttUs : rttUs) : 0;
    return rtt | uint64_t(outcome) << kRttBits | uint64_t(gapBefore) << 29
           | (timeOffset > kMaxTimeOffset ? kMaxTimeOffset : timeOffset) << kTimeShift;
}
inline uint32_t Rtt(uint64_t packed) { return uint32_t(packed & kMaxRttUs); }
inline LatencyOutcome Outcome(uint64_t packed) { return LatencyOutcome((packed >> kRttBits) & 3); }
inline bool GapBefore(uint64_t packed) { return (packed >> 29) & 1; }
inline uint64_t TimeOffset(uint64_t packed) { return packed >> kTimeShift; }
} // namespace LatencyPacking
