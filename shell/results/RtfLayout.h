#pragma once
// Lays out and paints blocks of an RtfDocument on any paint device: the Results
// view uses it for the screen, printing for the printer. Sizes are in the device's
// units; cell edges come from twips through the device's logical resolution.
#include "platform/RtfDocument.h"
#include "shell/results/RtfPaintBatch.h"

#include <QFont>
#include <QHash>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QTextLayout>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

// One block laid out exactly.
struct RtfLaidBlock
{
    int height = 0;
    // Paragraph: one; row: one per cell. Parts of equal text and weight are shared.
    std::vector<std::shared_ptr<const QTextLayout>> parts;
    std::vector<QPoint> origins;          // where each part is drawn, block-local
    std::vector<int> cellLeft, cellRight; // rows: cell edges, block-local
};

class RtfLayout
{
public:
    // `device` null: the screen.
    void configure(const QFont& font, const QPaintDevice* device);
    const QFont& font() const { return m_font; }
    int lineSpacing() const { return m_lineSpacing; }
    int margin() const { return m_margin; }
    int twipsX(int twips) const;
    int twipsY(int twips) const;
    int borderWidth(int twips) const; // never thinner than one unit
    // Width from the block's left to the outer edge of the row's last border.
    int rowWidth(const std::vector<RtfCellDef>& cells) const;

    struct Estimate
    {
        int height;
        bool exact; // the real layout is known to give this height
    };
    // Height without shaping text: exact for text that surely fits on its lines.
    Estimate estimate(const RtfDocument& doc, const RtfBlock& block, int width) const;

    std::unique_ptr<RtfLaidBlock> layout(const RtfDocument& doc, const RtfBlock& block, int width) const;

    // Adds a block drawn at `at` to what a viewport or page paints. selFrom/selTo:
    // selected block-local positions (empty range: none). Only lines whose top lies
    // in [visibleTop, visibleBottom) of the block show (a paragraph split over pages).
    void addBlock(RtfPaintBatch& batch, const RtfDocument& doc, const RtfBlock& block, const RtfLaidBlock& laid,
                  QPoint at, int64_t selFrom, int64_t selTo, const QPalette& palette, int visibleTop = 0,
                  int visibleBottom = INT32_MAX) const;

    // Block-local position nearest to a block-local point; `cell` gets the row cell.
    int64_t hitTest(const RtfBlock& block, const RtfLaidBlock& laid, QPoint local, int* cell = nullptr) const;
    // Index into block.text of the character under the point, or -1.
    int characterAt(const RtfBlock& block, const RtfLaidBlock& laid, QPoint local) const;
    // Caret rectangle of a block-local position.
    QRect cursorRect(const RtfBlock& block, const RtfLaidBlock& laid, int64_t offset) const;

    // Exact height of a block at `width`; lays it out only when the estimate may be off.
    int exactHeight(const RtfDocument& doc, const RtfBlock& block, int width) const;
    // Paints blocks [first, last) from `topLeft` down, the first from `firstTop` units
    // into it and the last down to `lastBottom` within it (whole when negative), as a
    // printed page shows a paragraph split across pages; returns the height used.
    int paintBlocks(QPainter& p, const RtfDocument& doc, int first, int last, QPoint topLeft, int width,
                    const QPalette& palette, int firstTop = 0, int lastBottom = -1) const;

private:
    struct Paint
    {
        int64_t selFrom, selTo;
        QRgb highlight, highlightedText;
        QRgb ground; // what the text stands on: the paper or the cell's shading
        int visibleTop, visibleBottom;
    };
    void addPart(RtfPaintBatch& batch, const RtfDocument& doc, const RtfBlock& block, const RtfLaidBlock& laid,
                 int part, int from, int64_t partPos, QPoint at, const Paint& paint) const;
    // Lines that text [from, to) of the block takes at innerWidth.
    int estimateLines(const RtfDocument& doc, const RtfBlock& block, int from, int to, int innerWidth,
                      bool& exact) const;
    std::shared_ptr<const QTextLayout> makePart(const RtfDocument& doc, const RtfBlock& block, int from, int to,
                                                int innerWidth, int& height) const;
    int rowTop(const std::vector<RtfCellDef>& cells) const;

    QFont m_font;
    QFont m_deviceFont;
    QFont m_deviceBoldFont;
    double m_dpiX = 96, m_dpiY = 96;
    int m_lineSpacing = 16;
    int m_margin = 4;
    int m_hPad = 3;
    int m_vPad = 1;
    float m_advance[2][128] = {};
    float m_slack = 2;
    struct SharedPart
    {
        std::shared_ptr<const QTextLayout> layout;
        int height;
    };
    // Short cell texts recur row after row ("64", "32", a status text).
    mutable QHash<QString, SharedPart> m_parts;
};
