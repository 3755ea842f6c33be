/*
 * Drives the foreground runs from command to last line. A command begins a run in RunState; the
 * dispatcher checks the host and either starts a worker at once or asks for a name lookup, whose
 * answer arrives as an event and starts the worker then. Workers reach the window by handing work
 * to the UI thread, blocking or queued. A continuous ping loops through all of this: the end of a
 * cycle goes to m_course, whose steps set the timer and call the dispatcher again. RunState is
 * shared by the window side and the workers.
 */
#include "probes/RunController.h"

#include "output/RunRecords.h"
#include <QDateTime>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "output/RecordMakers.h"
#include "output/RunReport.h"
#include "output/TextFormat.h"
#include "platform/InetAddr.h"
#include "platform/StatusImage.h"
#include "platform/WinsockCodes.h"
#include "probes/CWorkerChannel.h"
#include "probes/ContinuousPingWorker.h"
#include "probes/IRunWindow.h"
#include "probes/LatencyModel.h"
#include "probes/PingWorker.h"
#include "probes/RunState.h"
#include "probes/TraceWorker.h"
#include "probes/WinsockErrorText.h"
#include "settings/BalloonTipSetting.h"
#include "settings/COptionState.h"

namespace {


constexpr int kHostLimit = 100;

// Records without a row that one worker hands over in one task: a task each costs
// more than the record. The task takes whatever has gathered by the time it runs.
struct RecordBatch {
    // Compared with the sending controller, because the open batch belongs to a thread and not to
    // a controller.
    const CRunController* owner = nullptr;
    std::mutex mutex;
    std::vector<RunRecord> records;   // under mutex
    bool taken = false;               // under mutex: its task has run
};
constexpr size_t kRecordBatchLimit = 64;
// The batch this worker thread still adds to. Anything else the worker sends closes
// it, so that no record overtakes or falls behind what was sent around it.
thread_local std::shared_ptr<RecordBatch> t_openBatch;

const QString kInputErrorText = QStringLiteral("Please enter a Host Name or IP Address first.");

} // namespace

CRunController::CRunController(IRunWindow& window, QObject* parent)
    : QObject(parent), m_window(window)
{
    // Single-shot, because ContinuousPingStep sets the next wake anew after each step.
    m_courseTimer.setSingleShot(true);
    m_courseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_courseTimer, &QTimer::timeout, this, [this] {
        const int64_t now = m_clock();
        ContinuousPingStep(m_course.Tick(now, OptionState().Snapshot().m_contPing));
    });
    Workers().SetPostHandler(CWorkerChannel::kForegroundStatus, [this](const QString& text) {
        // Every request posts its status; running every update rule per packet would
        // cost more than the echo itself, and the screen shows a frame at a time.
        if (text != Runs().statusText) {
            Runs().statusText = text;
            m_window.RequestRefresh();
        }
    });
}

CRunController::~CRunController()
{
    // Normally closing has waited for every run already. If not, stop them: their
    // calls are answered without touching the window until they end.
    m_course.Stop();
    m_courseTimer.stop();
    // Every run's worker stops after its request in flight, as on a cancel.
    Runs().RequestCancel(kAllRuns);
    // The workers are shut down before the handle is closed, since a ping sends its requests
    // through it.
    Workers().Shutdown();
    CloseForegroundEchoHandle();
}

// This accessor and the next two pass on the window's objects, so the controller keeps no second
// copy that could differ.
CWorkerChannel& CRunController::Workers() const
{
    return m_window.Workers();
}

RunState& CRunController::Runs() const
{
    return m_window.Runs();
}

COptionState& CRunController::OptionState() const
{
    return m_window.OptionState();
}

// --- commands ----------------------------------------------------------------

