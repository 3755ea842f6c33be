/*
 * Turns document blocks into text layouts, heights and batched painting in the units of one
 * device. configure() comes first, since the other methods work from the resolution, font metrics
 * and paddings it stores. Heights come cheaply from estimate(), and exactHeight() falls back to
 * layout() where the estimate is unsure, so both must add up a block's height in the same way.
 * layout() makes one part for a paragraph or one for each cell, and painting, hit testing and
 * caret placement all read that result. Short parts are shared through a cache that const methods
 * change without a lock, so one object serves one thread at a time.
 */
#include "shell/results/RtfLayout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextCharFormat>
#include <QTextOption>
#include <cmath>

namespace {

constexpr int kMarginTwips = 60;
constexpr int kHPadTwips = 15; // the templates pad cell text with blanks themselves
constexpr int kVPadTwips = 15;
const QRgb kPaper = qRgb(255, 255, 255);
constexpr int kSharedPartMax = 24;       // characters
// Entries, not characters; a full cache is emptied as a whole.
constexpr qsizetype kSharedPartLimit = 1024;

} // namespace

void RtfLayout::configure(const QFont& font, const QPaintDevice* device)
{
    m_font = font;
    if (device) {
        m_dpiX = device->logicalDpiX();
        m_dpiY = device->logicalDpiY();
    } else if (const QScreen* s = QGuiApplication::primaryScreen()) {
        m_dpiX = s->logicalDotsPerInchX();
        m_dpiY = s->logicalDotsPerInchY();
    }
    // Reached with unusable values only when the device or screen reports them; with neither
    // present, the values already held stay.
    if (m_dpiX <= 0)
        m_dpiX = 96;
    if (m_dpiY <= 0)
        m_dpiY = 96;
    // QTextLayout scales fonts for a device; plain metrics must match it.
    QPaintDevice* metricsDevice = const_cast<QPaintDevice*>(device);
    // One font resolved for the device, shared by every layout: it finds its font
    // engine once rather than once a layout.
    m_deviceFont = metricsDevice ? QFont(font, metricsDevice) : font;
    m_deviceBoldFont = m_deviceFont;
    m_deviceBoldFont.setBold(true);
    const QFontMetricsF fm = metricsDevice ? QFontMetricsF(font, metricsDevice) : QFontMetricsF(font);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF fmb = metricsDevice ? QFontMetricsF(bold, metricsDevice) : QFontMetricsF(bold);
    // The larger of the regular and bold spacing, rounded up, so a change of weight does not
    // change a line's height and estimate() can multiply a line count by it.
    m_lineSpacing = std::max(1, int(std::ceil(std::max(fm.lineSpacing(), fmb.lineSpacing()))));
    // Advances for printable ASCII, regular in row 0 and bold in row 1. The -1 marks characters
    // estimateLines() has no width for.
    for (int c = 0; c < 128; ++c) {
        m_advance[0][c] = c >= 0x20 && c < 0x7F ? float(fm.horizontalAdvance(QChar(c))) : -1.f;
        m_advance[1][c] = c >= 0x20 && c < 0x7F ? float(fmb.horizontalAdvance(QChar(c))) : -1.f;
    }
    m_margin = twipsX(kMarginTwips);
    m_hPad = std::max(1, twipsX(kHPadTwips));
    m_vPad = std::max(1, twipsY(kVPadTwips));
    // Summed advances can differ a little from shaped text, so a line must fit with this much to
    // spare before it counts as certain.
    m_slack = float(std::max(2.0, fm.averageCharWidth() / 2));
    // The cache key holds neither font nor resolution, so parts made under the old settings would
    // otherwise be found again.
    m_parts.clear();
}

int RtfLayout::twipsX(int twips) const
{
    return int(std::lround(twips * m_dpiX / 1440.0));
}

int RtfLayout::twipsY(int twips) const
{
    return int(std::lround(twips * m_dpiY / 1440.0));
}

int RtfLayout::borderWidth(int twips) const
{
    // The vertical resolution serves for upright borders too. At 96 dpi, 30 twips give 2 units,
    // while 5 twips round to 0 and are raised to 1.
    return std::max(1, int(std::lround(twips * m_dpiY / 1440.0)));
}

