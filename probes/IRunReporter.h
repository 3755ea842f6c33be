#pragma once
// What a foreground worker (ping, continuous ping, trace, ListScan, SeqScan) may
// use of the side that started it: the state it shares with the UI thread, and the
// reports it sends there. The runs' controller implements it; a worker knows
// nothing else of it.
//
// A worker reports data: run events (output/RunEvent.h), records and latency
// samples. The UI thread makes the text of each (output/RunReport.h).
#include "output/RunEvent.h"
#include "output/RunRecord.h"
#include "platform/EchoService.h"
#include "probes/LatencySample.h"
#include "probes/RunTarget.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>

class COptionState;
struct PingTotals;
class RunState;

// What one step of a run hands over at once, in this order: its row or line (none
// for a request whose row is not shown), its record, what became of its request.
struct RunOutput {
    RunEvent event;
    std::optional<RunRecord> record;
    std::optional<PingSample> sample;
};

// Steps of a run's course that the UI thread takes over.
enum class RunSignal {
    Refresh,               // the command states and the status text again
    ContinuousPingDone,    // a canceled continuous ping ends: its summary
    PingAgain,             // ContPing was ticked during a single ping
    ContinuousCycleEnd,    // the next cycle's timers, or the end of the run
    Beep,
};

class IRunReporter {
public:
    virtual ~IRunReporter() = default;

    // --- shared with the UI thread ---------------------------------------------
    virtual RunState& Runs() const = 0;
    virtual COptionState& OptionState() const = 0;
    virtual std::atomic<EchoHandle>& EchoHandleSlot() = 0;
    // Totals of the continuous ping: the UI thread zeroes them before the first
    // cycle and reads them when no cycle runs; one worker at a time adds to them.
    virtual PingTotals& ContinuousTotals() = 0;

    // --- reports ----------------------------------------------------------------
    // The stamp of the run's records (one wait per run).
    virtual RunStamp BeginRecords(RunKind kind, const QString& target) = 0;
    // Waits until the UI thread has handled it.
    virtual void Send(RunOutput output) = 0;
    // The same without waiting: handled in order with everything sent around it.
    virtual void Queue(RunOutput output) = 0;
    // A ping request leaves now (its latency sample follows with its output).
    virtual void QueueRequestSent(int64_t timeMs) = 0;
    // The status text: shown at once and waited for, or posted (a text not yet
    // shown is replaced by the newer one; the refresh is queued behind the rest).
    virtual void SendStatus(const QString& statusText) = 0;
    virtual void PostStatus(QString statusText) = 0;
    virtual void Send(RunSignal signal) = 0;
    // The echo handle would not open: the user is told, and the worker waits.
    virtual void SendProblem(const QString& text) = 0;

    // Shorthands for an event alone.
    void Send(RunEvent event) { Send(RunOutput{std::move(event), std::nullopt, std::nullopt}); }
    void Queue(RunEvent event) { Queue(RunOutput{std::move(event), std::nullopt, std::nullopt}); }
};