void CRunController::OnCommand(int id)
{
    // The button and the menu entry of a command lead to the same handler; other ids are ignored.
    switch (id) {
    case ID_PING: case ID_MENU_PING: OnPingCommand(); break;
    case ID_LOOKUP: case ID_MENU_LOOKUP: OnLookupCommand(); break;
    case ID_TRACE: case ID_MENU_TRACE: OnTraceCommand(); break;
    default: break;
    }
}

CommandUi CRunController::CommandState(int id) const
{
    return CommandRuleState(id, Runs().ActiveRuns());
}

// Sets the text and refreshes at once. Code that assigns statusText directly leaves the refresh to
// a later step.
void CRunController::SetStatus(const QString& text)
{
    Runs().statusText = text;
    m_window.RefreshCommandStates();
}

// The command is a toggle. While a ping or a continuous ping is the foreground run it cancels that
// run; otherwise it starts one, and the ContPing option picks the kind. A worker also gets here,
// through RunSignal::PingAgain.
void CRunController::OnPingCommand()
{
    if (Workers().ShuttingDown())
        return;
    RunState& runs = Runs();
    const ForegroundRun run = runs.Run();
    if (run == ForegroundRun::Ping) {
        runs.RequestCancel(kRunPing);
        // A run still waiting for its name has no worker that could notice the cancel request, so
        // the lookup has to be canceled too.
        CancelPendingLookup();
        SetStatus(NoticeText(RunEvents::Notice::Kind::CancelingPing));
        // Every kernel counts as a system that writes the cancel line.
        m_window.WriteEvent(RunEvents::Notice{RunEvents::Notice::Kind::CancelingPing});
    } else if (run == ForegroundRun::ContinuousPing) {
        CancelPendingLookup();
        runs.RequestCancel(kRunContPing);
        SetStatus(NoticeText(RunEvents::Notice::Kind::CancelingPing));
        // A cycle still under way finishes the run itself. One that has already
        // scheduled the next cycle is past its last cancel test: end it here.
        ContinuousPingStep(m_course.Cancel(runs.WorkerRunning(kContPingWorker)));
    } else {
        CloseForegroundEchoHandle();
        // Only an answered name lookup sets this to 1 again, so a literal address starts without
        // it.
        runs.targetWasAName = 0;
        if (OptionState().Snapshot().m_contPing) {
            runs.Begin(ForegroundRun::ContinuousPing);
            // Reset here and not per cycle: later cycles enter at RunDispatcher, so the counts and
            // the record stamp carry on over the whole run.
            m_contTotals = PingTotals();
            m_course.Begin();
            // Written once at the start. The dispatcher writes no heading for a continuous ping,
            // because it runs again for each cycle.
            WriteRunHeading({RunEvents::Heading::Kind::ContinuousPing, NormalisedHost(m_window.HostBoxText())});
        } else {
            runs.Begin(ForegroundRun::Ping);
        }
        RunDispatcher();
        m_window.RefreshCommandStates();
    }
}

// Also a toggle, but it looks only at whether a trace is active.
void CRunController::OnTraceCommand()
{
    if (Workers().ShuttingDown())
        return;
    RunState& runs = Runs();
    if (!runs.IsActive(ForegroundRun::Trace)) {
        runs.targetWasAName = 0;
        runs.Begin(ForegroundRun::Trace);
        CloseForegroundEchoHandle();
        RunDispatcher();
        m_window.RefreshCommandStates();
        return;
    }
    runs.RequestCancel(kRunTrace);
    CancelPendingLookup();
    m_window.WriteEvent(RunEvents::Notice{RunEvents::Notice::Kind::CancelingTrace});
    SetStatus(NoticeText(RunEvents::Notice::Kind::CancelingTrace));
}

// A second lookup command during a lookup cancels it. The direction is settled in the dispatcher:
// a name is looked up for its addresses, a literal address for its name.
void CRunController::OnLookupCommand()
{
    if (Workers().ShuttingDown())
        return;
    RunState& runs = Runs();
    if (runs.IsActive(ForegroundRun::Lookup)) {
        runs.RequestCancel(kRunLookup);
        CancelPendingLookup();
        return;
    }
    runs.Begin(ForegroundRun::Lookup);
    RunDispatcher();
    m_window.RefreshCommandStates();
}

