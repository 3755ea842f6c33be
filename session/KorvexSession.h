#pragma once
// The engine of one program run, without a window: the run state, the echo service,
// the option state, the worker channel and the three controllers, the socket layer,
// the log file, the Results sink, and the close protocol. The window (or a program
// without one) is its view.
#include "history/HistoryStore.h"
#include "output/LogFile.h"
#include "output/RunRecords.h"
#include "platform/EchoService.h"
#include "probes/IRunWindow.h"
#include "probes/LatencySeriesList.h"
#include "probes/RunState.h"
#include "settings/COptionState.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CISPinger;
struct ISPingerAlert;
class CRunController;
class CScanController;
class CWinsock;
class CWorkerChannel;
class HostLookupDoneEvent;
class IISPingerWindow;
class IResultsText;
class IScanWindow;
class ISessionView;
class ResultsSink;
class ThreadWake;

class KorvexSession : public QObject, public IRunWindow {
    Q_OBJECT
public:
    // Where the shutdown calls the parts of the program that run work or hold services.
    enum class CloseStage {
        Notices,          // write the notice of each active run
        SaveOptions,      // after every run has ended
        ReleaseServices,  // after the "MRU" texts are saved: socket layer, echo service
    };

    KorvexSession(ISessionView& view, IScanWindow& scans, IISPingerWindow& isp, QObject* parent = nullptr);
    ~KorvexSession() override;

    // The engine's side of the runs.
    CWorkerChannel& Workers() override { return *m_workers; }
    RunState& Runs() override { return m_runs; }
    COptionState& OptionState() override { return m_options; }
    AsyncHostLookup* Lookups() override;
    // Through the Results sink; nothing happens without one.
    void WriteResult(const QString& text, const QString& argument, ResultStyle style) override;
    void WriteEvent(const RunEvent& event) override;
    void MarkRunStart() override;

    // The view's side, as the view does it.
    QString HostBoxText() override;
    bool ShowHostBoxBalloon(const QString& title, const QString& text) override;
    bool HostHistoryContains(const QString& host) override;
    void AddHostHistory(const QString& host, bool sorted) override;
    void FocusHostBox() override;
    int ContPingIntervalBoxValue() override;
    void ShowMessage(const QString& title, const QString& text, int statusImage) override;
    void AppMessage(const QString& text) override;
    void Beep() override;
    void RefreshCommandStates() override;
    void RequestRefresh() override;

    CRunController& RunController() { return *m_runController; }
    CScanController& ScanController() { return *m_scanController; }
    CISPinger& ISPinger() { return *m_isp; }
    LogFile& Log() { return m_logFile; }
    const EchoService& Echo() const { return m_echoService; }
    // The socket layer; null when it is not running.
    CWinsock* Winsock() const { return m_winsock.get(); }

    // The Results sink writes into this text from now on; its purge limit is the
    // "PurgeStatus" option, and every size change asks the view for a refresh.
    void AttachResults(IResultsText* text);
    ResultsSink* Sink() const { return m_sink.get(); }
    // The rows of the runs as data, kept while the Results text shows them.
    RunRecords& Records() { return m_records; }
    const RunRecords& Records() const { return m_records; }
    RunRecords* RecordStore() override { return &m_records; }
    // Latency over time of the ping runs (single and continuous) and of the ISPinger,
    // a series per target; the current ones are those of the newest runs.
    LatencySeriesList& LatencySeries() { return m_latency; }
    LatencyModel& PingLatency() { return m_latency.Current(LatencySeriesList::Kind::Ping); }
    LatencyModel& ISPingerLatency() { return m_latency.Current(LatencySeriesList::Kind::ISPinger); }
    LatencyModel* PingLatencyModel() override { return &PingLatency(); }
    LatencyModel* ISPingerLatencyModel() override { return &ISPingerLatency(); }
    LatencyModel* BeginPingLatency(const RunTarget& target) override;
    LatencyModel* BeginISPingerLatency(const QString& serverText, uint32_t address) override;

    // The history of the monitoring runs (every request of the ISPinger and of
    // continuous ping, and the ISPinger's alerts), for a program that monitors;
    // korvex-cli keeps none. Opening costs the caller nothing: the store opens the
    // file on its own worker. Its messages become red Results lines, on this thread.
    void OpenHistory(const QString& path, const HistoryLimits& limits);
    // Null until opened, and after CloseHistory.
    HistoryStore* History() const { return m_history.get(); }
    // Waits for at most the batch being written and the one that waits.
    void CloseHistory();

    // Start-up after the options are loaded, in this order: the log is opened and
    // stamped whenever it can be and the Results text shows its banner (the banner is
    // the first fragment of the log too), the socket layer starts, the echo service
    // is bound (false when it cannot be).
    void PrepareResultsAndLog();
    // The window names itself after the local host; a program for scripts looks up
    // nothing it was not asked to (the lookup may wait on a silent name server).
    enum class LocalHostLookup { AtStart, None };
    void StartWinsock(LocalHostLookup localHost = LocalHostLookup::AtStart);
    bool BindEchoService() { return m_echoService.BindEchoService(); }
    void WinsockInformationReport();

    // The shutdown waits, serving events, while a run is busy or any of these says busy.
    void AddBusyCheck(std::function<bool()> busy);
    void AddCloseStep(CloseStage stage, std::function<void()> step);
    void RunCloseStage(CloseStage stage);
    bool IsClosing() const { return m_runs.appClosing.load(); }
    bool IsBusy() const;

    // Closing, first half: every run is told to end, the notices are written, and
    // events are served until nothing is busy. False when the application was told
    // to quit meanwhile.
    bool EndRuns();
    // Second half, once the view has saved what it holds: the services go.
    void ReleaseServices();
    // Every worker ends before anything it may report into goes.
    void StopWorkers();

protected:
    void customEvent(QEvent* event) override;

private:
    void WriteClosingNotices();
    bool WaitWhileBusy();
    void LocalHostLookupDone(const HostLookupDoneEvent& done);
    void StopWinsock();
    void KeepInHistory(const RunRecord& record);
    void KeepAlert(const QString& server, const ISPingerAlert& alert);
    void TakeHistoryMessages();

    ISessionView& m_view;
    LogFile m_logFile;
    RunState m_runs;
    EchoService m_echoService;
    COptionState m_options;
    std::unique_ptr<ResultsSink> m_sink;
    RunRecords m_records;
    LatencySeriesList m_latency;
    std::unique_ptr<CWinsock> m_winsock;
    std::vector<std::function<bool()>> m_busyChecks;
    std::multimap<CloseStage, std::function<void()>> m_closeSteps;
    std::mutex m_historyMutex;
    std::unique_ptr<ThreadWake> m_historyWake;
    std::vector<HistoryMessage> m_historyMessages;   // from the store's thread
    // The series of the last record kept: a run's records share their target.
    QString m_lastTarget;
    RunKind m_lastKind = RunKind::Ping;
    HistorySeries m_lastSeries = 0;
    std::unique_ptr<HistoryStore> m_history;
    // Last, so that they go first: workers may still report into the members above.
    std::unique_ptr<CWorkerChannel> m_workers;
    std::unique_ptr<CRunController> m_runController;
    std::unique_ptr<CScanController> m_scanController;
    std::unique_ptr<CISPinger> m_isp;
};
