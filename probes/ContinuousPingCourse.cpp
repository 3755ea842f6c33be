/*
 * Steps a repeating ping through its cycles and the waits between them, without a timer or thread
 * of its own. Each event method looks at m_state and the time or flags passed in, moves the state
 * and returns the step for the caller to carry out. CycleEnded opens a wait and sets both due
 * times; Tick or StartNow closes it.
 */
#include "probes/ContinuousPingCourse.h"

#include <algorithm>

std::optional<int64_t> ContinuousPingCourse::NextWake() const
{
    if (m_state != State::BetweenCycles)
        return std::nullopt;
    return std::min(m_nextTickMs, m_nextCycleMs);
}

void ContinuousPingCourse::Begin()
{
    m_state = State::Cycle;
    m_countdown = 0;
}

ContinuousPingCourse::Step ContinuousPingCourse::CycleEnded(bool runActive, bool contPingOn, bool canceled,
                                                            bool closing, int64_t nowMs,
                                                            const std::function<int()>& intervalSeconds)
{
    if (!closing && runActive && contPingOn && !canceled) {
        // A box that reads below 1 would make the next cycle start at once, forever.
        const int interval = std::max(1, intervalSeconds());
        m_state = State::BetweenCycles;
        m_countdown = uint32_t(interval);
        m_nextCycleMs = nowMs + int64_t(interval) * 1000;
        m_nextTickMs = nowMs + 1000;
        return Step::WaitBegins;
    }
    // A cancel that came after the worker's last look at it ends the run here, as
    // one between cycles does.
    if (closing || !contPingOn || (canceled && runActive)) {
        m_state = State::Idle;
        return Step::Finish;
    }
    m_state = State::Idle;
    return Step::None;
}

ContinuousPingCourse::Step ContinuousPingCourse::Cancel(bool cycleWorkerRunning)
{
    if (m_state == State::Cycle && cycleWorkerRunning)
        return Step::None;
    m_state = State::Idle;
    return Step::Finish;
}

ContinuousPingCourse::Step ContinuousPingCourse::Tick(int64_t nowMs, bool contPingOn)
{
    if (m_state != State::BetweenCycles)
        return Step::None;
    // Tested before the tick, so the start wins when both are due. With 3 seconds from 10000, the
    // ticks at 11000 and 12000 count down to 2 and 1, and 13000 starts the cycle.
    if (nowMs >= m_nextCycleMs || !contPingOn)
        return StartNow();
    if (nowMs < m_nextTickMs)
        return Step::None;
    // Counted from the planned time, not from nowMs, so that late calls do not add up to a drift.
    m_nextTickMs += 1000;
    if (m_countdown > 0)
        --m_countdown;
    return Step::Countdown;
}

ContinuousPingCourse::Step ContinuousPingCourse::StartNow()
{
    if (m_state != State::BetweenCycles)
        return Step::None;
    m_state = State::Cycle;
    return Step::StartCycle;
}

void ContinuousPingCourse::Stop()
{
    m_state = State::Idle;
}
