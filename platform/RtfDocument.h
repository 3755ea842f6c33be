#pragma once
// The Results text as blocks: paragraphs and one-row tables, appended at the end.
// Formats, row geometries and link targets are interned so that thousands of
// rows of one template cost little more than their text.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <vector>

// A colour as 0xAARRGGBB, the bits of QRgb, so that the document needs no GUI library.
using RtfRgb = unsigned int;
constexpr RtfRgb RtfColor(int red, int green, int blue)
{
    return 0xffu << 24 | (unsigned(red) & 0xffu) << 16 | (unsigned(green) & 0xffu) << 8 | (unsigned(blue) & 0xffu);
}

// Character format that inserted text starts with.
struct RtfCharFormat
{
    RtfRgb color = RtfColor(0, 0, 0);
    RtfRgb background = RtfColor(255, 255, 255);
    bool bold = false;

    friend bool operator==(const RtfCharFormat&, const RtfCharFormat&) = default;
};

// Format of a run of text, as interned in the document's tables.
struct RtfRunFormat
{
    RtfRgb color = RtfColor(0, 0, 0);
    RtfRgb background = RtfColor(255, 255, 255);
    bool bold = false;
    bool underline = false;
    uint32_t link = 0; // 0: no link, else 1 + index into the link table

    friend bool operator==(const RtfRunFormat&, const RtfRunFormat&) = default;
};
size_t qHash(const RtfRunFormat& f, size_t seed = 0) noexcept;

enum RtfSide : uint8_t { RtfLeft = 0, RtfTop = 1, RtfRight = 2, RtfBottom = 3 };

struct RtfCellDef
{
    int32_t right = 0;              // right edge in twips from the row's left
    uint8_t borders = 0;            // bit (1 << RtfSide) per drawn side
    uint8_t borderWidth[4] = {};    // twips, per RtfSide
    bool shaded = false;
    RtfRgb shading = 0;

    bool hasBorder(RtfSide s) const { return borders & (1u << s); }
    friend bool operator==(const RtfCellDef& a, const RtfCellDef& b)
    {
        return a.right == b.right && a.borders == b.borders && a.shaded == b.shaded
               && (!a.shaded || a.shading == b.shading)
               && std::equal(a.borderWidth, a.borderWidth + 4, b.borderWidth);
    }
};

struct RtfRun
{
    uint32_t start;  // index into the block's text
    uint32_t format; // interned RtfRunFormat
};

// A paragraph or a table row. Rows keep the texts of their cells back to back in
// `text`; character positions add one mark per cell end and one for the row end,
// paragraphs one for their paragraph mark.
class RtfBlock
{
public:
    QString text;
    // Rows: cellCount text end offsets, then the runs as (start, format) pairs.
    std::vector<uint32_t> meta;
    uint32_t geometry = 0; // 0: paragraph; else 1 + index into the geometry table
    // What the document's user tied to this block (0: nothing): it stays with the
    // block's text through edits and undo. Tags of joined blocks form a set.
    uint32_t tag = 0;
    uint16_t cellCount = 0;
    bool closed = true; // paragraphs: ended by a paragraph mark

    bool isRow() const { return geometry != 0; }
    int runCount() const { return int((meta.size() - cellCount) / 2); }
    RtfRun run(int i) const { return {meta[cellCount + 2 * i], meta[cellCount + 2 * i + 1]}; }
    int cellTextStart(int cell) const { return cell == 0 ? 0 : int(meta[cell - 1]); }
    int cellTextEnd(int cell) const { return int(meta[cell]); }
    // Offset of the cell's first character within the block's positions.
    int cellPosition(int cell) const { return cellTextStart(cell) + cell; }
    // Characters this block adds to the text length.
    int64_t length() const
    {
        return isRow() ? text.size() + cellCount + 1 : text.size() + (closed ? 1 : 0);
    }
    // The run format of text index i (i < text.size()), or of the last run.
    uint32_t formatAtText(int i) const;
};

// Interning tables shared by the blocks of one document.
class RtfTables
{
public:
    uint32_t format(const RtfRunFormat& f);
    const RtfRunFormat& formatAt(uint32_t id) const { return m_formats[id]; }
    int formatCount() const { return int(m_formats.size()); }

    uint32_t link(const QString& target); // returns 1 + index
    QString linkAt(uint32_t link) const { return link ? m_links.at(link - 1) : QString(); }

    uint32_t geometry(const std::vector<RtfCellDef>& cells); // returns 1 + index
    const std::vector<RtfCellDef>& geometryAt(uint32_t geometry) const { return m_geometries[geometry - 1]; }
    int geometryCount() const { return int(m_geometries.size()); }

