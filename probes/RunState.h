#pragma once
// Which foreground run is under way and where it stands, as one state: the run,
// its phase and which of its workers still run live in one atomic word, so that
// the UI thread and a worker always see the run and its phase together (a cancel
// can no longer fall between a run's flag and its worker's). The closing flag and
// the ISPinger's worker stay apart: they are not the foreground run's. Everything
// else here (host text, status text, lookup task) belongs to the UI thread;
// workers get their own copy of what they need when they start.
#include <QString>
#include <atomic>
#include <cstdint>
#include <type_traits>

// The foreground runs as bits: the command rules, and the runs one end concerns.
enum RunBit : unsigned {
    kRunPing = 1u << 0,
    kRunContPing = 1u << 1,
    kRunTrace = 1u << 2,
    kRunLookup = 1u << 3,
    kRunListScan = 1u << 4,
    kRunSeqScan = 1u << 5,
};
inline constexpr unsigned kProbeRuns = kRunPing | kRunContPing | kRunTrace | kRunLookup;
inline constexpr unsigned kScanRuns = kRunListScan | kRunSeqScan;
inline constexpr unsigned kAllRuns = kProbeRuns | kScanRuns;
// What a run's end lowers: a continuous ping goes on between its cycles.
inline constexpr unsigned kRunsButContPing = kAllRuns & ~kRunContPing;

// At most one foreground run at a time: the command rules keep every other one
// disabled while one is under way.
enum class ForegroundRun : uint8_t { None, Ping, ContinuousPing, Trace, Lookup, ListScan, SeqScan };

enum class RunPhase : uint8_t {
    Idle,            // no run
    Resolving,       // its target's name is being looked up
    Running,         // its worker runs (a lookup run: its lookup)
    Cancelling,      // canceled: what is in flight completes, then the run ends
    BetweenCycles,   // a continuous ping waits for its next cycle
};

// The threads of the foreground runs. A ping that turns continuous starts the
// continuous ping's worker while its own is still returning.
enum RunWorker : unsigned {
    kPingWorker = 1u << 0,
    kContPingWorker = 1u << 1,
    kTraceWorker = 1u << 2,
};

constexpr unsigned RunBitOf(ForegroundRun run)
{
    switch (run) {
    case ForegroundRun::None: return 0;
    case ForegroundRun::Ping: return kRunPing;
    case ForegroundRun::ContinuousPing: return kRunContPing;
    case ForegroundRun::Trace: return kRunTrace;
    case ForegroundRun::Lookup: return kRunLookup;
    case ForegroundRun::ListScan: return kRunListScan;
    case ForegroundRun::SeqScan: return kRunSeqScan;
    }
    return 0;
}

// One reading of the foreground state.
struct ForegroundState {
    ForegroundRun run = ForegroundRun::None;
    RunPhase phase = RunPhase::Idle;
    unsigned workers = 0;   // RunWorker bits

    bool Is(ForegroundRun r) const { return run == r; }
    bool Active() const { return run != ForegroundRun::None; }
    bool Canceling() const { return phase == RunPhase::Cancelling; }
};

class RunState {
public:
    // --- either thread ---------------------------------------------------------------
    ForegroundState Foreground() const { return Unpack(m_word.load()); }
    ForegroundRun Run() const { return Foreground().run; }
    bool IsActive(ForegroundRun run) const { return Foreground().run == run; }
    // The run under way was canceled: its worker stops after what is in flight.
    bool CancelRequested() const { return Foreground().Canceling(); }
    bool WorkerRunning(RunWorker worker) const { return (Foreground().workers & worker) != 0; }

    // Any foreground run or worker still under way, or the ISPinger's worker: what
    // closing waits for. A continuous ping between its cycles is not: closing stops
    // its course, and only a cycle's worker is waited for.
    bool Busy() const
    {
        const ForegroundState s = Foreground();
        return (s.Active() && !s.Is(ForegroundRun::ContinuousPing)) || s.workers != 0 || ispWorkerRunning;
    }
    bool AnyForegroundActive() const { return Foreground().Active(); }
    // The RunBit of the run under way, 0 when none is.
    unsigned ActiveRuns() const { return RunBitOf(Foreground().run); }

    // --- transitions -------------------------------------------------------------------
    // The run begins, running, whatever ran before it.
    void Begin(ForegroundRun run) { Change([run](ForegroundState& s) { s.run = run; s.phase = RunPhase::Running; }); }
    // The phase of `run`, if it is the run under way; false otherwise. A canceled run
    // stays canceled whatever phase it reaches later: only its end clears that.
    bool SetPhase(ForegroundRun run, RunPhase phase)
    {
        return Change([run, phase](ForegroundState& s) {
            if (s.run != run || s.phase == RunPhase::Cancelling)
                return false;
            s.phase = phase;
            return true;
        });
    }
    // Cancels the run under way if it is one of `runs` (RunBit values).
    bool RequestCancel(unsigned runs)
    {
        return Change([runs](ForegroundState& s) {
            if (!(RunBitOf(s.run) & runs))
                return false;
            s.phase = RunPhase::Cancelling;
            return true;
        });
    }
    // Ends the run under way if it is one of `runs` (RunBit values).
    bool EndRuns(unsigned runs)
    {
        return Change([runs](ForegroundState& s) {
            if (!(RunBitOf(s.run) & runs))
                return false;
            s.run = ForegroundRun::None;
            s.phase = RunPhase::Idle;
            return true;
        });
    }
    bool End(ForegroundRun run) { return EndRuns(RunBitOf(run)); }
    // A worker's thread: raised by the UI thread before it starts, lowered by the
    // worker as it returns.
    void SetWorkerRunning(RunWorker worker, bool running)
    {
        Change([worker, running](ForegroundState& s) { s.workers = running ? s.workers | worker : s.workers & ~worker; });
    }

    // --- beside the foreground run --------------------------------------------------------
    std::atomic<bool> ispWorkerRunning{false};
    std::atomic<bool> appClosing{false};
    std::atomic<int32_t> targetWasAName{0};
    std::atomic<uint32_t> destination{0};      // network byte order
    std::atomic<uint32_t> displayAddress{0};   // network byte order
    std::atomic<uint32_t> replies{0};

    // UI thread only.
    int32_t hostIsNew = 0;
    QString hostText;
    QString statusText;
    quint64 lookupTask = 0;          // pending asynchronous lookup of a target, 0 = none
    quint64 startupLookupTask = 0;   // the local host lookup of start-up
    bool localHostLookup = false;

private:
    static constexpr uint32_t Pack(const ForegroundState& s)
    {
        return uint32_t(s.run) | uint32_t(s.phase) << 8 | uint32_t(s.workers) << 16;
    }
    static constexpr ForegroundState Unpack(uint32_t word)
    {
        return {ForegroundRun(word & 0xff), RunPhase((word >> 8) & 0xff), unsigned(word >> 16)};
    }
    // Applies `change` to the state as one step. A change that returns false leaves
    // the state as it was; what it returns is returned.
    template <class Fn> bool Change(Fn&& change)
    {
        uint32_t word = m_word.load();
        for (;;) {
            ForegroundState s = Unpack(word);
            bool changed = true;
            if constexpr (std::is_same_v<decltype(change(s)), bool>)
                changed = change(s);
            else
                change(s);
            if (!changed)
                return false;
            if (m_word.compare_exchange_weak(word, Pack(s)))
                return true;
        }
    }

    std::atomic<uint32_t> m_word{0};
};
