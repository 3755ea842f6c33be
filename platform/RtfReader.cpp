/*
 * Turns RTF or plain text into blocks of text runs, with formats, links and row geometries
 * interned in the caller's tables. Read picks the route: text that starts with the RTF signature
 * goes through Parser in a single pass, other text through readPlain. In Parser, run hands braces
 * to the group stack, control words to keyword, and characters to addText, which routes them by
 * the current destination. An optional last pass, detectLinks, rewrites the runs of finished
 * blocks. The blocks hold ids into the tables they were read with, so the two must stay together.
 */
#include "platform/RtfReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr int kMaxDepth = 512;       // deeper groups share the state of this level
constexpr size_t kMaxCells = 63;      // cells per row, as RTF allows
// Colours past this count are dropped, and text that refers to them takes the base colour.
constexpr size_t kMaxColors = 1024;
constexpr int kMaxCellX = 31680;      // 22 inches
constexpr int kMinCellWidth = 30;     // twips
// Twips; the width given to a cell that has text but no \cellx of its own.
constexpr int kDefaultCellWidth = 1440;
// Tested before a piece is added, and a piece is cut to the same size, so an instruction can grow
// to 4095 + 4096 = 8191 characters.
constexpr qsizetype kMaxFieldInstruction = 4096;

// What a control word does, with synonyms folded together. SkipDest marks groups whose content is
// dropped. OtherBorder stands for borders that are not drawn but must be recognised, or the width
// and style words after them would change the cell side named before.
enum class Kw : uint8_t {
    Unknown, SkipDest, ColorTable, Field, FldInst, FldRslt,
    Bold, Underline, UnderlineNone, ColorFg, ColorBg, Plain, Uc, U,
    Par, Line, Tab, Char, Bin, Red, Green, Blue,
    Trowd, CellX, ClBrdrL, ClBrdrT, ClBrdrR, ClBrdrB, BrdrW, BrdrStyle, BrdrNone, OtherBorder,
    ClCbPat, Cell, Row, Pard,
};

struct KwEntry
{
    std::string_view name;
    Kw kw;
    char16_t ch = 0; // for Kw::Char
};

// Sorted by name for the binary search.
constexpr KwEntry kKeywords[] = {
    {"annotation", Kw::SkipDest},
    {"author", Kw::SkipDest},
    {"b", Kw::Bold},
    {"bin", Kw::Bin},
    {"bkmkend", Kw::SkipDest},
    {"bkmkstart", Kw::SkipDest},
    {"blue", Kw::Blue},
    {"brdrb", Kw::OtherBorder},
    {"brdrdash", Kw::BrdrStyle},
    {"brdrdb", Kw::BrdrStyle},
    {"brdrdot", Kw::BrdrStyle},
    {"brdrhair", Kw::BrdrStyle},
    {"brdrl", Kw::OtherBorder},
    {"brdrnone", Kw::BrdrNone},
    {"brdrr", Kw::OtherBorder},
    {"brdrs", Kw::BrdrStyle},
    {"brdrsh", Kw::BrdrStyle},
    {"brdrt", Kw::OtherBorder},
    {"brdrth", Kw::BrdrStyle},
    {"brdrw", Kw::BrdrW},
    {"bullet", Kw::Char, u'\u2022'},
    {"cb", Kw::ColorBg},
    {"cell", Kw::Cell},
    {"cellx", Kw::CellX},
    {"cf", Kw::ColorFg},
    {"chcbpat", Kw::ColorBg},
    {"clbrdrb", Kw::ClBrdrB},
    {"clbrdrl", Kw::ClBrdrL},
    {"clbrdrr", Kw::ClBrdrR},
    {"clbrdrt", Kw::ClBrdrT},
    {"clcbpat", Kw::ClCbPat},
    {"colorschememapping", Kw::SkipDest},
    {"colortbl", Kw::ColorTable},
    {"comment", Kw::SkipDest},
    {"company", Kw::SkipDest},
    {"datastore", Kw::SkipDest},
    {"doccomm", Kw::SkipDest},
    {"emdash", Kw::Char, u'\u2014'},
    {"emspace", Kw::Char, u'\u2003'},
    {"endash", Kw::Char, u'\u2013'},
    {"enspace", Kw::Char, u'\u2002'},
    {"field", Kw::Field},
    {"filetbl", Kw::SkipDest},
    {"fldinst", Kw::FldInst},
    {"fldrslt", Kw::FldRslt},
    {"fonttbl", Kw::SkipDest},
    {"footer", Kw::SkipDest},
    {"footerf", Kw::SkipDest},
    {"footerl", Kw::SkipDest},
    {"footerr", Kw::SkipDest},
    {"footnote", Kw::SkipDest},
    {"green", Kw::Green},
    {"header", Kw::SkipDest},
    {"headerf", Kw::SkipDest},
    {"headerl", Kw::SkipDest},
    {"headerr", Kw::SkipDest},
    {"highlight", Kw::ColorBg},
    {"info", Kw::SkipDest},
    {"keywords", Kw::SkipDest},
    {"latentstyles", Kw::SkipDest},
    {"ldblquote", Kw::Char, u'\u201C'},
    {"line", Kw::Line},
    {"listoverridetable", Kw::SkipDest},
    {"listtable", Kw::SkipDest},
    {"lquote", Kw::Char, u'\u2018'},
    {"nonshppict", Kw::SkipDest},
    {"object", Kw::SkipDest},
    {"operator", Kw::SkipDest},
    {"par", Kw::Par},
    {"pard", Kw::Pard},
    {"pict", Kw::SkipDest},
    {"plain", Kw::Plain},
    {"rdblquote", Kw::Char, u'\u201D'},
    {"red", Kw::Red},
    {"revtbl", Kw::SkipDest},
    {"row", Kw::Row},
    {"rquote", Kw::Char, u'\u2019'},
    {"rsidtbl", Kw::SkipDest},
    {"sect", Kw::Par},
    {"stylesheet", Kw::SkipDest},
    {"subject", Kw::SkipDest},
    {"tab", Kw::Tab},
    {"themedata", Kw::SkipDest},
    {"title", Kw::SkipDest},
    {"trbrdrb", Kw::OtherBorder},
    {"trbrdrh", Kw::OtherBorder},
    {"trbrdrl", Kw::OtherBorder},
    {"trbrdrr", Kw::OtherBorder},
    {"trbrdrt", Kw::OtherBorder},
    {"trbrdrv", Kw::OtherBorder},
    {"trowd", Kw::Trowd},
    {"u", Kw::U},
    {"uc", Kw::Uc},
    {"ul", Kw::Underline},
    {"ulnone", Kw::UnderlineNone},
    {"xmlnstbl", Kw::SkipDest},
};

