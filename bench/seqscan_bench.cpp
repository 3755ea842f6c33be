// A SeqScan of 65,536 loopback addresses in the real main window, against fping in
// the same run.
//
//   seqscan_bench
//
// Ours: the main window offscreen and shown, with its option panes, over a fresh
// settings tree in a temporary directory, logging on into a temporary file (its
// purge limit at 99 MB, so that the log keeps every row and they can be counted);
// the range 127.1.0.0 to 127.1.255.255 typed into the SeqScan pane, Packets 1; the
// SeqScan command (403) from its issue to the run's end, once with every row and
// once with "Only show failures:" on. A timer on the UI thread measures the longest
// time it waited for its turn. Theirs: `fping -g 127.1.0.0/16 -i 0 -r 0 -q`, wall
// time. Only loopback is addressed. Last line:
//   seqscan_bench: addresses=65536 rows=<rows written> ours_ms=<x> showfail_ms=<s>
//     fping_ms=<y> ratio=<x/y> showfail_ratio=<s/y> max_stall_ms=<m> rss_mb=<peak>
#include "probes/CWorkerChannel.h"
#include "scans/SeqScanRange.h"
#include "settings/SettingsStore.h"
#include "shell/CommandIds.h"
#include "shell/KvoSeqScanOptionsPaneDialog.h"
#include "shell/MainFrame.h"
#include "shell/OptionPaneFactories.h"
#include "shell/OptionPaneIds.h"

#include "BenchSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kAddresses = 65536;

struct Run {
    double ms = -1;
    qint64 rows = 0;
    double maxStallMs = 0;
};

Run RunOurs(const QString& logPath, bool showFailuresOnly)
{
    QFile::remove(logPath);
    SettingsStore store;
    store.WriteText(QStringLiteral("Options"), QStringLiteral("Log String"), logPath);
    store.WriteInt(QStringLiteral("Options"), QStringLiteral("Log Check"), 1);
    store.WriteInt(QStringLiteral("Options"), QStringLiteral("PurgeLog"), 99);
    CMainFrame::PaneFactories panes;
    AddOptionPaneFactories(panes);
    CMainFrame frame(store, std::move(panes));
    if (!frame.Create())
        return {};
    frame.resize(1200, 800);
    frame.show();
    QElapsedTimer wait;
    wait.start();
    while (frame.Runs().startupLookupTask != 0 && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    CKvoSeqScanOptionsPaneDialog* pane = frame.OptionPaneDialogs().m_seqScan;
    pane->SetRange(SeqScanRange{QStringLiteral("127"), QStringLiteral("1"), QStringLiteral("0"),
                                QStringLiteral("0"), QStringLiteral("255"), QStringLiteral("255")});
    pane->SetBoxText(kIdcSeqScanPackets, QStringLiteral("1"));
    pane->SetBoxText(kIdcSeqScanTimeout, QStringLiteral("1"));
    if (showFailuresOnly)
        qobject_cast<QAbstractButton*>(pane->Control(kIdcSeqScanShowFail))->click();
    QCoreApplication::processEvents();

    // The UI thread's stalls: the longest gap between two turns of a 1 ms timer.
    QElapsedTimer turns;
    qint64 lastTurn = 0;
    qint64 maxGapNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = turns.nsecsElapsed();
        maxGapNs = std::max(maxGapNs, now - lastTurn);
        lastTurn = now;
    });

    Run run;
    QElapsedTimer timer;
    timer.start();
    turns.start();
    tick.start();
    if (!frame.Commands().Execute(ID_SEQSCAN))
        return {};
    while (frame.Runs().Busy() || frame.Workers().LiveThreads() > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (timer.elapsed() > 600000)
            return {};
    }
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    tick.stop();
    run.maxStallMs = double(maxGapNs) / 1e6;
    frame.close();

    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly)) {
        // Every table row ends in "\row"; the heading is one of them.
        const QByteArray text = log.readAll();
        run.rows = std::max<qint64>(0, text.count("\\row ") - 1);
    }
    return run;
}

double RunPeer()
{
    QProcess peer;
    QElapsedTimer timer;
    timer.start();
    peer.start(QStringLiteral("fping"), {QStringLiteral("-g"), QStringLiteral("127.1.0.0/16"), QStringLiteral("-i"),
                                         QStringLiteral("0"), QStringLiteral("-r"), QStringLiteral("0"),
                                         QStringLiteral("-q")});
    if (!peer.waitForFinished(600000) || peer.exitStatus() != QProcess::NormalExit)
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

    const QString logPath = dir.filePath(QStringLiteral("seqscan_bench.rtf"));
    const Run ours = RunOurs(logPath, false);
    const Run showFail = RunOurs(logPath, true);
    const double peer = RunPeer();
    if (ours.ms < 0 || showFail.ms < 0 || peer <= 0) {
        std::fprintf(stderr, "seqscan_bench: a run failed (ours %.1f ms, showfail %.1f ms, fping %.1f ms)\n",
                     ours.ms, showFail.ms, peer);
        return 1;
    }
    std::printf("seqscan_bench: showfail_rows=%lld showfail_max_stall_ms=%.1f\n",
                static_cast<long long>(showFail.rows), showFail.maxStallMs);
    std::printf("seqscan_bench: addresses=%d rows=%lld ours_ms=%.1f showfail_ms=%.1f fping_ms=%.1f ratio=%.2f "
                "showfail_ratio=%.2f max_stall_ms=%.1f rss_mb=%.1f\n",
                kAddresses, static_cast<long long>(ours.rows), ours.ms, showFail.ms, peer, ours.ms / peer,
                showFail.ms / peer, std::max(ours.maxStallMs, showFail.maxStallMs), PeakRssMb());
    return 0;
}
