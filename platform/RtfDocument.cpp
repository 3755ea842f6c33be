/*
 * Holds formatted text as a list of blocks, paragraphs and table rows, and edits it by position.
 * RtfBlockBuilder gathers text and format runs and makes blocks of them; RtfDocument::append puts
 * blocks at the end and continues a last paragraph that is still open. replaceText works on copies
 * of the few blocks it touches, takes them apart with explode, puts them together with implode and
 * swaps them in through replaceBlocks, which undo uses too. Formats, links, geometries and joined
 * tags are ids into RtfTables, and m_starts, m_length and m_taggedBlocks must follow m_blocks
 * through every change.
 */
#include "platform/RtfDocument.h"

#include <QHashFunctions>
#include <algorithm>

namespace {

constexpr size_t kUndoLimit = 100;

// One cell (or a whole paragraph) with one format per character: edits are rare and
// touch at most a few blocks, so they work on this simple form.
struct RichCell
{
    // text and formats have the same length, formats[i] belonging to text[i], so each operation
    // changes both alike.
    QString text;
    std::vector<uint32_t> formats;

    // Bounds outside the text are pulled in and delete nothing there. insert and mid do not do
    // this: their callers pass offsets within the text.
    void remove(int from, int to)
    {
        from = std::clamp(from, 0, int(text.size()));
        to = std::clamp(to, from, int(text.size()));
        text.remove(from, to - from);
        formats.erase(formats.begin() + from, formats.begin() + to);
    }
    void insert(int at, const QString& s, uint32_t format)
    {
        text.insert(at, s);
        formats.insert(formats.begin() + at, size_t(s.size()), format);
    }
    void append(const RichCell& other)
    {
        text += other.text;
        formats.insert(formats.end(), other.formats.begin(), other.formats.end());
    }
    RichCell mid(int from, int to) const
    {
        RichCell c;
        c.text = text.mid(from, to - from);
        c.formats.assign(formats.begin() + from, formats.begin() + to);
        return c;
    }
};

// A block taken apart. Geometry 0 marks a paragraph, and closed matters only for one: implode does
// not carry it over to a row.
struct Exploded
{
    uint32_t geometry = 0;
    uint32_t tag = 0;
    bool closed = true;
    std::vector<RichCell> cells; // a paragraph has one
};

Exploded explode(const RtfBlock& b)
{
    Exploded x;
    x.geometry = b.geometry;
    x.tag = b.tag;
    x.closed = b.closed;
    std::vector<uint32_t> formats(size_t(b.text.size()));
    const int runs = b.runCount();
    for (int r = 0; r < runs; ++r) {
        const RtfRun run = b.run(r);
        // A run reaches to the start of the next one, the last to the end of the text: with five
        // characters and runs at 0 and 3, the first format covers 0 to 2 and the second 3 to 4.
        const uint32_t end = r + 1 < runs ? b.run(r + 1).start : uint32_t(b.text.size());
        std::fill(formats.begin() + run.start, formats.begin() + end, run.format);
    }
    const int cells = b.isRow() ? b.cellCount : 1;
    for (int c = 0; c < cells; ++c) {
        const int s = b.isRow() ? b.cellTextStart(c) : 0;
        const int e = b.isRow() ? b.cellTextEnd(c) : int(b.text.size());
        RichCell cell;
        cell.text = b.text.mid(s, e - s);
        cell.formats.assign(formats.begin() + s, formats.begin() + e);
        x.cells.push_back(std::move(cell));
    }
    return x;
}

// Hands the builder whole stretches of one format, which restores the run form that explode spread
// out.
void addRich(RtfBlockBuilder& builder, const RichCell& cell)
{
    int i = 0;
    while (i < cell.text.size()) {
        int j = i + 1;
        while (j < cell.text.size() && cell.formats[j] == cell.formats[i])
            ++j;
        builder.add(QStringView(cell.text).mid(i, j - i), cell.formats[i]);
        i = j;
    }
}

RtfBlock implode(const Exploded& x)
{
    RtfBlock block;
    if (x.geometry == 0) {
        RtfBlockBuilder b;
        addRich(b, x.cells.front());
        block = b.paragraph(x.closed);
    } else {
        std::vector<RtfBlockBuilder> cells(x.cells.size());
        for (size_t c = 0; c < x.cells.size(); ++c)
            addRich(cells[c], x.cells[c]);
        block = RtfBlockBuilder::row(cells, x.geometry);
    }
    // The builders know nothing of tags, so the tag has to be put back here or an edit would lose
    // it.
    block.tag = x.tag;
    return block;
}

template <class Blocks> int64_t taggedIn(const Blocks& blocks)
{
    return std::count_if(blocks.begin(), blocks.end(), [](const RtfBlock& b) { return b.tag != 0; });
}

QStringList splitLines(const QString& plain)
{
    QString s = plain;
    // Pairs go first: were lone carriage returns replaced before them, "\r\n" would become two
    // line ends.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Control characters other than tab and newline have no place in the text.
    s.removeIf([](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n'); });
    RtfSanitizeSurrogates(s);
    // Empty parts are kept, so text ending in a line end has an empty last entry: "a\n" gives "a"
    // and "". replaceText relies on that to tell it from "a".
    return s.split(QLatin1Char('\n'));
}

// A line separator is a break inside a paragraph and comes out as a newline. It replaces one
// character by one, and only in the part just added.
void appendPlain(QString& out, QStringView s)
{
    const qsizetype at = out.size();
    out += s;
    for (qsizetype i = at; i < out.size(); ++i)
        if (out[i] == QChar::LineSeparator)
            out[i] = QLatin1Char('\n');
}

} // namespace

size_t qHash(const RtfRunFormat& f, size_t seed) noexcept
{
    return qHashMulti(seed, f.color, f.background, f.bold, f.underline, f.link);
}

// Replaces surrogates without a partner by U+FFFD. The length stays the same, so run and cell
// offsets computed before the call still fit.
void RtfSanitizeSurrogates(QString& s)
{
    const qsizetype n = s.size();
    // The first scan reads through constData, so a string without surrogates, the common case, is
    // not detached from its shared copy.
    const QChar* d = s.constData();
    qsizetype i = 0;
    while (i < n && !d[i].isSurrogate())
        ++i;
    if (i == n)
        return;
    QChar* w = s.data();
    for (; i < n; ++i) {
        if (!w[i].isSurrogate())
            continue;
        if (w[i].isHighSurrogate() && i + 1 < n && w[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        w[i] = QChar::ReplacementCharacter;
    }
}

uint32_t RtfBlock::formatAtText(int i) const
{
    const int runs = runCount();
    if (runs == 0)
        return 0;
    // Finds the last run starting at or before i. With starts 0, 4, 9 and i = 6, mid is 1 (4
    // fits), then 2 (9 does not), which leaves run 1. The middle is rounded up because lo = mid
    // would otherwise repeat forever once hi is lo + 1.
    int lo = 0, hi = runs - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (int(run(mid).start) <= i)
            lo = mid;
        else
            hi = mid - 1;
    }
    return run(lo).format;
}

// ---- tables

uint32_t RtfTables::format(const RtfRunFormat& f)
{
    const auto it = m_formatIds.constFind(f);
    if (it != m_formatIds.constEnd())
        return *it;
    // The id is the index in m_formats. Entries stay until clear, because blocks and undo steps
    // hold their ids.
    const uint32_t id = uint32_t(m_formats.size());
    m_formats.push_back(f);
    m_formatIds.insert(f, id);
    return id;
}

uint32_t RtfTables::link(const QString& target)
{
    const auto it = m_linkIds.constFind(target);
    if (it != m_linkIds.constEnd())
        return *it;
    m_links.append(target);
    // Taken after the append, so link ids start at 1 and 0 is left for text without a link.
    const uint32_t id = uint32_t(m_links.size());
    m_linkIds.insert(target, id);
    return id;
}

uint32_t RtfTables::geometry(const std::vector<RtfCellDef>& cells)
{
    size_t h = qHash(cells.size());
    // An unshaded cell's colour is left out of the hash. The hash only picks candidates; the
    // comparison of the cells below decides whether two geometries are the same.
    for (const RtfCellDef& c : cells)
        h = qHashMulti(h, c.right, c.borders, c.borderWidth[0], c.borderWidth[1], c.borderWidth[2],
                       c.borderWidth[3], c.shaded, c.shaded ? c.shading : 0u);
    std::vector<uint32_t>& candidates = m_geometryIds[h];
    for (uint32_t id : candidates)
        if (m_geometries[id - 1] == cells)
            return id;
    m_geometries.push_back(cells);
    // Counted from 1, since geometry 0 marks a paragraph; hence the id - 1 in the lookup above.
    const uint32_t id = uint32_t(m_geometries.size());
    candidates.push_back(id);
    return id;
}

uint32_t RtfTables::joinTags(uint32_t a, uint32_t b)
{
    // 0 stands for no tag, so the other one wins unchanged, and joining a tag with itself needs no
    // set.
    if (a == 0 || a == b)
        return b;
    if (b == 0)
        return a;
    std::vector<uint32_t> set;
    expandTag(a, set);
    expandTag(b, set);
    // Sorted and without duplicates: 3 joined with the set 5, 7 is stored as 3, 5, 7. tagFrom
    // takes the last entry as the highest.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    // Joins come from the user's edits only: few enough to keep every set until the text goes.
    m_tagSets.push_back(std::move(set));
    // kTagSet marks the value as an index into m_tagSets instead of a tag of its own; expandTag
    // undoes this.
    return kTagSet | uint32_t(m_tagSets.size() - 1);
}

void RtfTables::expandTag(uint32_t tag, std::vector<uint32_t>& out) const
{
    if (tag == 0)
        return;
    if (!(tag & kTagSet)) {
        out.push_back(tag);
        return;
    }
    const std::vector<uint32_t>& set = m_tagSets[tag & ~kTagSet];
    out.insert(out.end(), set.begin(), set.end());
}

void RtfTables::clear()
{
    m_tagSets.clear();
    m_formats.clear();
    m_formatIds.clear();
    m_links.clear();
    m_linkIds.clear();
    m_geometries.clear();
    m_geometryIds.clear();
}

// ---- builder

void RtfBlockBuilder::add(QStringView s, uint32_t format)
{
    // An empty piece must not open a run, or two runs could begin at the same offset.
    if (s.isEmpty())
        return;
    if (m_runs.empty() || m_runs.back().format != format)
        m_runs.push_back({uint32_t(m_text.size()), format});
    m_text += s;
}

void RtfBlockBuilder::add(QChar c, uint32_t format)
{
    add(QStringView(&c, 1), format);
}

bool RtfBlockBuilder::isBlank() const
{
    // True for a builder without text as well.
    return std::all_of(m_text.begin(), m_text.end(), [](QChar c) { return c.isSpace(); });
}

void RtfBlockBuilder::clear()
{
    m_text.clear();
    m_runs.clear();
}

void RtfBlockBuilder::append(const RtfBlockBuilder& other)
{
    for (size_t r = 0; r < other.m_runs.size(); ++r) {
        const uint32_t s = other.m_runs[r].start;
        const uint32_t e = r + 1 < other.m_runs.size() ? other.m_runs[r + 1].start : uint32_t(other.m_text.size());
        // Going through add moves the run to its new offset and merges it with the last one here
        // if the formats match.
        add(QStringView(other.m_text).mid(s, e - s), other.m_runs[r].format);
    }
}

RtfBlock RtfBlockBuilder::paragraph(bool closed) const
{
    RtfBlock b;
    b.text = m_text;
    RtfSanitizeSurrogates(b.text);
    b.closed = closed;
    // A paragraph's meta is just pairs of start and format, one pair for each run. The builder is
    // left as it was and can be used on.
    b.meta.reserve(m_runs.size() * 2);
    for (const RtfRun& r : m_runs) {
        b.meta.push_back(r.start);
        b.meta.push_back(r.format);
    }
    return b;
}

// A row's meta holds the end offset of each cell, then the pairs of start and format for the whole
// text. Cells "ab" and "c", both in format 5, give the text "abc" and the meta 2, 3, 0, 5.
RtfBlock RtfBlockBuilder::row(const std::vector<RtfBlockBuilder>& cells, uint32_t geometry)
{
    RtfBlock b;
    b.geometry = geometry;
    b.cellCount = uint16_t(cells.size());
    qsizetype total = 0;
    size_t runs = 0;
    for (const RtfBlockBuilder& c : cells) {
        total += c.m_text.size();
        runs += c.m_runs.size();
    }
    b.text.reserve(total);
    b.meta.reserve(cells.size() + 2 * runs);
    for (const RtfBlockBuilder& c : cells) {
        b.text += c.m_text;
        b.meta.push_back(uint32_t(b.text.size()));
    }
    uint32_t offset = 0;
    uint32_t last = UINT32_MAX;
    for (const RtfBlockBuilder& c : cells) {
        for (const RtfRun& r : c.m_runs) {
            // A run may go on across a cell boundary, so equal neighbours are merged over cells as
            // well. UINT32_MAX stands for no format yet.
            if (r.format == last)
                continue;
            b.meta.push_back(offset + r.start);
            b.meta.push_back(r.format);
            last = r.format;
        }
        offset += uint32_t(c.m_text.size());
    }
    RtfSanitizeSurrogates(b.text);
    return b;
}

// ---- document

int RtfDocument::blockAt(int64_t pos) const
{
    // -1 only for a document without blocks; a position at or past the end belongs to the last
    // block.
    if (m_blocks.empty())
        return -1;
    if (pos >= m_length)
        return int(m_blocks.size()) - 1;
    if (pos <= 0)
        return 0;
    // The first start beyond pos is one block too far: with starts 0, 5, 9 and pos 6 it is index
    // 2, so the block is 1.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    return int(it - m_starts.begin()) - 1;
}

int RtfDocument::append(std::vector<RtfBlock>&& blocks)
{
    // Undo steps name blocks by index and count, and the text added here may run into a block such
    // a step would replace.
    m_undo.clear();
    // The first block whose content differs after the call: the old block count, or one less when
    // the open last paragraph was continued or closed.
    int firstChanged = int(m_blocks.size());
    for (RtfBlock& b : blocks) {
        if (!m_blocks.empty() && !m_blocks.back().isRow() && !m_blocks.back().closed) {
            RtfBlock& last = m_blocks.back();
            firstChanged = std::min(firstChanged, int(m_blocks.size()) - 1);
            if (!b.isRow()) {
                const uint32_t offset = uint32_t(last.text.size());
                uint32_t lastFormat = last.runCount() ? last.run(last.runCount() - 1).format : UINT32_MAX;
                for (int r = 0; r < b.runCount(); ++r) {
                    const RtfRun run = b.run(r);
                    // The text goes on in the format it ended with, so the last run simply grows.
                    if (run.format == lastFormat)
                        continue;
                    last.meta.push_back(offset + run.start);
                    last.meta.push_back(run.format);
                    lastFormat = run.format;
                }
                last.text += b.text;
                last.closed = b.closed;
                if (b.tag != 0) {
                    // Counted only when an untagged block gets its first tag; a joined one was
                    // counted before.
                    m_taggedBlocks += last.tag == 0;
                    last.tag = m_tables.joinTags(last.tag, b.tag);
                }
                m_length += b.length();
                continue;
            }
            // A row cannot continue a paragraph, so the open one is closed first. Its break takes
            // one position, which shifts the starts of what follows.
            last.closed = true;
            m_length += 1;
        }
        // An open paragraph without text takes up no position, so it is not stored; a closed empty
        // one is a blank line and stays.
        if (!b.isRow() && !b.closed && b.text.isEmpty())
            continue;
        m_starts.push_back(m_length);
        m_length += b.length();
        m_taggedBlocks += b.tag != 0;
        m_blocks.push_back(std::move(b));
    }
    return firstChanged;
}

void RtfDocument::clear(std::deque<RtfBlock>* discarded)
{
    // What *discarded held before lands in m_blocks and is dropped by the next statement.
    if (discarded)
        discarded->swap(m_blocks);
    m_blocks = {};
    m_starts = {};
    m_length = 0;
    m_taggedBlocks = 0;
    m_undo.clear();
    // After the blocks and undo steps that use its ids. Blocks handed out through *discarded keep
    // ids that no longer lead anywhere.
    m_tables.clear();
}

// Recomputes starts and length from block `from` on; the starts before it must still be right, as
// the first new one is built on its predecessor.
void RtfDocument::rebuildStarts(int from)
{
    m_starts.resize(m_blocks.size());
    int64_t pos = from > 0 ? m_starts[from - 1] + m_blocks[from - 1].length() : 0;
    for (size_t i = size_t(from); i < m_blocks.size(); ++i) {
        m_starts[i] = pos;
        pos += m_blocks[i].length();
    }
    m_length = pos;
}

// Replaces the blocks first to last - 1 and returns the old ones, moved out, for the undo step.
// Blocks change the tag count by the difference, and starts are rebuilt from the first replaced
// block.
std::vector<RtfBlock> RtfDocument::replaceBlocks(int first, int last, std::vector<RtfBlock>&& with)
{
    std::vector<RtfBlock> old(std::make_move_iterator(m_blocks.begin() + first),
                              std::make_move_iterator(m_blocks.begin() + last));
    m_taggedBlocks += taggedIn(with) - taggedIn(old);
    m_blocks.erase(m_blocks.begin() + first, m_blocks.begin() + last);
    m_blocks.insert(m_blocks.begin() + first, std::make_move_iterator(with.begin()),
                    std::make_move_iterator(with.end()));
    rebuildStarts(first);
    return old;
}

// Deletes from..to, then inserts at from, both on a copy of the blocks concerned; the document
// changes only in the one replaceBlocks call near the end. A paragraph's break has a position of
// its own, so deleting it joins two paragraphs and a newline in the new text splits one.
RtfEditSpan RtfDocument::replaceText(int64_t from, int64_t to, const QString& plain, const RtfCharFormat& fallback)
{
    from = std::clamp<int64_t>(from, 0, m_length);
    to = std::clamp<int64_t>(to, from, m_length);
    RtfEditSpan span;
    span.caret = from;
    if (from == to && plain.isEmpty())
        return span;

    const int n = blockCount();
    int lo = std::max(0, blockAt(from));
    // The block of the last deleted character, to - 1, not of to: a deletion that ends exactly
    // where a block starts leaves that block alone. lo has to be raised to 0 above because blockAt
    // gives -1 without blocks.
    int hi = n == 0 ? 0 : (to > from ? blockAt(to - 1) : lo) + 1;
    hi = std::min(hi + 1, n); // the follower, for joining and inserting before it
    // Whether the copy reaches the document's end, the one place where a paragraph may stay open.
    const bool atEnd = hi == n;
    const int64_t segStart = n ? m_starts[lo] : 0;
    const int64_t a = from - segStart, b = to - segStart;

    std::vector<RtfBlock> seg(m_blocks.begin() + lo, m_blocks.begin() + hi);

    // Deletion.
    if (a < b) {
        std::vector<RtfBlock> out;
        std::vector<char> join;
        int64_t pos = 0;
        for (const RtfBlock& blk : seg) {
            const int64_t s = pos, e = pos + blk.length();
            pos = e;
            if (e <= a || s >= b) {
                out.push_back(blk);
                join.push_back(0);
                continue;
            }
            // A block covered completely goes as a whole, a row included. A row touched only in
            // part keeps its cells, even when they end up empty.
            if (a <= s && b >= e)
                continue;
            Exploded x = explode(blk);
            bool breakDeleted = false;
            if (!blk.isRow()) {
                x.cells[0].remove(int(std::max<int64_t>(a - s, 0)), int(std::min<int64_t>(b - s, blk.text.size())));
                // "abc" with its break has length 4: deleting 2 to 4 takes "c" and the break, so
                // what follows is joined to "ab".
                breakDeleted = blk.closed && b >= e;
            } else {
                for (int c = 0; c < blk.cellCount; ++c) {
                    const int64_t cs = s + blk.cellPosition(c);
                    const int len = int(x.cells[c].text.size());
                    // Clamping to the cell gives an empty span for a cell outside the deletion, so
                    // nothing is removed there.
                    x.cells[c].remove(int(std::clamp<int64_t>(a - cs, 0, len)), int(std::clamp<int64_t>(b - cs, 0, len)));
                }
            }
            out.push_back(implode(x));
            join.push_back(breakDeleted);
        }
        for (size_t i = 0; i < out.size(); ++i) {
            if (!join[i])
                continue;
            // Only a paragraph can be joined on. The result ends the way the second one did and
            // carries the tags of both.
            if (i + 1 < out.size() && !out[i + 1].isRow()) {
                Exploded x = explode(out[i]);
                const Exploded y = explode(out[i + 1]);
                x.cells[0].append(y.cells[0]);
                x.closed = y.closed;
                x.tag = m_tables.joinTags(x.tag, y.tag);
                out[i] = implode(x);
                join[i] = join[i + 1];
                out.erase(out.begin() + i + 1);
                join.erase(join.begin() + i + 1);
                // Looks at the joined block again, since it took over its follower's flag. At i =
                // 0 the unsigned value wraps round and the loop's increment brings it back to 0.
                --i;
                continue;
            }
            // Nothing to join with: before a row the paragraph needs its break back, while at the
            // document's end it stays open.
            out[i].closed = !(i + 1 == out.size() && atEnd);
        }
        // The rule append follows too: an open paragraph without text is not kept at the end.
        if (atEnd && !out.empty() && !out.back().isRow() && !out.back().closed && out.back().text.isEmpty())
            out.pop_back();
        seg = std::move(out);
    }

    // Insertion at a.
    if (!plain.isEmpty()) {
        const QStringList lines = splitLines(plain);
        // Finds the block k that takes the text, with pos as its start. a is still right after the
        // deletion, which changed nothing before it.
        int64_t pos = 0;
        size_t k = 0;
        for (; k < seg.size(); ++k) {
            const int64_t s = pos, e = pos + seg[k].length();
            // The place just before the break still belongs to the paragraph, so typing at its end
            // extends it instead of starting another.
            if (!seg[k].isRow() && a >= s && a <= s + seg[k].text.size())
                break;
            if (seg[k].isRow() && a >= s && a < e)
                break;
            pos = e;
        }
        if (k < seg.size() && !seg[k].isRow()) {
            const int off = int(a - pos);
            Exploded x = explode(seg[k]);
            RichCell& cell = x.cells[0];
            uint32_t format;
            if (!cell.formats.empty()) {
                // New text looks like the character before it, or like the first one at the
                // paragraph's start, but does not extend a link or its underline.
                RtfRunFormat f = m_tables.formatAt(cell.formats[off > 0 ? off - 1 : 0]);
                f.link = 0;
                f.underline = false;
                format = m_tables.format(f);
            } else {
                format = m_tables.format({fallback.color, fallback.background, fallback.bold, false, 0});
            }
            std::vector<RtfBlock> made;
            if (lines.size() == 1) {
                cell.insert(off, lines[0], format);
                made.push_back(implode(x));
            } else {
                // The text behind the insertion moves to the last line: "x\ny" put in the middle
                // of "abcd" gives "abx" and "ycd". Only that last paragraph can be open, if the
                // original was; lines in between are new and carry no tag.
                const RichCell tail = cell.mid(off, int(cell.text.size()));
                // Both parts hold some of the block's text, so both keep its tag.
                Exploded head;
                head.tag = x.tag;
                head.cells.push_back(cell.mid(0, off));
                head.cells[0].insert(off, lines[0], format);
                made.push_back(implode(head));
                for (qsizetype l = 1; l + 1 < lines.size(); ++l) {
                    RtfBlockBuilder bb;
                    bb.add(lines[l], format);
                    made.push_back(bb.paragraph(true));
                }
                Exploded last;
                last.tag = x.tag;
                last.closed = x.closed;
                last.cells.push_back(RichCell());
                last.cells[0].insert(0, lines.back(), format);
                last.cells[0].append(tail);
                made.push_back(implode(last));
            }
            int64_t inserted = 0;
            for (const RtfBlock& m : made)
                inserted += m.length();
            // The caret goes behind the new text, further on by what the block grew. In the "abcd"
            // example with a break, 5 positions become 8, so it moves 3, to just after "y".
            span.caret = segStart + a + inserted - seg[k].length();
            seg.erase(seg.begin() + k);
            seg.insert(seg.begin() + k, made.begin(), made.end());
        } else {
            // Before a row when at its start, else after it, or at the end behind a
            // closed block: whole new paragraphs.
            const size_t at = k < seg.size() ? (a == pos ? k : k + 1) : seg.size();
            int64_t s = 0;
            for (size_t i = 0; i < at; ++i)
                s += seg[i].length();
            const uint32_t format = m_tables.format({fallback.color, fallback.background, fallback.bold, false, 0});
            const bool lastOfDocument = at == seg.size() && atEnd;
            std::vector<RtfBlock> made;
            // The empty entry after a final line end is no paragraph: "a\nb\n" makes two, both
            // closed. Text of control characters alone leaves nothing to insert.
            const qsizetype count = lines.back().isEmpty() ? lines.size() - 1 : lines.size();
            for (qsizetype l = 0; l < count; ++l) {
                RtfBlockBuilder bb;
                bb.add(lines[l], format);
                // In front of another block the last paragraph is closed even if the text had no
                // line end, so that the block after it starts on its own.
                made.push_back(bb.paragraph(!(l + 1 == count && lastOfDocument && !lines.back().isEmpty())));
            }
            int64_t inserted = 0;
            for (const RtfBlock& m : made)
                inserted += m.length();
            span.caret = segStart + s + inserted;
            seg.insert(seg.begin() + at, made.begin(), made.end());
        }
    }

    span.first = lo;
    span.oldCount = hi - lo;
    span.newCount = int(seg.size());
    std::vector<RtfBlock> old = replaceBlocks(lo, hi, std::move(seg));
    // The step records where the new blocks lie and what was there before. Its index fits only the
    // state right after this edit, so steps must be undone newest first.
    m_undo.push_back({lo, span.newCount, std::move(old)});
    if (m_undo.size() > kUndoLimit)
        m_undo.erase(m_undo.begin());
    return span;
}

RtfEditSpan RtfDocument::undo()
{
    RtfEditSpan span;
    if (m_undo.empty())
        return span;
    UndoStep step = std::move(m_undo.back());
    m_undo.pop_back();
    span.first = step.first;
    span.oldCount = step.newCount;
    span.newCount = int(step.old.size());
    // The replaced blocks are dropped, so an undo cannot itself be undone.
    replaceBlocks(step.first, step.first + step.newCount, std::move(step.old));
    // The restored step may leave no block at this index, for instance when text put into an empty
    // document is taken out; then the caret goes to the end.
    span.caret = step.first < blockCount() ? m_starts[step.first] : m_length;
    return span;
}

QString RtfDocument::plainText(int64_t from, int64_t to) const
{
    from = std::clamp<int64_t>(from, 0, m_length);
    to = std::clamp<int64_t>(to, from, m_length);
    QString out;
    if (from >= to)
        return out;
    for (int i = blockAt(from); i < blockCount() && m_starts[i] < to; ++i) {
        const RtfBlock& blk = m_blocks[i];
        const int64_t lo = std::max<int64_t>(from - m_starts[i], 0);
        const int64_t hi = std::min<int64_t>(to - m_starts[i], blk.length());
        if (!blk.isRow()) {
            const int64_t te = std::min<int64_t>(hi, blk.text.size());
            if (lo < te)
                appendPlain(out, QStringView(blk.text).mid(lo, te - lo));
            // The break is the position right behind the text, and it is written only when the
            // range includes it.
            if (blk.closed && lo <= blk.text.size() && hi > blk.text.size())
                out += QLatin1Char('\n');
            continue;
        }
        for (int c = 0; c < blk.cellCount; ++c) {
            const int64_t cp = blk.cellPosition(c);
            const int64_t len = blk.cellTextEnd(c) - blk.cellTextStart(c);
            const int64_t s = std::max(lo, cp), e = std::min(hi, cp + len);
            if (s < e)
                appendPlain(out, QStringView(blk.text).mid(blk.cellTextStart(c) + (s - cp), e - s));
            const int64_t mark = cp + len;
            // The position behind a cell becomes a tab, except after the last cell, where the
            // row's newline below stands instead.
            if (mark >= lo && mark < hi && c + 1 < blk.cellCount)
                out += QLatin1Char('\t');
        }
        const int64_t rowEnd = blk.length() - 1;
        if (rowEnd >= lo && rowEnd < hi)
            out += QLatin1Char('\n');
    }
    return out;
}

// -1 where there is no character to have a format: outside the document, on a paragraph's break,
// and between or behind the cells of a row.
int RtfDocument::formatAt(int64_t pos) const
{
    if (pos < 0 || pos >= m_length)
        return -1;
    const int i = blockAt(pos);
    const RtfBlock& blk = m_blocks[i];
    const int64_t off = pos - m_starts[i];
    if (!blk.isRow())
        return off < blk.text.size() ? int(blk.formatAtText(int(off))) : -1;
    for (int c = 0; c < blk.cellCount; ++c) {
        const int64_t cp = blk.cellPosition(c);
        const int64_t len = blk.cellTextEnd(c) - blk.cellTextStart(c);
        if (off >= cp && off < cp + len)
            return int(blk.formatAtText(int(blk.cellTextStart(c) + (off - cp))));
    }
    return -1;
}

RtfDocument RtfDocument::slice(int64_t from, int64_t to) const
{
    RtfDocument out;
    // The copied blocks keep their ids, so the tables come along. Tags joined while trimming go
    // into the copy and leave this document as it is.
    out.m_tables = m_tables;
    from = std::clamp<int64_t>(from, 0, m_length);
    to = std::clamp<int64_t>(to, from, m_length);
    if (from == to)
        return out;
    const int first = blockAt(from), last = blockAt(to - 1);
    for (int i = first; i <= last; ++i) {
        out.m_starts.push_back(out.m_length);
        out.m_length += m_blocks[i].length();
        out.m_taggedBlocks += m_blocks[i].tag != 0;
        out.m_blocks.push_back(m_blocks[i]);
    }
    const int64_t base = m_starts[first];
    const RtfCharFormat none;
    // The tail is cut before the head: cutting the head first would shift the position of `to`.
    out.replaceText(to - base, out.m_length, QString(), none);
    out.replaceText(0, from - base, QString(), none);
    // The trimming left undo steps, which would bring back text outside the slice.
    out.m_undo.clear();
    return out;
}

// Gives `tag` to the untagged blocks from first to the end and returns the last block's tag, which
// is an earlier one if it already had one, or the highest of a joined set. A first out of range
// means the last block alone, as when append stored nothing and returned the block count.
uint32_t RtfDocument::tagFrom(int first, uint32_t tag)
{
    if (m_blocks.empty())
        return 0;
    const int n = int(m_blocks.size());
    for (int i = first < 0 || first >= n ? n - 1 : first; i < n; ++i) {
        if (m_blocks[size_t(i)].tag == 0) {
            m_blocks[size_t(i)].tag = tag;
            ++m_taggedBlocks;
        }
    }
    const RtfBlock& last = m_blocks.back();
    if (!(last.tag & RtfTables::kTagSet))
        return last.tag;
    std::vector<uint32_t> set;
    m_tables.expandTag(last.tag, set);
    return set.back();
}

std::vector<uint32_t> RtfDocument::tags(bool undoable) const
{
    std::vector<uint32_t> out;
    out.reserve(size_t(m_taggedBlocks));
    // A block whose text went shows nothing, though its paragraph or row end stays.
    for (const RtfBlock& b : m_blocks)
        if (!b.text.isEmpty())
            m_tables.expandTag(b.tag, out);
    // Blocks an undo could bring back count even without text.
    if (undoable)
        for (const UndoStep& step : m_undo)
            for (const RtfBlock& b : step.old)
                m_tables.expandTag(b.tag, out);
    // Appended in order, so mostly sorted already.
    if (!std::is_sorted(out.begin(), out.end()))
        std::sort(out.begin(), out.end());
    // unique removes only neighbours, so the order established above is needed for it.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