// The first-letter index needs the words of a letter to be adjacent, so an entry added out of
// order stops the build here.
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords),
                             [](const KwEntry& a, const KwEntry& b) { return a.name < b.name; }));

// Where the words of each first letter begin: a row of the Results brings dozens of
// control words, and a look among the few of one letter mostly compares lengths only.
constexpr auto kFirstLetterStart = [] {
    // One start per letter plus an end mark, so that the range of 'z' can be closed by reading the
    // entry after it.
    std::array<uint8_t, 27> start{};
    size_t i = 0;
    for (int letter = 0; letter < 26; ++letter) {
        // The two words in 'a' give start[0] = 0 and start[1] = 2. A letter without words gets the
        // start of the next letter, hence an empty range.
        while (i < std::size(kKeywords) && kKeywords[i].name[0] < 'a' + letter)
            ++i;
        start[size_t(letter)] = uint8_t(i);
    }
    start[26] = uint8_t(std::size(kKeywords));
    return start;
}();
// The starts are stored in uint8_t, so the table's size must fit too.
static_assert(std::size(kKeywords) < 256);

// Returns the table entry of a control word, or null when it is unknown. Matching is
// case-sensitive, and a name that starts with a capital is rejected before the index is used,
// since the letter is its subscript.
const KwEntry* findKeyword(std::string_view name)
{
    if (name.empty() || name[0] < 'a' || name[0] > 'z')
        return nullptr;
    const size_t letter = size_t(name[0] - 'a');
    for (size_t i = kFirstLetterStart[letter]; i < kFirstLetterStart[letter + 1]; ++i)
        if (kKeywords[i].name == name)
            return &kKeywords[i];
    return nullptr;
}

// Windows-1252 for 0x80..0x9F; the rest of the byte range is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Expects 0 to 255. Byte 0x93 reads entry 0x13 and gives U+201C; bytes that the code page leaves
// undefined give U+FFFD.
QChar fromCp1252(int byte)
{
    return byte >= 0x80 && byte < 0xA0 ? QChar(kCp1252High[byte - 0x80]) : QChar(char16_t(byte));
}

bool isAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
// Returns -1 for anything but a hex digit, which control uses to stop reading.
int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Where characters go at the moment: into the text, nowhere, into the colour table, or into a
// field's instruction.
enum class Dest : uint8_t { Normal, Skip, ColorTable, FieldInst };