    // Block tags below kTagSet are the user's own; a joined block holds a set of them.
    static constexpr uint32_t kTagSet = 0x80000000u;
    // The tag of a block that holds the tags of both.
    uint32_t joinTags(uint32_t a, uint32_t b);
    // Adds the user's tags that a block's tag stands for.
    void expandTag(uint32_t tag, std::vector<uint32_t>& out) const;

    void clear();

private:
    std::vector<RtfRunFormat> m_formats;
    QHash<RtfRunFormat, uint32_t> m_formatIds;
    QStringList m_links;
    QHash<QString, uint32_t> m_linkIds;
    std::vector<std::vector<RtfCellDef>> m_geometries;
    QHash<size_t, std::vector<uint32_t>> m_geometryIds; // hash -> candidates
    std::vector<std::vector<uint32_t>> m_tagSets;       // sorted, without duplicates
};

// What an edit replaced: blocks [first, first + oldCount) became [first, first + newCount).
struct RtfEditSpan
{
    int first = 0;
    int oldCount = 0;
    int newCount = 0;
    int64_t caret = 0; // where the caret goes after the edit
};

class RtfDocument
{
public:
    RtfTables& tables() { return m_tables; }
    const RtfTables& tables() const { return m_tables; }

    int blockCount() const { return int(m_blocks.size()); }
    const RtfBlock& block(int i) const { return m_blocks[i]; }
    int64_t blockStart(int i) const { return m_starts[i]; }
    int64_t length() const { return m_length; }
    // Block holding position pos; the last block for pos == length(); -1 when empty.
    int blockAt(int64_t pos) const;

    // Appends what the reader produced: a leading paragraph continues an open last
    // paragraph, a row closes it. Discards the undo history, as an insertion does.
    // Returns the first block index that changed.
    int append(std::vector<RtfBlock>&& blocks);

    // Removes all text and the undo history. With `discarded`, the blocks go there
    // for the caller to free later rather than now.
    void clear(std::deque<RtfBlock>* discarded = nullptr);

    // Replaces the characters [from, to) with plain text (lines become paragraphs)
    // as one undoable edit. Inside a table row only cell text is removed; pasted text
    // at a position inside a row goes in as paragraphs after that row.
    RtfEditSpan replaceText(int64_t from, int64_t to, const QString& plain, const RtfCharFormat& fallback);

    bool canUndo() const { return !m_undo.empty(); }
    RtfEditSpan undo();

    // Plain text of [from, to): cells end with a tab (the last with nothing), rows and
    // paragraphs with a newline, line breaks become newlines.
    QString plainText(int64_t from, int64_t to) const;

    // Run format of the character at pos (pos < length()), or -1 for marks.
    int formatAt(int64_t pos) const;

    // The characters [from, to) as a document of their own, for printing a
    // selection: rows cut by the range keep their cells, emptied outside it.
    RtfDocument slice(int64_t from, int64_t to) const;

    // Tags (below RtfTables::kTagSet, not 0) tie something of the caller's to the
    // text. The blocks from `first` to the last (the last alone when `first` is
    // negative) take `tag` where they have none; returns the last block's tag (its
    // newest when it holds a set), 0 when there is no text.
    uint32_t tagFrom(int first, uint32_t tag);
    // The tags of the blocks that hold text, and with `undoable` also those of the
    // text that undo may bring back; sorted, without duplicates.
    std::vector<uint32_t> tags(bool undoable) const;
    bool hasTags() const { return m_taggedBlocks > 0; }

private:
    struct UndoStep
    {
        int first;
        int newCount;
        std::vector<RtfBlock> old;
    };
    std::vector<RtfBlock> replaceBlocks(int first, int last, std::vector<RtfBlock>&& with);
    void rebuildStarts(int from);

    RtfTables m_tables;
    // Deques: growing never moves what is there, so no append stalls on a copy.
    std::deque<RtfBlock> m_blocks;
    std::deque<int64_t> m_starts;
    int64_t m_length = 0;
    int64_t m_taggedBlocks = 0;
    std::vector<UndoStep> m_undo;
};

// Builds a block from runs of (text, format); used by the reader and the editor.
class RtfBlockBuilder
{
public:
    void add(QStringView s, uint32_t format);
    void add(QChar c, uint32_t format);
    bool isEmpty() const { return m_text.isEmpty(); }
    bool isBlank() const; // only blanks or nothing
    const QString& text() const { return m_text; }
    void clear();
    // Appends the cell's text and runs to this one (used to gather row cells).
    void append(const RtfBlockBuilder& other);
    RtfBlock paragraph(bool closed) const;
    static RtfBlock row(const std::vector<RtfBlockBuilder>& cells, uint32_t geometry);

private:
    QString m_text;
    std::vector<RtfRun> m_runs;
};

// Replaces lone surrogates by U+FFFD, in place.
void RtfSanitizeSurrogates(QString& s);
