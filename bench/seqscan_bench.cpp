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
// time. Three rounds of the three; the times and ratios are their medians, rows the
// fewest written, the stall the longest of all. Only loopback is addressed. Last line:
//   seqscan_bench: addresses=65536 rows=<rows written> ours_ms=<x> showfail_ms=<s>
//     fping_ms=<y> ratio=<x/y> showfail_ratio=<s/y> max_stall_ms=<m> rss_mb=<peak>
#include "probes/CWorkerChannel.h"
#include "probes/CommandIds.h"
#include "scans/SeqScanRange.h"
#include "settings/SettingsStore.h"
#include "shell/KvoSeqScanOptionsPaneDialog.h"
#include "shell/MainFrame.h"
#include "shell/OptionPaneFactories.h"
#include "shell/OptionPaneIds.h"

#include "BenchSupport.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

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
    // The box is stored at close: set it either way.
    if (pane->IsChecked(kIdcSeqScanShowFail) != showFailuresOnly)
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

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    if (!app.IsValid())
        return 2;

    const QString logPath = app.FilePath(QStringLiteral("seqscan_bench.rtf"));
    // Rounds of all three, each ratio against fping of its own round: the machine's
    // load drifts less within a round than across them.
    constexpr int kRounds = 3;
    std::vector<double> oursMs, showFailMs, peerMs, ratios, showFailRatios;
    qint64 rows = -1;
    double maxStallMs = 0;
    for (int round = 1; round <= kRounds; ++round) {
        // fping ends with 1 when an address did not answer: its time still counts.
        const double peer = TimePeer(QStringLiteral("fping"),
                                     {QStringLiteral("-g"), QStringLiteral("127.1.0.0/16"), QStringLiteral("-i"),
                                      QStringLiteral("0"), QStringLiteral("-r"), QStringLiteral("0"),
                                      QStringLiteral("-q")},
                                     false);
        const Run ours = RunOurs(logPath, false);
        const Run showFail = RunOurs(logPath, true);
        if (ours.ms < 0 || showFail.ms < 0 || peer <= 0) {
            std::fprintf(stderr, "seqscan_bench: a run failed (ours %.1f ms, showfail %.1f ms, fping %.1f ms)\n",
                         ours.ms, showFail.ms, peer);
            return 1;
        }
        std::printf("round %d: rows=%lld ours_ms=%.1f showfail_rows=%lld showfail_ms=%.1f fping_ms=%.1f "
                    "max_stall_ms=%.1f/%.1f\n",
                    round, static_cast<long long>(ours.rows), ours.ms, static_cast<long long>(showFail.rows),
                    showFail.ms, peer, ours.maxStallMs, showFail.maxStallMs);
        rows = rows < 0 ? ours.rows : std::min(rows, ours.rows);
        oursMs.push_back(ours.ms);
        showFailMs.push_back(showFail.ms);
        peerMs.push_back(peer);
        ratios.push_back(ours.ms / peer);
        showFailRatios.push_back(showFail.ms / peer);
        maxStallMs = std::max({maxStallMs, ours.maxStallMs, showFail.maxStallMs});
    }
    std::printf("seqscan_bench: addresses=%d rows=%lld ours_ms=%.1f showfail_ms=%.1f fping_ms=%.1f ratio=%.2f "
                "showfail_ratio=%.2f max_stall_ms=%.1f rss_mb=%.1f\n",
                kAddresses, static_cast<long long>(rows), Median(oursMs), Median(showFailMs), Median(peerMs),
                Median(ratios), Median(showFailRatios), maxStallMs, PeakRssMb());
    return 0;
}
