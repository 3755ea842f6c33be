// Printing the Results to PDF: 25,000 rows of mixed report templates (ping table
// headings and rows, echo status rows, statistics lines, trace and scan rows)
// written through WriteResult, then printed whole to a PDF file the way the Print
// command does. The peer, in the same run: QTextDocument::print of the same text as
// plain paragraphs to a PDF file of the same page size. Each side prints three times;
// the times are the median CPU time of the printing thread (the wall time is shown
// too). rss_mb is the peak resident memory up to the end of our prints, before the
// peer is built.
// Argument: [rows].
// Last line: print_bench: rows=N pages=n ours_ms=x qtextdocument_ms=y ratio=x/y rss_mb=peak
#include "shell/results/CStatusViewPane.h"
#include "output/LogFile.h"
#include "shell/results/ResultsPrinter.h"
#include "output/ResultsSink.h"
#include "output/TextFormat.h"
#include "shell/results/CRichEditControl50W.h"
#include "resources/StringTable.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>
#include <vector>

namespace {

// One WriteResult of the mix; `i` counts them.
void WriteRow(ResultsSink& sink, int i)
{
    const uint32_t n = uint32_t(i);
    const QString address = QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255);
    switch (i % 50) {
    case 0: sink.WriteResult(LoadString(kTplPingHeading), QString(), ResultStyle::Heading); return;
    case 17:
        sink.WriteResult(FillTemplate(kTplStatusRowPing, {n, "Request timed out."}), QString(), ResultStyle::EchoStatus);
        return;
    case 30: sink.WriteResult(LoadString(kTplTraceHeadingDns), QString(), ResultStyle::Heading); return;
    case 31: case 32: case 33:
        sink.WriteResult(FillTemplate(kTplTraceRowDns, {n % 30, address, n % 40, "router.example.net"}), QString(), ResultStyle::Unchanged);
        return;
    case 40: sink.WriteResult(FillTemplate(kTplPacketLoss, {48u, 49u, 2.0, "%"}), QString(), ResultStyle::Bold); return;
    case 41: sink.WriteResult(FillTemplate(kTplRoundTrip, {9, 1, 3}), QString(), ResultStyle::Bold); return;
    case 42: sink.WriteResult(LoadString(kTplScanHeadingDns), QString(), ResultStyle::Heading); return;
    case 43: case 44: case 45:
        sink.WriteResult(FillTemplate(kTplScanRowDns, {address, n % 9, "host.example.org"}), QString(), ResultStyle::Unchanged);
        return;
    default: sink.WriteResult(FillTemplate(kTplPingRow, {n, address, n % 17, 64u, 32u}), QString(), ResultStyle::Unchanged); return;
    }
}

QString PdfPages(const QString& file)
{
    QProcess p;
    p.start("pdfinfo", {file});
    if (!p.waitForFinished(60000))
        return "?";
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    return "?";
}

struct Timer
{
    Timer() { wall.start(); cpu = ThreadCpuMs(); }
    double cpuMs() const { return ThreadCpuMs() - cpu; }
    double wallMs() const { return wall.nsecsElapsed() / 1e6; }
    QElapsedTimer wall;
    double cpu;
};

void SetUp(QPrinter& printer, const QString& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::Letter));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 25000;

    QTemporaryDir dir;
    LogFile log;
    CStatusViewPane pane;
    ResultsSink sink(pane.control(), &log);
    sink.setPurgeLimit([] { return 100; });
    pane.setSink(&sink);
    for (int i = 0; i < rows; ++i)
        WriteRow(sink, i);
    QCoreApplication::processEvents();
    CRichEditControl50W& control = *pane.control();

    // CPU time rather than wall time: other load on the machine does not tilt the ratio.
    constexpr int kRuns = 3;
    const QString ourFile = dir.filePath("ours.pdf");
    QPrinter& printer = pane.printer().Printer();
    SetUp(printer, ourFile);
    std::vector<double> ours, oursWall;
    for (int run = 0; run < kRuns; ++run) {
        const Timer t;
        const CResultsPrinter::Outcome outcome =
            pane.printer().PrintRange(printer, 0, control.GetTextLength(), &pane);
        if (outcome != CResultsPrinter::Printed) {
            std::fprintf(stderr, "print_bench: printing failed (%d)\n", int(outcome));
            return 1;
        }
        ours.push_back(t.cpuMs());
        oursWall.push_back(t.wallMs());
    }
    const double peakMb = PeakRssMb();
    const QString pages = PdfPages(ourFile);

    QTextDocument doc;
    doc.setDefaultFont(control.Layout().font());
    doc.setPlainText(control.GetTextRange(0, -1));
    const int paragraphs = doc.blockCount();
    const QString theirFile = dir.filePath("qtextdocument.pdf");
    QPrinter peer(QPrinter::HighResolution);
    SetUp(peer, theirFile);
    std::vector<double> theirs, theirsWall;
    for (int run = 0; run < kRuns; ++run) {
        const Timer t;
        doc.print(&peer);
        theirs.push_back(t.cpuMs());
        theirsWall.push_back(t.wallMs());
    }
    const QString theirPages = PdfPages(theirFile);
    const double oursMs = Median(ours), theirMs = Median(theirs);

    std::printf("ours: %d rows, %s pages, %.0f ms CPU (%.0f ms wall), %.0f KB; QTextDocument: %d paragraphs, %s pages, "
                "%.0f ms CPU (%.0f ms wall), %.0f KB\n",
                rows, qPrintable(pages), oursMs, Median(oursWall), QFileInfo(ourFile).size() / 1024.0, paragraphs,
                qPrintable(theirPages), theirMs, Median(theirsWall), QFileInfo(theirFile).size() / 1024.0);
    std::printf("print_bench: rows=%d pages=%s ours_ms=%.0f qtextdocument_ms=%.0f ratio=%.3f rss_mb=%.1f\n", rows,
                qPrintable(pages), oursMs, theirMs, theirMs > 0 ? oursMs / theirMs : 0, peakMb);
    return 0;
}
