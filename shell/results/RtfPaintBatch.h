#pragma once
// What the viewport or a printed page shows, gathered over all its blocks and then
// painted in layers (cell shading, text backgrounds, selection, text, borders) with
// one call per colour and font instead of one per run. A printer writes every call
// into the page, so a page of rows prints as a few text objects, not hundreds.
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QRgb>
#include <vector>

class QPainter;

class RtfPaintBatch
{
public:
    // Fills under the text, then underlines over it.
    enum Layer { Shading, TextBackground, Selection, Underline, LayerCount };

    void addFill(Layer layer, QRgb color, const QRectF& area);
    // Glyphs of `run`, moved by `offset`.
    void addGlyphs(const QGlyphRun& run, QPointF offset, QRgb color);
    // An underline of text in `font` from a point on the baseline.
    void addUnderline(const QRawFont& font, QPointF baselineStart, qreal width, QRgb color);
    void addBorder(const QRect& rect) { m_borders.push_back(rect); }

    void paint(QPainter& p) const;

private:
    struct Fill
    {
        QRgb color;
        std::vector<QRect> rects;
    };
    struct Text
    {
        QRawFont font;
        QRgb color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<Fill> m_fills[LayerCount];
    std::vector<Text> m_text;
    std::vector<QRect> m_borders;
};
