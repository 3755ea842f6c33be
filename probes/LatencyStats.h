#pragma once
// Latency figures of one source over a sliding window (the last N requests or the
// last T seconds up to the newest request) and over the whole session.
//
// Loss is lost / (sent - in flight): a request still waiting is not lost. Lost are
// timeouts and router errors. Jitter is the mean |difference| of the round trips
// of consecutive answers; a gap (the pause between continuous-ping cycles) ends
// such a pair, a loss does not. Percentiles are exact, by nearest rank (see
// RttRankCounts). The session figures cover every request since the start or the
// last Clear, also those the history has dropped since.
#include "probes/LatencySample.h"
#include "history/RttRankCounts.h"

#include <cstdint>

class LatencyHistory;

struct LatencyWindow
{
    enum class Kind { Requests = 0, Seconds = 1 };
    Kind kind = Kind::Requests;
    int size = 100;

    bool operator==(const LatencyWindow&) const = default;
};

struct LatencyFigures
{
    uint64_t sent = 0;
    uint64_t answered = 0;
    uint64_t lost = 0;
    uint64_t inFlight = 0;
    bool hasLast = false;
    uint32_t lastUs = 0;  // the newest answer
    uint32_t minUs = 0;
    uint32_t maxUs = 0;
    uint32_t p50Us = 0;
    uint32_t p95Us = 0;
    double meanUs = 0;
    double stdDevUs = 0;  // of the answers themselves (population)
    double jitterUs = 0;
    uint64_t jitterPairs = 0;

    uint64_t Completed() const { return sent - inFlight; }
    double LossFraction() const { return Completed() ? double(lost) / double(Completed()) : 0.0; }
};

class LatencyStats
{
public:
    // Both follow the newest sample of history, which changed just before (was
    // pushed; was in flight and got its outcome).
    void OnPushed(const LatencyHistory& history);
    void OnResolved(const LatencyHistory& history);
    // After the history took its newest sample, in flight, away.
    void OnPopped(const LatencyHistory& history, uint64_t poppedPacked);
    // Takes the window's samples below index out (the history is about to drop them).
    void ExpireBefore(const LatencyHistory& history, uint64_t index);

    // Rebuilds the window from the stored samples.
    void SetWindow(const LatencyWindow& window, const LatencyHistory& history);
    const LatencyWindow& Window() const { return m_window; }
    void Clear();

    LatencyFigures WindowFigures() const { return m_inWindow.Figures(); }
    LatencyFigures SessionFigures() const { return m_session.Figures(); }
    uint64_t WindowBegin() const { return m_windowBegin; }

private:
    struct Accumulator
    {
        uint64_t sent = 0, answered = 0, lost = 0, inFlight = 0;
        uint64_t sumUs = 0;
        unsigned __int128 sumSquares = 0;
        uint64_t jitterSumUs = 0, jitterPairs = 0;
        RttRankCounts ranks;
        bool hasLast = false;
        bool gapSinceLast = false;
        uint32_t lastUs = 0;

        void Push(uint64_t packed);
        void Apply(LatencyOutcome outcome, uint32_t rttUs);
        void Unapply(LatencyOutcome outcome, uint32_t rttUs);
        LatencyFigures Figures() const;
    };
    void PushToWindow(const LatencyHistory& history, uint64_t index);
    void Expire(const LatencyHistory& history);
    void RemoveFront(const LatencyHistory& history);

    LatencyWindow m_window;
    Accumulator m_session;
    Accumulator m_inWindow;
    uint64_t m_windowBegin = 0;
    uint64_t m_windowEnd = 0;
};
