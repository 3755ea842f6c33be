/*
 * Splits the laid-out document into pages and paints one of them. PaginateResults walks the blocks
 * once, filling the current page and closing it when the next block or line does not fit. Each
 * page records its block range and the offsets where its first and last blocks are cut, and
 * PaintResultsPage hands these to the layout.
 */
#include "shell/results/ResultsPages.h"

#include <QPalette>

namespace {

// Where the lines of a laid-out paragraph end, top to bottom; the last is its height.
std::vector<int> lineBottoms(const RtfLaidBlock& laid)
{
    // Offsets count from the top of the block. Each line ends where the next begins, and the last
    // entry takes in whatever space the block has below its text.
    std::vector<int> bottoms;
    const QTextLayout& l = *laid.parts.front();
    for (int i = 1; i < l.lineCount(); ++i)
        bottoms.push_back(laid.origins.front().y() + int(l.lineAt(i).y()));
    bottoms.push_back(laid.height);
    return bottoms;
}

} // namespace

ResultsPagination PaginateResults(const RtfLayout& layout, const RtfDocument& doc, int width, int pageHeight)
{
    ResultsPagination out;
    ResultsPage page;
    int used = 0;
    // A page with nothing placed on it has last equal to first and is dropped, so breaking twice
    // adds no blank page.
    auto breakPage = [&](int block, int top) {
        if (page.last > page.first)
            out.pages.push_back(page);
        page = {block, top, block, top};
        used = 0;
    };
    auto place = [&](int block, int bottom, int height) {
        page.last = block + 1;
        page.lastBottom = bottom;
        used += height;
    };
    const int n = doc.blockCount();
    for (int i = 0; i < n; ++i) {
        const RtfBlock& block = doc.block(i);
        const int h = layout.exactHeight(doc, block, width);
        if (used + h <= pageHeight) {
            place(i, h, h);
            continue;
        }
        if (block.isRow()) {
            if (h > pageHeight) {
                out.pages.clear();
                out.tooTallRow = i;
                return out;
            }
            breakPage(i, 0);
            place(i, h, h);
            continue;
        }
        // A paragraph that does not fit what is left: as many of its lines as fit.
        const std::vector<int> bottoms = lineBottoms(*layout.layout(doc, block, width));
        const int height = bottoms.back();
        int top = 0;
        size_t line = 0;
        while (top < height) {
            // With 100 units a page, 70 used and bottoms 20, 40, 60, only the first line fits
            // (90). The next page starts at top 20 and takes the other two, using 40.
            size_t fit = line;
            while (fit < bottoms.size() && used + bottoms[fit] - top <= pageHeight)
                ++fit;
            if (fit == line) {
                if (used > 0) {
                    breakPage(i, top);
                    continue;
                }
                fit = line + 1; // a line higher than a page still goes on one page of its own
            }
            const int bottom = bottoms[fit - 1];
            place(i, bottom, bottom - top);
            top = bottom;
            line = fit;
            if (top < height)
                breakPage(i, top);
        }
    }
    // Closes the last page; an empty document yields none.
    breakPage(n, 0);
    return out;
}

// `width` must be the one used for pagination, as the cut offsets hold only for those line breaks.
int PaintResultsPage(QPainter& p, const RtfLayout& layout, const RtfDocument& doc, const ResultsPage& page,
                     QPoint topLeft, int width)
{
    return layout.paintBlocks(p, doc, page.first, page.last, topLeft, width, QPalette(), page.firstTop,
                              page.lastBottom);
}