int RtfLayout::rowWidth(const std::vector<RtfCellDef>& cells) const
{
    if (cells.empty())
        return m_margin;
    const RtfCellDef& last = cells.back();
    return m_margin + twipsX(last.right)
           + (last.hasBorder(RtfRight) ? borderWidth(last.borderWidth[RtfRight]) : 0);
}

// The thickest top border among the cells, so the text of all cells in a row starts at the same
// height below it.
int RtfLayout::rowTop(const std::vector<RtfCellDef>& cells) const
{
    int top = 0;
    for (const RtfCellDef& c : cells)
        if (c.hasBorder(RtfTop))
            top = std::max(top, borderWidth(c.borderWidth[RtfTop]));
    return top;
}

// Adds up character advances by weight and closes a line at each line separator and at the end, so
// empty text counts as one line. `exact` is only ever cleared here, which lets one flag gather the
// doubts of all cells in a row.
int RtfLayout::estimateLines(const RtfDocument& doc, const RtfBlock& block, int from, int to, int innerWidth,
                             bool& exact) const
{
    const QChar* text = block.text.constData();
    const int runs = block.runCount();
    int r = 0;
    // Finds the run that covers `from`: with runs starting at 0, 5 and 9 and `from` 5, r becomes
    // 1.
    while (r + 1 < runs && int(block.run(r + 1).start) <= from)
        ++r;
    int lines = 0;
    float width = 0;
    auto endLine = [&] {
        // With an inner width of 100 and a slack of 2, a width of 95 is surely one line. 99 is
        // still counted as one but no longer exact, and 250 is guessed as ceil(2.5) = 3 lines.
        if (width + m_slack <= innerWidth) {
            lines += 1;
        } else {
            exact = false;
            lines += std::max(1, int(std::ceil(width / std::max(1, innerWidth))));
        }
        width = 0;
    };
    int runEnd = r + 1 < runs ? int(block.run(r + 1).start) : INT32_MAX;
    int bold = runs ? doc.tables().formatAt(block.run(r).format).bold : 0;
    for (int i = from; i < to; ++i) {
        if (i >= runEnd) {
            ++r;
            runEnd = r + 1 < runs ? int(block.run(r + 1).start) : INT32_MAX;
            bold = doc.tables().formatAt(block.run(r).format).bold;
        }
        const char16_t c = text[i].unicode();
        if (c == QChar::LineSeparator) {
            endLine();
            continue;
        }
        if (c < 128 && m_advance[bold][c] >= 0) {
            width += m_advance[bold][c];
        } else {
            // A bold W stands in as a wide guess; the real width is known only after shaping.
            exact = false;
            width += m_advance[1]['W'];
        }
    }
    endLine();
    return lines;
}

// The width matters to paragraphs only, as rows take theirs from the cell edges. The tallest cell
// sets a row's height: with a top border of 1, padding of 1, a spacing of 16 and two lines it is 1
// + 2 + 32 = 35.
RtfLayout::Estimate RtfLayout::estimate(const RtfDocument& doc, const RtfBlock& block, int width) const
{
    bool exact = true;
    if (!block.isRow()) {
        const int lines = estimateLines(doc, block, 0, int(block.text.size()), width - 2 * m_margin, exact);
        return {lines * m_lineSpacing, exact};
    }
    const auto& cells = doc.tables().geometryAt(block.geometry);
    int lines = 1;
    int left = m_margin;
    for (int c = 0; c < block.cellCount; ++c) {
        const int right = m_margin + twipsX(cells[size_t(c)].right);
        const int inner = right - left - 2 * m_hPad;
        lines = std::max(lines, estimateLines(doc, block, block.cellTextStart(c), block.cellTextEnd(c), inner, exact));
        left = right;
    }
    return {rowTop(cells) + 2 * m_vPad + lines * m_lineSpacing, exact};
}

