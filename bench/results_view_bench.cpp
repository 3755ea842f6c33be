// Results view under a scan: appends 65,536 SeqScan rows (template 5014) and
// 25,000 ping rows (template 5001) to the shown control, letting it paint every
// 64 appends, and times each append (the RTF parse included). The same rows go as
// plain paragraphs into a QTextEdit for comparison (about 15 s here; a third
// argument caps it). Arguments: [scanRows pingRows baselineRows].
// "flat" compares the first 1k rows (5014) with the last 1k (5001, 2.3 times as
// much RTF); the info line gives it per template as well.
// Last line: results_view_bench: rows=N p50_us_first1k=a p50_us_last1k=b flat=b/a
//            max_stall_ms=m rss_mb=r vs_qtextedit=ours/baseline
#include "shell/results/CRichEditControl50W.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The three fragments lack the opening rtf1 group but carry its closing brace, so they are valid
// RTF only once a caller puts the opening in front. A change to one end needs the matching change
// at the other.
const char* const k5013 =
    R"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx2000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \pard\intbl {\b  IP Address} \cell \pard\intbl {\b  RTT(ms)} \cell  \row \pard })";
// Both column edges, 2000 and 3000, match the heading's, which keeps the rows lined up under it.
const char* const k5014 =
    R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx2000 \clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx3000 \pard\intbl  %1 \cell \pard\intbl  %2 \cell  \row \pard })";
const char* const k5001 =
    R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx3000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx4000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs\cellx7000 \pard\intbl  %1 \cell \pard\intbl %2  \cell \pard\intbl  %3 \cell \pard\intbl  %4 \cell \pard\intbl  %5 \cell \row \pard })";

// One row in both forms, so that the control and the QTextEdit show the same values.
struct Row
{
    QString rtf;
    QString plain;
};

Row makeRow(int i, int scanRows)
{
    if (i < scanRows) {
        const QString addr = QString("10.0.%1.%2").arg((i >> 8) & 255).arg(i & 255);
        const QString rtt = QString::number(i % 13);
        return {"{\\rtf1 " + QString::fromLatin1(k5014).arg(addr, rtt), " " + addr + " \t " + rtt + " "};
    }
    const int n = i - scanRows + 1;
    const QString ping = QString::number(n), rtt = QString::number(n % 17), ttl = "64", bytes = "32";
    return {"{\\rtf1 " + QString::fromLatin1(k5001).arg(ping, "127.0.0.1", rtt, ttl, bytes),
            " " + ping + " \t127.0.0.1  \t " + rtt + " \t " + ttl + " \t " + bytes + " "};
}

// us holds one entry per row in append order, so its index is the row number; main relies on this
// to cut out each template's block. turnsMs holds one entry per event turn instead.
struct Run
{
    std::vector<double> us;
    std::vector<double> turnsMs;
    double maxAppendMs = 0;
    double maxEventsMs = 0;
    double seconds = 0;
};

// Appends rows [0, count) through `append`, letting the widget paint every 64.
template <typename Append>
Run appendRows(int count, int scanRows, Append append)
{
    Run run;
    run.us.reserve(size_t(count));
    QElapsedTimer total, t;
    total.start();
    for (int i = 0; i < count; ++i) {
        // The row is built before the timer starts, so formatting its strings counts towards
        // seconds but not towards the append time.
        const Row row = makeRow(i, scanRows);
        t.start();
        append(row);
        const double us = t.nsecsElapsed() / 1000.0;
        run.us.push_back(us);
        run.maxAppendMs = std::max(run.maxAppendMs, us / 1000.0);
        // The last row gets a turn too, so a partial batch is painted and timed. With 90,536 rows
        // there are 1,414 full batches and one of 40, which makes 1,415 turns.
        if ((i + 1) % 64 == 0 || i + 1 == count) {
            t.start();
            QCoreApplication::processEvents();
            run.turnsMs.push_back(t.nsecsElapsed() / 1e6);
            run.maxEventsMs = std::max(run.maxEventsMs, run.turnsMs.back());
        }
    }
    run.seconds = total.nsecsElapsed() / 1e9;
    return run;
}

