#pragma once
// Which foreground run is active, and the flags the UI thread and the workers share.
// The flags are atomics: one side writes, the other reads, without locks. Everything
// else here (host text, status text, lookup task) belongs to the UI thread; workers
// get their own copy of what they need when they start.
#include <QString>
#include <atomic>
#include <cstdint>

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
};
