/*
 * Keeps running totals for the session and for a sliding window, so that figures can be worked out
 * on request without a walk over the samples. A pushed sample enters both accumulators, then
 * Expire() takes out what no longer fits the window. The window covers the indices [m_windowBegin,
 * m_windowEnd) and stores no samples: one that leaves is read again from the history, which must
 * still hold it. So ExpireBefore() has to run before the history drops samples, while the calls
 * for a pushed, resolved or popped sample come after the history has changed.
 */
#include "probes/LatencyStats.h"

#include "probes/LatencyHistory.h"

#include <algorithm>
#include <cmath>

using namespace LatencyPacking;

namespace {
// The larger comes first because an unsigned difference would wrap: 5 and 8 give 3 either way
// round.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }
} // namespace

void LatencyStats::Accumulator::Push(uint64_t packed)
{
    ++sent;
    // Noted even while the request is in flight or if it is lost, since the gap counts for the
    // next answer, whenever that comes.
    if (GapBefore(packed))
        gapSinceLast = true;
    Apply(Outcome(packed), Rtt(packed));
}

void LatencyStats::Accumulator::Apply(LatencyOutcome outcome, uint32_t rttUs)
{
    switch (outcome) {
    case LatencyOutcome::InFlight:
        ++inFlight;
        break;
    case LatencyOutcome::RouterError:
    case LatencyOutcome::TimedOut:
        ++lost;
        break;
    case LatencyOutcome::Answered:
        ++answered;
        sumUs += rttUs;
        // Summed in 128 bits: a round trip can take 27 bits and its square 54, so little more than
        // 1,024 of the longest would overflow 64.
        sumSquares += uint64_t(rttUs) * rttUs;
        ranks.Add(rttUs);
        // A loss leaves hasLast and lastUs alone, so answers pair up across it. Answers of 10, a
        // loss, 14, then a gap and 20 give one pair with a difference of 4.
        if (hasLast && !gapSinceLast) {
            jitterSumUs += Distance(lastUs, rttUs);
            ++jitterPairs;
        }
        hasLast = true;
        gapSinceLast = false;
        lastUs = rttUs;
        break;
    }
}

// Pairs are not touched: the caller knows which one goes.
void LatencyStats::Accumulator::Unapply(LatencyOutcome outcome, uint32_t rttUs)
{
    switch (outcome) {
    case LatencyOutcome::InFlight:
        --inFlight;
        break;
    case LatencyOutcome::RouterError:
    case LatencyOutcome::TimedOut:
        --lost;
        break;
    case LatencyOutcome::Answered:
        --answered;
        sumUs -= rttUs;
        sumSquares -= uint64_t(rttUs) * rttUs;
        ranks.Remove(rttUs);
        break;
    }
}

LatencyFigures LatencyStats::Accumulator::Figures() const
{
    LatencyFigures f;
    f.sent = sent;
    f.answered = answered;
    f.lost = lost;
    f.inFlight = inFlight;
    f.hasLast = hasLast;
    f.lastUs = lastUs;
    f.jitterPairs = jitterPairs;
    if (jitterPairs)
        f.jitterUs = double(jitterSumUs) / double(jitterPairs);
    if (answered) {
        // Ranks count from 0, so the largest of the answers sits at answered - 1; with no answers
        // there is no rank to ask for, hence the test above.
        f.minUs = ranks.ValueAtRank(0);
        f.maxUs = ranks.ValueAtRank(answered - 1);
        f.p50Us = ranks.Percentile(50);
        f.p95Us = ranks.Percentile(95);
        f.meanUs = double(sumUs) / double(answered);
        // n * sum(x^2) - (sum x)^2 is exact in 128 bits and never negative.
        const unsigned __int128 n = answered;
        const unsigned __int128 spread = n * sumSquares - (unsigned __int128)sumUs * sumUs;
        // Answers of 10 and 20 give 2 * 500 - 30 * 30 = 100, whose root 10 divided by 2 answers is
        // 5.
        f.stdDevUs = std::sqrt(double(spread)) / double(answered);
    }
    return f;
}

void LatencyStats::OnPushed(const LatencyHistory& history)
{
    const uint64_t index = history.EndIndex() - 1;
    m_session.Push(history.Packed(index));
    if (m_windowBegin < history.FirstIndex() || m_windowEnd != index)
        m_windowBegin = m_windowEnd = index; // the window had lost touch: start anew
    PushToWindow(history, index);
    Expire(history);
}

void LatencyStats::PushToWindow(const LatencyHistory& history, uint64_t index)
{
    const uint64_t packed = history.Packed(index);
    // The window's last answer may have left it: no pair with it then.
    if (m_inWindow.answered == 0)
        m_inWindow.hasLast = false;
    m_inWindow.Push(packed);
    m_windowEnd = index + 1;
}

