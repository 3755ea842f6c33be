/*
 * Shows a growing document of paragraphs and table rows while laying out only the blocks that are
 * needed. m_heights and m_exact have one entry per block: a height, often estimated at first, and
 * whether it is known to be exact. laidOut measures a block on demand, corrects its height and
 * keeps the result in m_cache. Changes go to the document first, then to these tables, and reach
 * the scroll bars in sync, either at once or through scheduleSync. While m_followEnd is set, sync
 * keeps the view at the end. Anchor and caret are character positions in the whole document and
 * bound the selection.
 */
#include "shell/results/CRichEditControl50W.h"

#include "platform/RtfReader.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

constexpr int kBottomMargin = 4;      // room for the last row's bottom border
constexpr size_t kCacheLimit = 384;   // laid-out blocks kept around the viewport
const QColor kPaper(255, 255, 255);

} // namespace

CRichEditControl50W::CRichEditControl50W(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("CRichEditControl50W"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    // Without tracking, moves with no button down would not arrive, and the cursor could not
    // change over a link.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The layout is configured before layoutWidth is called, which reads its line spacing.
    m_layout.configure(DefaultFont(), nullptr);
    m_heights.clear();
    m_width = layoutWidth();
    m_syncTimer.setSingleShot(true);
    connect(&m_syncTimer, &QTimer::timeout, this, &CRichEditControl50W::sync);
    m_autoScrollTimer.setInterval(50);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &CRichEditControl50W::autoScroll);
    // An interval of 0 fires whenever the event loop has worked off its waiting events, so old
    // blocks are freed between other work.
    m_discardTimer.setInterval(0);
    connect(&m_discardTimer, &QTimer::timeout, this, &CRichEditControl50W::discardSome);
}

CRichEditControl50W::~CRichEditControl50W() = default;

