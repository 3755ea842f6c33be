// The whole Results path under load: 65,536 SeqScan rows (template 5014) and 25,000
// ping rows (template 5001) through WriteResult into the shown Results pane, with
// logging on to a temporary file and "PurgeStatus" at 5 so that the text is kept.
// A second scan of the first 1,000 addresses closes the run, so that the first and
// the last 1,000 rows are the very same rows: "flat" (their median cost, last over
// first) then measures growth with the text size alone. The same rows go as plain
// paragraphs into a QTextEdit as the baseline.
// Arguments: [scanRows pingRows baselineRows].
// The info line gives the growth within each template's own block as well.
// Last line: results_bench: rows=N p50_us_first1k=a p50_us_last1k=b flat=b/a
//            max_stall_ms=m rss_mb=r vs_qtextedit=ours/baseline
#include "shell/results/CRichEditControl50W.h"
#include "shell/results/CStatusViewPane.h"
#include "output/LogFile.h"
#include "output/ResultsSink.h"
#include "output/TextFormat.h"
#include "resources/StringTable.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Row {
    QString fragment;
    QString plain;
};

constexpr int kEdgeRows = 1000;

// Rows 0..scanRows-1 are 5014, then pingRows of 5001, then the first kEdgeRows again.
Row MakeRow(int i, int scanRows, int pingRows)
{
    if (i >= scanRows + pingRows)
        i -= scanRows + pingRows;
    if (i < scanRows) {
        const QString address = QStringLiteral("10.0.%1.%2").arg((i >> 8) & 255).arg(i & 255);
        const uint32_t rtt = uint32_t(i % 13);
        return {FillTemplate(kTplScanRow, {address, rtt}), address + "\t" + QString::number(rtt)};
    }
    const uint32_t n = uint32_t(i - scanRows + 1);
    return {FillTemplate(kTplPingRow, {n, QStringLiteral("127.0.0.1"), n % 17, 64u, 32u}),
            QString::number(n) + "\t127.0.0.1\t" + QString::number(n % 17) + "\t64\t32"};
}

struct Run {
    std::vector<double> us;
    double maxStallMs = 0;
    double maxAppendMs = 0;
    double seconds = 0;
};

// Appends rows, letting the window paint every 64 of them as a running scan does.
Run AppendRows(int count, int scanRows, int pingRows, const std::function<void(const Row&)>& append)
{
    Run run;
    run.us.reserve(size_t(count));
    QElapsedTimer total, t;
    total.start();
    for (int i = 0; i < count; ++i) {
        const Row row = MakeRow(i, scanRows, pingRows);
        t.start();
        append(row);
        run.us.push_back(double(t.nsecsElapsed()) / 1000.0);
        run.maxAppendMs = std::max(run.maxAppendMs, run.us.back() / 1000.0);
        run.maxStallMs = std::max(run.maxStallMs, run.maxAppendMs);
        if ((i + 1) % 64 == 0) {
            t.start();
            QCoreApplication::processEvents();
            run.maxStallMs = std::max(run.maxStallMs, double(t.nsecsElapsed()) / 1e6);
        }
    }
    run.seconds = double(total.nsecsElapsed()) / 1e9;
    return run;
}

double Ratio(const std::vector<double>& us, size_t lastFrom, size_t lastTo, size_t firstFrom, size_t firstTo)
{
    const double first = Median({us.begin() + long(firstFrom), us.begin() + long(firstTo)});
    const double last = Median({us.begin() + long(lastFrom), us.begin() + long(lastTo)});
    return first > 0 ? last / first : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int scanRows = argc > 1 ? std::max(0, atoi(argv[1])) : 65536;
    const int pingRows = argc > 2 ? std::max(0, atoi(argv[2])) : 25000;
    if (scanRows + pingRows < kEdgeRows) {
        std::fprintf(stderr, "results_bench: give at least %d rows\n", kEdgeRows);
        return 2;
    }
    const int rows = scanRows + pingRows + kEdgeRows;
    const int baselineRows = std::min(rows, argc > 3 ? atoi(argv[3]) : rows);

    QTemporaryDir dir;
    LogFile log;
    log.setFileName(dir.filePath("bench-log.rtf"));
    log.OpenLogAtStartup(true);
    CStatusViewPane pane;
    pane.resize(900, 700);
    pane.show();
    ResultsSink sink(pane.control(), &log);
    sink.setPurgeLimit([] { return 5; });
    pane.setSink(&sink);
    sink.InitResultsWindow();
    sink.WriteResult(LoadString(kTplScanHeading), QString(), ResultStyle::Heading);
    QCoreApplication::processEvents();

    const Run ours = AppendRows(rows, scanRows, pingRows, [&](const Row& r) { sink.WriteResult(r.fragment, QString(), ResultStyle::Unchanged); });
    QCoreApplication::processEvents();
    const double rss = RssMb();
    const qint64 logBytes = log.size();

    QTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(900, 700);
    edit.show();
    QCoreApplication::processEvents();
    QTextCursor cursor(edit.document());
    const Run base = AppendRows(baselineRows, scanRows, pingRows, [&](const Row& r) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(r.plain);
    });

    const double first = Median({ours.us.begin(), ours.us.begin() + kEdgeRows});
    const double last = Median({ours.us.end() - kEdgeRows, ours.us.end()});
    const size_t nb = base.us.size();
    const double baseLast = Median({base.us.end() - long(std::min<size_t>(kEdgeRows, nb)), base.us.end()});
    const size_t pingEnd = size_t(scanRows) + size_t(pingRows);
    std::printf("ours: %d rows in %.2f s, max append %.2f ms, log %lld bytes, per template flat: 5014 %.2f, "
                "5001 %.2f\n",
                rows, ours.seconds, ours.maxAppendMs, static_cast<long long>(logBytes),
                scanRows >= 2 * kEdgeRows ? Ratio(ours.us, size_t(scanRows - kEdgeRows), size_t(scanRows), 0, kEdgeRows)
                                          : 0.0,
                pingRows >= 2 * kEdgeRows
                    ? Ratio(ours.us, pingEnd - kEdgeRows, pingEnd, size_t(scanRows), size_t(scanRows + kEdgeRows))
                    : 0.0);
    std::printf("QTextEdit paragraphs: %d rows%s in %.2f s, p50 last 1k %.1f us\n", baselineRows,
                baselineRows < rows ? " (capped)" : "", base.seconds, baseLast);
    std::printf("results_bench: rows=%d p50_us_first1k=%.2f p50_us_last1k=%.2f flat=%.2f max_stall_ms=%.2f "
                "rss_mb=%.1f vs_qtextedit=%.3f\n",
                rows, first, last, first > 0 ? last / first : 0, ours.maxStallMs, rss,
                baseLast > 0 ? last / baseLast : 0);
    return 0;
}
