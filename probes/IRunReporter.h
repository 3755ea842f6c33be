#pragma once
// What a foreground worker (ping, continuous ping, trace, ListScan, SeqScan) may
// use of the side that started it: the state it shares with the UI thread, and the
// reports it sends there. The runs' controller implements it; a worker knows
// nothing else of it.
#include "output/ResultStyle.h"
#include "output/RunRecord.h"
#include "platform/EchoService.h"
#include "probes/LatencySample.h"
#include "probes/RunTarget.h"

#include <QString>
#include <atomic>
#include <cstdint>

class COptionState;
struct PingTotals;
struct RunState;

// One echo status row as a worker hands it over.
struct EchoStatusRecord {
    uint32_t status = 0;
    uint32_t numberA = 0;
    uint32_t numberB = 0;
    uint32_t layoutKind = 0;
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

    // --- reports; each Send* blocks until the UI thread has handled it ------------
    virtual void SendResult(const QString& text, const QString& argument, ResultStyle style) = 0;
    // head + the local time + tail, the time taken on the UI thread when it writes.
    virtual void SendResultWithTime(const QString& head, const QString& tail, ResultStyle style) = 0;
    // The same without waiting: written in order with everything sent around it.
    virtual void QueueResult(QString text, ResultStyle style) = 0;
    virtual void SendStatus(const QString& statusText) = 0;   // sets the status text, refreshes
    // The same without waiting: the refresh is queued behind what the worker sent
    // before, and a text not yet shown is replaced by the newer one.
    virtual void PostStatus(QString statusText) = 0;
    virtual void SendRefresh() = 0;                           // refreshes without a new text
    virtual void SendEchoStatus(const EchoStatusRecord& record) = 0;
    virtual void SendContPingDone() = 0;
    virtual void SendPingAgain() = 0;
    virtual void SendContinuousCycleEnd() = 0;
    virtual void SendBeep() = 0;
    virtual void SendEchoHandleFailure(const QString& text, const QString& hint) = 0;

    // --- records: every request makes one, shown as a row or not ------------------
    // The stamp of the run's records (one wait per run).
    virtual RunStamp BeginRecords(RunKind kind, const QString& target) = 0;
    // A row and its record in the one task; the row only when text is not empty.
    virtual void SendResultAndRecord(const QString& text, const QString& argument, ResultStyle style,
                                     RunRecord record) = 0;
    virtual void QueueResultAndRecord(QString text, ResultStyle style, RunRecord record) = 0;

    // --- a ping run's requests: queued, in order with the rows ----------------------
    // A request leaves now.
    virtual void QueueRequestSent(int64_t timeMs) = 0;
    // Its row (none when text is empty), its record and what became of it.
    virtual void QueueRequestDone(QString text, QString argument, ResultStyle style, RunRecord record,
                                  PingSample sample) = 0;
    virtual void QueueEchoStatus(const EchoStatusRecord& record) = 0;
};