// --- dispatch ----------------------------------------------------------------

void CRunController::ShowEmptyHostError()
{
    if (BalloonTipsEnabled()) {
        // The plain message stands in when the balloon could not be shown.
        if (!m_window.ShowHostBoxBalloon(QStringLiteral("Input Error"), kInputErrorText))
            m_window.ShowMessage(QStringLiteral("Input Error"), kInputErrorText, kStatusError);
    } else {
        m_window.ShowMessage(QStringLiteral(" Warning"), kInputErrorText, kStatusError);
    }
}

// Starts the run that is active in RunState for the host in the box, or ends it when the host
// cannot be used. It is called by the commands and again for each further cycle of a continuous
// ping, so a host edited during the pause is used by the next cycle.
void CRunController::RunDispatcher()
{
    if (Workers().ShuttingDown())
        return;
    RunState& runs = Runs();
    runs.replies = 0;
    runs.hostIsNew = 1;

    // A host of blanks or of "http://" alone is as empty as no host at all.
    const QString host = NormalisedHost(m_window.HostBoxText());
    if (host.isEmpty()) {
        ShowEmptyHostError();
        runs.EndRuns(kAllRuns);
        m_window.RefreshCommandStates();
        return;
    }
    // Measured on the normalised host: 99 characters pass, 100 do not.
    if (host.size() >= kHostLimit) {
        m_window.ShowMessage(QStringLiteral("Input Error"),
                             QStringLiteral("The DNS name or IP address is too long."), kStatusError);
        runs.EndRuns(kRunLookup | kRunTrace | kRunPing);
        m_window.RefreshCommandStates();
        return;
    }
    runs.hostText = host;

    // On later cycles of a continuous ping the host has usually been listed before; the test
    // avoids adding it again.
    if (m_window.HostHistoryContains(host))
        runs.hostIsNew = 0;
    else
        m_window.AddHostHistory(host, OptionState().Snapshot().m_sort);

    // kInaddrNone stands for text that is not a literal address. It decides between a name lookup
    // first and a direct start.
    const uint32_t destination = InetAddr(host);
    runs.destination = destination;
    // This may be null. The task number is then 0 below, and the run takes the same path as when a
    // lookup could not be started.
    AsyncHostLookup* lookups = m_window.Lookups();

    if (destination != kInaddrNone) {
        // A literal address: a continuous ping whose host was changed from a name
        // must not show the name's old address beside it.
        runs.targetWasAName = 0;
    }
    if (destination == kInaddrNone) {
        if (runs.IsActive(ForegroundRun::Lookup)) {
            runs.statusText = FormatText(QStringLiteral("Performing lookup on %s..."), {host});
            WriteRunHeading({RunEvents::Heading::Kind::Lookup, host});
        } else {
            runs.statusText =
                FormatText(QStringLiteral("Looking up IP Address for '%s'...."), {host});
            // With ContPing on, neither a run start nor this line is written: a name is looked up
            // again for each cycle, and the line would repeat.
            if (!OptionState().Snapshot().m_contPing) {
                m_window.MarkRunStart();
                m_window.WriteEvent(RunEvents::LookingUpName{host});
            }
        }
        m_window.RefreshCommandStates();
        const HostLookupTask task =
            lookups ? lookups->lookupByName(this, kHostLookupDoneMessage, host) : 0;
        // HostLookupDone compares the answer with this number; 0 means that no lookup is pending.
        runs.lookupTask = task;
        if (task != 0)
            runs.SetPhase(runs.Run(), RunPhase::Resolving);
        else {
            m_window.WriteEvent(RunEvents::LookupFailed{RunEvents::LookupFailed::When::StartByName,
                                                        WinsockErrorText(LastLookupError(lookups))});
            runs.EndRuns(kProbeRuns);
        }
    } else if (runs.IsActive(ForegroundRun::Ping)) {
        WriteRunHeading({RunEvents::Heading::Kind::Ping, host});
        StartWorker(WorkerKind::Ping);
    } else if (runs.IsActive(ForegroundRun::Trace)) {
        WriteRunHeading({RunEvents::Heading::Kind::Trace, host});
        StartWorker(WorkerKind::Trace);
    } else if (runs.IsActive(ForegroundRun::Lookup)) {
        WriteRunHeading({RunEvents::Heading::Kind::Lookup, host});
        const HostLookupTask task =
            lookups ? lookups->lookupByAddr(this, kHostLookupDoneMessage, destination) : 0;
        runs.lookupTask = task;
        if (task == 0) {
            m_window.WriteEvent(RunEvents::LookupFailed{RunEvents::LookupFailed::When::StartByAddress,
                                                        WinsockErrorText(LastLookupError(lookups))});
            runs.EndRuns(kProbeRuns);
        }
    } else if (OptionState().Snapshot().m_contPing || runs.IsActive(ForegroundRun::ContinuousPing)) {
        StartWorker(WorkerKind::ContinuousPing);
    }
    m_window.FocusHostBox();
}

