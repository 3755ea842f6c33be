#pragma once
// The foreground runs of the main window: ping, continuous ping, trace route and
// host lookup. Lives on the UI thread, owned by the main window, which forwards the
// run commands, their update rules and the closing steps to it.
//
// Workers run on threads of their own and never touch a widget: they report through
// the Send* calls below, which block until the UI thread has handled the record
// (the window's worker channel carries them).
#include "platform/AsyncHostLookup.h"
#include "platform/EchoService.h"
#include "probes/PingStatistics.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>

class COptionState;
class CWorkerChannel;
class IRunWindow;
struct RunState;

// Command ids of the runs: toolbar buttons and menu items.
enum RunCommandId : int {
    kCmdPing = 400,
    kCmdLookup = 401,
    kCmdTrace = 402,
    kCmdMenuPing = 11000,
    kCmdMenuLookup = 11001,
    kCmdMenuTrace = 11002,
};

// The tag the runs' asynchronous lookups carry (the window message they answer).
inline constexpr int kHostLookupDoneMessage = 0x0401;

// One echo status row as a worker hands it over.
struct EchoStatusRecord {
    uint32_t status = 0;
    uint32_t numberA = 0;
    uint32_t numberB = 0;
    uint32_t layoutKind = 0;
};

// A typed host as the runs use it: blanks off both ends, every "http://" out.
QString NormalisedHost(const QString& typed);

// What a worker is started with: the UI thread's target at that moment.
struct RunTarget {
    QString hostText;
    uint32_t destination = 0;   // network byte order
    bool targetWasAName = false;
};

class CRunController : public QObject {
    Q_OBJECT
public:
    struct CommandUi {
        bool enabled = true;
        QString caption;
    };

    explicit CRunController(IRunWindow& window, QObject* parent = nullptr);
    // Stops and waits for the workers if the window has not done so.
    ~CRunController() override;

    // --- UI thread -------------------------------------------------------------
    static bool HandlesCommand(int id);
    void OnCommand(int id);
    void OnPingCommand();     // 400, 11000, and the ping-again message
    void OnLookupCommand();   // 401, 11001
    void OnTraceCommand();    // 402, 11002
    // The update rule of a run command: enabled state and caption.
    CommandUi CommandState(int id) const;

    void RunDispatcher();
    // " \par {" + heading + local time + "} \par }" in style 2. The heading is RTF:
    // outside values in it must be escaped already.
    void WriteRunHeading(const QString& heading);
    void CancelHostLookup();
    void ContinuousPingCompletion();
    // The completion of an asynchronous target lookup. False when the task is not
    // the runs' pending lookup (the event is then left to the caller).
    bool HostLookupDone(HostLookupTask task, int error, const HostEntry& entry);

    // Closing: the notice of each active run (style 1, also as status text), and no
    // further continuous-ping cycle. The caller then waits, serving events, while
    // Runs().Busy() holds, and finally calls ReleaseEchoHandle().
    void WriteClosingNotices();
    // Closing has begun: no further cycle of a continuous ping is scheduled.
    void BeginClosing();
    void ReleaseEchoHandle();

    // Continuous-ping state shown to tests and the status bar.
    bool NextCycleTimerActive() const { return m_nextCycleTimer.isActive(); }
    bool CountdownTimerActive() const { return m_countdownTimer.isActive(); }
    uint32_t Countdown() const { return m_countdown; }
    EchoHandle ForegroundEchoHandle() const { return m_hICMPHandle.load(); }

    // --- Worker threads ---------------------------------------------------------
    // Each blocks until the UI thread has handled it.
    void SendResult(const QString& text, const QString& argument, int style);
    // head + the local time + tail, the time taken on the UI thread when it writes.
    void SendResultWithTime(const QString& head, const QString& tail, int style);
    // The same without waiting: written in order with everything sent around it.
    void QueueResult(QString text, int style);
    void SendStatus(const QString& statusText);   // sets the status text, refreshes
    // The same without waiting: the refresh is queued behind what the worker sent
    // before, and a text not yet shown is replaced by the newer one.
    void PostStatus(QString statusText);
    void SendRefresh();                           // refreshes without a new text
    void SendEchoStatus(const EchoStatusRecord& record);
    void SendContPingDone();
    void SendPingAgain();
    void SendContinuousCycleEnd();
    void SendBeep();
    void SendEchoHandleFailure(const QString& text, const QString& hint);

    RunState& Runs() const;
    COptionState& OptionState() const;
    CWorkerChannel& Workers() const;
    std::atomic<EchoHandle>& EchoHandleSlot() { return m_hICMPHandle; }
    // Totals of the continuous ping: the UI thread zeroes them before the first
    // cycle and reads them when no cycle runs; one worker at a time adds to them.
    PingTotals& ContinuousTotals() { return m_contTotals; }

protected:
    void customEvent(QEvent* event) override;

private:
    enum class WorkerKind { Ping, ContinuousPing, Trace };

    bool StartWorker(WorkerKind kind);
    void CloseForegroundEchoHandle();
    void StartLookupReport(const HostEntry& entry);
    void ShowEmptyHostError();
    void OnNextCycleTimer();
    void OnCountdownTimer();
    void ContinuousCycleEnd();
    void WriteEchoStatusRow(const EchoStatusRecord& record);
    void SetStatus(const QString& text);

    IRunWindow& m_window;
    std::atomic<EchoHandle> m_hICMPHandle{kInvalidEchoHandle};
    PingTotals m_contTotals;
    uint32_t m_countdown = 0;
    int m_interval = 0;
    QTimer m_nextCycleTimer;   // timer 4
    QTimer m_countdownTimer;   // timer 5
};