// Positions inside the part count from `from`, so the formats, the key and later the selection are
// all shifted by it. `height` is set both for a new layout and for a shared one.
std::shared_ptr<const QTextLayout> RtfLayout::makePart(const RtfDocument& doc, const RtfBlock& block, int from,
                                                       int to, int innerWidth, int& height) const
{
    // Only weight changes the layout; colours, backgrounds and underlines are applied
    // when painting, so parts of equal text share a layout whatever their colour.
    static const QTextCharFormat bold = [] {
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        return f;
    }();
    const int runs = block.runCount();
    QList<QTextLayout::FormatRange> ranges;
    for (int r = 0; r < runs; ++r) {
        const int s = std::max(int(block.run(r).start), from);
        const int e = std::min(r + 1 < runs ? int(block.run(r + 1).start) : int(block.text.size()), to);
        if (s < e && doc.tables().formatAt(block.run(r).format).bold) {
            // Touching bold runs are joined, as they may differ only in colour: bold 0 to 4 and 4
            // to 10 become one range of 10. That gives equal texts equal keys and lets the
            // all-bold case below be recognised.
            if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == s - from)
                ranges.last().length += e - s;
            else
                ranges.append({s - from, e - s, bold});
        }
    }
    // Stays empty for text too long to share, which is what the test before the insertion looks
    // for. A short part always has a key, even without text, because the width is added.
    QString key;
    if (to - from <= kSharedPartMax) {
        key.reserve(to - from + 4 * ranges.size() + 2);
        key.append(QStringView(block.text).mid(from, to - from));
        auto add32 = [&key](uint32_t v) { key.append(QChar(char16_t(v >> 16))).append(QChar(char16_t(v))); };
        add32(uint32_t(innerWidth));
        for (const QTextLayout::FormatRange& r : ranges) {
            // Start and length fit 16 bits because a shared part has at most kSharedPartMax
            // characters.
            key.append(QChar(char16_t(r.start)));
            key.append(QChar(char16_t(r.length)));
        }
        const auto it = m_parts.constFind(key);
        if (it != m_parts.constEnd()) {
            height = it->height;
            return it->layout;
        }
    }
    // Text all bold takes the bold font itself: a layout with formats resolves a font
    // of its own, which costs more than the rest of a short cell.
    const bool allBold = ranges.size() == 1 && ranges[0].start == 0 && ranges[0].length == to - from;
    auto layout = std::make_shared<QTextLayout>(block.text.mid(from, to - from),
                                                allBold ? m_deviceBoldFont : m_deviceFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout(), since painting asks the lines for their glyph
    // runs later.
    layout->setCacheEnabled(true);
    if (!allBold)
        layout->setFormats(ranges);
    layout->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // A cell narrower than its padding has an inner width of zero or less.
        line.setLineWidth(std::max(1, innerWidth));
        line.setPosition(QPointF(0, y));
        // Lines advance by whole units, at least the common spacing and more when a fallback font
        // is taller. Whole positions keep the later casts of line.y() to int lossless.
        y += std::max<qreal>(m_lineSpacing, std::ceil(line.height()));
    }
    layout->endLayout();
    height = std::max(m_lineSpacing, int(std::ceil(y)));
    if (!key.isEmpty()) {
        // Blocks already laid out hold their parts by shared pointer, so emptying the cache does
        // not take them away.
        if (m_parts.size() >= kSharedPartLimit)
            m_parts.clear();
        m_parts.insert(key, {layout, height});
    }
    return layout;
}

std::unique_ptr<RtfLaidBlock> RtfLayout::layout(const RtfDocument& doc, const RtfBlock& block, int width) const
{
    auto laid = std::make_unique<RtfLaidBlock>();
    if (!block.isRow()) {
        int h = 0;
        laid->parts.push_back(makePart(doc, block, 0, int(block.text.size()), width - 2 * m_margin, h));
        laid->origins.push_back(QPoint(m_margin, 0));
        laid->height = h;
        return laid;
    }
    const auto& cells = doc.tables().geometryAt(block.geometry);
    const int top = rowTop(cells);
    int left = m_margin;
    int content = m_lineSpacing;
    for (int c = 0; c < block.cellCount; ++c) {
        // Each edge is converted from its own twips rather than added up from cell widths, so
        // rounding errors do not build up along a row and edges line up between rows.
        const int right = m_margin + twipsX(cells[size_t(c)].right);
        int h = 0;
        laid->parts.push_back(
            makePart(doc, block, block.cellTextStart(c), block.cellTextEnd(c), right - left - 2 * m_hPad, h));
        laid->origins.push_back(QPoint(left + m_hPad, top + m_vPad));
        laid->cellLeft.push_back(left);
        laid->cellRight.push_back(right);
        content = std::max(content, h);
        left = right;
    }
    // Must stay the same sum as in estimate(), or heights taken from exact estimates would not
    // match what is painted.
    laid->height = top + 2 * m_vPad + content;
    return laid;
}

