// Printing the Results: page breaks, the page geometry, the order of pages, and
// real print jobs to PDF files read back with poppler's pdftotext and pdfinfo.
#include "shell/results/CStatusViewPane.h"
#include "shell/results/ResultsPages.h"
#include "shell/results/ResultsPrinter.h"
#include "shell/results/CRichEditControl50W.h"
#include "platform/RtfReader.h"
#include "platform/RtfTemplateSamples.h"
#include "shell/CommandIds.h"
#include "shell/FrameTestSupport.h"
#include "support/ModalDriver.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using namespace RtfSamples;

namespace {

// Builds result rows from RTF templates and checks how they are split into pages, in what order
// pages go out, and what ends up in the PDF. The first tests call PaginateResults,
// ResultsPageGeometry and PageOrder directly, with heights taken from a layout at 300 dpi. The
// later ones fill a CStatusViewPane, print through its own printer to a temporary directory and
// read the text back with poppler. Where the print dialog is involved, a timer-driven helper must
// exist before the command runs, because the command blocks while the dialog is open.
const RtfCharFormat kPlain{qRgb(0, 0, 0), qRgb(255, 255, 255), false};

// The number is spread over the last two address parts so that rows past 255 still get a valid
// address: 800 gives 800 / 256 = 3 and 800 % 256 = 32, so 10.1.3.32. The number and the address
// together make each row findable in the printed text.
QString PingRow(int n)
{
    return Rtf(Fill(k5001, {QString::number(n), QString("10.1.%1.%2").arg(n / 256).arg(n % 256), "3", "64", "32"}));
}

// The text a poppler tool prints for a PDF file; fails the test when it cannot run.
QString Poppler(const QString& tool, const QStringList& args)
{
    // A tool that does not start within 10 seconds, does not finish within 60 or exits with an
    // error adds a failure but does not stop the test. The caller then goes on with an empty
    // string.
    QProcess p;
    p.start(tool, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed (poppler-utils comes with scripts/setup.sh): "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Page numbers are 1-based as pdftotext counts them, and 0 stands for the whole file. The final
// "-" sends the text to standard output, where Poppler() picks it up.
QString PdfText(const QString& file, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return Poppler("pdftotext", args << "-layout" << file << "-");
}

// Returns -1 when there is no "Pages:" line, which is also what happens after a failed pdfinfo
// run, so a comparison with a real page count fails too.
int PdfPages(const QString& file)
{
    for (const QString& line : Poppler("pdfinfo", {file}).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Layout at a printer's resolution without a printer.
struct PrintLayout
{
    PrintLayout()
    {
        // The resolution has to be set before configure(), which is handed this image as its
        // device. 300 dots per inch / 0.0254 metres is about 11811 dots per metre.
        page.setDotsPerMeterX(11811); // 300 dpi
        page.setDotsPerMeterY(11811);
        layout.configure(CRichEditControl50W::DefaultFont(), &page);
        // The text width of a Letter page, 12240 twips less 770 on either side, so 10700 twips.
        // ResultsPageGeometry is expected to give the same width for Letter.
        width = layout.twipsX(12240 - 2 * 770);
    }
    int height(const RtfDocument& doc, int block) const { return layout.exactHeight(doc, doc.block(block), width); }

    // Nothing is painted on this image; it only lends its resolution to the layout. It is declared
    // before the layout, so it is destroyed after it.
    QImage page{16, 16, QImage::Format_RGB32};
    RtfLayout layout;
    int width = 0;
};

// Reads the RTF against the document's own tables and appends the result. The tests count on one
// block per call: the nth call makes block n - 1.
void Add(RtfDocument& doc, const QString& rtf)
{
    doc.append(RtfReader::Read(rtf, kPlain, doc.tables()));
}

// A paragraph of numbered words, long enough to wrap over many lines.
QString LongParagraph(int words)
{
    // Each word is followed by a blank, so a search for " word1 " with its blanks cannot hit
    // word12 or word1234.
    QString text = "{";
    for (int i = 0; i < words; ++i)
        text += QString("word%1 ").arg(i);
    return Rtf(text + "} \\par }");
}

} // namespace

// A page is written as first block, offset of its top inside that block, the block after the last
// one, and the bottom reached inside the last block. {3, 0, 6, rowH} is therefore rows 3, 4 and 5,
// each shown whole. A table row is never cut: it moves to the next page, or, when it is taller
// than a page, its index is reported and there are no pages at all.
TEST(ResultsPages, BreaksKeepRowsWholeAndSplitLongParagraphs)
{
    const PrintLayout pl;
    struct Case
    {
        const char* name;
        // The page height and the expected pages are functions because several of them need block
        // heights, which are known only once the document has been built.
        std::function<void(RtfDocument&)> build;
        // Page height and the expected pages, from the blocks' heights.
        std::function<int(const RtfDocument&)> pageHeight;
        std::function<ResultsPagination(const RtfDocument&)> expected;
    };
    auto rows = [](int count) {
        return [count](RtfDocument& d) {
            for (int i = 0; i < count; ++i)
                Add(d, PingRow(i));
        };
    };
    // One measured row stands for them all. The expected pages hold only while every PingRow used
    // here has the same height, so its cells must stay short enough not to wrap.
    const int rowH = [&] {
        RtfDocument d;
        rows(1)(d);
        return pl.height(d, 0);
    }();
    const Case cases[] = {
        {"empty document", [](RtfDocument&) {}, [&](const RtfDocument&) { return 1000; },
         [](const RtfDocument&) { return ResultsPagination{}; }},
        {"rows that fit one page", rows(3), [&](const RtfDocument&) { return 10 * rowH; },
         [&](const RtfDocument&) { return ResultsPagination{{{0, 0, 3, rowH}}, -1}; }},
        {"a row ending exactly at the page end", rows(7), [&](const RtfDocument&) { return 3 * rowH; },
         [&](const RtfDocument&) {
             // Seven rows at three to a page: 0 to 2, 3 to 5, then row 6 alone. A row whose bottom
             // falls exactly on the page end still belongs to that page.
             return ResultsPagination{{{0, 0, 3, rowH}, {3, 0, 6, rowH}, {6, 0, 7, rowH}}, -1};
         }},
        {"a row one unit too tall for what is left", rows(4), [&](const RtfDocument&) { return 3 * rowH - 1; },
         [&](const RtfDocument&) { return ResultsPagination{{{0, 0, 2, rowH}, {2, 0, 4, rowH}}, -1}; }},
        {"a returned-data row taller than a page",
         [&](RtfDocument& d) {
             // The two short rows come first, so the tall one is block 2. That is the index the
             // page height is taken from, less one unit, and the one expected in tooTallRow.
             rows(2)(d);
             Add(d, Rtf(Fill(k5002, {QString("abcdefghijklmnopqrstuvwabcdefghi").repeated(160)})));
             rows(2)(d);
         },
         [&](const RtfDocument& d) { return pl.height(d, 2) - 1; },
         [](const RtfDocument&) { return ResultsPagination{{}, 2}; }},
        {"a returned-data row that just fits a page of its own",
         [&](RtfDocument& d) {
             rows(1)(d);
             Add(d, Rtf(Fill(k5002, {QString("abcdefghijklmnopqrstuvwabcdefghi").repeated(160)})));
         },
         [&](const RtfDocument& d) { return pl.height(d, 1); },
         [&](const RtfDocument& d) {
             // The tall row does not fit under row 0, but it fills an empty page exactly, so it
             // moves there whole and is not reported as too tall.
             return ResultsPagination{{{0, 0, 1, rowH}, {1, 0, 2, pl.height(d, 1)}}, -1};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtfDocument doc;
        c.build(doc);
        const ResultsPagination got = PaginateResults(pl.layout, doc, pl.width, c.pageHeight(doc));
        const ResultsPagination want = c.expected(doc);
        EXPECT_EQ(got.tooTallRow, want.tooTallRow);
        EXPECT_EQ(got.pages, want.pages);
    }
}

// Unlike a table row, a paragraph may be cut between lines. It starts directly under the row
// before it, and each following page picks it up at the offset where the last one stopped.
TEST(ResultsPages, LongParagraphGoesOnOverPagesAtLineBreaks)
{
    const PrintLayout pl;
    RtfDocument doc;
    Add(doc, PingRow(1));
    Add(doc, LongParagraph(3000));
    Add(doc, PingRow(2));
    const int rowH = pl.height(doc, 0), paraH = pl.height(doc, 1);
    const int line = pl.layout.lineSpacing();
    // The extra half line makes a cut at the bare page height fall inside a line, so the check for
    // whole lines further down can tell the difference.
    const int pageHeight = 20 * line + line / 2; // never a whole number of lines
    // More than three page heights of text guarantee at least four pages, and so pages in the
    // middle that hold nothing but the paragraph.
    ASSERT_GT(paraH, 3 * pageHeight);

    const ResultsPagination got = PaginateResults(pl.layout, doc, pl.width, pageHeight);
    ASSERT_EQ(got.tooTallRow, -1);
    ASSERT_GE(got.pages.size(), 4u);
    // The row, then the paragraph's first lines on what is left of the first page.
    EXPECT_EQ(got.pages.front(), (ResultsPage{0, 0, 2, (pageHeight - rowH) / line * line}));
    int shown = 0;
    for (size_t i = 0; i < got.pages.size(); ++i) {
        const ResultsPage& p = got.pages[i];
        if (i > 0) {
            // A page that stopped above the bottom of its last block has cut it, so the next page
            // starts with that same block at the cut. Otherwise the next page starts with the
            // following block at offset 0.
            const ResultsPage& before = got.pages[i - 1];
            // Each page begins where the one before ended.
            const bool cut = before.lastBottom < pl.height(doc, before.last - 1);
            EXPECT_EQ(p.first, cut ? before.last - 1 : before.last);
            EXPECT_EQ(p.firstTop, cut ? before.lastBottom : 0);
        }
        // Only pages made up of the paragraph alone are measured. The first page also holds a row,
        // so its lines are left out of the sum, which is why the sum must stay below the
        // paragraph's height.
        if (p.first == 1 && p.last == 2) {
            EXPECT_EQ((p.lastBottom - p.firstTop) % line, 0) << "cut inside a line";
            EXPECT_LE(p.lastBottom - p.firstTop, pageHeight);
            shown += p.lastBottom - p.firstTop;
        }
    }
    // The closing row is block 2 and the end index is exclusive, so the last page ends at 3 with
    // that row shown to its full height.
    EXPECT_EQ(got.pages.back().last, 3);
    EXPECT_EQ(got.pages.back().lastBottom, rowH);
    EXPECT_LT(shown, paraH); // the rest went on the first page, under the row
}

// Letter is 8.5 by 11 inches, at 1440 twips to the inch 12240 by 15840. A4 is 595 by 842 whole
// points, so 11900 by 16840 twips instead of 11906 by 16838, which is why the sizes are compared
// within 20 twips.
TEST(ResultsPageGeometry, TwipsFromThePrinter)
{
    struct Case
    {
        QPageSize::PageSizeId size;
        int width, height;
    };
    // Qt keeps page sizes in whole points (20 twips).
    for (const Case& c : {Case{QPageSize::Letter, 12240, 15840}, Case{QPageSize::A4, 11906, 16838}}) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(c.size));
        const ResultsPageGeometry g = ResultsPageGeometry::FromPrinter(printer);
        EXPECT_NEAR(g.pageWidth, c.width, 20);
        EXPECT_NEAR(g.pageHeight, c.height, 20);
        EXPECT_EQ(g.offsetX, 0); // a PDF page is printable to its edges
        EXPECT_EQ(g.offsetY, 0);
        // The margins are 770 twips at the left, top and right and 1353 at the bottom. For a
        // Letter page of 12240 by 15840 this leaves 10700 by 13717.
        EXPECT_EQ(g.text, QRect(770, 770, g.pageWidth - 1540, g.pageHeight - 770 - 1353));
    }
}

// Page numbers set on the printer count from 1, while PageOrder returns indexes from 0 into a job
// of four pages. "1,4-9" therefore becomes {0, 3}: pages 5 to 9 do not exist and are dropped
// without an error.
TEST(ResultsPrinterOrder, RangesOrderAndCopies)
{
    struct Case
    {
        const char* name;
        QPrinter::PrintRange range;
        const char* pages;
        bool reverse;
        int copies;
        bool collate;
        // Copies are written out in the list itself. Two copies of pages 1 and 2 are 0, 1, 0, 1
        // when collated and 0, 0, 1, 1 when not.
        std::vector<int> want;
    };
    const Case cases[] = {
        {"all", QPrinter::AllPages, "", false, 1, false, {0, 1, 2, 3}},
        {"page numbers", QPrinter::PageRange, "2-3", false, 1, false, {1, 2}},
        {"page list past the end", QPrinter::PageRange, "1,4-9", false, 1, false, {0, 3}},
        {"only missing pages", QPrinter::PageRange, "7-9", false, 1, false, {}},
        {"page numbers ignored unless chosen", QPrinter::AllPages, "2", false, 1, false, {0, 1, 2, 3}},
        {"last page first", QPrinter::AllPages, "", true, 1, false, {3, 2, 1, 0}},
        {"collated copies", QPrinter::PageRange, "1-2", false, 2, true, {0, 1, 0, 1}},
        {"uncollated copies", QPrinter::PageRange, "1-2", false, 2, false, {0, 0, 1, 1}},
        {"selection is all of its pages", QPrinter::Selection, "", false, 1, false, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPrintRange(c.range);
        printer.setPageRanges(QPageRanges::fromString(c.pages));
        printer.setPageOrder(c.reverse ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
        printer.setCopyCount(c.copies);
        printer.setCollateCopies(c.collate);
        EXPECT_EQ(CResultsPrinter::PageOrder(printer, 4), c.want);
    }
}

namespace {

// Every test starts from the same text: the title line is block 0, the column headings block 1,
// ping row i block i + 2, and the packet loss line comes last. Tests that pick rows by block
// number depend on this offset of two, so another line at the top would shift them all.
class ResultsPrinting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Control().InsertRtfAtEnd(Rtf("{Korvex test run} \\par }"), kPlain);
        Control().InsertRtfAtEnd(Rtf(Fill(k5500)), {qRgb(0, 0, 0), qRgb(160, 160, 160), true});
        for (int i = 0; i < 150; ++i)
            Control().InsertRtfAtEnd(PingRow(i), kPlain);
        Control().InsertRtfAtEnd(Rtf(Fill(k5003, {"150", "150", "0.0", "%"})), kPlain);
    }
    CRichEditControl50W& Control() { return *m_pane.control(); }
    CResultsPrinter& Printer() { return m_pane.printer(); }
    QString File(const char* name) { return m_dir.filePath(name); }
    // Sets up the pane's own printer and not a new one, so the print command uses these settings
    // too. Only the format, file and page size are set here: a page range set earlier in a test
    // stays in force on the next call.
    QPrinter& PdfPrinter(const QString& file)
    {
        QPrinter& p = Printer().Printer();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        p.setPageSize(QPageSize(QPageSize::Letter));
        return p;
    }
    // The text as pdftotext shows it, blanks and line ends squeezed.
    static QString Words(const QString& text) { return text.simplified(); }

    QTemporaryDir m_dir;
    CStatusViewPane m_pane;
};

// Answers the print dialog: runs `whileOpen` in it, then presses Print (or Cancel).
class PrintDialogDriver : public QObject
{
public:
    PrintDialogDriver(std::function<void(QPrintDialog&)> whileOpen, bool accept = true)
        : m_whileOpen(std::move(whileOpen)), m_accept(accept)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // A modal window of another kind is left alone, and a print dialog that is not visible
            // yet is looked at again on the next tick.
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before the callback runs, so events handled inside it cannot enter this code
            // again. One driver answers one dialog; a second dialog needs a new driver.
            m_timer.stop();
            ++shown;
            for (QRadioButton* r : dialog->findChildren<QRadioButton*>())
                if (r->isChecked())
                    checked << r->objectName();
            // isVisible() would be false for a button inside a folded group. isHidden() only tells
            // whether the button itself was hidden, which is what counts as not being offered.
            if (QRadioButton* s = dialog->findChild<QRadioButton*>("printSelection"))
                selectionOffered = s->isEnabled() && !s->isHidden(); // the range group is folded away
            m_whileOpen(*dialog);
            m_accept ? dialog->accept() : dialog->reject();
        });
        m_timer.start();
    }

    // Tests check this for 1, since without it a command that opened no dialog could pass for one
    // whose dialog was answered.
    int shown = 0;
    QStringList checked;
    bool selectionOffered = false;

private:
    std::function<void(QPrintDialog&)> m_whileOpen;
    bool m_accept;
    QTimer m_timer;
};

} // namespace

TEST_F(ResultsPrinting, EverythingPrintsEverythingWithRowsKeptWhole)
{
    const QString file = File("all.pdf");
    ASSERT_EQ(Printer().PrintRange(PdfPrinter(file), 0, Control().GetTextLength(), &m_pane), CResultsPrinter::Printed);
    const int pages = PdfPages(file);
    EXPECT_GE(pages, 3);
    const QString text = Words(PdfText(file));
    EXPECT_TRUE(text.startsWith("Korvex test run Ping # IP Address RTT(ms) TTL Bytes Received 0 10.1.0.0 3 64 32"))
        << text.left(200).toStdString();
    EXPECT_TRUE(text.endsWith("149 10.1.0.149 3 64 32 150 of 150 packets returned successfully : 0.0% PACKET LOSS"))
        << text.right(200).toStdString();
    // Every row once, in order, each on one page.
    qsizetype at = 0;
    for (int i = 0; i < 150; ++i) {
        const QString row = QString("%1 10.1.0.%1 3 64 32").arg(i);
        const qsizetype found = text.indexOf(row, at);
        ASSERT_GE(found, 0) << i;
        EXPECT_EQ(text.indexOf(row, found + 1), -1) << i;
        at = found + row.size();
    }
    // The whole text would look the same if a row's cells were spread over two pages. Counting
    // page by page shows it, since such a row would match on neither page and the sum would fall
    // below 150.
    int rowsSeen = 0;
    for (int page = 1; page <= pages; ++page)
        rowsSeen += int(Words(PdfText(file, page)).count(QRegularExpression(" 3 64 32")));
    EXPECT_EQ(rowsSeen, 150);
}

TEST_F(ResultsPrinting, ASelectionPrintsOnlyItsText)
{
    // Rows 20 to 23 are blocks 22 to 25; from row 20's address to the start of row 23's.
    const RtfDocument& doc = Control().Document();
    // Cell 1 is the address. The selection starts after row 20's number and ends four characters
    // into row 23's address, so "20" is missing from the print and "10.1" is all that is left of
    // the last address.
    Control().SetSel(doc.blockStart(22) + doc.block(22).cellPosition(1),
                     doc.blockStart(25) + doc.block(25).cellPosition(1) + 4);
    const QString file = File("selection.pdf");
    ASSERT_EQ(Printer().PrintRange(PdfPrinter(file), Control().SelectionStart(), Control().SelectionEnd(), &m_pane),
              CResultsPrinter::Printed);
    EXPECT_EQ(PdfPages(file), 1);
    // The first and last rows keep their cells, emptied outside the selection.
    EXPECT_EQ(Words(PdfText(file)), "10.1.0.20 3 64 32 21 10.1.0.21 3 64 32 22 10.1.0.22 3 64 32 23 10.1");
}

TEST_F(ResultsPrinting, ChosenPagesAloneArePrinted)
{
    // The whole text is printed first, while the printer is still set to all pages, to have a page
    // 2 to compare with.
    const QString whole = File("whole.pdf"), second = File("second.pdf");
    ASSERT_EQ(Printer().PrintRange(PdfPrinter(whole), 0, Control().GetTextLength(), &m_pane), CResultsPrinter::Printed);
    QPrinter& printer = PdfPrinter(second);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setPageRanges(QPageRanges::fromString("2"));
    ASSERT_EQ(Printer().PrintRange(printer, 0, Control().GetTextLength(), &m_pane), CResultsPrinter::Printed);
    EXPECT_EQ(PdfPages(second), 1);
    EXPECT_EQ(PdfText(second), PdfText(whole, 2));

    // Only pages that do not exist: no job at all.
    const QString none = File("none.pdf");
    // This is the same printer object as `printer`, still set to print a page range, so only the
    // numbers change. None of the pages exists, and the job must end before a file is created.
    PdfPrinter(none).setPageRanges(QPageRanges::fromString("90-99"));
    EXPECT_EQ(Printer().PrintRange(printer, 0, Control().GetTextLength(), &m_pane), CResultsPrinter::NothingToPrint);
    EXPECT_FALSE(QFile::exists(none));
}

TEST_F(ResultsPrinting, ALongParagraphIsSplitAcrossPages)
{
    // The paragraph follows the fixture's rows, so it begins partway down a page. The words looked
    // up include the first and the last, and each must occur once: a line lost at a page break
    // would give 0, a repeated one 2.
    Control().InsertRtfAtEnd(LongParagraph(4000), kPlain);
    Control().InsertRtfAtEnd(PingRow(999), kPlain);
    const QString file = File("long.pdf");
    ASSERT_EQ(Printer().PrintRange(PdfPrinter(file), 0, Control().GetTextLength(), &m_pane), CResultsPrinter::Printed);
    const QString text = Words(PdfText(file));
    for (int i : {0, 1, 1234, 2500, 3998, 3999})
        EXPECT_EQ(text.count(QString(" word%1 ").arg(i)), 1) << i;
    // 999 is 3 * 256 + 231. This row shows that printing goes on normally after the split
    // paragraph.
    EXPECT_TRUE(text.endsWith("999 10.1.3.231 3 64 32"));
    EXPECT_GE(PdfPages(file), 6);
}

TEST_F(ResultsPrinting, ReturnedDataTallerThanAPageGivesTheMessageAndNoFile)
{
    Control().InsertRtfAtEnd(Rtf(Fill(k5002, {QString("abcdefghijklmnopqrstuvwabcdefghi").repeated(300)})), kPlain);
    Control().InsertRtfAtEnd(PingRow(500), kPlain);
    // Has to exist before PrintRange, which shows its message in a modal box and would otherwise
    // wait for an answer.
    ModalDriver driver;
    const QString file = File("tall.pdf");
    // One row that fits on no page stops the whole job, including the many rows before it that
    // would have fitted. That is why not even a partial file may exist.
    EXPECT_EQ(Printer().PrintRange(PdfPrinter(file), 0, Control().GetTextLength(), &m_pane),
              CResultsPrinter::RowTooTall);
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].className, "CHTMLMessageBox");
    EXPECT_EQ(driver.seen()[0].title, "Printing Error");
    EXPECT_EQ(driver.seen()[0].text, "The 'Returned Data' text is too large to print. Please reduce the data size, or "
                                     "show results without returned data.");
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ResultsPrinting, TheCommandFollowsTheText)
{
    // Asks the pane for the command's state directly, without the toolbar. The toolbar button is
    // checked separately, after refreshCommands() has brought it up to date.
    const auto enabled = [this] {
        CCmdUI ui;
        ui.id = ID_FILE_PRINT;
        m_pane.UpdateCommand(ui);
        return ui.enabled;
    };
    EXPECT_TRUE(enabled());
    Control().Purge();
    EXPECT_FALSE(enabled());
    m_pane.refreshCommands();
    EXPECT_FALSE(m_pane.toolbarCommand(ID_FILE_PRINT)->isEnabled());
    // Running the command on an empty text must do nothing, so neither a print dialog nor a
    // message may come up.
    ModalDriver driver;
    m_pane.ExecuteCommand(ID_FILE_PRINT);
    EXPECT_TRUE(driver.seen().isEmpty());
}