// The mark is set first, so that the heading comes after it as part of the new run.
void CRunController::WriteRunHeading(const RunEvents::Heading& heading)
{
    m_window.MarkRunStart();
    m_window.WriteEvent(heading);
}

// --- lookups -----------------------------------------------------------------

void CRunController::customEvent(QEvent* event)
{
    // Qt delivers the answer on the controller's own thread, so HostLookupDone may touch the
    // window directly. The type test is what makes the cast below valid.
    if (event->type() == HostLookupDoneEvent::eventType()) {
        const auto* done = static_cast<HostLookupDoneEvent*>(event);
        HostLookupDone(done->task(), done->error(), done->entry());
        return;
    }
    QObject::customEvent(event);
}

// Continues where the dispatcher stopped for a name: stores the address and starts the worker or
// the lookup report, or writes the failure and ends the runs. Returns false for an answer that
// does not belong to the pending lookup, for example one that comes after a cancel has set
// lookupTask to 0.
bool CRunController::HostLookupDone(HostLookupTask task, int error, const HostEntry& entry)
{
    RunState& runs = Runs();
    if (task == 0 || task != runs.lookupTask)
        return false;
    // During shutdown the answer counts as taken, but it starts nothing.
    if (Workers().ShuttingDown())
        return true;

    if (error == 0 && entry.addresses.isEmpty())
        error = WSANO_DATA;   // a name without an IPv4 address
    if (error != 0) {
        runs.statusText = QStringLiteral("Ready");
        m_window.WriteEvent(RunEvents::LookupFailed{RunEvents::LookupFailed::When::Answered, WinsockErrorText(error)});
        if (RunRecords* records = m_window.RecordStore()) {
            // The failure is recorded under the kind of run that asked for the name, so the run
            // must be read before the runs are ended below. Anything but a ping, a trace or a
            // lookup is recorded as a continuous ping.
            const ForegroundRun run = runs.Run();
            const RunKind kind = run == ForegroundRun::Ping    ? RunKind::Ping
                                 : run == ForegroundRun::Trace ? RunKind::Trace
                                 : run == ForegroundRun::Lookup ? RunKind::Lookup
                                                                : RunKind::ContinuousPing;
            const int64_t now = QDateTime::currentMSecsSinceEpoch();
            records->Append(NameNotFoundRecord(records->BeginRun(kind, runs.hostText, now), error, now));
        }
        m_window.FocusHostBox();
        runs.EndRuns(kProbeRuns);
    } else {
        // A probe goes to the first address only; the others appear in a lookup report.
        const uint32_t first = entry.addresses.first();
        runs.displayAddress = first;
        runs.destination = first;
        runs.targetWasAName = 1;
        const ForegroundRun run = runs.Run();
        runs.SetPhase(run, RunPhase::Running);
        if (run == ForegroundRun::Ping) {
            WriteRunHeading({RunEvents::Heading::Kind::Ping, runs.hostText});
            StartWorker(WorkerKind::Ping);
        } else if (run == ForegroundRun::Trace) {
            WriteRunHeading({RunEvents::Heading::Kind::Trace, runs.hostText});
            StartWorker(WorkerKind::Trace);
        } else if (run == ForegroundRun::Lookup) {
            StartLookupReport(entry);
        } else if (OptionState().Snapshot().m_contPing || run == ForegroundRun::ContinuousPing) {
            StartWorker(WorkerKind::ContinuousPing);
        }
    }
    // Cleared only after StartWorker, which tests lookupTask to word its failure message for a
    // trace that a lookup started.
    runs.lookupTask = 0;
    runs.End(ForegroundRun::Lookup);
    m_window.RefreshCommandStates();
    return true;
}

