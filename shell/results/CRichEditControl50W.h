#pragma once
// The Results text control: RTF fragments appended at the end, shown by a view of
// our own that lays out and paints only the blocks in sight. Offers what the
// Results window needs of a rich-edit control: insertion at the end with a base
// format, length, purge, selection, cut/copy/paste/clear/undo, link clicks and a
// layout that printing can reuse.
#include "output/IResultsText.h"
#include "platform/RtfDocument.h"
#include "shell/results/RtfHeightIndex.h"
#include "shell/results/RtfLayout.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <memory>
#include <unordered_map>

class CRichEditControl50W : public QAbstractScrollArea, public IResultsText
{
    Q_OBJECT
public:
    explicit CRichEditControl50W(QWidget* parent = nullptr);
    ~CRichEditControl50W() override;

    // "Trebuchet MS" 10 pt, or the closest installed font.
    static QFont DefaultFont();
    void SetBaseFont(const QFont& font);
    // DefaultFont(), links detected.
    void ApplyDefaultLook() override;

    // The format the next insertions start with; RTF inside a fragment changes it
    // only within the fragment.
    void SetInsertionFormat(const RtfCharFormat& format) override { m_insertion = format; }
    const RtfCharFormat& InsertionFormat() const { return m_insertion; }
    void SetAutoLinkDetection(bool on) { m_autoLinks = on; }

    // Appends RTF ("{\rtf1 ...") or plain text at the end. Discards the undo history.
    void InsertRtfAtEnd(const QString& text) override;
    void InsertRtfAtEnd(const QString& text, const RtfCharFormat& base);

    // Characters, counting one per paragraph mark, cell end and row end.
    qint64 GetTextLength() const override { return m_doc.length(); }
    qint64 GetTextLengthBytes() const override { return 2 * m_doc.length(); }
    // Removes all text at once; not undoable.
    // Puts the text on the clipboard.
    void KeepPurgedText(const QString& text) override;
    void Purge() override;

    // Positions run from 0 to GetTextLength(); negative means the end.
    void SetSel(qint64 anchor, qint64 caret);
    qint64 SelectionStart() const { return std::min(m_anchor, m_caret); }
    qint64 SelectionEnd() const { return std::max(m_anchor, m_caret); }
    qint64 CaretPosition() const { return m_caret; }
    bool HasSelection() const { return m_anchor != m_caret; }
    void SelectAll() override;
    QString GetSelectedText() const;
    QString GetTextRange(qint64 first, qint64 last) const override;

    void Copy() const;
    void Cut();
    void Paste();
    void PasteText(const QString& text);
    void Clear() override; // deletes the selection; nothing goes to the clipboard
    bool CanUndo() const { return m_doc.canUndo(); }
    void Undo();

    bool KeepsTags() const override { return true; }
    uint32_t TagBlocks(qint64 from, uint32_t tag) override { return m_doc.tagFrom(from < 0 ? -1 : m_doc.blockAt(from), tag); }
    std::vector<uint32_t> Tags(bool undoable) const override { return m_doc.tags(undoable); }
    bool HasTags() const override { return m_doc.hasTags(); }

    struct HitResult
    {
        int block = -1;
        int cell = -1;
        qint64 position = 0;
    };
    HitResult HitTest(QPoint viewportPos);
    QString LinkAt(QPoint viewportPos);
    // A block's rectangle in viewport coordinates (laid out exactly).
    QRect BlockRect(int block);
    // The caret rectangle of a position, in viewport coordinates.
    QRect PositionRect(qint64 pos);
    bool IsFollowingEnd() const { return m_followEnd; }
    void ScrollToEnd();
    // Applies pending scroll-bar updates now rather than from the event loop.
    void SyncNow() { sync(); }

    const RtfDocument& Document() const { return m_doc; }
    const RtfLayout& Layout() const { return m_layout; }

signals:
    void linkActivated(const QString& target);
    void selectionChanged();
    // Text came, went or changed: an insertion, an edit, an undo or a purge.
    void textChanged();
    // The user's edit (cut, paste, clear, undo) replaced `removed` characters at
    // `from` with `added` ones.
    void textEdited(qint64 from, qint64 removed, qint64 added);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int layoutWidth() const;
    void estimateFrom(int first, int changedBefore);
    void rebuildAll();
    void applyEdit(const RtfEditSpan& span);
    void replaceSelection(const QString& text);
    RtfLaidBlock& laidOut(int block);
    void scheduleSync();
    void sync();
    void settleEnd();
    void updateScrollBars();
    void trimCache(int first, int last);
    int geometryWidth(uint32_t geometry);
    QRect caretDocRect(qint64 pos);
    qint64 positionAtDoc(QPoint docPos, int* block = nullptr, int* cell = nullptr);
    void moveCaret(qint64 pos, bool extend);
    void ensureCaretVisible();
    void autoScroll();
    void discardSome();
    QPoint toDoc(QPoint viewportPos) const;

    RtfDocument m_doc;
    RtfLayout m_layout;
    RtfCharFormat m_insertion;
    bool m_autoLinks = true;

    RtfHeightIndex m_heights;
    std::deque<uint8_t> m_exact;
    std::vector<int> m_geometryWidth; // per interned geometry, 0 = not measured
    int m_docWidth = 0;
    int m_width = 0; // the width paragraphs are laid out at
    std::unordered_map<int, std::unique_ptr<RtfLaidBlock>> m_cache;
    bool m_heightsChanged = false;

    qint64 m_anchor = 0;
    qint64 m_caret = 0;
    bool m_followEnd = true;
    bool m_inSync = false;
    QTimer m_syncTimer;
    QElapsedTimer m_sinceSync;
    static constexpr int kSyncFrameMs = 16;

    bool m_dragging = false;
    QString m_pressLink;
    QPoint m_pressPos;
    QPoint m_lastMouse;
    QTimer m_autoScrollTimer;
    // Purged blocks, freed a slice per event-loop turn so that a purge never stalls.
    std::vector<std::deque<RtfBlock>> m_discarded;
    QTimer m_discardTimer;
};