// What a group inherits from its parent and gives back at its closing brace. Because dest is part
// of it, a skipped group or colour table ends by itself when the saved state returns. Rows and
// paragraphs in progress are not part of it and run on across braces.
struct State
{
    Dest dest = Dest::Normal;
    bool bold = false;
    bool underline = false;
    uint8_t uc = 1;
    int fg = 0; // colour table index; 0 keeps the base colour
    int bg = 0;
    uint32_t link = 0;
    // Index into m_fieldInstructions, or -1 outside a field. The instruction and result groups
    // inherit it from the field's group, which is how the result finds its instruction.
    int field = -1;
};

const RtfRunFormat kLinkFormat{RtfColor(0, 0, 255), RtfColor(255, 255, 255), false, true, 0};

// Reads one RTF text. It holds references to the base format and the tables, so both must outlive
// it, and run moves the result out, so a parser serves for one text only.
class Parser
{
public:
    Parser(const RtfCharFormat& base, RtfTables& tables) : m_base(base), m_tables(tables)
    {
        // Only bold is copied: the base colours are reached through colour index 0, and the base
        // has no underline.
        m_state.bold = base.bold;
    }

    std::vector<RtfBlock> run(const QString& text)
    {
        const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
        const char16_t* end = p + text.size();
        while (p < end) {
            const char16_t c = *p;
            if (c == '{') {
                ++p;
                pushGroup();
            } else if (c == '}') {
                ++p;
                popGroup();
            } else if (c == '\\') {
                p = control(p + 1, end);
            } else if (c < 0x20 && c != '\t') {
                ++p; // line ends are not text in RTF; other control bytes are noise
            } else {
                const char16_t* s = p;
                // Takes everything up to the next brace, backslash or control byte at once, so
                // that a stretch of text costs one add instead of one per character.
                while (p < end && *p != '{' && *p != '}' && *p != '\\' && (*p >= 0x20 || *p == '\t'))
                    ++p;
                m_pendingStar = false;
                addText(QStringView(s, p - s));
            }
        }
        finish();
        return std::move(m_out);
    }

private:
    // Saves the state for the matching brace. At the limit of 512 saved states further braces are
    // only counted: the 513th open brace keeps a copy of the state in m_capState and the 514th
    // raises the count to 2. Both a pending \* and the fallback count end at any brace.
    void pushGroup()
    {
        m_pendingStar = false;
        m_skipFallback = 0;
        if (m_stack.size() >= size_t(kMaxDepth)) {
            if (m_overflow++ == 0)
                m_capState = m_state;
            return;
        }
        m_stack.push_back(m_state);
    }

    // Undoes pushGroup. Counted braces come off first, and the one that brings the count to 0
    // restores m_capState, so changes made below the limit do not leak into the group at the
    // limit.
    void popGroup()
    {
        m_pendingStar = false;
        m_skipFallback = 0;
        if (m_overflow > 0) {
            if (--m_overflow == 0)
                m_state = m_capState;
            return;
        }
        if (m_stack.empty())
            return; // a stray closing brace: ignore it and go on reading
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    // Reads one control symbol or word; p is just after the backslash. Returns where reading goes
    // on, which for \bin is past the raw data.
    const char16_t* control(const char16_t* p, const char16_t* end)
    {
        if (p == end)
            return p;
        const char16_t c = *p;
        // A symbol is a single character with no parameter, and a space after it is text.
        if (!isAsciiLetter(c)) {
            ++p;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                addChar(c);
                break;
            case '\'': {
                int v = 0, digits = 0;
                // Takes at most two hex digits. With fewer the digits read are consumed and no
                // character results.
                while (digits < 2 && p < end && hexValue(*p) >= 0) {
                    v = v * 16 + hexValue(*p);
                    ++p;
                    ++digits;
                }
                if (digits == 2)
                    addChar(fromCp1252(v).unicode());
                break;
            }
            case '~':
                addChar(u'\u00A0');
                break;
            case '_':
                addChar(u'\u2011');
                break;
            case '*':
                m_pendingStar = true;
                // Returns early because the flag must survive until the next word; the other
                // symbols clear it below.
                return p;
            case '\r':
            case '\n':
                // A backslash before a line end means \par. Of a CR LF pair the LF is left over,
                // and run drops it as a control byte, so the pair makes one paragraph.
                keyword(Kw::Par, false, 0, 0);
                break;
            default:
                break;
            }
            m_pendingStar = false;
            return p;
        }
        char name[33];
        int len = 0;
        while (p < end && isAsciiLetter(*p)) {
            // Letters that do not fit are still consumed, or the tail of a long word would show up
            // as text.
            if (len < 32)
                name[len++] = char(*p);
            ++p;
        }
        bool hasParam = false;
        bool negative = false;
        int64_t param = 0;
        // A minus belongs to the word only when a digit follows; otherwise it is text.
        if (p + 1 < end && *p == '-' && isDigit(p[1])) {
            negative = true;
            ++p;
        }
        while (p < end && isDigit(*p)) {
            hasParam = true;
            // Stops adding digits well before int64_t could overflow; the clamp below then brings
            // the value into the range of int.
            if (param < 100000000000LL)
                param = param * 10 + (*p - '0');
            ++p;
        }
        if (negative)
            param = -param;
        param = std::clamp<int64_t>(param, INT32_MIN, INT32_MAX);
        // One space ends the word and is swallowed; a second one is text.
        if (p < end && *p == ' ')
            ++p;
        if (len == 32) // longer than any word we know
            len = 0;
        const KwEntry* e = len ? findKeyword(std::string_view(name, size_t(len))) : nullptr;
        const bool star = m_pendingStar;
        m_pendingStar = false;
        // \* says that a reader which does not know the destination should drop it. The field
        // words are handled here, so they are let through; after \* anything else, known or not,
        // skips the rest of its group.
        if (star && (!e || (e->kw != Kw::FldInst && e->kw != Kw::FldRslt))) {
            m_state.dest = Dest::Skip;
            return p;
        }
        if (e && e->kw == Kw::Bin) {
            // The data may hold braces and backslashes, so it is jumped over unread, even inside a
            // skipped group. The length is cut to what is left of the text. The whole of it counts
            // as one fallback character.
            const int64_t n = std::clamp<int64_t>(hasParam ? param : 0, 0, end - p);
            p += n;
            if (m_skipFallback > 0 && n > 0)
                --m_skipFallback;
            return p;
        }
        // An unknown word without \* is ignored, but the text of its group is kept.
        if (!e)
            return p;
        keyword(e->kw, hasParam, int(param), e->ch);
        return p;
    }

