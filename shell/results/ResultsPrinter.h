#pragma once
// Printing the Results text: the print dialog, the page geometry the printer gives,
// and the job. Pages come from the Results control's own layout, so they show the
// same rows, borders, shading, colours and links as the screen.
#include <QRect>
#include <QtGlobal>
#include <memory>
#include <vector>

class CRichEditControl50W;
class QPrinter;
class QWidget;

// The page in twips (1440 an inch), measured from the printable area's top-left
// corner as the printer reports it, and the fixed text rectangle within it.
struct ResultsPageGeometry
{
    int pageWidth = 0;
    int pageHeight = 0;
    int offsetX = 0; // printable area from the paper's edge
    int offsetY = 0;
    QRect text;

    static ResultsPageGeometry FromPrinter(const QPrinter& printer);
};

class CResultsPrinter
{
public:
    enum Outcome {
        Printed,
        NothingToPrint, // an empty range, or none of the chosen pages exists
        RowTooTall,     // shown to the user; no page was printed
        NotStarted,     // the printer refused the job
        Failed,         // a page could not be started; the job was aborted
    };

    explicit CResultsPrinter(CRichEditControl50W& control);
    ~CResultsPrinter();

    // The Print command: the print dialog (the selection preselected when there is
    // one), then the job. What to print is read when the dialog closes.
    void PrintResults(QWidget* parent);

    // Prints the characters [first, end) of the Results text on a printer that is
    // set up already, honouring its page ranges, page order and copies.
    Outcome PrintRange(QPrinter& printer, qint64 first, qint64 end, QWidget* messageParent);

    // Page indexes in the order they go to the printer, for `pageCount` pages.
    static std::vector<int> PageOrder(const QPrinter& printer, int pageCount);

    // The printer the dialog starts from; it keeps the user's choices between prints.
    QPrinter& Printer();

private:
    CRichEditControl50W& m_control;
    std::unique_ptr<QPrinter> m_printer;
};
