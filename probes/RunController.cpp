#include "probes/RunController.h"

#include "output/ReportTime.h"
#include "output/RtfEscape.h"
#include "output/TextFormat.h"
#include "platform/InetAddr.h"
#include "platform/Shell.h"
#include "platform/WinsockCodes.h"
#include "probes/ContinuousPingWorker.h"
#include "probes/EchoStatusText.h"
#include "probes/IRunWindow.h"
#include "probes/LookupReport.h"
#include "probes/PingWorker.h"
#include "probes/RunState.h"
#include "probes/TraceWorker.h"
#include "probes/WinsockErrorText.h"
#include "resources/StringTable.h"
#include "settings/BalloonTipSetting.h"
#include "settings/COptionState.h"
#include "shell/HtmlDialogs.h"

#include <QCoreApplication>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <thread>
#include <sys/eventfd.h>
#include <unistd.h>
#include <system_error>

namespace {


constexpr int kHostLimit = 100;

const QString kInputErrorText = QStringLiteral("Please enter a Host Name or IP Address first.");

// The host as the dispatcher sees it: blanks off both ends, every "http://" out.
QString NormalisedHost(const QString& boxText)
{
    QString host = boxText.trimmed();
    host.remove(QStringLiteral("http://"), Qt::CaseSensitive);
    return host;
}

} // namespace

CRunController::CRunController(IRunWindow& window, QObject* parent)
    : QObject(parent), m_window(window)
{
    m_nextCycleTimer.setObjectName(QStringLiteral("timer4"));
    m_countdownTimer.setObjectName(QStringLiteral("timer5"));
    m_countdownTimer.setInterval(1000);
    // Workers wake the UI thread through an event counter rather than Qt's event
    // queue: a write and a read that race checkers see as the hand-over they are.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    connect(m_wakeNotifier.get(), &QSocketNotifier::activated, this, &CRunController::OnWake);
    connect(&m_nextCycleTimer, &QTimer::timeout, this, &CRunController::OnNextCycleTimer);
    connect(&m_countdownTimer, &QTimer::timeout, this, &CRunController::OnCountdownTimer);
}