    // Carries out one control word. The checks before the switch decide by destination which words
    // count at all.
    void keyword(Kw kw, bool hasParam, int param, char16_t ch)
    {
        if (kw != Kw::U)
            m_skipFallback = 0;
        if (m_state.dest == Dest::Skip)
            return;
        if (m_state.dest == Dest::ColorTable) {
            // Inside the table the components are only gathered; the semicolon in addText turns
            // them into an entry.
            const int v = std::clamp(param, 0, 255);
            if (kw == Kw::Red)
                m_red = v;
            else if (kw == Kw::Green)
                m_green = v;
            else if (kw == Kw::Blue)
                m_blue = v;
            return;
        }
        // Inside a field instruction only characters count.
        if (m_state.dest == Dest::FieldInst && kw != Kw::U && kw != Kw::Char && kw != Kw::Tab
            && kw != Kw::Uc && kw != Kw::SkipDest)
            return;
        switch (kw) {
        case Kw::SkipDest:
            m_state.dest = Dest::Skip;
            break;
        case Kw::ColorTable:
            // A later table replaces the earlier one. Text already read is unaffected, as its
            // formats hold resolved colours and not indexes.
            m_colors.clear();
            m_red = m_green = m_blue = -1;
            m_state.dest = Dest::ColorTable;
            break;
        case Kw::Field:
            if (m_fieldInstructions.size() < 4096) {
                m_fieldInstructions.emplace_back();
                m_state.field = int(m_fieldInstructions.size()) - 1;
            }
            break;
        case Kw::FldInst:
            // An instruction outside a field has nowhere to go, so its text is dropped.
            m_state.dest = m_state.field >= 0 ? Dest::FieldInst : Dest::Skip;
            break;
        case Kw::FldRslt:
            m_state.dest = Dest::Normal;
            if (m_state.field >= 0) {
                // The target is taken from what has been gathered so far, so the instruction must
                // come before the result. A target that cannot be opened leaves the link as
                // inherited, and the text is kept either way.
                const QString target = RtfReader::HyperlinkTarget(m_fieldInstructions[size_t(m_state.field)]);
                if (!target.isEmpty())
                    m_state.link = m_tables.link(target);
            }
            break;
        case Kw::Bold:
            m_state.bold = !hasParam || param != 0;
            break;
        case Kw::Underline:
            m_state.underline = !hasParam || param != 0;
            break;
        case Kw::UnderlineNone:
            m_state.underline = false;
            break;
        case Kw::ColorFg:
            m_state.fg = hasParam ? param : 0;
            break;
        case Kw::ColorBg:
            m_state.bg = hasParam ? param : 0;
            break;
        case Kw::Plain:
            // The link is left alone, so \plain inside a field's result does not cut the link
            // short.
            m_state.bold = m_base.bold;
            m_state.underline = false;
            m_state.fg = m_state.bg = 0;
            break;
        case Kw::Uc:
            m_state.uc = uint8_t(std::clamp(param, 0, 10));
            break;
        case Kw::U: {
            int v = param;
            if (v < 0)
                v += 65536;
            m_skipFallback = 0;
            addChar(v >= 0 && v <= 0xFFFF ? char16_t(v) : u'\uFFFD');
            m_skipFallback = m_state.uc;
            break;
        }
        case Kw::Par:
            // A cell is a single stretch of text, so a paragraph end inside a row becomes a line
            // break in the cell.
            if (m_rowActive)
                m_cell.add(QChar::LineSeparator, currentFormat());
            else
                emitParagraph(true);
            break;
        case Kw::Line:
            addChar(QChar::LineSeparator);
            break;
        case Kw::Tab:
            addChar(u'\t');
            break;
        case Kw::Char:
            addChar(ch);
            break;
        case Kw::Trowd:
            // A row that was not ended by \row is emitted before the new definition replaces its
            // geometry. If it has no finished cell and only blanks, it is dropped.
            if (m_rowActive && (!m_cells.empty() || !m_cell.isBlank()))
                emitRow();
            m_cell.clear();
            m_defs.clear();
            resetPendingCell();
            m_rowActive = true;
            break;
        case Kw::CellX:
            addCellDef(param);
            break;
        case Kw::ClBrdrL:
            startBorder(RtfLeft);
            break;
        case Kw::ClBrdrT:
            startBorder(RtfTop);
            break;
        case Kw::ClBrdrR:
            startBorder(RtfRight);
            break;
        case Kw::ClBrdrB:
            startBorder(RtfBottom);
            break;
        case Kw::BrdrW:
            // Twips, kept within 1 to 255 so that the value fits its byte.
            if (m_side >= 0)
                m_pending.borderWidth[m_side] = uint8_t(std::clamp(param, 1, 255));
            break;
        case Kw::BrdrStyle:
            if (m_side >= 0)
                m_pending.borders |= uint8_t(1u << m_side);
            break;
        case Kw::BrdrNone:
            if (m_side >= 0)
                m_pending.borders &= uint8_t(~(1u << m_side));
            break;
        case Kw::OtherBorder:
            // No cell side is current now, so the width and style words that follow are ignored.
            m_side = -1;
            break;
        case Kw::ClCbPat:
            // Kept as an index; addCellDef looks the colour up.
            m_pendingShade = param;
            break;
        case Kw::Cell:
            // A \cell without \trowd before it still starts a row, and the text gathered as a
            // paragraph since the last block becomes its first cell.
            if (!m_rowActive) {
                m_rowActive = true;
                m_cell = m_para;
                m_para.clear();
            }
            closeCell();
            break;
        case Kw::Row:
            emitRow();
            break;
        // \pard has no effect because no paragraph formatting is kept, and the colour words matter
        // only inside the colour table.
        case Kw::Pard:
        case Kw::Red:
        case Kw::Green:
        case Kw::Blue:
        case Kw::Bin:
        case Kw::Unknown:
            break;
        }
    }