// Returning false lets each event go on to the viewport; returning true would swallow it and
// nothing would be painted.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // This must come before QApplication is constructed, because the platform plugin is chosen
    // there. A value already set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int scanRows = argc > 1 ? atoi(argv[1]) : 65536;
    const int pingRows = argc > 2 ? atoi(argv[2]) : 25000;
    const int rows = scanRows + pingRows;
    const int baselineRows = std::min(rows, argc > 3 ? atoi(argv[3]) : rows);

    // Taken before the control exists, so the growth up to rssEnd includes the control itself as
    // well as its rows.
    const double rssStart = RssMb();
    CRichEditControl50W view;
    view.resize(900, 700);
    view.show();
    PaintCounter counter;
    // A scroll area paints its content on the viewport, so a filter on the view itself would miss
    // those paints. The count runs on through the resize, repaint and jump below.
    view.viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();
    // The heading goes in outside the timed loop, so its cost is not in the first 1,000 samples.
    view.InsertRtfAtEnd("{\\rtf1 " + QString::fromLatin1(k5013), {qRgb(0, 0, 0), qRgb(160, 160, 160), true});
    view.SetInsertionFormat({qRgb(0, 0, 0), qRgb(255, 255, 255), false});

    const Run ours = appendRows(rows, scanRows, [&](const Row& r) { view.InsertRtfAtEnd(r.rtf); });
    QCoreApplication::processEvents();
    // Read before the QTextEdit is built, so the baseline's memory stays out of the reported
    // figure.
    const double rssEnd = RssMb();

    QElapsedTimer t;
    // The timer is not restarted between the two readings, so resizeMs includes resizeEventMs.
    t.start();
    view.resize(700, 700);
    const double resizeEventMs = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    const double resizeMs = t.nsecsElapsed() / 1e6;

    t.start();
    // repaint paints before it returns, whereas update would only queue the paint and leave it
    // outside the measured time.
    view.viewport()->repaint();
    const double repaintMs = t.nsecsElapsed() / 1e6;
    t.start();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    view.viewport()->repaint();
    const double jumpMs = t.nsecsElapsed() / 1e6;

    // Back to the width used for the appends, with pending events handled first so that they do
    // not fall into the purge time. The length is read before the purge to report the text as it
    // stood.
    view.resize(900, 700);
    QCoreApplication::processEvents();
    const qint64 bytes = view.GetTextLengthBytes();
    t.start();
    view.Purge();
    const double purgeMs = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();

    // With fewer than 2,000 rows the two windows overlap: 1,500 rows compare 0-999 with 500-1499.
    const size_t k = std::min<size_t>(1000, ours.us.size());
    const double first = Median(std::vector<double>(ours.us.begin(), ours.us.begin() + long(k)));
    const double last = Median(std::vector<double>(ours.us.end() - long(k), ours.us.end()));
    // The limit of 2,000 keeps the two windows apart; below it the figure is printed as 0. By
    // default rows 64536-65535 are compared with 0-999.
    const double scanFlat = scanRows >= 2000
        ? Median(std::vector<double>(ours.us.begin() + scanRows - 1000, ours.us.begin() + scanRows))
              / Median(std::vector<double>(ours.us.begin(), ours.us.begin() + 1000))
        : 0;
    // Ping rows fill the end of the run, so their first window starts at scanRows: by default
    // 89536-90535 against 65536-66535.
    const double pingFlat = pingRows >= 2000
        ? Median(std::vector<double>(ours.us.end() - 1000, ours.us.end()))
              / Median(std::vector<double>(ours.us.begin() + scanRows, ours.us.begin() + scanRows + 1000))
        : 0;
    std::vector<std::pair<double, int>> slowest;
    for (size_t i = 0; i < ours.us.size(); ++i)
        slowest.push_back({ours.us[i], int(i)});
    // Only the first five places need ordering. Pairs compare by time first, then by row number.
    std::partial_sort(slowest.begin(), slowest.begin() + std::min<size_t>(5, slowest.size()), slowest.end(),
                      std::greater<>());
    std::printf("ours: per template flat (last 1k / first 1k of the same template): 5014 %.2f, 5001 %.2f; slowest appends:",
                scanFlat, pingFlat);
    for (size_t i = 0; i < std::min<size_t>(5, slowest.size()); ++i)
        std::printf(" #%d %.2f ms", slowest[i].second, slowest[i].first / 1000);
    std::printf("\n");
    std::printf("ours: purge of %lld bytes of text %.2f ms\n", static_cast<long long>(bytes), purgeMs);
    std::printf("ours: %d rows in %.2f s, %d paints, max append %.2f ms, event turns every 64 appends p50 %.2f ms "
                "max %.2f ms, resize relayout %.2f ms (with the window's repaint %.2f ms), full repaint %.2f ms, jump to the middle %.2f ms, "
                "rss %.1f MB (%.1f MB before the rows)\n",
                rows, ours.seconds, counter.paints, ours.maxAppendMs, Median(ours.turnsMs), ours.maxEventsMs, resizeEventMs, resizeMs,
                repaintMs, jumpMs, rssEnd, rssStart);

    QTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(900, 700);
    edit.show();
    QCoreApplication::processEvents();
    QTextCursor cursor(edit.document());
    // The cursor goes to the end before each insert, and the new block comes before the text, so
    // the document's initial empty paragraph stays at the top.
    const Run base = appendRows(baselineRows, scanRows, [&](const Row& r) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(r.plain);
    });
    const size_t kb = std::min<size_t>(1000, base.us.size());
    // A capped baseline ends earlier in the sequence: at 10,000 rows this is the median of scan
    // rows, while ours is still that of the final ping rows.
    const double baseLast = Median(std::vector<double>(base.us.end() - long(kb), base.us.end()));
    const double baseFirst = Median(std::vector<double>(base.us.begin(), base.us.begin() + long(kb)));
    std::printf("QTextEdit paragraphs: %d rows%s in %.2f s, p50 first 1k %.1f us, last 1k %.1f us, "
                "max append %.2f ms, max event turn %.2f ms\n",
                baselineRows, baselineRows < rows ? " (capped)" : "", base.seconds, baseFirst, baseLast,
                base.maxAppendMs, base.maxEventsMs);

    // The longest single wait, not a sum: an append of 2 ms and a turn of 9 ms give 9.
    const double stall = std::max(ours.maxAppendMs, ours.maxEventsMs);
    std::printf("results_view_bench: rows=%d p50_us_first1k=%.2f p50_us_last1k=%.2f flat=%.2f max_stall_ms=%.2f "
                "rss_mb=%.1f vs_qtextedit=%.3f\n",
                rows, first, last, first > 0 ? last / first : 0, stall, rssEnd, baseLast > 0 ? last / baseLast : 0);
    return 0;
}