TEST_F(ResultsPrinting, DialogPrintsTheWholeTextAsItIsWhenTheDialogCloses)
{
    const QString file = File("dialog-all.pdf");
    PdfPrinter(file);
    // A caret without a selection: the dialog must then offer no selection and start out on
    // printing everything.
    Control().SetSel(40, 40);
    PrintDialogDriver driver([this](QPrintDialog&) {
        // The runs go on writing, and the text is purged, while the dialog is open.
        Control().InsertRtfAtEnd(PingRow(700), kPlain);
        // Row 700 and the fixture's text are gone before the dialog closes. Only rows 800 to 802
        // may be printed, so the range has to be taken after the dialog and not when the command
        // starts.
        Control().Purge();
        for (int i = 800; i < 803; ++i)
            Control().InsertRtfAtEnd(PingRow(i), kPlain);
        // Moves the caret off the start, so that finding it at 0 afterwards shows that the command
        // put it there.
        Control().SetSel(Control().GetTextLength(), Control().GetTextLength());
    });
    m_pane.ExecuteCommand(ID_FILE_PRINT);
    ASSERT_EQ(driver.shown, 1);
    EXPECT_FALSE(driver.selectionOffered);
    EXPECT_TRUE(driver.checked.contains("printAll")) << driver.checked.join(',').toStdString();
    EXPECT_EQ(Words(PdfText(file)), "800 10.1.3.32 3 64 32 801 10.1.3.33 3 64 32 802 10.1.3.34 3 64 32");
    EXPECT_EQ(Control().CaretPosition(), 0); // printed without a selection: the caret goes to the start
}