    // Routes characters by destination, after dropping the fallback characters still due: with one
    // due, "?abc" adds "abc".
    void addText(QStringView s)
    {
        if (m_skipFallback > 0) {
            const qsizetype drop = std::min<qsizetype>(m_skipFallback, s.size());
            s = s.mid(drop);
            m_skipFallback -= int(drop);
        }
        if (s.isEmpty())
            return;
        switch (m_state.dest) {
        case Dest::Normal:
            (m_rowActive ? m_cell : m_para).add(s, currentFormat());
            break;
        case Dest::FieldInst:
            if (m_fieldInstructions[size_t(m_state.field)].size() < kMaxFieldInstruction)
                m_fieldInstructions[size_t(m_state.field)] += s.left(kMaxFieldInstruction);
            break;
        case Dest::ColorTable:
            // An entry ends at its semicolon; other characters in the table mean nothing.
            for (QChar c : s)
                if (c == QLatin1Char(';'))
                    finishColor();
            break;
        case Dest::Skip:
            break;
        }
    }

    void addChar(char16_t c)
    {
        if (m_skipFallback > 0) {
            --m_skipFallback;
            return;
        }
        const int saved = m_skipFallback;
        addText(QStringView(&c, 1));
        m_skipFallback = saved;
    }

    // The interned id of the current format. The last result is remembered because consecutive
    // pieces of text often share it, which saves a hash lookup; m_haveCached covers the start,
    // when the default m_cachedFormat may equal the wanted one without having an id.
    uint32_t currentFormat()
    {
        const RtfRunFormat f{resolveColor(m_state.fg, m_base.color), resolveColor(m_state.bg, m_base.background),
                             m_state.bold, m_state.underline, m_state.link};
        if (!m_haveCached || !(f == m_cachedFormat)) {
            m_cachedFormat = f;
            m_cachedId = m_tables.format(f);
            m_haveCached = true;
        }
        return m_cachedId;
    }