void CRunController::StartLookupReport(const HostEntry& entry)
{
    RunState& runs = Runs();
    m_window.WriteEvent(RunEvents::LookupReport{entry});
    if (RunRecords* records = m_window.RecordStore()) {
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        // The records of one lookup share one run stamp and one time.
        for (RunRecord& record : LookupRecords(records->BeginRun(RunKind::Lookup, runs.hostText, now), entry, now))
            records->Append(std::move(record));
    }
    // With several addresses the last one replaces the first, which HostLookupDone had set for
    // display.
    if (entry.addresses.size() > 1)
        runs.displayAddress = entry.addresses.last();
    runs.statusText = QStringLiteral("Ready");
    m_window.FocusHostBox();
    runs.EndRuns(kRunLookup | kRunTrace | kRunPing);
}

// Does nothing without a pending lookup, and must not: a ping that is past its lookup is ended by
// its own worker once that has seen the cancel request.
void CRunController::CancelPendingLookup()
{
    if (Runs().lookupTask == 0)
        return;
    CancelHostLookup();
    Runs().EndRuns(kRunsButContPing);
    m_window.RefreshCommandStates();
}

void CRunController::CancelHostLookup()
{
    RunState& runs = Runs();
    using Outcome = RunEvents::LookupCancel::Outcome;
    if (runs.lookupTask != 0) {
        AsyncHostLookup* lookups = m_window.Lookups();
        if (lookups && lookups->cancel(runs.lookupTask))
            m_window.WriteEvent(RunEvents::LookupCancel{Outcome::Canceled, {}});
        else
            m_window.WriteEvent(RunEvents::LookupCancel{Outcome::Failed, WinsockErrorText(LastLookupError(lookups))});
        // Cleared whether or not the cancel succeeded, so that an answer still on its way no
        // longer matches and is dropped by HostLookupDone.
        runs.lookupTask = 0;
    } else {
        m_window.WriteEvent(RunEvents::LookupCancel{Outcome::NoneInProgress, {}});
    }
    runs.EndRuns(kProbeRuns);
    m_window.FocusHostBox();
    runs.statusText = QStringLiteral("Ready");
}

// --- continuous ping -----------------------------------------------------------

void CRunController::ContinuousPingCompletion()
{
    // Closes a continuous ping as a whole: the end line and the statistics come from m_contTotals,
    // which has counted since the ping command. A run with one reply in any of its cycles is
    // therefore successful.
    RunState& runs = Runs();
    if (!runs.appClosing) {
        m_window.WriteEvent(RunEvents::EndLine{m_contTotals.received > 0 ? RunEvents::EndLine::Kind::PingSuccessful
                                                                         : RunEvents::EndLine::Kind::PingUnsuccessful});
        if (OptionState().Snapshot().m_statistics)
            for (const RunEvent& line : StatisticsEvents(m_contTotals))
                m_window.WriteEvent(line);
    }
    SetStatus(QStringLiteral("Ready"));
}