TEST_F(ResultsPrinting, DialogPrintsTheSelectionAsItIsWhenTheDialogCloses)
{
    const QString file = File("dialog-selection.pdf");
    PdfPrinter(file);
    // The end is the start of block 34, which is not part of the selection, so exactly the two
    // rows in blocks 32 and 33 are printed. Rows added at the end of the text leave both positions
    // valid.
    const qint64 from = Control().Document().blockStart(32), to = Control().Document().blockStart(34); // rows 30, 31
    Control().SetSel(from, to);
    PrintDialogDriver driver([this](QPrintDialog&) {
        for (int i = 700; i < 710; ++i)
            Control().InsertRtfAtEnd(PingRow(i), kPlain);
    });
    m_pane.ExecuteCommand(ID_FILE_PRINT);
    ASSERT_EQ(driver.shown, 1);
    EXPECT_TRUE(driver.selectionOffered);
    EXPECT_TRUE(driver.checked.contains("printSelection")) << driver.checked.join(',').toStdString();
    EXPECT_EQ(Words(PdfText(file)), "30 10.1.0.30 3 64 32 31 10.1.0.31 3 64 32");
    EXPECT_EQ(Control().SelectionStart(), from); // a selection stays as it was
    EXPECT_EQ(Control().SelectionEnd(), to);

    // The selection purged away while the dialog is open: nothing to print.
    const QString gone = File("gone.pdf");
    PdfPrinter(gone);
    // The selection from above is still set when this dialog opens. The first driver has stopped
    // its timer and does not answer in its place.
    PrintDialogDriver purging([this](QPrintDialog&) { Control().Purge(); });
    m_pane.ExecuteCommand(ID_FILE_PRINT);
    ASSERT_EQ(purging.shown, 1);
    EXPECT_FALSE(QFile::exists(gone));
}