// The request was counted as sent and in flight when pushed, so here it only changes category. The
// gap flag was also taken in then and still applies to the answer.
void LatencyStats::OnResolved(const LatencyHistory& history)
{
    const uint64_t index = history.EndIndex() - 1;
    const uint64_t packed = history.Packed(index);
    m_session.Unapply(LatencyOutcome::InFlight, 0);
    m_session.Apply(Outcome(packed), Rtt(packed));
    // A very small window may have let the sample go already; taking it out of inFlight again
    // would wrap the count below zero.
    if (index >= m_windowBegin && index < m_windowEnd) {
        if (m_inWindow.answered == 0)
            m_inWindow.hasLast = false;
        m_inWindow.Unapply(LatencyOutcome::InFlight, 0);
        m_inWindow.Apply(Outcome(packed), Rtt(packed));
    }
}

// The popped word is passed in because the history no longer holds it. The window cannot just step
// back: pushing this request may have expired older ones that now belong to it again.
void LatencyStats::OnPopped(const LatencyHistory& history, uint64_t popped)
{
    --m_session.sent;
    m_session.Unapply(Outcome(popped), Rtt(popped));
    // Rare (a run stopped while waiting): the window is simply built again.
    SetWindow(m_window, history);
}

void LatencyStats::ExpireBefore(const LatencyHistory& history, uint64_t index)
{
    while (m_windowBegin < m_windowEnd && m_windowBegin < index)
        RemoveFront(history);
    // An empty window moves up as well, so that its begin does not lag behind the first stored
    // sample after the drop.
    m_windowBegin = std::max(m_windowBegin, index);
    m_windowEnd = std::max(m_windowEnd, m_windowBegin);
}

void LatencyStats::Expire(const LatencyHistory& history)
{
    if (m_window.kind == LatencyWindow::Kind::Requests) {
        while (m_inWindow.sent > uint64_t(m_window.size))
            RemoveFront(history);
        return;
    }
    // The far edge is excluded: with 10 seconds and a newest time of 50,000 ms, a sample at 40,000
    // goes and one at 40,001 stays. SetWindow() adds 1 to the same difference to get the same edge
    // from LowerBound().
    const qint64 after = history.LastTime() - qint64(m_window.size) * 1000;
    while (m_windowBegin < m_windowEnd && history.TimeAt(m_windowBegin) <= after)
        RemoveFront(history);
}

void LatencyStats::RemoveFront(const LatencyHistory& history)
{
    const uint64_t front = m_windowBegin++;
    const uint64_t packed = history.Packed(front);
    --m_inWindow.sent;
    m_inWindow.Unapply(Outcome(packed), Rtt(packed));
    if (Outcome(packed) != LatencyOutcome::Answered)
        return;
    // Its pair with the next answer goes with it. Each sample is passed over by
    // one such walk at most, so the walks cost O(1) a sample on average.
    bool gap = false;
    // Mirrors the pairing in Apply(): losses and waiting requests are skipped, and a gap on any
    // sample up to the next answer means that no pair was counted, so none is taken off.
    for (uint64_t i = m_windowBegin; i < m_windowEnd; ++i) {
        const uint64_t next = history.Packed(i);
        gap = gap || GapBefore(next);
        if (Outcome(next) == LatencyOutcome::Answered) {
            if (!gap) {
                m_inWindow.jitterSumUs -= Distance(Rtt(packed), Rtt(next));
                --m_inWindow.jitterPairs;
            }
            return;
        }
    }
    m_inWindow.hasLast = false; // it was the window's last answer
}

void LatencyStats::SetWindow(const LatencyWindow& window, const LatencyHistory& history)
{
    m_window = window;
    m_inWindow = Accumulator();
    uint64_t begin = history.EndIndex();
    if (!history.Empty()) {
        // Limited to the stored size, so that a window larger than the history starts at its first
        // sample.
        if (window.kind == LatencyWindow::Kind::Requests)
            begin = history.EndIndex() - std::min<uint64_t>(history.Size(), uint64_t(window.size));
        else
            begin = history.LowerBound(history.LastTime() - qint64(window.size) * 1000 + 1);
    }
    // Starts as an empty range; PushToWindow() moves the end along with each sample it adds.
    m_windowBegin = m_windowEnd = begin;
    for (uint64_t i = begin; i < history.EndIndex(); ++i)
        PushToWindow(history, i);
}

void LatencyStats::Clear()
{
    m_session = Accumulator();
    m_inWindow = Accumulator();
    m_windowBegin = m_windowEnd = 0;
}
