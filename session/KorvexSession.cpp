/*
 * Builds the engine's parts and joins them: runs report to the session, which passes window
 * requests to the view and writes output to the sink once one is attached. Records of monitoring
 * runs go through KeepInHistory into the history store, whose messages come back through a
 * mutex-guarded list and a wake to the UI thread. Closing has two halves: EndRuns raises the
 * closing flag, writes notices and waits, then ReleaseServices lets the history, socket layer, log
 * and echo service go. The destructor ends the workers before it closes the history.
 */
#include "session/KorvexSession.h"

#include "output/ResultsSink.h"
#include "output/RtfEscape.h"
#include "output/RunReport.h"
#include "platform/InetAddr.h"
#include "probes/EchoStatusText.h"
#include "platform/StatusImage.h"
#include "platform/ThreadWake.h"
#include "probes/CWinsock.h"
#include "probes/CWorkerChannel.h"
#include "probes/RunController.h"
#include "probes/RunTarget.h"
#include "scans/CISPinger.h"
#include "scans/CScanController.h"
#include "session/ISessionView.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

KorvexSession::KorvexSession(ISessionView& view, IScanWindow& scans, IISPingerWindow& isp, QObject* parent)
    : QObject(parent), m_view(view)
{
    // The option is widened before the multiplication: 3000 gives 3,000,000,000, more than a
    // 32-bit int holds. It is read at each call, so a changed option counts without a new hook.
    m_records.setPurgeLimit([this] { return qint64(m_options.Get(&Options::m_purgeStatus)) * 1000000; });
    // The order matters: the controllers get the session, whose Workers() dereferences m_workers,
    // and the scan controller also takes a reference to the run controller.
    m_workers = std::make_unique<CWorkerChannel>();
    m_runController = std::make_unique<CRunController>(*this);
    m_scanController = std::make_unique<CScanController>(*this, scans, *m_runController);
    m_isp = std::make_unique<CISPinger>(*this, isp);
    // The check stays in the list after StopWorkers has reset m_isp, hence the null test.
    AddBusyCheck([this] { return m_isp && m_isp->AlertNotices().ClosingAtExit(); });
}

KorvexSession::~KorvexSession()
{
    StopWorkers();
    CloseHistory();
}

void KorvexSession::OpenHistory(const QString& path, const HistoryLimits& limits)
{
    // A second call while a store is open changes nothing; its path and limits are ignored.
    if (m_history)
        return;
    HistoryStore::Config config;
    config.path = path;
    config.limits = limits;
    config.onMessage = [this](const HistoryMessage& message) {
        {
            std::lock_guard lock(m_historyMutex);
            m_historyMessages.push_back(message);
        }
        // The store's thread must not wait: the line is written when the UI thread comes to it.
        m_historyWake->Wake();
    };
    // The wake must exist before the store is built: the store's thread may call onMessage at
    // once, and that dereferences m_historyWake.
    m_historyWake = std::make_unique<ThreadWake>();
    connect(m_historyWake.get(), &ThreadWake::woken, this, &KorvexSession::TakeHistoryMessages);
    m_history = std::make_unique<HistoryStore>(std::move(config));
    // The hooks are set only now because KeepInHistory and KeepAlert use m_history without a null
    // test.
    m_records.setAppended([this](const RunRecord& record) { KeepInHistory(record); });
    if (m_isp)
        m_isp->SetAlertHook([this](const QString& server, const ISPingerAlert& alert) { KeepAlert(server, alert); });
}

void KorvexSession::CloseHistory()
{
    if (!m_history)
        return;
    // The hooks go before the store, so that no record or alert reaches a null m_history.
    // m_historyWake stays, since the store may still call onMessage while it closes.
    m_records.setAppended({});
    if (m_isp)
        m_isp->SetAlertHook({});
    m_history->Close();
    m_history.reset();
    // What it said while closing has no window left to go to.
    std::lock_guard lock(m_historyMutex);
    // A wake that is still under way then finds an empty list and writes nothing.
    m_historyMessages.clear();
}

void KorvexSession::KeepInHistory(const RunRecord& record)
{
    // The monitoring runs only: a one-shot ping or a scan is a look, not a watch.
    if (record.kind != RunKind::ISPinger && record.kind != RunKind::ContinuousPing)
        return;
    switch (record.outcome) {
    case RecordOutcome::Resolved:
    case RecordOutcome::Alias:
    case RecordOutcome::NameNotFound:
    case RecordOutcome::LookupFailed:
        return;   // no request was sent
    default:
        break;
    }
    // isSharedWith compares the string buffers, not the text, so the records of one run cost no
    // lookup; an equal name in another buffer is merely looked up again. m_lastTarget keeps its
    // buffer alive, so a new string cannot take the same place. m_lastKind starts as Ping, which
    // the filter above rejects, so the first record always fetches a series.
    if (record.kind != m_lastKind || !record.target.isSharedWith(m_lastTarget)) {
        m_lastKind = record.kind;
        m_lastTarget = record.target;
        m_lastSeries = m_history->Series(record.kind == RunKind::ISPinger ? HistorySource::ISPinger
                                                                          : HistorySource::ContinuousPing,
                                         record.target);
    }
    m_history->Append(m_lastSeries, HistorySampleOfRecord(record));
}