QFont CRichEditControl50W::DefaultFont()
{
    QFont f;
    // DejaVu Sans Condensed is nearest to Trebuchet's widths: with it the template
    // headings fit their cells as they do on Windows.
    f.setFamilies({QStringLiteral("Trebuchet MS"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"),
                   QStringLiteral("Sans Serif")});
    f.setPointSize(10);
    return f;
}

void CRichEditControl50W::SetBaseFont(const QFont& font)
{
    m_layout.configure(font, nullptr);
    // The row widths were measured by the layout as configured before, so they have to be measured
    // anew.
    m_geometryWidth.clear();
    rebuildAll();
}

void CRichEditControl50W::ApplyDefaultLook()
{
    SetBaseFont(DefaultFont());
    SetAutoLinkDetection(true);
}

void CRichEditControl50W::KeepPurgedText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

// The floor keeps text from wrapping at almost no width: with a line spacing of 16 it is 128
// pixels, even in a narrower view.
int CRichEditControl50W::layoutWidth() const
{
    return std::max(viewport()->width(), 8 * m_layout.lineSpacing());
}

// ---- insertion and model changes

void CRichEditControl50W::InsertRtfAtEnd(const QString& text)
{
    InsertRtfAtEnd(text, m_insertion);
}

void CRichEditControl50W::InsertRtfAtEnd(const QString& text, const RtfCharFormat& base)
{
    const int before = m_doc.blockCount();
    std::vector<RtfBlock> blocks = RtfReader::Read(text, base, m_doc.tables(), m_autoLinks);
    if (blocks.empty())
        return;
    // The text may continue the last existing block, so first can be lower than before. With 5
    // blocks before, first 4 and 7 blocks afterwards, block 4 is estimated again and loses its
    // cached layout, while 5 and 6 are new.
    const int first = m_doc.append(std::move(blocks));
    estimateFrom(first, before);
    scheduleSync();
    emit textChanged();
}

// Rows that share a geometry share one measured width, stored under the geometry's number. 0
// stands for not yet measured.
int CRichEditControl50W::geometryWidth(uint32_t geometry)
{
    if (m_geometryWidth.size() <= geometry)
        m_geometryWidth.resize(size_t(geometry) + 1, 0);
    int& w = m_geometryWidth[geometry];
    if (w == 0)
        w = m_layout.rowWidth(m_doc.tables().geometryAt(geometry));
    return w;
}

// Estimates blocks [first, end); those below `changedBefore` existed and changed.
void CRichEditControl50W::estimateFrom(int first, int changedBefore)
{
    const int n = m_doc.blockCount();
    for (int i = first; i < n; ++i) {
        const RtfBlock& b = m_doc.block(i);
        const RtfLayout::Estimate e = m_layout.estimate(m_doc, b, m_width);
        if (i < m_heights.size()) {
            m_heights.set(i, e.height);
            m_exact[size_t(i)] = e.exact;
        } else {
            m_heights.push_back(e.height);
            m_exact.push_back(e.exact);
        }
        if (i < changedBefore)
            m_cache.erase(i);
        // The document width can only grow here. rebuildAll and applyEdit start it from 0, since
        // rows may have changed or gone.
        if (b.isRow())
            m_docWidth = std::max(m_docWidth, geometryWidth(b.geometry));
    }
}

// Estimates all blocks again without laying them out; the cache is dropped, and blocks are
// measured as they are next needed.
void CRichEditControl50W::rebuildAll()
{
    const int n = m_doc.blockCount();
    std::vector<int> heights(static_cast<size_t>(n));
    m_exact.assign(size_t(n), 0);
    m_docWidth = 0;
    for (int i = 0; i < n; ++i) {
        const RtfBlock& b = m_doc.block(i);
        const RtfLayout::Estimate e = m_layout.estimate(m_doc, b, m_width);
        heights[size_t(i)] = e.height;
        m_exact[size_t(i)] = e.exact;
        if (b.isRow())
            m_docWidth = std::max(m_docWidth, geometryWidth(b.geometry));
    }
    m_heights.assign(heights);
    m_cache.clear();
    scheduleSync();
}

// Expects the document to be changed already. Heights before the first edited block stay valid,
// and the rest are estimated again because blocks may have joined or split. If blocks 3 and 4 of
// 10 became one, 0 to 2 are kept and 3 to 8 are estimated. The cache goes completely, as it is
// keyed by block number and the numbers may have shifted.
void CRichEditControl50W::applyEdit(const RtfEditSpan& span)
{
    m_heights.truncate(std::min(span.first, m_heights.size()));
    m_exact.resize(size_t(m_heights.size()));
    m_cache.clear();
    estimateFrom(span.first, span.first);
    m_docWidth = 0;
    for (int i = 0; i < m_doc.blockCount(); ++i)
        if (m_doc.block(i).isRow())
            m_docWidth = std::max(m_docWidth, geometryWidth(m_doc.block(i).geometry));
    m_anchor = m_caret = std::clamp<qint64>(span.caret, 0, m_doc.length());
    // Done at once, not scheduled: ensureCaretVisible needs scroll ranges that fit the edited
    // text.
    sync();
    ensureCaretVisible();
    emit selectionChanged();
    emit textChanged();
}

// Hands the old blocks to m_discarded instead of destroying them here, so that purging a long
// document does not hold up the window.
void CRichEditControl50W::Purge()
{
    std::deque<RtfBlock> old;
    m_doc.clear(&old);
    if (!old.empty()) {
        m_discarded.push_back(std::move(old));
        m_discardTimer.start();
    }
    m_heights.clear();
    m_exact = {};
    m_geometryWidth.clear();
    m_cache.clear();
    m_docWidth = 0;
    // Read before anchor and caret are reset, after which there is no selection left to report.
    const bool hadSelection = HasSelection();
    m_anchor = m_caret = 0;
    m_followEnd = true;
    sync();
    if (hadSelection)
        emit selectionChanged();
    emit textChanged();
}

// Frees up to 4096 blocks per timer tick, across several purged documents if need be. With 3000
// and 5000 waiting, the first tick frees 3000 and 1096, the second the remaining 3904, and the
// timer stops.
void CRichEditControl50W::discardSome()
{
    constexpr size_t kSlice = 4096;
    size_t freed = 0;
    while (!m_discarded.empty() && freed < kSlice) {
        std::deque<RtfBlock>& front = m_discarded.front();
        const size_t n = std::min(kSlice - freed, front.size());
        front.erase(front.begin(), front.begin() + long(n));
        freed += n;
        if (front.empty())
            m_discarded.erase(m_discarded.begin());
    }
    if (m_discarded.empty())
        m_discardTimer.stop();
}

// ---- selection and editing

void CRichEditControl50W::SetSel(qint64 anchor, qint64 caret)
{
    // A negative position means the end of the document, which is how SelectAll passes its caret;
    // one beyond the end is cut back to it.
    const qint64 len = m_doc.length();
    m_anchor = anchor < 0 ? len : std::min(anchor, len);
    m_caret = caret < 0 ? len : std::min(caret, len);
    viewport()->update();
    emit selectionChanged();
}

void CRichEditControl50W::SelectAll()
{
    SetSel(0, -1);
}

QString CRichEditControl50W::GetSelectedText() const
{
    return m_doc.plainText(SelectionStart(), SelectionEnd());
}

QString CRichEditControl50W::GetTextRange(qint64 first, qint64 last) const
{
    return m_doc.plainText(first, last < 0 ? m_doc.length() : last);
}

void CRichEditControl50W::Copy() const
{
    if (!HasSelection())
        return;
    QApplication::clipboard()->setText(GetSelectedText());
}

void CRichEditControl50W::Cut()
{
    if (!HasSelection())
        return;
    Copy();
    Clear();
}

void CRichEditControl50W::Paste()
{
    PasteText(QApplication::clipboard()->text());
}

void CRichEditControl50W::PasteText(const QString& text)
{
    // Pasting when the clipboard holds no text must not delete the selection, as replacing it with
    // nothing would.
    if (text.isEmpty())
        return;
    replaceSelection(text);
}

void CRichEditControl50W::Clear()
{
    if (!HasSelection())
        return;
    replaceSelection(QString());
}

// The start and the old lengths are read first because applyEdit collapses the selection. The
// added count comes from the change in length: if 4 characters out of 100 are replaced and the
// length becomes 102, then 102 - 100 + 4 = 6 were added.
void CRichEditControl50W::replaceSelection(const QString& text)
{
    const qint64 from = SelectionStart();
    const qint64 removed = SelectionEnd() - from;
    const qint64 before = m_doc.length();
    applyEdit(m_doc.replaceText(from, SelectionEnd(), text, m_insertion));
    emit textEdited(from, removed, m_doc.length() - before + removed);
}

void CRichEditControl50W::Undo()
{
    if (!m_doc.canUndo())
        return;
    const qint64 before = m_doc.length();
    const RtfEditSpan span = m_doc.undo();
    applyEdit(span);
    // Undo knows its blocks only: the edit counts from the first of them.
    auto startOf = [this](int block) {
        return block < m_doc.blockCount() ? m_doc.blockStart(block) : m_doc.length();
    };
    const qint64 from = startOf(span.first);
    const qint64 added = startOf(span.first + span.newCount) - from;
    // The removed count is worked back from the lengths. If the restored blocks hold 30 characters
    // and the document grew from 100 to 104, they replaced 30 - 4 = 26.
    emit textEdited(from, added - (m_doc.length() - before), added);
}

// ---- layout bookkeeping

RtfLaidBlock& CRichEditControl50W::laidOut(int block)
{
    // The returned reference lasts until the entry leaves m_cache, so callers must not keep it
    // past an edit, a purge or trimCache.
    auto it = m_cache.find(block);
    if (it == m_cache.end()) {
        auto laid = m_layout.layout(m_doc, m_doc.block(block), m_width);
        // A corrected height moves all the blocks below it, so the scroll bars have to catch up in
        // a later sync.
        if (laid->height != m_heights.height(block)) {
            m_heights.set(block, laid->height);
            m_heightsChanged = true;
            scheduleSync();
        }
        m_exact[size_t(block)] = 1;
        it = m_cache.emplace(block, std::move(laid)).first;
    }
    return *it->second;
}

// Does nothing up to 384 entries; above that it keeps the visible blocks and 96 on either side.
// With 1000 to 1030 in view, 904 to 1126 stay.
void CRichEditControl50W::trimCache(int first, int last)
{
    if (m_cache.size() <= kCacheLimit)
        return;
    const int keep = int(kCacheLimit / 4);
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->first < first - keep || it->first > last + keep)
            it = m_cache.erase(it);
        else
            ++it;
    }
}

