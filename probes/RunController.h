#pragma once
// The foreground runs: ping, continuous ping, trace route and host lookup. Lives on
// the UI thread, owned by the session, which gives it the run commands, their
// update rules and the closing steps.
//
// Workers run on threads of their own and never touch a widget: they report run
// events, records and samples through IRunReporter, whose Send calls block until
// the UI thread has handled them and whose Queue calls do not wait (the session's
// worker channel carries both, in order). A ping run's requests feed the ping
// latency on the way.
#include "platform/AsyncHostLookup.h"
#include "platform/EchoService.h"
#include "probes/CommandRules.h"
#include "probes/ContinuousPingCourse.h"
#include "probes/IRunReporter.h"
#include "probes/PingStatistics.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>

class COptionState;
class CWorkerChannel;
class IRunWindow;
class RunState;

// The tag the runs' asynchronous lookups carry (the window message they answer).
inline constexpr int kHostLookupDoneMessage = 0x0401;

class CRunController : public QObject, public IRunReporter {
    Q_OBJECT
public:
    explicit CRunController(IRunWindow& window, QObject* parent = nullptr);
    // Stops and waits for the workers if the window has not done so.
    ~CRunController() override;

    // --- UI thread -------------------------------------------------------------
    void OnCommand(int id);
    void OnPingCommand();     // ID_PING, ID_MENU_PING, and the ping-again message
    void OnLookupCommand();   // ID_LOOKUP, ID_MENU_LOOKUP
    void OnTraceCommand();    // ID_TRACE, ID_MENU_TRACE
    // The update rule of a run command (CommandRules): enabled state and caption.
    CommandUi CommandState(int id) const;

    void RunDispatcher();
    // The heading a run begins with, its text marked as the run's.
    void WriteRunHeading(const RunEvents::Heading& heading);
    // Cancels the pending target lookup and says how that went.
    void CancelHostLookup();
    void ContinuousPingCompletion();
    // The completion of an asynchronous target lookup. False when the task is not
    // the runs' pending lookup (the event is then left to the caller).
    bool HostLookupDone(HostLookupTask task, int error, const HostEntry& entry);

    // Closing has begun: no further cycle of a continuous ping is scheduled. The
    // caller then waits, serving events, while Runs().Busy() holds, and finally calls
    // ReleaseEchoHandle().
    void BeginClosing();
    void ReleaseEchoHandle();

    // Continuous-ping state shown to tests and the status bar.
    bool NextCycleTimerActive() const { return m_course.state() == ContinuousPingCourse::State::BetweenCycles; }
    // The next cycle now, as its timer would start it (tests: a cycle started with no
    // event served after it).
    void StartNextCycleNow() { ContinuousPingStep(m_course.StartNow()); }
    bool CountdownTimerActive() const { return NextCycleTimerActive(); }
    uint32_t Countdown() const { return m_course.Countdown(); }
    // The monotonic clock of the continuous ping's waits, in milliseconds.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    EchoHandle ForegroundEchoHandle() const { return m_hICMPHandle.load(); }

    // --- IRunReporter: the worker threads' side ----------------------------------
    RunState& Runs() const override;
    COptionState& OptionState() const override;
    CWorkerChannel& Workers() const;
    std::atomic<EchoHandle>& EchoHandleSlot() override { return m_hICMPHandle; }
    PingTotals& ContinuousTotals() override { return m_contTotals; }

    RunStamp BeginRecords(RunKind kind, const QString& target) override;
    using IRunReporter::Queue;
    using IRunReporter::Send;
    void Send(RunOutput output) override;
    void Queue(RunOutput output) override;
    void QueueRequestSent(int64_t timeMs) override;
    void SendStatus(const QString& statusText) override;
    void PostStatus(QString statusText) override;
    void Send(RunSignal signal) override;
    void SendProblem(const QString& text) override;

protected:
    void customEvent(QEvent* event) override;

private:
    enum class WorkerKind { Ping, ContinuousPing, Trace };

    bool StartWorker(WorkerKind kind);
    void CloseForegroundEchoHandle();
    void StartLookupReport(const HostEntry& entry);
    void ShowEmptyHostError();
    // Does what the continuous ping's course says, and wakes it when it is due.
    void ContinuousPingStep(ContinuousPingCourse::Step step);
    void ContinuousCycleEnd();
    // A cancel of the run while its target is still looked up ends the run.
    void CancelPendingLookup();
    // What a worker handed over, on the UI thread: event, record, latency.
    void Deliver(RunOutput& output);
    void SetStatus(const QString& text);

    // The worker side's way to the UI thread: whatever a worker sends first closes its
    // batch of records (QueueRecord), in order with the rest. A posted status text
    // does not: it may be shown beside any row anyway.
    template <class Work> void CallUi(Work&& work);
    template <class Work> void QueueUi(Work&& work);
    void QueueRecord(RunRecord record);
    static void CloseRecordBatch();

    IRunWindow& m_window;
    std::atomic<EchoHandle> m_hICMPHandle{kInvalidEchoHandle};
    PingTotals m_contTotals;
    ContinuousPingCourse m_course;
    QTimer m_courseTimer;   // wakes the course between cycles
    std::function<int64_t()> m_clock = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    };
};
