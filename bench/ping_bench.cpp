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
// addressed.
//
// Judge by the ratio. The time per packet rises and falls with the machine's
// load; the ratio is taken pair by pair, each run of ours right after one of
// iputils ping, so that both sides see the same load, and the median of three
// pairs is kept. Ours has two threads: the worker queues each packet's row for
// the UI thread without waiting, which takes them in batches; a hand-over that
// waited for the other thread would wait for a time slice on a machine loaded
// past its cores, while iputils ping has one thread. The last line gives the
// 1-minute load average at the start for that reason.
//
// Loaded: the same pairs again while two busy processes of ours spin, one per
// core, as a build beside the run would. Last line (medians):
//   ping_bench: ratio=<ours/ping> loaded_ratio=<ours/ping, loaded> packets=<N>
//     ours_us_per_packet=<x> ping_us_per_packet=<y> loaded_ours_us_per_packet=<x'>
//     loaded_ping_us_per_packet=<y'> load=<l>
#include "probes/CWorkerChannel.h"
#include "probes/CommandIds.h"
#include "probes/RunController.h"
#include "settings/SettingsStore.h"
#include "shell/MainFrame.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The 1-minute load average, as the kernel reports it.
QByteArray LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0) : QByteArray("?");
}


struct PairMedians {
    double ratio = 0, oursUs = 0, peerUs = 0;
};

// kPairs pairs, each run of ours right after one of iputils ping; false when a run failed.
bool RunPairs(BenchApplication& app, int packets, bool shown, const char* label, PairMedians* medians)
{
    constexpr int kPairs = 3;
    std::vector<double> ratios, oursUs, peerUs;
    for (int pair = 1; pair <= kPairs; ++pair) {
        qint64 logBytes = 0;
        const double peer = TimePeer(QStringLiteral("ping"),
                                     {QStringLiteral("-c"), QString::number(packets), QStringLiteral("-i"),
                                      QStringLiteral("0"), QStringLiteral("-q"), QStringLiteral("127.0.0.1")},
                                     true);
        const double ours = RunOurs(packets, app.FilePath(QStringLiteral("ping_bench%1%2.rtf").arg(label).arg(pair)),
                                    shown, &logBytes);
        if (ours < 0 || peer <= 0) {
            std::fprintf(stderr, "ping_bench: a run failed (ours %.1f ms, ping %.1f ms)\n", ours, peer);
            return false;
        }
        std::printf("%spair %d: ours_ms=%.1f ping_ms=%.1f ratio=%.2f log_bytes=%lld\n", label, pair, ours, peer,
                    ours / peer, static_cast<long long>(logBytes));
        std::fflush(stdout);
        ratios.push_back(ours / peer);
        oursUs.push_back(ours * 1000.0 / packets);
        peerUs.push_back(peer * 1000.0 / packets);
    }
    *medians = {Median(ratios), Median(oursUs), Median(peerUs)};
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    if (!app.IsValid())
        return 2;

    const int packets = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    const bool shown = !(argc > 2 && qstrcmp(argv[2], "hidden") == 0);
    const QByteArray load = LoadAverage();
    PairMedians idle, loaded;
    if (!RunPairs(app, packets, shown, "", &idle))
        return 1;
    {
        constexpr int kBusy = 2;
        BusyProcesses busy(kBusy);
        if (!busy.Started(kBusy)) {
            std::fprintf(stderr, "ping_bench: cannot start the busy processes\n");
            return 1;
        }
        if (!RunPairs(app, packets, shown, "loaded ", &loaded))
            return 1;
    }
    std::printf("ping_bench: ratio=%.2f loaded_ratio=%.2f packets=%d ours_us_per_packet=%.1f "
                "ping_us_per_packet=%.1f loaded_ours_us_per_packet=%.1f loaded_ping_us_per_packet=%.1f load=%s\n",
                idle.ratio, loaded.ratio, packets, idle.oursUs, idle.peerUs, loaded.oursUs, loaded.peerUs,
                load.constData());
    return 0;
}