// At most one sync a frame: a run appends thousands of rows a second, and moving
// the scroll bars for each costs more than the row itself.
void CRichEditControl50W::scheduleSync()
{
    if (m_syncTimer.isActive())
        return;
    // The wait is what remains of the frame since the last sync, or 0 if the frame is over or no
    // sync has run yet. Calls made while the timer runs are covered by the sync already on its
    // way.
    const qint64 since = m_sinceSync.isValid() ? m_sinceSync.elapsed() : kSyncFrameMs;
    m_syncTimer.start(int(std::max<qint64>(0, kSyncFrameMs - since)));
}

// Lays out the last blocks exactly, so that the end shows without a jump.
void CRichEditControl50W::settleEnd()
{
    qint64 covered = 0;
    const int need = viewport()->height();
    for (int i = m_doc.blockCount() - 1; i >= 0 && covered < need; --i) {
        if (!m_exact[size_t(i)])
            laidOut(i);
        // Added after the block is measured, so the loop stops by real heights and not by
        // estimates.
        covered += m_heights.height(i);
    }
}

void CRichEditControl50W::updateScrollBars()
{
    const int vh = viewport()->height(), vw = viewport()->width();
    const qint64 total = m_heights.total() + kBottomMargin;
    QScrollBar* v = verticalScrollBar();
    // The total is 64-bit and the scroll bar takes an int, so the range is clamped.
    v->setRange(0, int(std::clamp<qint64>(total - vh, 0, INT32_MAX)));
    v->setPageStep(std::max(1, vh));
    v->setSingleStep(m_layout.lineSpacing());
    QScrollBar* h = horizontalScrollBar();
    // Only table rows widen the horizontal range, since paragraphs wrap to the layout width.
    h->setRange(0, std::max(0, m_docWidth + m_layout.margin() - vw));
    h->setPageStep(std::max(1, vw));
    h->setSingleStep(m_layout.lineSpacing());
}