// Runs on the UI thread when a worker signals the end of its cycle. The course gets the run state,
// the option and the clock as arguments and decides whether to wait, go on or finish.
void CRunController::ContinuousCycleEnd()
{
    const RunState& runs = Runs();
    const ForegroundState run = runs.Foreground();
    ContinuousPingStep(m_course.CycleEnded(run.Is(ForegroundRun::ContinuousPing), OptionState().Snapshot().m_contPing,
                                           run.Canceling(), runs.appClosing, m_clock(), [this] {
                                               // Handed over as a function, so the box is read only
                                               // when the course asks for the interval. A box value
                                               // of 0 becomes 1, and the value used is stored in
                                               // the options.
                                               const int interval = std::max(1, m_window.ContPingIntervalBoxValue());
                                               OptionState().Update(
                                                   [interval](Options& o) { o.m_contPingInterval = interval; });
                                               return interval;
                                           }));
}

// Carries out one step and then sets the timer to the wake the course wants next. The countdown
// and the wake are read from m_course here, so the step must be the one the course has just
// returned.
void CRunController::ContinuousPingStep(ContinuousPingCourse::Step step)
{
    using Step = ContinuousPingCourse::Step;
    // Each step replaces the earlier wake; otherwise a wake set for the pause could still fire
    // after a cancel.
    m_courseTimer.stop();
    switch (step) {
    case Step::None: break;
    case Step::StartCycle:
        Runs().SetPhase(ForegroundRun::ContinuousPing, RunPhase::Running);
        // Enters at the dispatcher and not at the ping command, which would take the active run as
        // one to cancel.
        RunDispatcher();
        m_window.RefreshCommandStates();
        break;
    case Step::WaitBegins:
        Runs().SetPhase(ForegroundRun::ContinuousPing, RunPhase::BetweenCycles);
        SetStatus(FormatText(QStringLiteral(" Continuous ping...%u seconds until next ping."),
                             {m_course.Countdown()}));
        break;
    case Step::Countdown:
        SetStatus(FormatText(m_course.Countdown() > 1
                                 ? QStringLiteral(" Continuous ping....%u seconds until next ping.")
                                 : QStringLiteral(" Continuous ping....%u second until next ping."),
                             {m_course.Countdown()}));
        break;
    case Step::Finish:
        // Ended first, so that the completion's refresh sees the command states without this run.
        Runs().End(ForegroundRun::ContinuousPing);
        Runs().statusText = QStringLiteral("Ready");
        ContinuousPingCompletion();
        break;
    }
    // Without a wake the timer stays stopped. A wake already past must not give a negative delay:
    // a wake at 5000 with the clock at 5020 starts the timer with 0, which fires as soon as the
    // event loop gets to it.
    if (const std::optional<int64_t> wake = m_course.NextWake())
        m_courseTimer.start(int(std::max<int64_t>(0, *wake - m_clock())));
}

// --- closing -----------------------------------------------------------------

void CRunController::BeginClosing()
{
    // With the course and its timer both stopped, no pending wake can start another cycle while
    // the window closes.
    m_course.Stop();
    m_courseTimer.stop();
}

// Leaves the slot invalid in either case, so a further call, or one with no handle open, does
// nothing.
void CRunController::CloseForegroundEchoHandle()
{
    const EchoHandle handle = m_hICMPHandle.load();
    if (handle != kInvalidEchoHandle && IcmpCloseHandle(handle))
        m_hICMPHandle = kInvalidEchoHandle;
    // A handle that would not close is not ours any more either.
    m_hICMPHandle = kInvalidEchoHandle;
}

void CRunController::ReleaseEchoHandle()
{
    CloseForegroundEchoHandle();
}

// --- worker threads ------------------------------------------------------------

