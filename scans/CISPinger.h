#pragma once
// The ISPinger: a background monitor that pings one server at an interval, beside
// any foreground run, and shows its success rate in the status bar and the tray.
// Lives on the UI thread, owned by the session; it has its own timers (the
// interval tick and the flash end), its own name lookup and, per request, its own
// worker thread with its own echo handle.
#include "platform/AsyncHostLookup.h"
#include "probes/CommandRules.h"
#include "scans/IISPingerWindow.h"
#include "scans/ISPingerAlertNotices.h"
#include "scans/ISPingerAlertRules.h"
#include "scans/ISPingerWorker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

class IRunWindow;
class LatencyModel;

// The tag of the monitor's server lookup (the window message it answers).
inline constexpr int kIspLookupDoneMessage = 0x0402;

class CISPinger : public QObject, public IIspReporter {
    Q_OBJECT
public:

    CISPinger(IRunWindow& window, IISPingerWindow& ispWindow, QObject* parent = nullptr);
    ~CISPinger() override;

    // --- UI thread ---------------------------------------------------------------
    // Starts the monitor, or stops it while it is active (also while looking up).
    void OnCommand();
    // The update rule of its toolbar button, menu item and tray menu item
    // (CommandRules); the three share OnCommand.
    CommandUi CommandState(int id) const;

    bool Active() const { return m_active; }
    bool LookupPending() const { return m_lookupTask != 0; }
    // The counts of the current (or last) run.
    int64_t Sent() const { return m_session->sent; }
    int64_t Answered() const { return m_session->answered; }
    // answered x 100 / sent, truncated; 0 for nothing sent.
    static int64_t SuccessRate(int64_t sent, int64_t answered);

    // Whether the current run's server is down or degraded by the alert rules.
    ISPingerAlertRules::State AlertState() const { return m_alerts.CurrentState(); }
    // What is wrong with it then ("gw is not answering"); else empty.
    QString AlertProblem() const { return m_alerts.ProblemText(); }
    // The server of the current (or last) run as typed, and when that run began
    // (ms since the epoch; 0: none yet).
    const QString& ServerText() const { return m_serverText; }
    int64_t StartedMs() const { return m_startedMs; }
    // Sees every alert as it is given, with the server it is about (the history).
    void SetAlertHook(std::function<void(const QString& server, const ISPingerAlert&)> hook)
    {
        m_alertHook = std::move(hook);
    }

    // Timer 1 and timer 2. The timers call them; so may a test.
    void OnIntervalTick();
    void OnFlashEnd();
    const QTimer& IntervalTimer() const { return m_intervalTimer; }
    const QTimer& FlashTimer() const { return m_flashTimer; }

    // Closing has begun: the timers stop and no further request starts.
    void BeginClosing();

    // Where the requests go from the next one on (tests script the answers).
    void SetEchoSource(IspEchoSource source) { m_echoSource = std::move(source); }
    // The alerts' desktop notices (tests choose their bus and wait for them).
    ISPingerAlertNotices& AlertNotices() { return m_notices; }

    // --- IIspReporter: the worker threads' side -----------------------------------
    void SendRequestDone(const IspSession& session) override;
    void SendRequestDone(const IspSession& session, RunRecord record, PingSample sample) override;
    void SendEchoHandleFailure() override;

protected:
    void customEvent(QEvent* event) override;

private:
    void Start();
    void Stop();
    void LookupDone(int error, const HostEntry& entry);
    void BeginMonitoring();
    bool StartWorker();
    void StartWaitingRequest();
    void SetStatus(const QString& text);
    void SetInactive(const QString& status);
    void ShowInTray(IISPingerWindow::TrayImage image, const QString& tip);
    int FlashLength() const;
    void GiveAlerts(const std::vector<ISPingerAlert>& alerts);

    IRunWindow& m_window;
    IISPingerWindow& m_ispWindow;
    IspEchoSource m_echoSource;
    std::shared_ptr<IspSession> m_session;
    QString m_serverText;
    int64_t m_startedMs = 0;
    std::function<void(const QString&, const ISPingerAlert&)> m_alertHook;
    HostLookupTask m_lookupTask = 0;
    bool m_active = false;
    // The run's first request waits for the last run's request still in flight.
    bool m_firstRequestWaiting = false;
    QTimer m_intervalTimer;   // timer 1
    QTimer m_flashTimer;      // timer 2
    ISPingerAlertRules m_alerts;
    int64_t m_requestSentMs = 0;   // on the rules' clock, of the request in flight
    QPointer<LatencyModel> m_requestLatency;   // the series of the request in flight
    ISPingerAlertNotices m_notices;
};