    // Index 0, an index outside the table and an automatic entry all give the fallback.
    RtfRgb resolveColor(int index, RtfRgb fallback) const
    {
        if (index > 0 && size_t(index) < m_colors.size() && m_colors[size_t(index)] >= 0)
            return RtfRgb(m_colors[size_t(index)]);
        return fallback;
    }

    // Adds the gathered colour. An entry with no component, such as the usual empty first one, is
    // automatic; one with only \red255 takes 0 for the others and becomes 0xFFFF0000. The
    // components are reset even when the table is full.
    void finishColor()
    {
        if (m_colors.size() < kMaxColors) {
            const bool any = m_red >= 0 || m_green >= 0 || m_blue >= 0;
            m_colors.push_back(any ? int64_t(RtfColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0))) : -1);
        }
        m_red = m_green = m_blue = -1;
    }

    // Makes a side current for the width and style words after it. The side is drawn, 10 twips
    // wide, unless those words say otherwise.
    void startBorder(RtfSide side)
    {
        m_side = side;
        m_pending.borders |= uint8_t(1u << side);
        m_pending.borderWidth[side] = 10;
    }

    void resetPendingCell()
    {
        m_pending = RtfCellDef();
        m_side = -1;
        m_pendingShade = 0;
    }

    // Ends the definition of one cell; the border and shading words before \cellx belong to it.
    // Definitions past the limit are dropped, but the pending values are reset all the same so
    // that they cannot reach another cell.
    void addCellDef(int right)
    {
        if (m_defs.size() < kMaxCells) {
            const int previous = m_defs.empty() ? 0 : m_defs.back().right;
            // Edges must rise by at least 30 twips: after an edge at 1000, one at 1010 moves to
            // 1030. The minimum wins over kMaxCellX, so crowded edges can pass that limit
            // slightly.
            m_pending.right = std::max(std::clamp(right, 0, kMaxCellX), previous + kMinCellWidth);
            if (m_pendingShade > 0 && size_t(m_pendingShade) < m_colors.size() && m_colors[size_t(m_pendingShade)] >= 0) {
                m_pending.shaded = true;
                m_pending.shading = RtfRgb(m_colors[size_t(m_pendingShade)]);
            }
            // Widths take part in comparing cells, so a width left on an undrawn side would make
            // rows that look alike intern as different geometries.
            for (int s = 0; s < 4; ++s)
                if (!m_pending.hasBorder(RtfSide(s)))
                    m_pending.borderWidth[s] = 0;
            m_defs.push_back(m_pending);
        }
        resetPendingCell();
    }

    // Moves the gathered text into the row. Past 63 cells it is joined to the last cell after a
    // tab, so no text is lost.
    void closeCell()
    {
        if (m_cells.size() < kMaxCells) {
            m_cells.push_back(m_cell);
        } else {
            m_cells.back().add(QChar(u'\t'), currentFormat());
            m_cells.back().append(m_cell);
        }
        m_cell.clear();
    }

    void emitParagraph(bool closed)
    {
        m_out.push_back(m_para.paragraph(closed));
        m_para.clear();
    }

    // Ends the row and appends its block, with as many cells as the larger of the definitions and
    // the texts.
    void emitRow()
    {
        if (!m_cell.isEmpty()) {
            // Text after the last \cell becomes a cell when a defined cell is still without text
            // or when it holds more than blanks; stray blanks before \row are dropped.
            if (m_cells.size() < m_defs.size() || !m_cell.isBlank())
                closeCell();
            else
                m_cell.clear();
        }
        m_rowActive = false;
        const size_t n = std::max(m_defs.size(), m_cells.size());
        if (n == 0)
            return;
        std::vector<RtfCellDef> geometry = m_defs;
        // With edges at 2000 and 4000 and three texts, the third cell gets its edge at 5440.
        while (geometry.size() < n) {
            RtfCellDef d;
            d.right = (geometry.empty() ? 0 : geometry.back().right) + kDefaultCellWidth;
            geometry.push_back(d);
        }
        m_cells.resize(n);
        // Text gathered before the row has to come out first to keep the order, and a row cannot
        // continue it, so the paragraph is closed.
        if (!m_para.isEmpty())
            emitParagraph(true);
        m_out.push_back(RtfBlockBuilder::row(m_cells, m_tables.geometry(geometry)));
        // m_defs stays, so a following row without \trowd takes the same geometry.
        m_cells.clear();
    }

    // Emits what the end of the text cut off. The last paragraph stays open when no \par ended it,
    // so that text appended later can continue it.
    void finish()
    {
        if (m_rowActive || !m_cells.empty())
            emitRow();
        if (!m_para.isEmpty())
            emitParagraph(false);
    }

    const RtfCharFormat& m_base;
    RtfTables& m_tables;
    std::vector<RtfBlock> m_out;

    State m_state;
    std::vector<State> m_stack;
    int m_overflow = 0;
    State m_capState;
    bool m_pendingStar = false;
    int m_skipFallback = 0;

    // 64 bits wide because an opaque colour fills all 32 bits of RtfRgb, leaving no room there for
    // the -1.
    std::vector<int64_t> m_colors; // -1: automatic
    int m_red = -1, m_green = -1, m_blue = -1;
    std::vector<QString> m_fieldInstructions;

    RtfBlockBuilder m_para;
    RtfBlockBuilder m_cell;
    std::vector<RtfBlockBuilder> m_cells;
    std::vector<RtfCellDef> m_defs;
    RtfCellDef m_pending;
    int m_side = -1;
    int m_pendingShade = 0;
    bool m_rowActive = false;

    RtfRunFormat m_cachedFormat;
    uint32_t m_cachedId = 0;
    bool m_haveCached = false;
};