// The end is measured first, then the range is set, and only then does the bar go to its maximum;
// in another order it would stop short of the true end. m_inSync tells scrollContentsBy that these
// movements are not the user's, so they leave m_followEnd alone.
void CRichEditControl50W::sync()
{
    m_syncTimer.stop();
    m_sinceSync.start();
    m_inSync = true;
    if (m_followEnd)
        settleEnd();
    updateScrollBars();
    if (m_followEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    m_inSync = false;
    m_heightsChanged = false;
    viewport()->update();
}

void CRichEditControl50W::ScrollToEnd()
{
    m_followEnd = true;
    sync();
}

void CRichEditControl50W::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int width = layoutWidth();
    // With the same width nothing wraps differently, and only the scroll ranges need an update.
    if (width == m_width) {
        sync();
        return;
    }
    // Keep the block at the top of the view where it is, unless following the end.
    int anchorBlock = -1;
    qint64 anchorOffset = 0;
    if (!m_followEnd && m_heights.size() > 0) {
        const qint64 y = verticalScrollBar()->value();
        anchorBlock = m_heights.find(y);
        anchorOffset = y - m_heights.prefix(anchorBlock);
    }
    m_width = width;
    // Rows keep their twip widths; only paragraphs wrap differently.
    std::vector<int> heights = m_heights.values();
    for (int i = 0; i < m_doc.blockCount(); ++i) {
        if (m_doc.block(i).isRow())
            continue;
        const RtfLayout::Estimate e = m_layout.estimate(m_doc, m_doc.block(i), m_width);
        heights[size_t(i)] = e.height;
        m_exact[size_t(i)] = e.exact;
        m_cache.erase(i);
    }
    m_heights.assign(heights);
    if (anchorBlock >= 0) {
        m_inSync = true;
        updateScrollBars();
        // The top block is measured before its offset is applied, and the offset is cut to the new
        // height: 90 pixels into a block that is now 60 high becomes 59.
        laidOut(anchorBlock);
        const qint64 y = m_heights.prefix(anchorBlock)
                         + std::min<qint64>(anchorOffset, m_heights.height(anchorBlock) - 1);
        verticalScrollBar()->setValue(int(std::min<qint64>(y, INT32_MAX)));
        m_inSync = false;
    }
    sync();
}

