#pragma once
// One run of korvex-cli: the engine (KorvexSession) with a view of plain values, the
// command of the options started through its controllers, every record written to
// standard output as it is appended, and the exit status weighed from them. Needs a
// QCoreApplication; Exec() serves its events until the run has ended.
#include "cli/CliExitStatus.h"
#include "cli/CliOptions.h"
#include "cli/OutputDevice.h"
#include "output/RecordWriters.h"
#include "scans/IISPingerWindow.h"
#include "scans/IScanWindow.h"
#include "session/ISessionView.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

class KorvexSession;
class QSocketNotifier;

class CliRun : public QObject, public ISessionView, public IScanWindow, public IISPingerWindow {
    Q_OBJECT
public:
    // hosts: the listscan entries, read by the caller.
    CliRun(const CliOptions& options, QStringList hosts = {});
    ~CliRun() override;

    // Runs to the end (or to SIGINT/SIGTERM) and gives the exit status.
    int Exec();

    // --- the view: what the engine asks of a window ------------------------------
    QString HostBoxText() override { return m_options.target; }
    bool ShowHostBoxBalloon(const QString&, const QString&) override { return false; }
    bool HostHistoryContains(const QString&) override { return true; }
    void AddHostHistory(const QString&, bool) override {}
    void FocusHostBox() override {}
    int ContPingIntervalBoxValue() override;
    void ShowMessage(const QString& title, const QString& text, int statusImage) override;
    void AppMessage(const QString& text) override;
    void Beep() override {}
    void RefreshCommandStates() override {}
    void RequestRefresh() override {}
    void SetStatusText(const QString&) override {}
    void SetCaption(const QString&) override {}
    void ShowNotice(const QString&) override {}
    void FocusHostBoxAtStart() override {}

    QStringList ListScanEntries() override { return m_hosts; }
    SeqScanRange SeqScanFields() override;
    void ShowSeqScanCheckFailure(const SeqScanCheckFailure& failure) override;

    void SetIspServerReadOnly(bool) override {}
    void SetIspStatusText(const QString&) override {}
    QString IspStatusText() const override { return {}; }
    void SetIspFlash(Flash) override {}
    bool InTray() const override { return false; }
    void UpdateTrayIcon(TrayImage, const QString&) override {}
    void ShowTrayBalloon(const QString&, const QString&, bool) override {}
    // The program runs no monitor; nothing to alert on.
    ISPingerAlertOptions IspAlertOptions() const override { return ISPingerAlertOptions{false}; }

private:
    void Start();
    void Poll();
    void Take(const RunRecord& record);
    void EndContinuousPing();
    bool WantsRow(const RunRecord& record) const;
    void Flush();
    void OnSignal();
    void Interrupt();
    void Finish();
    void ShowProgress();
    void ClearProgress();
    int PacketsPerTarget() const;
    void Fail(const QString& text, bool badCommandLine = false);

    const CliOptions m_options;
    const QStringList m_hosts;
    std::unique_ptr<KorvexSession> m_session;
    OutputDevice m_out{1};                  // standard output
    std::optional<RecordWriter> m_writer;   // csv and jsonl
    std::string m_text;                     // text: lines not yet written
    bool m_headingWritten = false;
    bool m_outputFailed = false;
    QTimer m_poll;
    QTimer m_flush;
    QTimer m_progress;
    QElapsedTimer m_clock;
    std::unique_ptr<QSocketNotifier> m_signals;
    bool m_started = false;
    bool m_interrupted = false;
    bool m_finishing = false;
    bool m_progressShown = false;
    bool m_badCommandLine = false;
    CliRunSummary m_summary;
    qint64 m_rows = 0;
    int m_exit = -1;   // set once the run has ended
};

// Makes SIGINT and SIGTERM readable on the returned descriptor (a signalfd; the
// signals are blocked from then on, also in threads started later). -1 when it
// cannot be made: the signals keep their default action.
int OpenSignalDescriptor();