// Paints one part line by line, cutting each line where the run or the selection changes. `from`
// is the part's start in block.text, while partPos is its start in the positions the selection
// uses.
void RtfLayout::addPart(RtfPaintBatch& batch, const RtfDocument& doc, const RtfBlock& block,
                        const RtfLaidBlock& laid, int part, int from, int64_t partPos, QPoint at,
                        const Paint& paint) const
{
    const QTextLayout& l = *laid.parts[size_t(part)];
    const QPointF origin = at + laid.origins[size_t(part)];
    // The selection in part positions: for a part at 10, a selection from 12 to 15 becomes 2 to 5.
    // One that ends before the part collapses to 0, 0 and selects nothing.
    const int selA = int(std::clamp<int64_t>(paint.selFrom - partPos, 0, INT32_MAX));
    const int selB = int(std::clamp<int64_t>(paint.selTo - partPos, 0, INT32_MAX));
    const int runs = block.runCount();
    int r = 0;
    for (int i = 0; i < l.lineCount(); ++i) {
        const QTextLine line = l.lineAt(i);
        const int top = laid.origins[size_t(part)].y() + int(line.y());
        // The line's top alone decides, so a line lies in exactly one of two adjoining windows and
        // is not painted on both pages.
        if (top < paint.visibleTop || top >= paint.visibleBottom)
            continue;
        const int lineStart = line.textStart(), lineEnd = lineStart + line.textLength();
        // r carries over from line to line, as both lines and runs ascend. A run that reaches the
        // line's end is kept by the break below, because it may go on in the next line.
        for (; r < runs; ++r) {
            const int runStart = std::max(int(block.run(r).start) - from, lineStart);
            const int runEnd = std::min((r + 1 < runs ? int(block.run(r + 1).start) : int(block.text.size())) - from,
                                        lineEnd);
            if (runStart >= lineEnd)
                break;
            if (runStart >= runEnd)
                continue;
            const RtfRunFormat& f = doc.tables().formatAt(block.run(r).format);
            // The run in up to three pieces: before, inside and after the selection.
            const int cuts[4] = {runStart, std::clamp(selA, runStart, runEnd), std::clamp(selB, runStart, runEnd),
                                 runEnd};
            for (int k = 0; k < 3; ++k) {
                if (cuts[k] >= cuts[k + 1])
                    continue;
                const bool selected = k == 1;
                QRectF span;
                const QRgb color = selected ? paint.highlightedText : f.color;
                for (const QGlyphRun& glyphs : line.glyphRuns(cuts[k], cuts[k + 1] - cuts[k])) {
                    batch.addGlyphs(glyphs, origin, color);
                    const QRectF box = glyphs.boundingRect();
                    if (f.underline)
                        batch.addUnderline(glyphs.rawFont(), origin + QPointF(box.x(), line.y() + line.ascent()),
                                           box.width(), color);
                    span |= box;
                }
                // Glyph boxes give the horizontal extent only; the height is the line's, so
                // neighbouring backgrounds join without steps.
                const QRectF under(origin.x() + span.x(), origin.y() + line.y(), span.width(), line.height());
                if (selected)
                    batch.addFill(RtfPaintBatch::Selection, paint.highlight, under);
                else if (f.background != paint.ground)
                    batch.addFill(RtfPaintBatch::TextBackground, f.background, under);
            }
            if (runEnd == lineEnd)
                break;
        }
    }
}

