/*
 * Sorts rectangles and glyphs into groups by colour, or by font and colour, and later replays each
 * group as one painter call. The add methods only fill the member vectors, and paint reads them
 * without changing or clearing them, so a batch can be painted again. Underlines go through
 * addFill as rectangles of their own layer. Within a layer, groups are painted in the order their
 * colour first came, not in the order of the calls.
 */
#include "shell/results/RtfPaintBatch.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

const QRgb kBorderColor = qRgb(0, 0, 0);

} // namespace

// Each edge is rounded by itself, and 1 comes off the right and bottom because a QRect includes
// its last pixel. An area from 0.4 to 10.6 becomes pixels 0 to 10, and a neighbour starting at
// 10.6 begins at 11, with no gap or overlap.
void RtfPaintBatch::addFill(Layer layer, QRgb color, const QRectF& area)
{
    // Whole device units cover the same pixels and keep printed pages short.
    const QRect rect(QPoint(qRound(area.left()), qRound(area.top())),
                     QPoint(qRound(area.right()), qRound(area.bottom())) - QPoint(1, 1));
    // An area from 3.1 to 3.4 rounds to 3 on both sides and covers no pixel.
    if (rect.isEmpty())
        return;
    std::vector<Fill>& fills = m_fills[layer];
    auto it = std::find_if(fills.begin(), fills.end(), [color](const Fill& f) { return f.color == color; });
    if (it == fills.end())
        it = fills.insert(fills.end(), Fill{color, {}});
    it->rects.push_back(rect);
}

void RtfPaintBatch::addGlyphs(const QGlyphRun& run, QPointF offset, QRgb color)
{
    const QList<quint32> glyphs = run.glyphIndexes();
    if (glyphs.isEmpty())
        return;
    const QRawFont font = run.rawFont();
    auto it = std::find_if(m_text.begin(), m_text.end(),
                           [&](const Text& t) { return t.color == color && t.font == font; });
    if (it == m_text.end())
        it = m_text.insert(m_text.end(), Text{font, color, {}, {}});
    it->glyphs.append(glyphs);
    const QList<QPointF> positions = run.positions();
    // Positions become absolute here, since runs with different offsets share one list that paint
    // draws at the origin. Glyphs and positions pair up by index.
    for (const QPointF& at : positions)
        it->positions.append(at + offset);
}

void RtfPaintBatch::addUnderline(const QRawFont& font, QPointF baselineStart, qreal width, QRgb color)
{
    // Placed as the toolkit places a text underline: the offset rounded up, kept
    // within the descent, the line as thick as the font says.
    const qreal offset = font.underlinePosition();
    qreal adjusted = std::ceil(offset) + 0.5;
    if (offset <= font.descent())
        adjusted = std::min(adjusted, font.descent() - 0.5);
    const qreal thickness = std::max<qreal>(font.lineThickness(), 1);
    const qreal y = baselineStart.y() + adjusted;
    const qreal x1 = std::floor(baselineStart.x()), x2 = std::floor(baselineStart.x() + width);
    addFill(Underline, color, QRectF(x1, y - thickness / 2, x2 - x1, thickness));
}

namespace {

// Rows share edges: a row's bottom border is the next one's top, and neighbouring
// cells draw overlapping pieces of one line. One rectangle per line is enough.
std::vector<QRect> MergedLines(std::vector<QRect> rects)
{
    auto merge = [](std::vector<QRect>& v, bool horizontal) {
        auto key = [horizontal](const QRect& r) {
            return horizontal ? std::tuple(r.top(), r.height(), r.left(), r.width())
                              : std::tuple(r.left(), r.width(), r.top(), r.height());
        };
        // Sorting puts the pieces of one line next to each other, ordered by start, so each needs
        // comparing only with the last output.
        std::sort(v.begin(), v.end(), [&](const QRect& a, const QRect& b) { return key(a) < key(b); });
        std::vector<QRect> out;
        for (const QRect& r : v) {
            if (!out.empty()) {
                QRect& last = out.back();
                const bool sameLine = horizontal ? last.top() == r.top() && last.height() == r.height()
                                                 : last.left() == r.left() && last.width() == r.width();
                // right() is the last pixel inside, so 0 to 9 and 10 to 19 touch and become 0 to
                // 19.
                const bool touches = horizontal ? r.left() <= last.right() + 1 : r.top() <= last.bottom() + 1;
                if (sameLine && touches) {
                    last = last.united(r);
                    continue;
                }
            }
            out.push_back(r);
        }
        v = std::move(out);
    };
    std::vector<QRect> horizontal, vertical;
    for (const QRect& r : rects)
        (r.width() >= r.height() ? horizontal : vertical).push_back(r);
    merge(horizontal, true);
    merge(vertical, false);
    horizontal.insert(horizontal.end(), vertical.begin(), vertical.end());
    return horizontal;
}

} // namespace

void RtfPaintBatch::paint(QPainter& p) const
{
    p.save();
    p.setPen(Qt::NoPen);
    // Relies on Underline standing after the layers that go beneath the text.
    for (int layer = 0; layer < Underline; ++layer)
        for (const Fill& f : m_fills[layer]) {
            p.setBrush(QColor::fromRgb(f.color));
            p.drawRects(f.rects.data(), int(f.rects.size()));
        }
    p.setBrush(Qt::NoBrush);
    for (const Text& t : m_text) {
        QGlyphRun run;
        run.setRawFont(t.font);
        run.setGlyphIndexes(t.glyphs);
        run.setPositions(t.positions);
        p.setPen(QColor::fromRgb(t.color));
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    p.setPen(Qt::NoPen);
    for (const Fill& f : m_fills[Underline]) {
        p.setBrush(QColor::fromRgb(f.color));
        p.drawRects(f.rects.data(), int(f.rects.size()));
    }
    if (!m_borders.empty()) {
        const std::vector<QRect> lines = MergedLines(m_borders);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(kBorderColor));
        p.drawRects(lines.data(), int(lines.size()));
    }
    p.restore();
}
