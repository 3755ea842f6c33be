#pragma once
// Which foreground run is active, and the flags the UI thread and the workers share.
// The flags are atomics: one side writes, the other reads, without locks. Everything
// else here (host text, status text, lookup task) belongs to the UI thread; workers
// get their own copy of what they need when they start.
#include <QString>
#include <atomic>
#include <cstdint>

// The foreground runs as bits: several flags lowered at once, the command rules.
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

struct RunState {
    std::atomic<bool> pingActive{false};
    std::atomic<bool> pingWorkerRunning{false};
    std::atomic<bool> contPingActive{false};
    std::atomic<bool> contWorkerRunning{false};
    std::atomic<bool> traceActive{false};
    std::atomic<bool> traceWorkerRunning{false};
    std::atomic<bool> lookupActive{false};
    std::atomic<bool> listScanActive{false};
    std::atomic<bool> seqScanActive{false};
    std::atomic<bool> ispWorkerRunning{false};
    std::atomic<bool> cancelRequested{false};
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

    // Any foreground run or worker still under way: what closing waits for.
    bool Busy() const
    {
        return pingActive || pingWorkerRunning || traceActive || traceWorkerRunning ||
               lookupActive || ispWorkerRunning || seqScanActive || listScanActive ||
               contWorkerRunning;
    }
    bool AnyForegroundActive() const
    {
        return pingActive || contPingActive || traceActive || lookupActive || listScanActive ||
               seqScanActive;
    }
    // The RunBit of every run whose active flag is up.
    unsigned ActiveRuns() const
    {
        return (pingActive ? kRunPing : 0u) | (contPingActive ? kRunContPing : 0u) |
               (traceActive ? kRunTrace : 0u) | (lookupActive ? kRunLookup : 0u) |
               (listScanActive ? kRunListScan : 0u) | (seqScanActive ? kRunSeqScan : 0u);
    }
    // Lowers the active flag of every run in `runs` (RunBit values).
    void EndRuns(unsigned runs)
    {
        if (runs & kRunPing) pingActive = false;
        if (runs & kRunContPing) contPingActive = false;
        if (runs & kRunTrace) traceActive = false;
        if (runs & kRunLookup) lookupActive = false;
        if (runs & kRunListScan) listScanActive = false;
        if (runs & kRunSeqScan) seqScanActive = false;
    }
};
