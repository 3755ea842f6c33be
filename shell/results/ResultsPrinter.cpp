/*
 * Takes a range of the Results text from the print dialog to a painted job. PrintResults runs the
 * dialog and hands the range to PrintRange, which lays the text out anew at the printer's
 * resolution, cuts it into pages, lets PageOrder decide which go out and how often, and paints
 * them in that order. The painter starts only when pagination has succeeded and there is a page to
 * print, so the returns before that leave no job begun.
 */
#include "shell/results/ResultsPrinter.h"

#include "shell/results/ResultsPages.h"
#include "shell/results/CRichEditControl50W.h"
#include "shell/HtmlDialogs.h"

#include <QApplication>
#include <QPainter>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kMargin = 770;       // left, top and right
constexpr int kBottomMargin = 1353; // above the page's end, less the printable offset

// At 600 dpi, 5100 pixels give 5100 * 1440 / 600 = 12240 twips. The max keeps a resolution of 0
// from dividing by zero.
int ToTwips(int pixels, int dpi)
{
    return int(std::lround(double(pixels) * kTwipsPerInch / std::max(1, dpi)));
}

// Restores the cursor however printing ends.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

ResultsPageGeometry ResultsPageGeometry::FromPrinter(const QPrinter& printer)
{
    const int dpi = printer.resolution();
    QPageLayout layout = printer.pageLayout();
    const QRect paper = layout.fullRectPixels(dpi);
    // The margins change on a copy of the printer's layout: set to the smallest allowed, they are
    // the distance from the paper's edge to the printable area.
    layout.setMargins(layout.minimumMargins());
    const QMargins offset = layout.marginsPixels(dpi);

    ResultsPageGeometry g;
    g.pageWidth = ToTwips(paper.width(), dpi);
    g.pageHeight = ToTwips(paper.height(), dpi);
    g.offsetX = ToTwips(offset.left(), dpi);
    g.offsetY = ToTwips(offset.top(), dpi);
    // A page 15840 high with an offset of 240 gets text 15840 - 240 - 1353 - 770 = 13477 high.
    // Placed at 240 + 770 = 1010 from the paper's edge, it ends at 14487, which is 1353 above the
    // end.
    g.text = QRect(kMargin, kMargin, g.pageWidth - 2 * kMargin, g.pageHeight - g.offsetY - kBottomMargin - kMargin);
    return g;
}

CResultsPrinter::CResultsPrinter(CRichEditControl50W& control) : m_control(control) {}

CResultsPrinter::~CResultsPrinter() = default;

QPrinter& CResultsPrinter::Printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void CResultsPrinter::PrintResults(QWidget* parent)
{
    QPrinter& printer = Printer();
    const bool selection = m_control.HasSelection();
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                      | QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selection);
    dialog.setPrintRange(selection ? QAbstractPrintDialog::Selection : QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return;

    // Read only now: while the dialog was open the runs went on writing, and the
    // Results may have been purged.
    qint64 first = 0, end = m_control.GetTextLength();
    if (printer.printRange() == QPrinter::Selection) {
        first = m_control.SelectionStart();
        end = m_control.SelectionEnd();
    }
    const bool noSelection = !m_control.HasSelection();
    PrintRange(printer, first, end, parent);
    if (noSelection)
        m_control.SetSel(0, 0);
}

CResultsPrinter::Outcome CResultsPrinter::PrintRange(QPrinter& printer, qint64 first, qint64 end,
                                                     QWidget* messageParent)
{
    const RtfDocument& whole = m_control.Document();
    // The end is clamped against the clamped start, so a reversed or outdated range turns empty,
    // never negative: with 100 characters, 120 to 50 becomes 100 to 100.
    first = std::clamp<qint64>(first, 0, whole.length());
    end = std::clamp<qint64>(end, first, whole.length());
    if (first == end)
        return NothingToPrint;

    // Optional, so the wait cursor can go before a message box opens.
    std::optional<WaitCursor> wait(std::in_place);
    RtfDocument part;
    if (first > 0 || end < whole.length())
        part = whole.slice(first, end);
    const RtfDocument& doc = first > 0 || end < whole.length() ? part : whole;

    printer.setDocName(QStringLiteral("Korvex"));
    // With the full page the painter's origin is the paper's corner, which is why the printable
    // offset is added to the text rectangle below.
    printer.setFullPage(true);
    const ResultsPageGeometry geometry = ResultsPageGeometry::FromPrinter(printer);
    RtfLayout layout;
    layout.configure(m_control.Layout().font(), &printer);
    const QRect text(QPoint(layout.twipsX(geometry.offsetX + geometry.text.left()),
                            layout.twipsY(geometry.offsetY + geometry.text.top())),
                     QSize(layout.twipsX(geometry.text.width()), layout.twipsY(geometry.text.height())));

    const ResultsPagination pagination = PaginateResults(layout, doc, text.width(), text.height());
    if (pagination.tooTallRow >= 0) {
        wait.reset();
        HtmlMessageBox(messageParent, QStringLiteral("Printing Error"),
                       QStringLiteral("The 'Returned Data' text is too large to print. Please reduce the data "
                                      "size, or show results without returned data."),
                       kStatusError);
        return RowTooTall;
    }
    const std::vector<int> order = PageOrder(printer, int(pagination.pages.size()));
    if (order.empty())
        return NothingToPrint;

    QPainter painter;
    if (!painter.begin(&printer))
        return NotStarted;
    for (size_t i = 0; i < order.size(); ++i) {
        // begin() has already opened the first page, so three pages need two calls.
        if (i > 0 && !printer.newPage()) {
            printer.abort();
            painter.end();
            return Failed;
        }
        PaintResultsPage(painter, layout, doc, pagination.pages[size_t(order[i])], text.topLeft(), text.width());
    }
    painter.end();
    return Printed;
}

std::vector<int> CResultsPrinter::PageOrder(const QPrinter& printer, int pageCount)
{
    std::vector<int> chosen;
    const QPageRanges ranges = printer.pageRanges();
    // A page-range choice without ranges counts as all pages. Ranges count from 1, indexes from 0.
    const bool someOnly = printer.printRange() == QPrinter::PageRange && !ranges.isEmpty();
    for (int page = 0; page < pageCount; ++page)
        if (!someOnly || ranges.contains(page + 1))
            chosen.push_back(page);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(chosen.begin(), chosen.end());
    // A printer that makes copies itself gets each page once.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    std::vector<int> order;
    order.reserve(chosen.size() * size_t(copies));
    // Pages 0 and 1 in two copies go out as 0, 1, 0, 1 when collated and as 0, 0, 1, 1 otherwise;
    // reversed beforehand, collated copies are 1, 0, 1, 0.
    if (printer.collateCopies()) {
        for (int c = 0; c < copies; ++c)
            order.insert(order.end(), chosen.begin(), chosen.end());
    } else {
        for (int page : chosen)
            order.insert(order.end(), size_t(copies), page);
    }
    return order;
}