void KorvexSession::KeepAlert(const QString& server, const ISPingerAlert& alert)
{
    HistoryEventKind kind;
    switch (alert.kind) {
    case ISPingerAlert::Kind::Down: kind = HistoryEventKind::Down; break;
    case ISPingerAlert::Kind::Up: kind = HistoryEventKind::Recovery; break;
    case ISPingerAlert::Kind::Degraded: kind = HistoryEventKind::Degraded; break;
    case ISPingerAlert::Kind::Normal: kind = HistoryEventKind::Normal; break;
    default: return;   // reminders and closed notices tell nothing new
    }
    HistoryEvent event;
    // The time is that of this call, not one carried by the alert.
    event.timeMs = QDateTime::currentMSecsSinceEpoch();
    event.kind = kind;
    // Summary "A" with body "B" gives "A: B"; an empty body leaves "A" without the colon.
    event.detail = alert.body.isEmpty() ? alert.summary : alert.summary + QStringLiteral(": ") + alert.body;
    m_history->AppendEvent(m_history->Series(HistorySource::ISPinger, server), event);
}

// The swap takes the whole list under a short lock and the lines are written without it, so the
// store's thread never waits for the Results text. One wake may take several messages, and a later
// one may find none.
void KorvexSession::TakeHistoryMessages()
{
    std::vector<HistoryMessage> messages;
    {
        std::lock_guard lock(m_historyMutex);
        messages.swap(m_historyMessages);
    }
    for (const HistoryMessage& message : messages)
        WriteResult(QStringLiteral("{%s} \\par }"), RtfEscape(message.text), ResultStyle::Red);
}

// Shutdown comes first because workers may still report into the controllers. EndRuns and
// ReleaseServices must be called before this, as they dereference members that are reset here.
void KorvexSession::StopWorkers()
{
    m_workers->Shutdown(&m_runs.appClosing);
    m_runController.reset();
    m_isp.reset();
}

QString KorvexSession::HostBoxText() { return m_view.HostBoxText(); }
bool KorvexSession::ShowHostBoxBalloon(const QString& title, const QString& text)
{
    return m_view.ShowHostBoxBalloon(title, text);
}
bool KorvexSession::HostHistoryContains(const QString& host) { return m_view.HostHistoryContains(host); }
void KorvexSession::AddHostHistory(const QString& host, bool sorted) { m_view.AddHostHistory(host, sorted); }
void KorvexSession::FocusHostBox() { m_view.FocusHostBox(); }
int KorvexSession::ContPingIntervalBoxValue() { return m_view.ContPingIntervalBoxValue(); }
void KorvexSession::ShowMessage(const QString& title, const QString& text, int statusImage)
{
    m_view.ShowMessage(title, text, statusImage);
}
void KorvexSession::AppMessage(const QString& text) { m_view.AppMessage(text); }
void KorvexSession::Beep() { m_view.Beep(); }
void KorvexSession::RefreshCommandStates() { m_view.RefreshCommandStates(); }
void KorvexSession::RequestRefresh() { m_view.RequestRefresh(); }

void KorvexSession::WriteResult(const QString& text, const QString& argument, ResultStyle style)
{
    if (m_sink)
        m_sink->WriteResult(text, argument, style);
}

void KorvexSession::WriteEvent(const RunEvent& event)
{
    if (!m_sink)
        return;
    QList<ReportFragment> fragments;
    if (const auto* status = std::get_if<RunEvents::EchoStatus>(&event)) {
        // The Fragment option as it is when the row is written.
        RunEvents::EchoStatus row = *status;
        // The event is const, so the text is filled in on the copy.
        row.text = EchoStatusText(row.status, m_options.Get(&Options::m_fragment));
        fragments = ReportFragments(row);
    } else {
        fragments = ReportFragments(event);
    }
    for (const ReportFragment& fragment : fragments)
        m_sink->WriteResult(fragment.text, fragment.argument, fragment.style);
}

void KorvexSession::MarkRunStart()
{
    if (m_sink)
        m_sink->MarkRunStart();
}

LatencyModel* KorvexSession::BeginPingLatency(const RunTarget& target)
{
    return &m_latency.Begin(LatencySeriesList::Kind::Ping, InetNtoa(target.destination), target.hostText);
}

LatencyModel* KorvexSession::BeginISPingerLatency(const QString& serverText, uint32_t address)
{
    return &m_latency.Begin(LatencySeriesList::Kind::ISPinger, InetNtoa(address), serverText);
}