// Scrolling outside a sync decides whether the end is followed: leaving the maximum stops it,
// coming back to it starts it again. A document that fits the view has maximum 0 and so is
// followed.
void CRichEditControl50W::scrollContentsBy(int, int)
{
    if (!m_inSync)
        m_followEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    viewport()->update();
}

// ---- painting

void CRichEditControl50W::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), kPaper);
    const int n = m_doc.blockCount();
    const qint64 y0 = verticalScrollBar()->value();
    const int x0 = horizontalScrollBar()->value();
    const int vh = viewport()->height();
    struct Visible
    {
        int block;
        QPoint at;
        RtfLaidBlock* laid;
    };
    std::vector<Visible> visible;
    if (n > 0) {
        // Laying out a block changes its own height and moves those below, so the top computed for
        // the first visible block remains right through the loop.
        const int first = m_heights.find(y0);
        qint64 top = m_heights.prefix(first);
        for (int i = first; i < n && top < y0 + vh; ++i) {
            RtfLaidBlock& laid = laidOut(i);
            visible.push_back({i, QPoint(-x0, int(top - y0)), &laid});
            top += laid.height;
        }
    }
    const qint64 selFrom = SelectionStart(), selTo = SelectionEnd();
    RtfPaintBatch batch;
    for (const Visible& v : visible) {
        // The selection is passed relative to the block and may reach outside it: for 50 to 70 and
        // a block starting at 60 it is -10 to 10.
        const qint64 start = m_doc.blockStart(v.block);
        m_layout.addBlock(batch, m_doc, m_doc.block(v.block), *v.laid, v.at, selFrom - start, selTo - start, palette());
    }
    batch.paint(p);
    if (hasFocus()) {
        const QRect caret = caretDocRect(m_caret).translated(-x0, int(-y0));
        p.fillRect(caret, palette().color(QPalette::Text));
    }
    // Trimming waits until painting is over, because the visible entries point into the cache.
    if (!visible.empty())
        trimCache(visible.front().block, visible.back().block);
    if (m_heightsChanged) {
        m_heightsChanged = false;
        scheduleSync();
    }
}

// ---- geometry queries