CRunController::~CRunController()
{
    // Normally closing has waited for every run already. If not, stop them: the
    // workers' calls are still served (without touching the window) until they end.
    m_destroying = true;
    m_nextCycleTimer.stop();
    m_countdownTimer.stop();
    if (!m_threads.empty()) {
        Runs().cancelRequested = true;
        for (;;) {
            bool allDone = true;
            for (const WorkerThread& w : m_threads)
                allDone = allDone && w.finished->load();
            if (allDone)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        for (WorkerThread& w : m_threads)
            w.thread.join();
        m_threads.clear();
    }
    // Status refreshes that no event loop turn has shown any more.
    for (PendingCall* call : m_calls)
        if (call->posted)
            delete call;
    m_calls.clear();
    m_wakeNotifier.reset();
    close(m_wakeFd);
    CloseForegroundEchoHandle();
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

bool CRunController::HandlesCommand(int id)
{
    switch (id) {
    case kCmdPing: case kCmdMenuPing:
    case kCmdLookup: case kCmdMenuLookup:
    case kCmdTrace: case kCmdMenuTrace:
        return true;
    default:
        return false;
    }
}

void CRunController::OnCommand(int id)
{
    switch (id) {
    case kCmdPing: case kCmdMenuPing: OnPingCommand(); break;
    case kCmdLookup: case kCmdMenuLookup: OnLookupCommand(); break;
    case kCmdTrace: case kCmdMenuTrace: OnTraceCommand(); break;
    default: break;
    }
}

CRunController::CommandUi CRunController::CommandState(int id) const
{
    const RunState& r = Runs();
    const bool scans = r.seqScanActive || r.listScanActive;
    CommandUi ui;
    switch (id) {
    case kCmdPing:
        ui.enabled = !(r.traceActive || r.lookupActive || scans);
        ui.caption = (r.pingActive || r.contPingActive) ? QStringLiteral("       Cancel       ")
                                                        : QStringLiteral("         Ping         ");
        break;
    case kCmdMenuPing:
        ui.enabled = !(r.traceActive || r.lookupActive || scans);
        ui.caption = r.pingActive ? QStringLiteral("Cancel Ping") : QStringLiteral("&Ping");
        break;
    case kCmdLookup:
        ui.enabled = !(r.pingActive || r.contPingActive || r.traceActive || scans);
        ui.caption = r.lookupActive ? QStringLiteral("       Cancel     ")
                                    : QStringLiteral("      Lookup      ");
        break;
    case kCmdMenuLookup:
        ui.enabled = !(r.pingActive || r.contPingActive || r.traceActive || scans);
        ui.caption = r.lookupActive ? QStringLiteral("Cancel Lookup") : QStringLiteral("&Lookup");
        break;
    case kCmdTrace:
        ui.enabled = !(r.pingActive || r.contPingActive || r.lookupActive || scans);
        ui.caption = r.traceActive ? QStringLiteral("      Cancel     ")
                                   : QStringLiteral("       Trace       ");
        break;
    case kCmdMenuTrace:
        ui.enabled = !(r.pingActive || r.contPingActive || r.lookupActive || scans);
        ui.caption = r.traceActive ? QStringLiteral("Cancel Trace") : QStringLiteral("&Trace");
        break;
    default:
        break;
    }
    return ui;
}

void CRunController::SetStatus(const QString& text)
{
    Runs().statusText = text;
    m_window.RefreshCommandStates();
}

void CRunController::OnPingCommand()
{
    if (m_destroying)
        return;
    RunState& runs = Runs();
    if (runs.pingActive) {
        runs.cancelRequested = true;
        if (runs.lookupTask != 0) {
            CancelHostLookup();
            runs.pingActive = runs.traceActive = runs.lookupActive = false;
            runs.listScanActive = runs.seqScanActive = false;
            m_window.RefreshCommandStates();
        }
        SetStatus(QStringLiteral("Canceling ping..."));
        // Every kernel counts as a system that writes the cancel line.
        m_window.WriteResult(QStringLiteral("{Canceling ping...} \\par }"), QString(), 1);
    } else if (runs.contPingActive) {
        if (runs.lookupTask != 0) {
            CancelHostLookup();
            runs.pingActive = runs.traceActive = runs.lookupActive = false;
            runs.listScanActive = runs.seqScanActive = false;
            m_window.RefreshCommandStates();
        }
        runs.cancelRequested = true;
        m_countdownTimer.stop();
        SetStatus(QStringLiteral("Canceling ping..."));
        // A cycle still under way finishes the run itself. One that has already
        // scheduled the next cycle is past its last cancel test: end it here.
        if (runs.contWorkerRunning && !m_nextCycleTimer.isActive())
            return;
        m_nextCycleTimer.stop();
        runs.contPingActive = false;
        ContinuousPingCompletion();
    } else {
        CloseForegroundEchoHandle();
        runs.cancelRequested = false;
        runs.targetWasAName = 0;
        if (OptionState().Snapshot().m_contPing) {
            runs.contPingActive = true;
            m_contTotals = PingTotals();
            WriteRunHeading(QStringLiteral("Starting continuous ping to ") +
                            RtfEscape(NormalisedHost(m_window.HostBoxText())) +
                            QStringLiteral(" - "));
        } else {
            runs.pingActive = true;
            runs.contPingActive = false;
        }
        RunDispatcher();
        m_window.RefreshCommandStates();
    }
}

void CRunController::OnTraceCommand()
{
    if (m_destroying)
        return;
    RunState& runs = Runs();
    if (!runs.traceActive) {
        runs.cancelRequested = false;
        runs.targetWasAName = 0;
        runs.traceActive = true;
        CloseForegroundEchoHandle();
        RunDispatcher();
        m_window.RefreshCommandStates();
        return;
    }
    if (runs.lookupTask != 0) {
        CancelHostLookup();
        runs.pingActive = runs.traceActive = runs.lookupActive = false;
        runs.listScanActive = runs.seqScanActive = false;
        m_window.RefreshCommandStates();
    }
    runs.cancelRequested = true;
    m_window.WriteResult(QStringLiteral("{Canceling trace...} \\par }"), QString(), 1);
    SetStatus(QStringLiteral("Cancelling trace..."));
}

void CRunController::OnLookupCommand()
{
    if (m_destroying)
        return;
    RunState& runs = Runs();
    if (runs.lookupActive) {
        if (runs.lookupTask != 0) {
            CancelHostLookup();
            runs.listScanActive = runs.seqScanActive = false;
            runs.traceActive = runs.lookupActive = runs.pingActive = false;
            m_window.RefreshCommandStates();
        }
        runs.cancelRequested = true;
        return;
    }
    runs.seqScanActive = runs.traceActive = runs.pingActive = false;
    runs.lookupActive = true;
    RunDispatcher();
    m_window.RefreshCommandStates();
}

// --- dispatch ----------------------------------------------------------------

void CRunController::ShowEmptyHostError()
{
    QWidget* parent = m_window.Widget();
    if (BalloonTipsEnabled()) {
        if (!ShowBalloonTip(m_window.HostBoxEdit(), QStringLiteral("Input Error"), kInputErrorText))
            HtmlMessageBox(parent, QStringLiteral("Input Error"), kInputErrorText, kStatusError);
    } else {
        HtmlMessageBox(parent, QStringLiteral(" Warning"), kInputErrorText, kStatusError);
    }
}

void CRunController::RunDispatcher()
{
    if (m_destroying)
        return;
    RunState& runs = Runs();
    runs.replies = 0;
    runs.hostIsNew = 1;

    // A host of blanks or of "http://" alone is as empty as no host at all.
    const QString host = NormalisedHost(m_window.HostBoxText());
    if (host.isEmpty()) {
        ShowEmptyHostError();
        runs.contPingActive = runs.listScanActive = runs.seqScanActive = false;
        runs.lookupActive = runs.traceActive = runs.pingActive = false;
        m_window.RefreshCommandStates();
        return;
    }
    if (host.size() >= kHostLimit) {
        HtmlMessageBox(m_window.Widget(), QStringLiteral("Input Error"),
                       QStringLiteral("The DNS name or IP address is too long."), kStatusError);
        runs.lookupActive = runs.traceActive = runs.pingActive = false;
        m_window.RefreshCommandStates();
        return;
    }
    runs.hostText = host;

    if (m_window.HostHistoryContains(host))
        runs.hostIsNew = 0;
    else
        m_window.AddHostHistory(host, OptionState().Snapshot().m_sort);

    const uint32_t destination = InetAddr(host);
    runs.destination = destination;
    const QString hostRtf = RtfEscape(host);
    AsyncHostLookup* lookups = m_window.Lookups();

    if (destination != kInaddrNone) {
        // A literal address: a continuous ping whose host was changed from a name
        // must not show the name's old address beside it.
        runs.targetWasAName = 0;
    }
    if (destination == kInaddrNone) {
        if (runs.lookupActive) {
            runs.statusText = FormatText(QStringLiteral("Performing lookup on %s..."), {host});
            WriteRunHeading(QStringLiteral("Starting lookup on ") + hostRtf + QStringLiteral(" - "));
        } else {
            runs.statusText =
                FormatText(QStringLiteral("Looking up IP Address for '%s'...."), {host});
            if (!OptionState().Snapshot().m_contPing)
                m_window.WriteResult(QStringLiteral("\\par {Looking up IP Address for '%s'....}\\par}"),
                                     hostRtf, 0);
        }
        m_window.RefreshCommandStates();
        const HostLookupTask task =
            lookups ? lookups->lookupByName(this, kHostLookupDoneMessage, host) : 0;
        runs.lookupTask = task;
        if (task == 0) {
            const int error = lookups ? lookups->lastError() : int(WSANOTINITIALISED);
            m_window.WriteResult(QStringLiteral(" \\par Host lookup failed (%s)\\par }"),
                                 RtfEscape(WinsockErrorText(error)), 1);
            runs.contPingActive = runs.lookupActive = runs.traceActive = runs.pingActive = false;
        }
    } else if (runs.pingActive) {
        WriteRunHeading(QStringLiteral("Starting ping to ") + hostRtf + QStringLiteral(" - "));
        StartWorker(WorkerKind::Ping);
    } else if (runs.traceActive) {
        WriteRunHeading(QStringLiteral("Starting trace to ") + hostRtf + QStringLiteral(" - "));
        StartWorker(WorkerKind::Trace);
    } else if (runs.lookupActive) {
        WriteRunHeading(QStringLiteral("Starting lookup on ") + hostRtf + QStringLiteral(" - "));
        const HostLookupTask task =
            lookups ? lookups->lookupByAddr(this, kHostLookupDoneMessage, destination) : 0;
        runs.lookupTask = task;
        if (task == 0) {
            const int error = lookups ? lookups->lastError() : int(WSANOTINITIALISED);
            m_window.WriteResult(QStringLiteral("Host lookup failed (%s)\\par }"),
                                 RtfEscape(WinsockErrorText(error)), 1);
            runs.contPingActive = runs.lookupActive = runs.traceActive = runs.pingActive = false;
        }
    } else if (OptionState().Snapshot().m_contPing || runs.contPingActive) {
        StartWorker(WorkerKind::ContinuousPing);
    }
    m_window.FocusHostBox();
}

void CRunController::WriteRunHeading(const QString& heading)
{
    m_window.WriteResult(QStringLiteral(" \\par {") + heading + ReportTimeText() + QStringLiteral("} \\par }"),
                         QString(), 2);
}

// --- lookups -----------------------------------------------------------------

void CRunController::customEvent(QEvent* event)
{
    if (event->type() == HostLookupDoneEvent::eventType()) {
        const auto* done = static_cast<HostLookupDoneEvent*>(event);
        HostLookupDone(done->task(), done->error(), done->entry());
        return;
    }
    QObject::customEvent(event);
}

bool CRunController::HostLookupDone(HostLookupTask task, int error, const HostEntry& entry)
{
    RunState& runs = Runs();
    if (task == 0 || task != runs.lookupTask)
        return false;
    if (m_destroying)
        return true;

    if (error == 0 && entry.addresses.isEmpty())
        error = WSANO_DATA;   // a name without an IPv4 address
    if (error != 0) {
        runs.statusText = QStringLiteral("Ready");
        m_window.WriteResult(QStringLiteral("{Host lookup failed (%s)} \\par }"),
                             RtfEscape(WinsockErrorText(error)), 1);
        m_window.FocusHostBox();
        runs.contPingActive = runs.lookupActive = runs.traceActive = runs.pingActive = false;
    } else {
        const uint32_t first = entry.addresses.first();
        runs.displayAddress = first;
        runs.destination = first;
        runs.targetWasAName = 1;
        const QString hostRtf = RtfEscape(runs.hostText);
        if (runs.pingActive) {
            WriteRunHeading(QStringLiteral("Starting ping to ") + hostRtf + QStringLiteral(" - "));
            StartWorker(WorkerKind::Ping);
        } else if (runs.traceActive) {
            WriteRunHeading(QStringLiteral("Starting trace to ") + hostRtf + QStringLiteral(" - "));
            StartWorker(WorkerKind::Trace);
        } else if (runs.lookupActive) {
            StartLookupReport(entry);
        } else if (OptionState().Snapshot().m_contPing || runs.contPingActive) {
            StartWorker(WorkerKind::ContinuousPing);
        }
    }
    runs.lookupTask = 0;
    runs.lookupActive = false;
    m_window.RefreshCommandStates();
    return true;
}

void CRunController::StartLookupReport(const HostEntry& entry)
{
    RunState& runs = Runs();
    for (const QString& row : LookupReportRows(entry))
        m_window.WriteResult(row, QString(), 0);
    if (entry.addresses.size() > 1)
        runs.displayAddress = entry.addresses.last();
    runs.statusText = QStringLiteral("Ready");
    m_window.FocusHostBox();
    runs.lookupActive = runs.traceActive = runs.pingActive = false;
}

void CRunController::CancelHostLookup()
{
    RunState& runs = Runs();
    if (runs.lookupTask != 0) {
        AsyncHostLookup* lookups = m_window.Lookups();
        if (lookups && lookups->cancel(runs.lookupTask)) {
            m_window.WriteResult(QStringLiteral("{Host lookup canceled.} \\par }"), QString(), 1);
        } else {
            const int error = lookups ? lookups->lastError() : int(WSANOTINITIALISED);
            m_window.WriteResult(QStringLiteral(" \\par {\"Cancel host lookup\" failed (%s).} \\par }"),
                                 RtfEscape(WinsockErrorText(error)), 1);
        }
        runs.lookupTask = 0;
    } else {
        m_window.WriteResult(QStringLiteral(" \\par {No host lookup in progress.} \\par }"), QString(), 1);
    }
    runs.contPingActive = runs.lookupActive = runs.traceActive = runs.pingActive = false;
    m_window.FocusHostBox();
    runs.statusText = QStringLiteral("Ready");
}

// --- continuous ping -----------------------------------------------------------

void CRunController::ContinuousPingCompletion()
{
    RunState& runs = Runs();
    if (!runs.appClosing) {
        if (m_contTotals.received > 0)
            m_window.WriteResult(QStringLiteral("{Ping Successful} \\par }"), QString(), 2);
        else
            m_window.WriteResult(QStringLiteral("{Ping Unsuccessful} \\par }"), QString(), 3);
        if (OptionState().Snapshot().m_statistics) {
            if (m_contTotals.sent > 0)
                m_window.WriteResult(PacketLossLine(m_contTotals), QString(), 0);
            if (m_contTotals.received > 0)
                m_window.WriteResult(RoundTripLine(m_contTotals), QString(), 0);
        }
    }
    SetStatus(QStringLiteral("Ready"));
}

void CRunController::ContinuousCycleEnd()
{
    RunState& runs = Runs();
    const bool contPing = OptionState().Snapshot().m_contPing;
    if (!runs.appClosing && runs.contPingActive && contPing) {
        // A box that reads below 1 would make the next cycle start at once, forever.
        const int interval = std::max(1, m_window.ContPingIntervalBoxValue());
        OptionState().Update([interval](Options& o) { o.m_contPingInterval = interval; });
        m_interval = interval;
        m_countdown = uint32_t(interval);
        m_nextCycleTimer.start(interval * 1000);
        SetStatus(FormatText(QStringLiteral(" Continuous ping...%u seconds until next ping."),
                             {uint32_t(interval)}));
        m_countdownTimer.start();
    } else if (runs.appClosing || !contPing) {
        runs.contPingActive = false;
        runs.statusText = QStringLiteral("Ready");
        ContinuousPingCompletion();
    }
}

void CRunController::OnNextCycleTimer()
{
    // The countdown belongs to the wait that ends here; it must not run on into a
    // lookup's status text or past a dispatch that starts nothing.
    m_countdownTimer.stop();
    RunDispatcher();
    m_nextCycleTimer.stop();
    m_window.RefreshCommandStates();
}

void CRunController::OnCountdownTimer()
{
    if (OptionState().Snapshot().m_contPing) {
        if (m_countdown > 0)
            --m_countdown;
        const QString format = m_countdown > 1
            ? QStringLiteral(" Continuous ping....%u seconds until next ping.")
            : QStringLiteral(" Continuous ping....%u second until next ping.");
        SetStatus(FormatText(format, {m_countdown}));
    } else {
        m_nextCycleTimer.stop();
        m_countdownTimer.stop();
        RunDispatcher();
        m_window.RefreshCommandStates();
    }
}

// --- closing -----------------------------------------------------------------

void CRunController::BeginClosing()
{
    m_nextCycleTimer.stop();
    m_countdownTimer.stop();
}

void CRunController::WriteClosingNotices()
{
    BeginClosing();
    RunState& runs = Runs();
    const auto notice = [this](const QString& text) {
        m_window.WriteResult(text + QStringLiteral("\\par }"), QString(), 1);
        SetStatus(text);
    };
    if (runs.pingActive || runs.contPingActive)
        notice(QStringLiteral("Exiting...Shutting down ping operation first..."));
    if (runs.traceActive)
        notice(QStringLiteral("Exiting...Shutting down trace operation first..."));
}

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

int CRunController::LiveWorkerThreads() const
{
    int live = 0;
    for (const WorkerThread& w : m_threads)
        live += w.finished->load() ? 0 : 1;
    return live;
}

bool CRunController::StartWorker(WorkerKind kind)
{
    ReapWorkers();
    RunState& runs = Runs();
    // A copy of its own: the worker is the only one to touch (and free) its text.
    const RunTarget target{QString(runs.hostText.constData(), runs.hostText.size()),
                           runs.destination.load(), runs.targetWasAName != 0};
    // The running flag goes up before the thread exists, so that a cancel in between
    // cannot take the run for idle.
    std::atomic<bool>& running = kind == WorkerKind::Ping ? runs.pingWorkerRunning
                                 : kind == WorkerKind::Trace ? runs.traceWorkerRunning
                                                             : runs.contWorkerRunning;
    if (kind == WorkerKind::ContinuousPing)
        m_countdownTimer.stop();
    running = true;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([this, kind, target, finished]() mutable {
            // The target moves into the worker and is gone with it, before the
            // finished flag: nothing of the run outlives the flag on this thread.
            switch (kind) {
            case WorkerKind::Ping: PingWorker(*this, std::move(target)).Run(); break;
            case WorkerKind::ContinuousPing: ContinuousPingWorker(*this, std::move(target)).Run(); break;
            case WorkerKind::Trace: TraceWorker(*this, std::move(target)).Run(); break;
            }
            finished->store(true);
            WakeUiThread();
        });
        m_threads.push_back(WorkerThread{std::move(thread), finished});
    } catch (const std::system_error&) {
        running = false;
        // A trace started by a name's lookup says so; the dispatcher's start says "Ping".
        AppMessageBox(m_window.Widget(), kind == WorkerKind::Trace && runs.lookupTask != 0
                                             ? QStringLiteral("Trace AfxBeginThread failed")
                                             : QStringLiteral("Ping AfxBeginThread failed"));
        (kind == WorkerKind::Ping ? runs.pingActive
         : kind == WorkerKind::Trace ? runs.traceActive
                                     : runs.contPingActive) = false;
        return false;
    }
    return true;
}

void CRunController::ReapWorkers()
{
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (it->finished->load()) {
            it->thread.join();   // the thread has nothing left to do but return
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
}

// --- the worker side: blocking calls into the UI thread --------------------------

void CRunController::WakeUiThread()
{
    const uint64_t one = 1;
    while (write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CRunController::OnWake()
{
    uint64_t count = 0;
    while (read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    RunPendingCalls();
    ReapWorkers();
}

namespace {
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}
} // namespace

void CRunController::WaitForUiThread(PendingCall& call)
{
    {
        std::lock_guard lock(m_callMutex);
        m_calls.push_back(&call);
    }
    WakeUiThread();
    // The UI thread mostly answers within a few microseconds, sooner than a
    // sleeping thread is woken on a busy run; spin that long before sleeping.
    const auto sleepAfter = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    for (unsigned spins = 1; !call.released.load(std::memory_order_acquire); ++spins) {
        if (spins % 64 == 0 && std::chrono::steady_clock::now() > sleepAfter) {
            std::unique_lock lock(call.mutex);
            call.doneCondition.wait(lock, [&] { return call.done; });
            break;
        }
        CpuRelax();
    }
    // The call lives on this stack: leave only once the UI thread is through with it.
    while (!call.released.load(std::memory_order_acquire))
        CpuRelax();
}

void CRunController::PostStatus(QString statusText)
{
    {
        std::lock_guard lock(m_callMutex);
        if (m_postedStatus) {
            m_postedStatus->statusText = std::move(statusText);
            return;
        }
        auto* call = new PendingCall;
        call->posted = true;
        call->statusText = std::move(statusText);
        m_postedStatus = call;
        m_calls.push_back(call);
    }
    WakeUiThread();
}

void CRunController::RunPendingCalls()
{
    for (;;) {
        PendingCall* call = nullptr;
        QString statusText;
        {
            std::lock_guard lock(m_callMutex);
            if (m_calls.empty())
                return;
            call = m_calls.front();
            m_calls.pop_front();
            if (call == m_postedStatus) {
                m_postedStatus = nullptr;
                statusText = std::move(call->statusText);
            }
        }
        if (call->posted) {
            delete call;
            // Every request posts its status; the same text again has nothing new
            // to show, and running every update rule per packet would cost more
            // than the echo itself.
            if (!m_destroying && statusText != Runs().statusText) {
                Runs().statusText = statusText;
                m_window.RefreshCommandStates();
            }
            continue;
        }
        call->run(call->work);
        {
            std::lock_guard lock(call->mutex);
            call->done = true;
            call->doneCondition.notify_one();
        }
        call->released.store(true, std::memory_order_release);
    }
}

void CRunController::SendResult(const QString& text, const QString& argument, int style)
{
    CallOnUiThread([&] { if (!m_destroying) m_window.WriteResult(text, argument, style); });
}

void CRunController::SendStatus(const QString& statusText)
{
    CallOnUiThread([&] {
        if (m_destroying)
            return;
        Runs().statusText = statusText;
        m_window.RefreshCommandStates();
    });
}

void CRunController::SendRefresh()
{
    CallOnUiThread([&] { if (!m_destroying) m_window.RefreshCommandStates(); });
}

void CRunController::SendEchoStatus(const EchoStatusRecord& record)
{
    CallOnUiThread([&] { if (!m_destroying) WriteEchoStatusRow(record); });
}

void CRunController::SendContPingDone()
{
    CallOnUiThread([&] {
        if (m_destroying)
            return;
        Runs().statusText = QStringLiteral("Ready");
        ContinuousPingCompletion();
    });
}

void CRunController::SendPingAgain()
{
    CallOnUiThread([&] { OnPingCommand(); });
}

void CRunController::SendContinuousCycleEnd()
{
    CallOnUiThread([&] { if (!m_destroying) ContinuousCycleEnd(); });
}

void CRunController::SendBeep()
{
    CallOnUiThread([&] { if (!m_destroying) SystemBeep(); });
}

void CRunController::SendEchoHandleFailure(const QString& text, const QString& hint)
{
    CallOnUiThread([&] {
        if (!m_destroying)
            AppMessageBox(m_window.Widget(), text + QLatin1Char('\n') + hint);
    });
}

void CRunController::WriteEchoStatusRow(const EchoStatusRecord& record)
{
    const QString text = EchoStatusText(record.status, OptionState().Snapshot().m_fragment);
    const uint32_t number = record.layoutKind == kEchoLayoutPing ? record.numberA : record.numberB;
    m_window.WriteResult(FillTemplate(EchoStatusTemplate(record.layoutKind), {number, RtfEscape(text)}),
                         QString(), 9);
}