// Splits text into paragraphs of one format. CR, LF and CR LF each end one paragraph, so
// "a\r\n\nb" gives "a", an empty paragraph and an open "b". Other control characters except the
// tab are dropped without breaking the line.
std::vector<RtfBlock> readPlain(const QString& text, const RtfCharFormat& base, RtfTables& tables)
{
    const uint32_t format = tables.format({base.color, base.background, base.bold, false, 0});
    std::vector<RtfBlock> out;
    RtfBlockBuilder para;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = p + text.size();
    while (p < end) {
        const char16_t* s = p;
        while (p < end && (*p >= 0x20 || *p == '\t'))
            ++p;
        para.add(QStringView(s, p - s), format);
        if (p == end)
            break;
        if (*p == '\r' || *p == '\n') {
            if (*p == '\r' && p + 1 < end && p[1] == '\n')
                ++p;
            out.push_back(para.paragraph(true));
            para.clear();
        }
        ++p;
    }
    if (!para.isEmpty())
        out.push_back(para.paragraph(false));
    return out;
}

// ---- automatic link detection

const char* const kLinkPrefixes[] = {"http://", "https://", "ftp://", "mailto:", "www."};

bool startsWithCi(QStringView s, const char* prefix)
{
    return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

bool endsLink(QChar c)
{
    return c.isSpace() || c == QChar::LineSeparator || c.unicode() < 0x20 || c == QLatin1Char('<')
           || c == QLatin1Char('>') || c == QLatin1Char('"') || c == QLatin1Char('{') || c == QLatin1Char('}')
           || c == QLatin1Char('|') || c == QLatin1Char('\\') || c == QLatin1Char('^') || c == QLatin1Char('`');
}

bool mayHoldLink(const QString& text)
{
    // Each of the three needs a colon or a w; most rows hold neither, and one look
    // for both is cheaper than three searches, one of them blind to case.
    const bool candidate = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char(':') || c == QLatin1Char('w') || c == QLatin1Char('W');
    });
    return candidate
           && (text.contains(QLatin1String("://")) || text.contains(QLatin1String("www."), Qt::CaseInsensitive)
               || text.contains(QLatin1String("mailto:"), Qt::CaseInsensitive));
}

