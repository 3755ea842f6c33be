#pragma once
// Page breaks of the Results text for printing, all worked out before the first page
// is printed. Rows stay whole; a paragraph longer than what is left of a page goes on
// over the next pages, line by line.
#include "shell/results/RtfLayout.h"

#include <vector>

// One printed page: blocks [first, last), the first shown from `firstTop` units into
// it, the last down to `lastBottom` within it (its height when it ends on this page).
struct ResultsPage
{
    int first = 0;
    int firstTop = 0;
    int last = 0;
    int lastBottom = 0;

    friend bool operator==(const ResultsPage&, const ResultsPage&) = default;
};

struct ResultsPagination
{
    std::vector<ResultsPage> pages;
    int tooTallRow = -1; // a row higher than a whole page: then there are no pages
};

// Pages of `pageHeight` for the whole document laid out at `width` (device units).
ResultsPagination PaginateResults(const RtfLayout& layout, const RtfDocument& doc, int width, int pageHeight);

// Paints one page with its top-left corner at `topLeft`; returns the height used.
int PaintResultsPage(QPainter& p, const RtfLayout& layout, const RtfDocument& doc, const ResultsPage& page,
                     QPoint topLeft, int width);