void RtfLayout::addBlock(RtfPaintBatch& batch, const RtfDocument& doc, const RtfBlock& block, const RtfLaidBlock& laid,
                         QPoint at, int64_t selFrom, int64_t selTo, const QPalette& palette, int visibleTop,
                         int visibleBottom) const
{
    Paint paint{selFrom,
                selTo,
                palette.color(QPalette::Highlight).rgb(),
                palette.color(QPalette::HighlightedText).rgb(),
                kPaper,
                visibleTop,
                visibleBottom};
    if (!block.isRow()) {
        addPart(batch, doc, block, laid, 0, 0, 0, at, paint);
        const int64_t len = block.text.size();
        const QTextLayout& l = *laid.parts[0];
        // A closed paragraph's end takes one position after its text. With 5 characters, a
        // selection from 2 to 6 includes it and shows a strip about a blank wide after the last
        // line; one from 2 to 5 does not.
        if (block.closed && selFrom <= len && selTo > len && l.lineCount() > 0) {
            const QTextLine last = l.lineAt(l.lineCount() - 1);
            const QPoint o = at + laid.origins[0];
            const int top = laid.origins[0].y() + int(last.y());
            if (top >= visibleTop && top < visibleBottom)
                batch.addFill(RtfPaintBatch::Selection, paint.highlight,
                              QRectF(o.x() + last.naturalTextWidth(), o.y() + last.y(), m_advance[0][' '] + 1,
                                     m_lineSpacing));
        }
        return;
    }
    const auto& cells = doc.tables().geometryAt(block.geometry);
    const int y = at.y(), h = laid.height;
    for (int c = 0; c < block.cellCount; ++c) {
        const RtfCellDef& d = cells[size_t(c)];
        const int l = at.x() + laid.cellLeft[size_t(c)], r = at.x() + laid.cellRight[size_t(c)];
        const QRect cell(l, y, r - l, h);
        if (d.shaded)
            batch.addFill(RtfPaintBatch::Shading, d.shading, cell);
        const int64_t cp = block.cellPosition(c);
        const int64_t len = block.cellTextEnd(c) - block.cellTextStart(c);
        // The whole cell is highlighted only when the selection also passes the position after its
        // text: a cell at 10 with 4 characters needs an end of at least 15. Otherwise addPart()
        // highlights just the selected text.
        if (selFrom <= cp && selTo > cp + len)
            batch.addFill(RtfPaintBatch::Selection, paint.highlight, cell);
        // Set before addPart(), which leaves out run backgrounds equal to it.
        paint.ground = d.shaded ? d.shading : kPaper;
        addPart(batch, doc, block, laid, c, block.cellTextStart(c), cp, at, paint);

        // Top and bottom borders run on by this much to fill the corner at the right edge.
        const int rw = d.hasBorder(RtfRight) ? borderWidth(d.borderWidth[RtfRight]) : 1;
        if (d.hasBorder(RtfTop))
            batch.addBorder(QRect(l, y, r - l + rw, borderWidth(d.borderWidth[RtfTop])));
        // Drawn just below the block's height, on the first unit of a block that follows directly.
        // The side borders are h + 1 long to reach it.
        if (d.hasBorder(RtfBottom))
            batch.addBorder(QRect(l, y + h, r - l + rw, borderWidth(d.borderWidth[RtfBottom])));
        if (d.hasBorder(RtfLeft))
            batch.addBorder(QRect(l, y, borderWidth(d.borderWidth[RtfLeft]), h + 1));
        if (d.hasBorder(RtfRight))
            batch.addBorder(QRect(r, y, rw, h + 1));
    }
}

namespace {

// A point above the text gets the first line and one below gets the last; the result is invalid
// only for a layout without lines.
QTextLine lineAtY(const QTextLayout& l, qreal y)
{
    const int n = l.lineCount();
    for (int i = 0; i < n; ++i) {
        const QTextLine line = l.lineAt(i);
        if (y < line.y() + line.height() || i + 1 == n)
            return line;
    }
    return QTextLine();
}

} // namespace

int64_t RtfLayout::hitTest(const RtfBlock& block, const RtfLaidBlock& laid, QPoint local, int* cell) const
{
    size_t part = 0;
    if (block.isRow()) {
        // An edge belongs to the cell on its right: with right edges 100 and 200, x = 100 is in
        // the second cell. Points outside the row fall to the first or last cell.
        while (part + 1 < laid.cellRight.size() && local.x() >= laid.cellRight[part])
            ++part;
    }
    if (cell)
        *cell = int(part);
    const QPoint o = local - laid.origins[part];
    const QTextLine line = lineAtY(*laid.parts[part], o.y());
    const int inPart = line.isValid() ? line.xToCursor(o.x()) : 0;
    return block.isRow() ? block.cellPosition(int(part)) + inPart : inPart;
}

