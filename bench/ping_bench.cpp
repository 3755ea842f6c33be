// End-to-end cost of a ping run in the real main window, against iputils ping in
// the same run.
//
//   ping_bench [N [hidden]]   N echo requests to 127.0.0.1 (default 5000); with
//                             "hidden" the window is not shown, which leaves out
//                             the painting of its Results control
//
// Ours: the main window offscreen over a fresh settings tree in a temporary
// directory, logging on into a temporary file, Packets = N, Verbose and
// Statistics on; the Ping command (400) from its issue to the run's end. Per
// packet: one echo, one status refresh, one table row into the Results control
// and the log. Theirs: `ping -c N -i 0 -q 127.0.0.1`, wall time. Only loopback is
// addressed. Last line:
//   ping_bench: packets=<N> ours_ms=<x> ping_ms=<y> ratio=<x/y> us_per_packet=<z>
#include "probes/CWorkerChannel.h"
#include "probes/RunController.h"
#include "settings/SettingsStore.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

double RunOurs(int packets, const QString& logPath, bool shown, qint64* logBytes)
{
    SettingsStore store;
    store.WriteText("Options", "Log String", logPath);
    store.WriteInt("Options", "Log Check", 1);
    CMainFrame frame(store);
    if (!frame.Create())
        return -1;
    frame.resize(1200, 800);
    if (shown)
        frame.show();
    frame.OptionState().Update([packets](Options& o) {
        o.m_packets = packets;
        o.m_timeout = 1;
        o.m_verbose = true;
        o.m_statistics = true;
        o.m_contPing = false;
        o.m_retData = false;
    });
    // Start-up's own lookup and report first.
    QElapsedTimer wait;
    wait.start();
    while (frame.Runs().startupLookupTask != 0 && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    frame.HostEdit()->setText(QStringLiteral("127.0.0.1"));
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    if (!frame.Commands().Execute(ID_PING))
        return -1;
    while (frame.Runs().Busy() || frame.Workers().LiveThreads() > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (timer.elapsed() > 600000)
            return -1;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *logBytes = QFileInfo(logPath).size();
    frame.close();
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
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());

    const int packets = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    const bool shown = !(argc > 2 && qstrcmp(argv[2], "hidden") == 0);
    qint64 logBytes = 0;
    const double ours = RunOurs(packets, dir.filePath(QStringLiteral("ping_bench.rtf")), shown, &logBytes);
    const double peer = RunPeer(packets);
    if (ours < 0 || peer <= 0) {
        std::fprintf(stderr, "ping_bench: a run failed (ours %.1f ms, ping %.1f ms)\n", ours, peer);
        return 1;
    }
    std::printf("ping_bench: log_bytes=%lld\n", static_cast<long long>(logBytes));
    std::printf("ping_bench: packets=%d ours_ms=%.1f ping_ms=%.1f ratio=%.2f us_per_packet=%.1f\n", packets,
                ours, peer, ours / peer, ours * 1000.0 / packets);
    return 0;
}
