#include "scans/CISPinger.h"

#include "output/RunRecords.h"
#include "output/TextFormat.h"
#include "platform/InetAddr.h"
#include "platform/StatusImage.h"
#include "platform/WinsockCodes.h"
#include "probes/CWorkerChannel.h"
#include "probes/IRunWindow.h"
#include "probes/LatencyModel.h"
#include "probes/RunState.h"
#include "probes/WinsockErrorText.h"
#include "settings/COptionState.h"

#include <QDateTime>
#include <algorithm>

namespace {

using Line = RunEvents::ISPingerLine;

const QString kInactive = QStringLiteral("ISPinger: Inactive.");

// A socket error as a line of its own.
// The status line of an active run (also the tray tip).
QString StatusFormat(ISPingerAlertRules::State state)
{
    switch (state) {
    case ISPingerAlertRules::State::Down:
        return QStringLiteral("ISPinger: Active, down - %u%% ping success.");
    case ISPingerAlertRules::State::Degraded:
        return QStringLiteral("ISPinger: Active, degraded - %u%% ping success.");
    case ISPingerAlertRules::State::Normal:
        break;
    }
    return QStringLiteral("ISPinger: Active - %u%% ping success.");
}

} // namespace

CISPinger::CISPinger(IRunWindow& window, IISPingerWindow& ispWindow, QObject* parent)
    : QObject(parent), m_window(window), m_ispWindow(ispWindow), m_session(std::make_shared<IspSession>()),
      m_notices([this](const ISPingerAlert& alert) {
          // No notification service took it: the tray balloon, where the icon is shown.
          if (m_ispWindow.InTray())
              m_ispWindow.ShowTrayBalloon(alert.summary, alert.body, alert.urgency == ISPingerAlert::kCritical);
      })
{
    m_intervalTimer.setObjectName(QStringLiteral("timer1"));
    m_flashTimer.setObjectName(QStringLiteral("timer2"));
    m_flashTimer.setSingleShot(true);
    connect(&m_intervalTimer, &QTimer::timeout, this, &CISPinger::OnIntervalTick);
    connect(&m_flashTimer, &QTimer::timeout, this, &CISPinger::OnFlashEnd);
    // Queued: the channel may report from inside a Start of its own.
    connect(&m_window.Workers(), &CWorkerChannel::threadsFinished, this, &CISPinger::StartWaitingRequest,
            Qt::QueuedConnection);
}

CISPinger::~CISPinger()
{
    m_intervalTimer.stop();
    m_flashTimer.stop();
    // A request still in flight reports into this object: let it end first.
    m_window.Workers().Shutdown(&m_window.Runs().appClosing);
}

CommandUi CISPinger::CommandState(int id) const
{
    return CommandRuleState(id, m_active ? kStateIspActive : 0u, [this](CommandNeed) {
        return !m_window.OptionState().Snapshot().m_ispAddress.isEmpty();
    });
}

int64_t CISPinger::SuccessRate(int64_t sent, int64_t answered)
{
    // 64 bits: answered x 100 passes 32 bits after eight months of one-second pings.
    return sent > 0 ? answered * 100 / sent : 0;
}

void CISPinger::OnCommand()
{
    if (m_active)
        Stop();
    else
        Start();
}

// --- start and stop -------------------------------------------------------------

void CISPinger::SetStatus(const QString& text)
{
    m_ispWindow.SetIspStatusText(text);
}

void CISPinger::ShowInTray(IISPingerWindow::TrayImage image, const QString& tip)
{
    if (m_ispWindow.InTray())
        m_ispWindow.UpdateTrayIcon(image, tip);
}

void CISPinger::SetInactive(const QString& status)
{
    SetStatus(status);
    m_active = false;
    m_firstRequestWaiting = false;
    m_ispWindow.SetIspServerReadOnly(false);
}

void CISPinger::Start()
{
    RunState& runs = m_window.Runs();
    // Nothing new starts once the program is closing.
    if (runs.appClosing || m_window.Workers().ShuttingDown())
        return;
    m_session = std::make_shared<IspSession>();
    SetStatus(QStringLiteral("ISPinger: Active."));
    m_active = true;
    m_serverText = m_window.OptionState().Snapshot().m_ispAddress;
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    if (RunRecords* records = m_window.RecordStore())
        m_session->records = records->BeginRun(RunKind::ISPinger, m_serverText, QDateTime::currentMSecsSinceEpoch());
    GiveAlerts(m_alerts.Begin(m_serverText, m_ispWindow.IspAlertOptions(),
                              std::clamp(m_window.OptionState().Snapshot().m_ispInterval, 1, 999) * 1000));
    m_ispWindow.SetIspServerReadOnly(true);

    const uint32_t address = InetAddr(m_serverText);
    if (address == kInaddrNone) {
        SetStatus(QStringLiteral("Finding IP Address for ") + m_serverText + QStringLiteral("...."));
        m_window.WriteEvent(Line{Line::Kind::FindingAddress, m_serverText});
        AsyncHostLookup* lookups = m_window.Lookups();
        m_lookupTask = lookups ? lookups->lookupByName(this, kIspLookupDoneMessage, m_serverText) : 0;
        if (m_lookupTask == 0) {
            const int error = LastLookupError(lookups);
            m_window.WriteEvent(Line{Line::Kind::LookupNotStarted, m_serverText});
            m_window.WriteEvent(RunEvents::WinsockError{WinsockErrorText(error)});
            SetInactive(QStringLiteral("ISPinger: Inactive"));
            m_window.RefreshCommandStates();
        }
        return;
    }

    m_session->target = address;
    m_window.WriteEvent(Line{Line::Kind::Activated, m_serverText});
    ShowInTray(IISPingerWindow::kTrayActivityIcon, QStringLiteral("ISPinger: Active."));
    BeginMonitoring();
}