// Finds addresses in a block's text and makes them links. The runs are spread out to one format
// per character, changed there, and packed into runs again, so a link may begin or end in the
// middle of a run.
void detectLinks(RtfBlock& block, RtfTables& tables)
{
    if (!mayHoldLink(block.text))
        return;
    const int n = int(block.text.size());
    std::vector<uint32_t> formats(static_cast<size_t>(n));
    for (int r = 0; r < block.runCount(); ++r) {
        const RtfRun run = block.run(r);
        const uint32_t e = r + 1 < block.runCount() ? block.run(r + 1).start : uint32_t(n);
        std::fill(formats.begin() + run.start, formats.begin() + e, run.format);
    }
    bool changed = false;
    const int cells = block.isRow() ? block.cellCount : 1;
    // Cell texts lie back to back without a separator, so each cell is searched alone; otherwise a
    // link could run on into the next cell.
    for (int c = 0; c < cells; ++c) {
        const int cs = block.isRow() ? block.cellTextStart(c) : 0;
        const int ce = block.isRow() ? block.cellTextEnd(c) : n;
        for (int i = cs; i < ce; ++i) {
            // A link cannot begin in the middle of a word. The first character of a cell has no
            // such neighbour, even if the cell before it ended in a letter.
            if (i > cs && block.text[i - 1].isLetterOrNumber())
                continue;
            const QStringView rest = QStringView(block.text).mid(i, ce - i);
            const char* prefix = nullptr;
            for (const char* p : kLinkPrefixes)
                if (startsWithCi(rest, p)) {
                    prefix = p;
                    break;
                }
            if (!prefix)
                continue;
            int e = i + int(std::strlen(prefix));
            while (e < ce && !endsLink(block.text[e]))
                ++e;
            // Punctuation at the end belongs to the sentence around the link.
            while (e > i && QStringView(u".,;:!?)]'").contains(block.text[e - 1]))
                --e;
            // Nothing is left beyond the prefix, so there is no address.
            if (e <= i + int(std::strlen(prefix)))
                continue;
            bool inLink = false;
            // Text that a field already linked keeps its own target.
            for (int k = i; k < e && !inLink; ++k)
                inLink = tables.formatAt(formats[size_t(k)]).link != 0;
            if (inLink) {
                // The loop then also steps over the character at e. It ended the link or was
                // trimmed from it, and none of these can start a prefix.
                i = e;
                continue;
            }
            QString target = block.text.mid(i, e - i);
            // Done before the check below, which accepts only targets with a scheme.
            if (std::strcmp(prefix, "www.") == 0)
                target.prepend(QLatin1String("http://"));
            if (!RtfReader::IsOpenableLink(target))
                continue;
            const uint32_t link = tables.link(target);
            for (int k = i; k < e; ++k) {
                // Changes each character's own format, so bold and background stay as they were.
                RtfRunFormat f = tables.formatAt(formats[size_t(k)]);
                f.color = kLinkFormat.color;
                f.underline = true;
                f.link = link;
                formats[size_t(k)] = tables.format(f);
            }
            changed = true;
            i = e;
        }
    }
    if (!changed)
        return;
    // The cell end offsets come first in meta and do not change, since the text is the same.
    std::vector<uint32_t> meta(block.meta.begin(), block.meta.begin() + block.cellCount);
    for (int i = 0; i < n; ++i)
        if (i == 0 || formats[size_t(i)] != formats[size_t(i - 1)]) {
            meta.push_back(uint32_t(i));
            meta.push_back(formats[size_t(i)]);
        }
    block.meta = std::move(meta);
}

} // namespace

namespace RtfReader {

// Accepts a target only if it has one of the listed schemes, in any case, with something after it,
// and holds no blanks or control characters.
bool IsOpenableLink(QStringView target)
{
    static const char* const schemes[] = {"http://", "https://", "ftp://", "mailto:"};
    for (QChar c : target)
        if (c.unicode() < 0x21 || c.unicode() == 0x7F)
            return false;
    for (const char* s : schemes)
        if (startsWithCi(target, s) && target.size() > qsizetype(std::strlen(s)))
            return true;
    return false;
}

// Extracts the target of a HYPERLINK field instruction. Returns an empty string for other kinds of
// field and for targets that IsOpenableLink refuses.
QString HyperlinkTarget(QStringView instruction)
{
    QStringView s = instruction.trimmed();
    if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    s = s.mid(9);
    // The keyword must end here, so a longer word that merely begins with it does not count.
    if (s.isEmpty() || !s.front().isSpace())
        return {};
    s = s.trimmed();
    QStringView target;
    if (s.startsWith(QLatin1Char('"'))) {
        const qsizetype close = s.indexOf(QLatin1Char('"'), 1);
        // Without a closing quote the rest of the instruction is the target; with one, whatever
        // follows it is ignored.
        target = close < 0 ? s.mid(1) : s.mid(1, close - 1);
    } else {
        qsizetype e = 0;
        // Unquoted, the target ends at the first blank. An instruction that opens with a switch
        // such as \l yields the switch itself, which is then refused for having no scheme.
        while (e < s.size() && !s[e].isSpace())
            ++e;
        target = s.left(e);
    }
    return IsOpenableLink(target) ? target.toString() : QString();
}

// The signature must be the very first characters; with a blank before it the text is read as
// plain. `links` governs only the search for addresses in the text: links from RTF fields are made
// either way.
std::vector<RtfBlock> Read(const QString& text, const RtfCharFormat& base, RtfTables& tables, bool links)
{
    std::vector<RtfBlock> blocks = text.startsWith(QLatin1String("{\\rtf")) ? Parser(base, tables).run(text)
                                                                             : readPlain(text, base, tables);
    if (links)
        for (RtfBlock& b : blocks)
            detectLinks(b, tables);
    return blocks;
}

} // namespace RtfReader