QPoint CRichEditControl50W::toDoc(QPoint viewportPos) const
{
    return viewportPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// A point above the document gives position 0 and one below it gives the end, both with block and
// cell left at -1. The cell is set only when the block is a table row.
qint64 CRichEditControl50W::positionAtDoc(QPoint docPos, int* block, int* cell)
{
    if (block)
        *block = -1;
    if (cell)
        *cell = -1;
    const int n = m_doc.blockCount();
    if (n == 0 || docPos.y() < 0)
        return 0;
    if (docPos.y() >= m_heights.total())
        return m_doc.length();
    const int i = m_heights.find(docPos.y());
    RtfLaidBlock& laid = laidOut(i);
    const QPoint local(docPos.x(), int(docPos.y() - m_heights.prefix(i)));
    int c = -1;
    const qint64 off = m_layout.hitTest(m_doc.block(i), laid, local, &c);
    if (block)
        *block = i;
    if (cell)
        *cell = m_doc.block(i).isRow() ? c : -1;
    return std::min<qint64>(m_doc.blockStart(i) + off, m_doc.length());
}

CRichEditControl50W::HitResult CRichEditControl50W::HitTest(QPoint viewportPos)
{
    HitResult r;
    r.position = positionAtDoc(toDoc(viewportPos), &r.block, &r.cell);
    return r;
}

// Unlike positionAtDoc, which settles on a nearby position, this needs a character under the
// point; its format then leads to the link text. Elsewhere the result is empty.
QString CRichEditControl50W::LinkAt(QPoint viewportPos)
{
    const QPoint d = toDoc(viewportPos);
    if (m_doc.blockCount() == 0 || d.y() < 0 || d.y() >= m_heights.total())
        return {};
    const int i = m_heights.find(d.y());
    RtfLaidBlock& laid = laidOut(i);
    const RtfBlock& b = m_doc.block(i);
    const int c = m_layout.characterAt(b, laid, QPoint(d.x(), int(d.y() - m_heights.prefix(i))));
    if (c < 0)
        return {};
    return m_doc.tables().linkAt(m_doc.tables().formatAt(b.formatAtText(c)).link);
}

QRect CRichEditControl50W::BlockRect(int block)
{
    if (block < 0 || block >= m_doc.blockCount())
        return {};
    const RtfLaidBlock& laid = laidOut(block);
    const qint64 top = m_heights.prefix(block) - verticalScrollBar()->value();
    return QRect(-horizontalScrollBar()->value(), int(top), std::max(m_docWidth, m_width), laid.height);
}

QRect CRichEditControl50W::PositionRect(qint64 pos)
{
    return caretDocRect(pos).translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QRect CRichEditControl50W::caretDocRect(qint64 pos)
{
    const int n = m_doc.blockCount();
    const int lh = m_layout.lineSpacing();
    if (n == 0)
        return QRect(m_layout.margin(), 0, 1, lh);
    const int i = m_doc.blockAt(pos);
    const RtfBlock& b = m_doc.block(i);
    const qint64 off = pos - m_doc.blockStart(i);
    // At the end of a row or a closed paragraph the caret stands at the margin on a line below the
    // whole document, where new text would begin.
    if (off >= b.length() && (b.isRow() || b.closed))
        return QRect(m_layout.margin(), int(std::min<qint64>(m_heights.total(), INT32_MAX)), 1, lh);
    RtfLaidBlock& laid = laidOut(i);
    return m_layout.cursorRect(b, laid, off).translated(0, int(m_heights.prefix(i)));
}

// ---- mouse and keyboard

void CRichEditControl50W::moveCaret(qint64 pos, bool extend)
{
    // The clamp lets callers pass one position too few or too many, as the arrow keys do at either
    // end. Without extend the anchor follows, and dropping a selection counts as a change even if
    // the caret stays put.
    pos = std::clamp<qint64>(pos, 0, m_doc.length());
    const bool changed = pos != m_caret || (!extend && m_anchor != pos);
    m_caret = pos;
    if (!extend)
        m_anchor = pos;
    ensureCaretVisible();
    viewport()->update();
    if (changed)
        emit selectionChanged();
}

// Scrolls vertically just as far as needed, but horizontally a quarter of the view further, so
// that the caret does not stick to the edge. In a view 400 wide, a right edge at 500 gives 500 -
// 400 + 100 = 200, and the caret shows at 300.
void CRichEditControl50W::ensureCaretVisible()
{
    const QRect r = caretDocRect(m_caret);
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const int vh = viewport()->height(), vw = viewport()->width();
    if (r.top() < v->value())
        v->setValue(r.top());
    else if (r.bottom() >= v->value() + vh)
        v->setValue(r.bottom() - vh + 1);
    if (r.left() < h->value())
        h->setValue(std::max(0, r.left() - vw / 4));
    else if (r.right() >= h->value() + vw)
        h->setValue(r.right() - vw + vw / 4);
}

void CRichEditControl50W::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    m_pressPos = pos;
    m_lastMouse = pos;
    // The link is only remembered here; mouseReleaseEvent decides whether the press was a click on
    // it or the start of a selection.
    m_pressLink = LinkAt(pos);
    m_dragging = true;
    moveCaret(HitTest(pos).position, event->modifiers() & Qt::ShiftModifier);
}

void CRichEditControl50W::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_lastMouse = pos;
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        // A mouse held still outside the view sends no more moves, so a timer goes on scrolling
        // and selecting.
        if (pos.y() < 0 || pos.y() >= viewport()->height()) {
            if (!m_autoScrollTimer.isActive())
                m_autoScrollTimer.start();
        } else {
            m_autoScrollTimer.stop();
        }
        const QPoint clamped(pos.x(), std::clamp(pos.y(), 0, std::max(0, viewport()->height() - 1)));
        moveCaret(HitTest(clamped).position, true);
        return;
    }
    viewport()->setCursor(LinkAt(pos).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void CRichEditControl50W::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    m_autoScrollTimer.stop();
    const QPoint pos = event->position().toPoint();
    // A link opens only if nothing got selected, the mouse moved less than the drag distance and
    // the release is on the same link as the press.
    if (!m_pressLink.isEmpty() && !HasSelection()
        && (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance() && LinkAt(pos) == m_pressLink)
        emit linkActivated(m_pressLink);
    m_pressLink.clear();
}

void CRichEditControl50W::autoScroll()
{
    if (!m_dragging) {
        m_autoScrollTimer.stop();
        return;
    }
    QScrollBar* v = verticalScrollBar();
    const int vh = viewport()->height();
    // The step grows with the distance from the edge but is at least a line: with a line spacing
    // of 16, a mouse 5 pixels above scrolls 16 and one 40 above scrolls 40.
    if (m_lastMouse.y() < 0)
        v->setValue(v->value() - std::max(m_layout.lineSpacing(), -m_lastMouse.y()));
    else if (m_lastMouse.y() >= vh)
        v->setValue(v->value() + std::max(m_layout.lineSpacing(), m_lastMouse.y() - vh));
    const QPoint clamped(m_lastMouse.x(), std::clamp(m_lastMouse.y(), 0, std::max(0, vh - 1)));
    moveCaret(HitTest(clamped).position, true);
}

void CRichEditControl50W::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::Cut) {
        Cut();
        return;
    }
    if (event == QKeySequence::Paste) {
        Paste();
        return;
    }
    if (event == QKeySequence::Undo) {
        Undo();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const QRect r = caretDocRect(m_caret);
    const int lh = m_layout.lineSpacing();
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Both keys remove the selection and do nothing without one.
        Clear();
        return;
    case Qt::Key_Left:
        moveCaret(m_caret - 1, extend);
        return;
    case Qt::Key_Right:
        moveCaret(m_caret + 1, extend);
        return;
    case Qt::Key_Up:
        // Half a line above the caret's top falls inside the line before; from the top line the
        // caret goes to the start of the document.
        moveCaret(r.top() <= 0 ? 0 : positionAtDoc(QPoint(r.left(), r.top() - lh / 2)), extend);
        return;
    case Qt::Key_Down:
        // One and a half lines below the caret's top aims at the middle of the next line.
        moveCaret(positionAtDoc(QPoint(r.left(), r.top() + lh + lh / 2)), extend);
        return;
    case Qt::Key_PageUp:
        moveCaret(r.top() <= 0 ? 0 : positionAtDoc(QPoint(r.left(), std::max(0, r.top() - viewport()->height()))),
                  extend);
        return;
    case Qt::Key_PageDown:
        moveCaret(positionAtDoc(QPoint(r.left(), r.top() + viewport()->height())), extend);
        return;
    case Qt::Key_Home:
        moveCaret(ctrl ? 0 : positionAtDoc(QPoint(0, r.top() + lh / 2)), extend);
        return;
    case Qt::Key_End:
        // Half of the largest int lies beyond any line's end and still leaves room for sums in the
        // hit test.
        moveCaret(ctrl ? m_doc.length() : positionAtDoc(QPoint(INT32_MAX / 2, r.top() + lh / 2)), extend);
        return;
    default:
        // Other keys, typed characters included, go to the base class and do not change the text.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// The caret is painted only while the control has the focus, so gaining or losing it calls for a
// repaint.
void CRichEditControl50W::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CRichEditControl50W::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