// The hooks look m_sink up when they run, but the records keep a bare pointer to the sink.
// m_records is declared after m_sink and is therefore destroyed first.
void KorvexSession::AttachResults(IResultsText* text)
{
    m_sink = std::make_unique<ResultsSink>(text, &m_logFile);
    m_sink->setPurgeLimit([this] { return m_options.Get(&Options::m_purgeStatus); });
    m_sink->setSizeChanged([this] { m_view.RequestRefresh(); });
    // Rows and text go together: when the sink purges its text, the records are purged as well.
    m_sink->setPurged([this] { m_records.Purge(); });
    m_records.setAnchors(m_sink.get());
    m_workers->SetBatchHooks([this] { m_sink->BeginBatch(); }, [this] { m_sink->EndBatch(); });
    // The ISPinger runs beside the others and writes no rows: its text stays theirs.
    m_records.setRunBegun([this](const RunRecords::RunInfo& run) {
        if (run.kind != RunKind::ISPinger)
            m_sink->BeginRunText(run.runId);
    });
}

void KorvexSession::PrepareResultsAndLog()
{
    // One snapshot, so that the file name and the log switch belong to the same moment.
    const Options options = m_options.Snapshot();
    m_logFile.setFileName(options.m_logString);
    m_logFile.OpenLogAtStartup(options.m_logCheck);
    if (m_sink)
        m_sink->InitResultsWindow();
}

void KorvexSession::AddBusyCheck(std::function<bool()> busy)
{
    // Checks are never removed, so what they capture must last as long as the session or be tested
    // for null. They run every 10 ms while closing waits and should be quick.
    m_busyChecks.push_back(std::move(busy));
}

void KorvexSession::AddCloseStep(CloseStage stage, std::function<void()> step)
{
    // Steps of one stage keep the order in which they were added, which a multimap guarantees for
    // equal keys.
    m_closeSteps.emplace(stage, std::move(step));
}

bool KorvexSession::IsBusy() const
{
    if (m_runs.Busy())
        return true;
    for (const auto& busy : m_busyChecks)
        if (busy())
            return true;
    return false;
}

// The steps stay registered, so running a stage twice calls them twice.
void KorvexSession::RunCloseStage(CloseStage stage)
{
    auto [first, last] = m_closeSteps.equal_range(stage);
    for (auto it = first; it != last; ++it)
        it->second();
}

bool KorvexSession::EndRuns()
{
    // The flag comes first, so that IsClosing() is already true for whatever the controllers and
    // close steps call.
    m_runs.appClosing = true;
    m_runController->BeginClosing();
    m_isp->BeginClosing();
    WriteClosingNotices();
    RunCloseStage(CloseStage::Notices);
    // WriteClosingNotices refreshes only for active runs; this call covers the case of none.
    m_view.RefreshCommandStates();
    return WaitWhileBusy();
}

void KorvexSession::ReleaseServices()
{
    // The registered steps run while the history, socket layer, log and echo service are still
    // there to use.
    RunCloseStage(CloseStage::ReleaseServices);
    CloseHistory();
    StopWinsock();
    m_logFile.Close();
    // The run controller lets go of its echo handle before the service behind it is released.
    m_runController->ReleaseEchoHandle();
    m_echoService.release();
    m_runs.lookupTask = 0;
}

void KorvexSession::WriteClosingNotices()
{
    using Kind = RunEvents::Notice::Kind;
    // Both kinds of ping share one entry and so give one notice. Each active entry writes its own
    // line, but the status text keeps only the last: with a trace and a list scan active it ends
    // as ClosingListScan.
    const struct {
        bool active;
        Kind notice;
    } notices[] = {
        {m_runs.IsActive(ForegroundRun::Ping) || m_runs.IsActive(ForegroundRun::ContinuousPing), Kind::ClosingPing},
        {m_runs.IsActive(ForegroundRun::Trace), Kind::ClosingTrace},
        {m_runs.IsActive(ForegroundRun::SeqScan), Kind::ClosingSeqScan},
        {m_runs.IsActive(ForegroundRun::ListScan), Kind::ClosingListScan},
    };
    for (const auto& n : notices) {
        if (!n.active)
            continue;
        WriteEvent(RunEvents::Notice{n.notice});
        m_view.SetStatusText(NoticeText(n.notice));
        m_view.RefreshCommandStates();
    }
}

// Serves events until nothing is busy. False when the application was told to quit
// meanwhile.
bool KorvexSession::WaitWhileBusy()
{
    if (!IsBusy())
        return true;
    QEventLoop loop;
    bool idle = false;
    QTimer poll;
    poll.setInterval(10);
    // The busy checks are plain functions that send no signal, so they are polled. Only this
    // handler sets idle; a loop ended by anything else leaves it false, and that is the answer the
    // caller gets.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!IsBusy()) {
            idle = true;
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    return idle;
}