// Unlike hitTest(), this does not move to the nearest text: a point in the padding, below the
// lines or past a line's end gives -1.
int RtfLayout::characterAt(const RtfBlock& block, const RtfLaidBlock& laid, QPoint local) const
{
    size_t part = 0;
    if (block.isRow()) {
        while (part + 1 < laid.cellRight.size() && local.x() >= laid.cellRight[part])
            ++part;
    }
    const QPoint o = local - laid.origins[part];
    const QTextLayout& l = *laid.parts[part];
    for (int i = 0; i < l.lineCount(); ++i) {
        const QTextLine line = l.lineAt(i);
        if (o.y() < line.y() || o.y() >= line.y() + line.height())
            continue;
        if (o.x() < line.x() || o.x() >= line.x() + line.naturalTextWidth())
            return -1;
        // Asks for the character under x, not the nearest gap between two, which could be the one
        // after it.
        const int c = line.xToCursor(o.x(), QTextLine::CursorOnCharacter);
        if (c < line.textStart() || c >= line.textStart() + line.textLength())
            return -1;
        return (block.isRow() ? block.cellTextStart(int(part)) : 0) + c;
    }
    return -1;
}

QRect RtfLayout::cursorRect(const RtfBlock& block, const RtfLaidBlock& laid, int64_t offset) const
{
    size_t part = 0;
    int inPart = int(std::clamp<int64_t>(offset, 0, block.text.size()));
    if (block.isRow()) {
        // An offset that no cell covers puts the caret at the end of the last cell. This needs a
        // row with at least one cell.
        part = size_t(block.cellCount - 1);
        inPart = block.cellTextEnd(int(part)) - block.cellTextStart(int(part));
        for (int c = 0; c < block.cellCount; ++c) {
            const int64_t cp = block.cellPosition(c);
            const int len = block.cellTextEnd(c) - block.cellTextStart(c);
            // The end is included, so the caret after a cell's last character stays in that cell.
            if (offset >= cp && offset <= cp + len) {
                part = size_t(c);
                inPart = int(offset - cp);
                break;
            }
        }
    }
    const QTextLayout& l = *laid.parts[part];
    QTextLine line = l.lineForTextPosition(inPart);
    if (!line.isValid() && l.lineCount() > 0)
        line = l.lineAt(l.lineCount() - 1);
    const QPoint o = laid.origins[part];
    if (!line.isValid())
        return QRect(o.x(), o.y(), 1, m_lineSpacing);
    return QRect(o.x() + int(line.cursorToX(inPart)), o.y() + int(line.y()), 1, m_lineSpacing);
}

int RtfLayout::exactHeight(const RtfDocument& doc, const RtfBlock& block, int width) const
{
    const Estimate e = estimate(doc, block, width);
    return e.exact ? e.height : layout(doc, block, width)->height;
}

int RtfLayout::paintBlocks(QPainter& p, const RtfDocument& doc, int first, int last, QPoint topLeft, int width,
                           const QPalette& palette, int firstTop, int lastBottom) const
{
    RtfPaintBatch batch;
    int y = topLeft.y();
    for (int i = first; i < last; ++i) {
        const std::unique_ptr<RtfLaidBlock> laid = layout(doc, doc.block(i), width);
        const int h = laid->height;
        // When one block is both first and last, both limits apply: from 32 to 64 of a paragraph
        // uses 32 units. It is drawn 32 units higher so that its first visible line lands at the
        // top.
        const int from = i == first ? std::clamp(firstTop, 0, h) : 0;
        const int to = i + 1 == last && lastBottom >= 0 ? std::clamp(lastBottom, from, h) : h;
        // Pages break between lines, so a split paragraph shows whole lines only.
        addBlock(batch, doc, doc.block(i), *laid, QPoint(topLeft.x(), y - from), 0, 0, palette, from, to);
        y += to - from;
    }
    // Each laid block is released at the end of its pass, so what the batch keeps until here must
    // not point into it.
    batch.paint(p);
    return y - topLeft.y();
}
