#pragma once
// The course of a continuous ping: its cycles and the waits between them, as one
// explicit state. Pure logic on the time it is given (milliseconds of a monotonic
// clock): the controller starts what it says (a cycle, the summary), shows
// Countdown() and calls Tick() at NextWake(). UI thread only.
#include <cstdint>
#include <functional>
#include <optional>

class ContinuousPingCourse {
public:
    enum class State {
        Idle,            // no continuous ping
        Cycle,           // a cycle is dispatched: its lookup, its worker
        BetweenCycles,   // waiting for the next cycle, counting down
    };
    // What the controller does next.
    enum class Step {
        None,
        StartCycle,   // dispatch the next cycle now
        WaitBegins,   // show the wait for the next cycle
        Countdown,    // show the countdown
        Finish,       // the run ends: its summary
    };

    State state() const { return m_state; }
    uint32_t Countdown() const { return m_countdown; }
    // When Tick() is due; none unless between cycles.
    std::optional<int64_t> NextWake() const;

    // The first cycle is dispatched.
    void Begin();
    // The cycle's worker ended without seeing a cancel. The run goes on while it is
    // active, ContPing is on, nothing canceled it and the window is not closing:
    // the next cycle then comes the interval after now. The interval is read then,
    // and only then (the box may have changed since the last cycle).
    Step CycleEnded(bool runActive, bool contPingOn, bool canceled, bool closing, int64_t nowMs,
                    const std::function<int()>& intervalSeconds);
    // The user cancels. A cycle whose worker still runs ends the run itself when it
    // ends; otherwise the run ends now.
    Step Cancel(bool cycleWorkerRunning);
    // Between cycles, once a second: the countdown, or the next cycle at its time.
    // With ContPing unticked meanwhile, one last cycle comes at once.
    Step Tick(int64_t nowMs, bool contPingOn);
    // The next cycle now, whatever the countdown says.
    Step StartNow();
    // Closing, or the run ended by other means: no further cycle.
    void Stop();

private:
    State m_state = State::Idle;
    uint32_t m_countdown = 0;
    int64_t m_nextCycleMs = 0;
    int64_t m_nextTickMs = 0;
};