bool CRunController::StartWorker(WorkerKind kind)
{
    // Takes host, address and name flag out of RunState before the thread starts, so a later
    // change there does not redirect a run under way. When no thread could be started, it reports
    // that, ends the run and returns false.
    RunState& runs = Runs();
    // A copy of its own: the worker is the only one to touch (and free) its text.
    RunTarget target{QString(runs.hostText.constData(), runs.hostText.size()),
                     runs.destination.load(), runs.targetWasAName != 0};
    const RunWorker worker = kind == WorkerKind::Ping    ? kPingWorker
                             : kind == WorkerKind::Trace ? kTraceWorker
                                                         : kContPingWorker;
    // A new run, or the next cycle after the pause: neither is loss.
    if (kind != WorkerKind::Trace)
        if (LatencyModel* latency = m_window.PingLatencyModel())
            latency->MarkGap();
    // The first function keeps the running flag, which the ping command reads to learn whether a
    // cycle is still under way when it cancels. The second owns the target and is mutable, so that
    // it can move it into the worker.
    const bool started = Workers().Start([&runs, worker](bool up) { runs.SetWorkerRunning(worker, up); }, [this, kind, target = std::move(target)]() mutable {
        switch (kind) {
        case WorkerKind::Ping: PingWorker(*this, std::move(target)).Run(); break;
        case WorkerKind::ContinuousPing: ContinuousPingWorker(*this, std::move(target)).Run(); break;
        case WorkerKind::Trace: TraceWorker(*this, std::move(target)).Run(); break;
        }
    });
    if (started)
        return true;
    // A trace started by a name's lookup says so; the dispatcher's start says "Ping".
    m_window.AppMessage(kind == WorkerKind::Trace && runs.lookupTask != 0
                            ? QStringLiteral("Trace AfxBeginThread failed")
                            : QStringLiteral("Ping AfxBeginThread failed"));
    // No worker exists to end this run, so it is ended here.
    runs.End(kind == WorkerKind::Ping    ? ForegroundRun::Ping
             : kind == WorkerKind::Trace ? ForegroundRun::Trace
                                         : ForegroundRun::ContinuousPing);
    return false;
}

// --- the worker side: blocking calls into the UI thread --------------------------

template <class Work> void CRunController::CallUi(Work&& work)
{
    // Closed first, so that the next lone record starts a task behind this call and does not join
    // one queued ahead of it.
    CloseRecordBatch();
    Workers().Call(std::forward<Work>(work));
}

template <class Work> void CRunController::QueueUi(Work&& work)
{
    CloseRecordBatch();
    Workers().Queue(std::forward<Work>(work));
}

// Runs on the UI thread and uses the output up, since the record is moved into the store. The
// record store and the latency model may each be absent; their part is then dropped, while the
// event is written all the same.
void CRunController::Deliver(RunOutput& output)
{
    m_window.WriteEvent(output.event);
    if (output.record)
        if (RunRecords* records = m_window.RecordStore())
            records->Append(std::move(*output.record));
    if (output.sample)
        if (LatencyModel* latency = m_window.PingLatencyModel()) {
            // A sample still in flight has no outcome to enter, so the one opened by
            // QueueRequestSent is withdrawn.
            if (output.sample->outcome == LatencyOutcome::InFlight)
                latency->CancelNewest();
            else
                latency->Resolve(output.sample->outcome, output.sample->rttUs);
        }
}

void CRunController::Send(RunOutput output)
{
    // Capturing by reference is allowed because the call blocks until the work is done. Queue
    // returns earlier and has to move the output into its task.
    CallUi([&] { Deliver(output); });
}

void CRunController::Queue(RunOutput output)
{
    // A record alone joins the open batch.
    if (std::holds_alternative<std::monostate>(output.event) && !output.sample && output.record) {
        QueueRecord(std::move(*output.record));
        return;
    }
    QueueUi([this, output = std::move(output)]() mutable { Deliver(output); });
}