void CISPinger::Stop()
{
    SetInactive(kInactive);
    GiveAlerts(m_alerts.Reset());
    m_notices.CloseAll();
    ShowInTray(IISPingerWindow::kTrayProgramIcon, kInactive);
    // Answered first: a request that completes between the two reads is then
    // counted in neither or in sent only, never in answered alone.
    const int64_t answered = m_session->answered;
    const int64_t sent = m_session->sent;
    if (sent > 0) {
        m_window.WriteEvent(Line{Line::Kind::Stopped, m_serverText, 0, int32_t(SuccessRate(sent, answered))});
    }
    if (m_lookupTask != 0) {
        if (AsyncHostLookup* lookups = m_window.Lookups())
            lookups->cancel(m_lookupTask);
        m_window.WriteEvent(Line{Line::Kind::LookupCanceled, m_serverText});
        m_lookupTask = 0;
    }
    m_window.RefreshCommandStates();
    if (m_window.Runs().appClosing)
        m_window.WriteEvent(Line{Line::Kind::ShuttingDown, m_serverText});
    // The timers end themselves: the tick finds the monitor stopped, the flash ends.
}

// --- the server's name -----------------------------------------------------------

void CISPinger::customEvent(QEvent* event)
{
    if (event->type() == HostLookupDoneEvent::eventType()) {
        const auto* done = static_cast<HostLookupDoneEvent*>(event);
        if (done->task() != 0 && done->task() == m_lookupTask)
            LookupDone(done->error(), done->entry());
        return;
    }
    QObject::customEvent(event);
}

void CISPinger::LookupDone(int error, const HostEntry& entry)
{
    m_lookupTask = 0;
    if (error == 0 && entry.addresses.isEmpty())
        error = WSANO_DATA;   // a name without an IPv4 address
    if (error != 0) {
        m_window.WriteEvent(Line{Line::Kind::LookupFailed, m_serverText});
        m_window.WriteEvent(RunEvents::WinsockError{WinsockErrorText(error)});
        SetInactive(QStringLiteral("ISPinger server lookup failed: Inactive"));
        m_window.RefreshCommandStates();
        return;
    }
    m_session->target = entry.addresses.first();
    m_window.WriteEvent(Line{Line::Kind::ActivatedByName, m_serverText, m_session->target});
    SetStatus(QStringLiteral("ISPinger activated - pinging ") + m_serverText + QStringLiteral("."));
    m_window.RefreshCommandStates();
    ShowInTray(IISPingerWindow::kTrayActivityIcon, QStringLiteral("ISPinger: Active"));
    BeginMonitoring();
}

// --- monitoring ------------------------------------------------------------------

int CISPinger::FlashLength() const
{
    return m_window.OptionState().Snapshot().m_ispInterval == 1 ? 400 : 1000;
}

void CISPinger::BeginMonitoring()
{
    if (m_window.Runs().appClosing)
        return;
    // A new run: the time since the last one is no loss. A new server, a new series.
    if (LatencyModel* latency = m_window.BeginISPingerLatency(m_serverText, m_session->target))
        latency->MarkGap();
    if (m_window.Runs().ispWorkerRunning) {
        // The last run's request is still out: this run's first one follows it.
        m_firstRequestWaiting = true;
    } else if (!StartWorker()) {
        m_window.AppMessage(QStringLiteral("Couldn't create ISPinger thread."));
        SetInactive(QStringLiteral("ISPinger: Inactive"));
        m_window.RefreshCommandStates();
        return;
    }
    m_ispWindow.SetIspFlash(IISPingerWindow::Flash::Answered);
    m_window.RefreshCommandStates();
    const int interval = std::clamp(m_window.OptionState().Snapshot().m_ispInterval, 1, 999);
    m_flashTimer.start(FlashLength());
    m_intervalTimer.start(interval * 1000);
}