// After a cancelled dialog the caret must stay at 10; only a job printed without a selection moves
// it to the start.
TEST_F(ResultsPrinting, CancelPrintsNothing)
{
    const QString file = File("cancel.pdf");
    PdfPrinter(file);
    Control().SetSel(10, 10);
    PrintDialogDriver driver([](QPrintDialog&) {}, false);
    m_pane.ExecuteCommand(ID_FILE_PRINT);
    ASSERT_EQ(driver.shown, 1);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(Control().CaretPosition(), 10);
}

// Paints the same document once through the control and once through PaintResultsPage, with the
// same font, width and resolution, and compares the two pixel by pixel. The text mixes a title,
// headings, plain and coloured rows, wrapped returned data and a bold paragraph.
TEST_F(ResultsPrinting, APageShowsWhatTheScreenShows)
{
    Control().Purge();
    Control().InsertRtfAtEnd(Rtf(k2000), kPlain);
    Control().InsertRtfAtEnd(Rtf(Fill(k5500)), {qRgb(0, 0, 0), qRgb(160, 160, 160), true});
    for (int i = 0; i < 3; ++i)
        Control().InsertRtfAtEnd(PingRow(i), kPlain);
    Control().InsertRtfAtEnd(Rtf(Fill(k5012, {"4", "Request timed out."})),
                             {qRgb(255, 255, 255), qRgb(255, 0, 0), false});
    Control().InsertRtfAtEnd(Rtf(Fill(k5002, {QString("abcdef ghijkl mnopq ").repeated(12)})), kPlain);
    Control().InsertRtfAtEnd(Rtf(Fill(k5025, {"host", Fill(k5024, {"www.example.org", "www.example.org"})})), kPlain);
    Control().InsertRtfAtEnd(LongParagraph(60), {qRgb(255, 0, 0), qRgb(255, 255, 255), true});
    m_pane.resize(700, 500);
    m_pane.show();
    // No selection and no scrolling: a highlight or a shifted text would differ from the page
    // without any fault in the painting.
    Control().SetSel(0, 0);
    Control().verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    Control().clearFocus(); // no caret
    ASSERT_FALSE(Control().hasFocus());
    // Both images use the same pixel format, so their pixel values can be compared directly.
    const QImage screen = Control().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    QImage page(screen.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    RtfLayout layout;
    layout.configure(Control().Layout().font(), &page);
    const int width = screen.width();
    const ResultsPagination pagination = PaginateResults(layout, Control().Document(), width, screen.height());
    ASSERT_FALSE(pagination.pages.empty());
    QPainter p(&page);
    // Returns the height painted. Only that part is compared, because the page stops at a row or
    // line that fits, while the screen may go on with a part of the next one.
    const int used = PaintResultsPage(p, layout, Control().Document(), pagination.pages[0], QPoint(0, 0), width);
    p.end();
    // Guards against a comparison that passes because hardly anything was painted.
    ASSERT_GT(used, screen.height() / 2);
    int differing = 0;
    for (int y = 0; y < used; ++y)
        for (int x = 0; x < width; ++x)
            differing += page.pixel(x, y) != screen.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(ResultsPrinting, DialogPageNumbersAreHonoured)
{
    const QString whole = File("whole.pdf"), chosen = File("chosen.pdf");
    ASSERT_EQ(Printer().PrintRange(PdfPrinter(whole), 0, Control().GetTextLength(), &m_pane), CResultsPrinter::Printed);
    ASSERT_GE(PdfPages(whole), 3);
    PdfPrinter(chosen);
    PrintDialogDriver driver([](QPrintDialog& dialog) {
        auto* range = dialog.findChild<QRadioButton*>("printRange");
        auto* from = dialog.findChild<QSpinBox*>("from");
        auto* to = dialog.findChild<QSpinBox*>("to");
        // A failed assertion leaves only this callback. The driver still accepts the dialog
        // afterwards, so the command returns and the test does not hang.
        ASSERT_TRUE(range && from && to);
        EXPECT_TRUE(range->isEnabled());
        range->setChecked(true);
        from->setValue(2);
        to->setValue(3);
        // A spin box clamps what it is given to its maximum, so this shows that the dialog allows
        // page 3.
        EXPECT_EQ(to->value(), 3);
    });
    m_pane.ExecuteCommand(ID_FILE_PRINT);
    ASSERT_EQ(driver.shown, 1);
    EXPECT_EQ(PdfPages(chosen), 2);
    // pdftotext ends each page with a form feed, so the texts of pages 2 and 3 joined together
    // equal the text of a file holding just those two pages.
    EXPECT_EQ(PdfText(chosen), PdfText(whole, 2) + PdfText(whole, 3));
}

// Checks the same rule in a complete frame: print, select all and clear all are enabled while
// there is text and disabled once it is cleared. RefreshCommandStates() comes before each look at
// the buttons to bring them up to date.
TEST_F(FrameTest, ResultsToolbarFollowsTheText)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    CStatusViewPane* pane = frame->ResultsPane();
    ASSERT_TRUE(pane);
    frame->RefreshCommandStates();
    ASSERT_GT(pane->control()->GetTextLength(), 0); // the banner
    for (int id : {ID_FILE_PRINT, ID_EDIT_SELECT_ALL, ID_EDIT_CLEAR_ALL})
        EXPECT_TRUE(pane->toolbarCommand(id)->isEnabled()) << id;
    pane->ExecuteCommand(ID_EDIT_CLEAR_ALL);
    frame->RefreshCommandStates();
    for (int id : {ID_FILE_PRINT, ID_EDIT_SELECT_ALL, ID_EDIT_CLEAR_ALL})
        EXPECT_FALSE(pane->toolbarCommand(id)->isEnabled()) << id;
}
