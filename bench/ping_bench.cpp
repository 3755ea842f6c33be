// End-to-end cost of a ping run against iputils ping in the same run.
//
//   ping_bench [N [hidden]]   N echo requests to 127.0.0.1 (default 5000); with
//                             "hidden" the window is not shown, which leaves out
//                             the painting of the Results control
//
// Ours: the Ping command of the run controller with Packets = N, Verbose,
// Statistics and logging on (a temporary log file), from the command to the
// "Ready" status: per packet one echo, one status refresh (command states and
// status text) and one table row into the Results control and the log. Until the
// main window offers the run interface, the window is a bench window with the
// real Results control, log file and command-state refresh.
// Theirs: `ping -c N -i 0 -q 127.0.0.1`, wall time. Only loopback is addressed.
// Last line:
//   ping_bench: packets=<N> ours_ms=<x> ping_ms=<y> ratio=<x/y> us_per_packet=<z>
#include "output/LogFile.h"
#include "output/TextFormat.h"
#include "platform/CRichEditControl50W.h"
#include "probes/CWinsock.h"
#include "probes/IRunWindow.h"
#include "probes/RunController.h"
#include "probes/RunState.h"
#include "settings/COptionState.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

namespace {

class CBenchRunWindow : public QWidget, public IRunWindow {
public:
    explicit CBenchRunWindow(const QString& logPath)
    {
        auto* layout = new QVBoxLayout(this);
        m_hostBox = new QComboBox(this);
        m_hostBox->setEditable(true);
        m_results = new CRichEditControl50W(this);
        m_status = new QLabel(this);
        layout->addWidget(m_hostBox);
        layout->addWidget(m_results);
        layout->addWidget(m_status);
        for (int id : {kCmdPing, kCmdLookup, kCmdTrace, kCmdMenuPing, kCmdMenuLookup, kCmdMenuTrace}) {
            auto* action = new QAction(this);
            m_actions.append({id, action});
        }
        m_log.setFileName(logPath);
        m_log.OpenLogAtStartup(true);
        m_winsock.Startup();
        m_controller = std::make_unique<CRunController>(*this);
    }
    ~CBenchRunWindow() override { m_controller.reset(); }

    QWidget* Widget() override { return this; }
    RunState& Runs() override { return m_runs; }
    COptionState& OptionState() override { return m_options; }
    AsyncHostLookup* Lookups() override { return &m_winsock.Lookups(); }
    QString HostBoxText() override { return m_hostBox->currentText(); }
    QWidget* HostBoxEdit() override { return m_hostBox->lineEdit(); }
    bool HostHistoryContains(const QString& host) override { return m_hostBox->findText(host) >= 0; }
    void AddHostHistory(const QString& host, bool) override { m_hostBox->addItem(host); }
    void FocusHostBox() override { m_hostBox->setFocus(); }
    int ContPingIntervalBoxValue() override { return 1; }
    void WriteResult(const QString& text, const QString& argument, int) override
    {
        const QString fragment = FillResultText(text, argument);
        m_log.AppendFragment(fragment);
        m_results->InsertRtfAtEnd(QStringLiteral("{\\rtf1 ") + fragment);
    }
    void RefreshCommandStates() override
    {
        for (const auto& [id, action] : m_actions) {
            const CRunController::CommandUi ui = m_controller->CommandState(id);
            action->setEnabled(ui.enabled);
            action->setText(ui.caption);
        }
        m_status->setText(QStringLiteral("Status: ") + m_runs.statusText);
    }

    CRunController& Controller() { return *m_controller; }
    QComboBox* m_hostBox = nullptr;
    CRichEditControl50W* m_results = nullptr;

private:
    QLabel* m_status = nullptr;
    QList<QPair<int, QAction*>> m_actions;
    LogFile m_log;
    RunState m_runs;
    COptionState m_options;
    CWinsock m_winsock;
    std::unique_ptr<CRunController> m_controller;
};

double RunOurs(int packets, const QString& logPath, bool shown)
{
    CBenchRunWindow window(logPath);
    window.resize(900, 600);
    if (shown)
        window.show();
    window.m_hostBox->setEditText(QStringLiteral("127.0.0.1"));
    window.OptionState().Update([packets](Options& o) {
        o.m_packets = packets;
        o.m_timeout = 1;
        o.m_verbose = true;
        o.m_statistics = true;
        o.m_contPing = false;
        o.m_retData = false;
    });
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    window.Controller().OnCommand(kCmdPing);
    RunState& runs = window.Runs();
    while (runs.Busy() || window.Controller().LiveWorkerThreads() > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (timer.elapsed() > 600000)
            return -1;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    return ms;
}

double RunPeer(int packets)
{
    QProcess peer;
    QElapsedTimer timer;
    timer.start();
    peer.start(QStringLiteral("ping"), {QStringLiteral("-c"), QString::number(packets), QStringLiteral("-i"),
                                        QStringLiteral("0"), QStringLiteral("-q"), QStringLiteral("127.0.0.1")});
    if (!peer.waitForFinished(600000) || peer.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int packets = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const bool shown = !(argc > 2 && qstrcmp(argv[2], "hidden") == 0);
    const double ours = RunOurs(packets, dir.filePath(QStringLiteral("bench.rtf")), shown);
    const double peer = RunPeer(packets);
    if (ours < 0 || peer <= 0) {
        std::fprintf(stderr, "ping_bench: a run failed (ours %.1f ms, ping %.1f ms)\n", ours, peer);
        return 1;
    }
    std::printf("ping_bench: packets=%d ours_ms=%.1f ping_ms=%.1f ratio=%.2f us_per_packet=%.1f\n", packets,
                ours, peer, ours / peer, ours * 1000.0 / packets);
    return 0;
}