bool CISPinger::StartWorker()
{
    m_firstRequestWaiting = false;
    RunState& runs = m_window.Runs();
    // The request leaves now; its outcome comes back with its report.
    LatencyModel* latency = m_window.ISPingerLatencyModel();
    if (latency)
        latency->Sent(QDateTime::currentMSecsSinceEpoch());
    // Its outcome goes there, even when the next run is on another server by then.
    m_requestLatency = latency;
    // An outage is measured from the send of its first unanswered request.
    m_requestSentMs = m_alerts.ElapsedMs();
    const bool started = m_window.Workers().Start(
        runs.ispWorkerRunning, [this, session = m_session, source = m_echoSource, &runs]() mutable {
            ISPingerWorker(*this, std::move(session), std::move(source), runs.ispWorkerRunning).Run();
        });
    if (!started && latency)
        latency->CancelNewest();
    return started;
}

void CISPinger::StartWaitingRequest()
{
    if (!m_firstRequestWaiting || !m_active || m_window.Runs().appClosing || m_window.Runs().ispWorkerRunning)
        return;
    if (!StartWorker())
        m_window.AppMessage(QStringLiteral("Couldn't create ISPinger thread."));
}

void CISPinger::OnIntervalTick()
{
    RunState& runs = m_window.Runs();
    if (!m_active || runs.appClosing) {
        m_intervalTimer.stop();
        return;
    }
    // One request at a time: a tick that finds one still waiting for its answer is skipped.
    if (runs.ispWorkerRunning)
        return;
    m_ispWindow.SetIspFlash(m_session->lastAnswered ? IISPingerWindow::Flash::Answered
                                                       : IISPingerWindow::Flash::Unanswered);
    m_window.RefreshCommandStates();
    m_flashTimer.start(FlashLength());
    ShowInTray(IISPingerWindow::kTrayActivityIcon, m_ispWindow.IspStatusText());
    if (!StartWorker())
        m_window.AppMessage(QStringLiteral("Couldn't create ISPinger thread."));
}

void CISPinger::OnFlashEnd()
{
    m_ispWindow.SetIspFlash(IISPingerWindow::Flash::Off);
    ShowInTray(IISPingerWindow::kTrayProgramIcon, m_ispWindow.IspStatusText());
    m_flashTimer.stop();
}

void CISPinger::BeginClosing()
{
    m_intervalTimer.stop();
    m_flashTimer.stop();
    m_firstRequestWaiting = false;
    // A critical notice would stay on the desktop after the program.
    m_notices.CloseAllAtExit();
}

// --- the worker side ---------------------------------------------------------------

void CISPinger::SendRequestDone(const IspSession& session)
{
    SendRequestDone(session, RunRecord{}, PingSample{});
}

void CISPinger::SendRequestDone(const IspSession& session, RunRecord record, PingSample sample)
{
    m_window.Workers().Call([&] {
        const std::optional<double> rttMs = record.outcome == RecordOutcome::Answered && record.rttMicros >= 0
                                                ? std::optional<double>(double(record.rttMicros) / 1000.0)
                                                : std::nullopt;
        RunRecords* records = m_window.RecordStore();
        if (records && record.runId != 0)
            records->Append(std::move(record));
        // One request at a time: the newest in its series is this one.
        if (m_requestLatency)
            m_requestLatency->Resolve(sample.outcome, sample.rttUs);
        // A request of a stopped run leaves the status and the alerts of the run after it alone.
        const int64_t answered = session.answered;
        const int64_t sent = session.sent;
        if (m_active && &session == m_session.get()) {
            GiveAlerts(m_alerts.OnRequest(m_requestSentMs, rttMs));
            if (sent > 0)
                SetStatus(FormatText(StatusFormat(m_alerts.CurrentState()), {uint32_t(SuccessRate(sent, answered))}));
        }
        m_window.RefreshCommandStates();
    });
}

void CISPinger::GiveAlerts(const std::vector<ISPingerAlert>& alerts)
{
    for (const ISPingerAlert& alert : alerts) {
        if (!alert.resultLine.isEmpty())
            m_window.WriteResult(alert.resultLine, QString(), alert.resultStyle);
        m_notices.Deliver(alert);
        if (m_alertHook)
            m_alertHook(m_serverText, alert);
    }
}

void CISPinger::SendEchoHandleFailure()
{
    // Why the handle failed is known on this thread only.
    const QString text = QStringLiteral("ISPinger - IcmpCreateFile() couldn't create handle m_hICMPHandle for "
                                        "IcmpSendEcho().\n") +
                         EchoHandleFailureHint();
    m_window.Workers().Call([&] {
        if (m_requestLatency)
            m_requestLatency->CancelNewest();
        m_window.ShowMessage(QStringLiteral("ICMP.DLL ERROR"), text, kStatusError);
    });
}