// Needs the blocking call, because the stamp comes back from the UI thread. Without a record store
// the caller gets a default stamp.
RunStamp CRunController::BeginRecords(RunKind kind, const QString& target)
{
    RunStamp stamp;
    CallUi([&] {
        if (RunRecords* records = m_window.RecordStore())
            stamp = records->BeginRun(kind, target, QDateTime::currentMSecsSinceEpoch());
    });
    return stamp;
}

// Adds the record to this thread's open batch, or opens a new batch with a task of its own. If 100
// records come in a row before the UI thread runs a task, they make two batches, of 64 and 36.
void CRunController::QueueRecord(RunRecord record)
{
    // The pointer is thread-local and needs no lock; only the contents of the batch are shared
    // with the UI thread.
    if (const std::shared_ptr<RecordBatch> batch = t_openBatch; batch && batch->owner == this) {
        std::lock_guard lock(batch->mutex);
        // Tested under the lock that the task holds for its swap. A record thus either gets in
        // before the batch is emptied or goes to a new batch, and none lands in a batch that has
        // no task left to read it.
        if (!batch->taken) {
            batch->records.push_back(std::move(record));
            if (batch->records.size() >= kRecordBatchLimit)
                t_openBatch.reset();   // the next one queues a task: the queue's limit holds
            return;
        }
    }
    auto batch = std::make_shared<RecordBatch>();
    batch->owner = this;
    batch->records.reserve(kRecordBatchLimit);
    batch->records.push_back(std::move(record));
    // The task shares ownership of the batch, which therefore outlives both the closing of the
    // batch and the end of the worker thread.
    Workers().Queue([this, batch] {
        std::vector<RunRecord> records;
        {
            std::lock_guard lock(batch->mutex);
            // Swapped out under the lock and appended after it, so the worker does not wait at the
            // mutex while the store works.
            records.swap(batch->records);
            batch->taken = true;
        }
        if (RunRecords* store = m_window.RecordStore())
            for (RunRecord& record : records)
                store->Append(std::move(record));
    });
    t_openBatch = std::move(batch);
}

void CRunController::CloseRecordBatch()
{
    // This only lets go of the pointer. The records are held by the queued task and still reach
    // the store.
    t_openBatch.reset();
}

// Opens the latency sample that Deliver settles later. Queued, so that the request need not wait
// for the UI thread.
void CRunController::QueueRequestSent(int64_t timeMs)
{
    QueueUi([this, timeMs] {
        if (LatencyModel* latency = m_window.PingLatencyModel())
            latency->Sent(timeMs);
    });
}

void CRunController::SendStatus(const QString& statusText)
{
    CallUi([&] {
        Runs().statusText = statusText;
        m_window.RefreshCommandStates();
    });
}

// Carries only the text to the handler set in the constructor, without a full refresh of the
// command states. It bypasses CallUi and QueueUi, so the open record batch stays open.
void CRunController::PostStatus(QString statusText)
{
    Workers().Post(CWorkerChannel::kForegroundStatus, std::move(statusText));
}

// The worker stays inside this call until the UI thread has dealt with the signal, including any
// step of the course that a cycle's end brings about.
void CRunController::Send(RunSignal signal)
{
    CallUi([&] {
        switch (signal) {
        case RunSignal::Refresh: m_window.RefreshCommandStates(); break;
        case RunSignal::ContinuousPingDone:
            Runs().statusText = QStringLiteral("Ready");
            ContinuousPingCompletion();
            break;
        case RunSignal::PingAgain: OnPingCommand(); break;
        case RunSignal::ContinuousCycleEnd: ContinuousCycleEnd(); break;
        case RunSignal::Beep: m_window.Beep(); break;
        }
    });
}

void CRunController::SendProblem(const QString& text)
{
    // Blocks as well, so the text can be captured by reference.
    CallUi([&] { m_window.AppMessage(text); });
}
