/*
 * Checks that RTF fragments turn into the right blocks, cells, colours and links, and that the
 * document model stays consistent through appends, edits, undo and slices. Most tests push
 * fragments through Doc::add, which reads the text against the document's own tables and appends
 * the result, and then compare plain text, cell geometry or run formats with written-out values.
 * checkInvariants is the common structural check after appends and edits. Document positions count
 * text plus marks, while run and cell offsets index the text of one block, and the expected
 * numbers depend on keeping the two apart.
 */
#include "platform/RtfReader.h"

#include "RtfTemplateSamples.h"

#include <QRgb>
#include <gtest/gtest.h>
#include <random>

using namespace RtfSamples;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGrey = qRgb(160, 160, 160);
// The fields are text colour, background and bold. Each style differs from kPlain in at least one
// of them, so a test can tell what came from the base format and what the RTF set itself.
const RtfCharFormat kPlain{kBlack, kWhite, false};
const RtfCharFormat kStyle1{kRed, kWhite, false};
const RtfCharFormat kStyle5{kBlack, kGrey, true};
const RtfCharFormat kStyle9{kWhite, kRed, false};

struct Doc
{
    RtfDocument doc;
    void add(const QString& text, const RtfCharFormat& base = kPlain)
    {
        // The reader gets the tables of the document it is appended to, because runs and rows
        // store indexes into those tables and not the formats or cell geometry themselves.
        doc.append(RtfReader::Read(text, base, doc.tables()));
    }
    // Needs at least one block: on an empty document the index would be -1.
    const RtfBlock& last() const { return doc.block(doc.blockCount() - 1); }
    QString all() const { return doc.plainText(0, doc.length()); }
};

// Cell bounds index b.text, not document positions, and the end is exclusive.
QString cellText(const RtfBlock& b, int c)
{
    return b.text.mid(b.cellTextStart(c), b.cellTextEnd(c) - b.cellTextStart(c));
}

// textIndex counts from the start of the block's text. The block maps it to a format index, which
// the tables turn into the format.
const RtfRunFormat& formatAt(const RtfDocument& d, const RtfBlock& b, int textIndex)
{
    return d.tables().formatAt(b.formatAtText(textIndex));
}

// Format of the first character of `needle` in the block's text.
const RtfRunFormat& formatOf(const RtfDocument& d, const RtfBlock& b, const QString& needle)
{
    const qsizetype i = b.text.indexOf(needle);
    EXPECT_GE(i, 0) << needle.toStdString();
    // EXPECT_GE records a miss but does not stop the test, so the -1 of a missing needle is
    // clamped to 0 before the lookup. If the needle occurs more than once, the first match counts.
    return formatAt(d, b, int(std::max<qsizetype>(i, 0)));
}

// Walks the blocks once and compares them with running totals and with the tables. A failed ASSERT
// returns from this function alone, so a caller that must stop as well wraps the call in
// ASSERT_NO_FATAL_FAILURE.
void checkInvariants(const RtfDocument& d)
{
    int64_t pos = 0;
    for (int i = 0; i < d.blockCount(); ++i) {
        const RtfBlock& b = d.block(i);
        // A block starts where the lengths before it add up to: "abc \n" and "def \n" take 5
        // positions each, so the third block starts at 10.
        ASSERT_EQ(d.blockStart(i), pos) << i;
        pos += b.length();
        // An append continues an open paragraph at the end of the document. With another block
        // behind it, an open paragraph would lack the mark that separates the two.
        if (!b.isRow() && !b.closed) {
            ASSERT_EQ(i, d.blockCount() - 1) << "open paragraph in the middle";
        }
        uint32_t previous = 0;
        for (int r = 0; r < b.runCount(); ++r) {
            // Strictly rising starts mean that no two runs begin at the same character. Run 0 is
            // exempt, since previous is still 0 there and its own start may be 0 too.
            ASSERT_TRUE(r == 0 || b.run(r).start > previous);
            // The bound is at least 1, so a block with empty text may still hold a run at 0.
            ASSERT_LT(int(b.run(r).start), std::max<qsizetype>(b.text.size(), 1));
            ASSERT_LT(int(b.run(r).format), d.tables().formatCount());
            previous = b.run(r).start;
        }
        if (b.isRow()) {
            // The number of cells is kept in the block and again as the size of the shared
            // geometry; code that walks one by the other relies on their being equal.
            ASSERT_EQ(size_t(b.cellCount), d.tables().geometryAt(b.geometry).size());
            for (int c = 0; c < b.cellCount; ++c)
                ASSERT_LE(b.cellTextStart(c), b.cellTextEnd(c));
            // The last cell has to reach the end of the text, or characters would belong to no
            // cell.
            ASSERT_EQ(b.cellTextEnd(b.cellCount - 1), b.text.size());
        }
    }
    ASSERT_EQ(pos, d.length());
}

struct CellExpect
{
    const char* text;
    int right;
    // The order of the letters does not matter: "TRB" and "RTB" give the same mask.
    const char* sides; // of "LTRB"
    int width;
    // qRgb sets the alpha byte to 255, so even black is 0xff000000 and 0 stays free as the mark
    // for no shading.
    QRgb shading; // 0: none
};

struct RowCase
{
    const char* name;
    const char* format;
    // Texts for the template's conversions in their order; numbers are passed as text too.
    QStringList args;
    std::vector<CellExpect> cells;
};

// Sets one bit at the position of each RtfSide value, the form in which the geometry keeps its
// borders. Any letter other than L, T or R sets the bottom bit, so the strings must keep to the
// four letters.
uint8_t sideMask(const char* sides)
{
    uint8_t m = 0;
    for (const char* s = sides; *s; ++s)
        m |= uint8_t(1u << (*s == 'L' ? RtfLeft : *s == 'T' ? RtfTop : *s == 'R' ? RtfRight : RtfBottom));
    return m;
}

} // namespace

// Reads each template into a fresh document and compares the single row with its table entry.
// Blanks in the expected texts are significant: the first blank after a control word is its
// delimiter and vanishes, a second one is text. So "\intbl  %u \cell" filled with 1 reads " 1 ".
TEST(RtfReader, EveryTemplateRowHasTheCellsTheRtfDefines)
{
    // The link is filled first and then handed to k5025 as an argument, which nests a whole field
    // in a cell. The cell text shows the field's result, not its address.
    const QString link = Fill(k5024, {"host.example", "host.example"});
    // Rows 5008, 5016 and 5018 to 5020 ask for background colour 2 with no colour table or with a
    // single colour in it, so their cells are expected to be unshaded.
    const std::vector<RowCase> cases = {
        {"5500", k5500, {}, {{" Ping # ", 1000, "LTRB", 15, kGrey}, {" IP Address ", 3000, "LTRB", 15, kGrey},
                             {" RTT(ms) ", 4000, "LTRB", 15, kGrey}, {" TTL ", 5000, "LTRB", 15, kGrey},
                             {" Bytes Received ", 7000, "LTRB", 15, kGrey}}},
        {"5001", k5001, {"1", "10.0.0.1", "23", "64", "32"},
         {{" 1 ", 1000, "LTB", 10, 0}, {"10.0.0.1  ", 3000, "TB", 10, 0}, {" 23 ", 4000, "TB", 10, 0},
          {" 64 ", 5000, "TB", 10, 0}, {" 32 ", 7000, "TRB", 10, 0}}},
        {"5002", k5002, {"abc"}, {{"Returned Data:  abc", 7000, "LTRB", 10, 0}}},
        {"5005", k5005, {}, {{" Hops", 1000, "LTRB", 15, kGrey}, {" IP Address ", 3000, "LTRB", 15, kGrey},
                             {" RTT(ms)", 4000, "LTRB", 15, kGrey}}},
        {"5006", k5006, {}, {{" Hops ", 1000, "LTRB", 15, kGrey}, {" IP Address ", 3000, "LTRB", 15, kGrey},
                             {" RTT(ms) ", 4000, "LTRB", 15, kGrey}, {" DNS Name ", 9000, "LTRB", 15, kGrey}}},
        {"5007", k5007, {"3", "10.0.0.3", "5", "No DNS Name Found"},
         {{" 3", 1000, "LTB", 10, 0}, {" 10.0.0.3", 3000, "TB", 10, 0}, {" 5", 4000, "TB", 10, 0},
          {" No DNS Name Found", 9000, "TRB", 10, 0}}},
        {"5008", k5008, {"3", "10.0.0.3", "5", "r3.example"},
         {{" 3", 1000, "LTB", 10, 0}, {" 10.0.0.3", 3000, "TB", 10, 0}, {" 5", 4000, "TB", 10, 0},
          {" r3.example", 9000, "TRB", 10, 0}}},
        {"5009", k5009, {"3", "10.0.0.3", "5"},
         {{" 3", 1000, "LTB", 10, 0}, {" 10.0.0.3", 3000, "TB", 10, 0}, {" 5", 4000, "TRB", 10, 0}}},
        {"5010", k5010, {"4", "TIMED OUT"}, {{" 4 ", 1000, "LTB", 10, kRed}, {" TIMED OUT ", 4000, "TRB", 10, kRed}}},
        {"5011", k5011, {"4", "TIMED OUT"}, {{" 4 ", 1000, "LTB", 10, kRed}, {" TIMED OUT ", 9000, "TRB", 10, kRed}}},
        {"5012", k5012, {"4", "TIMED OUT"}, {{" 4 ", 1000, "LTB", 10, kRed}, {" TIMED OUT ", 7000, "TRB", 10, kRed}}},
        {"5013", k5013, {}, {{" IP Address ", 2000, "LTRB", 15, kGrey}, {" RTT(ms) ", 3000, "LTRB", 15, kGrey}}},
        {"5014", k5014, {"10.0.1.2", "5"}, {{" 10.0.1.2 ", 2000, "LTB", 10, 0}, {" 5 ", 3000, "RTB", 10, 0}}},
        {"5015", k5015, {}, {{" IP Address ", 2000, "LTRB", 15, kGrey}, {" RTT(ms) ", 3000, "LTRB", 15, kGrey},
                             {" DNS Name ", 8000, "LTRB", 15, kGrey}}},
        {"5016", k5016, {"10.0.1.2", "5", "h2.example"},
         {{" 10.0.1.2", 2000, "LTB", 10, 0}, {" 5", 3000, "TB", 10, 0}, {" h2.example", 8000, "TRB", 10, 0}}},
        {"5017", k5017, {"10.0.1.3", "----"}, {{" 10.0.1.3 ", 2000, "LTB", 10, 0}, {" ---- ", 3000, "RTB", 10, 0}}},
        {"5018", k5018, {"10.0.1.3", "----", "h3.example"},
         {{" 10.0.1.3", 2000, "LTB", 10, 0}, {" ----", 3000, "TB", 10, 0}, {" h3.example", 8000, "TRB", 10, 0}}},
        {"5019", k5019, {"10.0.1.2", "5", " No DNS Name Found"},
         {{" 10.0.1.2", 2000, "LTB", 10, 0}, {" 5", 3000, "TB", 10, 0}, {" No DNS Name Found", 8000, "TRB", 10, 0}}},
        {"5020", k5020, {"10.0.1.3", "----", " No DNS Name Found"},
         {{" 10.0.1.3", 2000, "LTB", 10, 0}, {" ----", 3000, "TB", 10, 0}, {"  No DNS Name Found", 8000, "TRB", 10, 0}}},
        {"5021", k5021, {"IP addresses:", "10.0.0.1"},
         {{" IP addresses: ", 1500, "LTB", 10, 0}, {"   10.0.0.1 ", 5000, "LTRB", 10, 0}}},
        {"5022", k5022, {"", "10.0.0.2"}, {{"  ", 1500, "LB", 10, 0}, {"   10.0.0.2 ", 5000, "LTRB", 10, 0}}},
        {"5023", k5023, {"", "10.0.0.3"}, {{"  ", 1500, "L", 10, 0}, {"   10.0.0.3 ", 5000, "LTRB", 10, 0}}},
        {"5025", k5025, {"Official Name:", link},
         {{" Official Name: ", 1500, "LTB", 10, 0}, {"  host.example ", 5000, "LTRB", 10, 0}}},
    };
    for (const RowCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        Doc d;
        d.add(Rtf(Fill(rc.format, rc.args)));
        checkInvariants(d.doc);
        // Exactly one block: the "\pard }" that follows \row must not leave an empty paragraph
        // behind.
        ASSERT_EQ(d.doc.blockCount(), 1);
        const RtfBlock& b = d.last();
        ASSERT_TRUE(b.isRow());
        ASSERT_EQ(size_t(b.cellCount), rc.cells.size());
        const auto& geometry = d.doc.tables().geometryAt(b.geometry);
        QString plain;
        for (size_t c = 0; c < rc.cells.size(); ++c) {
            const CellExpect& e = rc.cells[c];
            SCOPED_TRACE(c);
            EXPECT_EQ(cellText(b, int(c)), QString::fromUtf8(e.text));
            EXPECT_EQ(geometry[c].right, e.right);
            EXPECT_EQ(geometry[c].borders, sideMask(e.sides));
            // Sides without a border are checked as well and must have width 0, so a width cannot
            // linger from another side or cell.
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(geometry[c].borderWidth[s], geometry[c].hasBorder(RtfSide(s)) ? e.width : 0) << s;
            EXPECT_EQ(geometry[c].shaded, e.shading != 0);
            if (e.shading) {
                EXPECT_EQ(geometry[c].shading, e.shading);
            }
            // Tabs stand between cells and a line feed ends the row, so the last cell gets no tab.
            plain += QString::fromUtf8(e.text) + (c + 1 < rc.cells.size() ? "\t" : "\n");
        }
        EXPECT_EQ(d.all(), plain);
        // Beyond its text a row takes one position per cell and one for itself. Positions in a row
        // can therefore differ from offsets in its plain text.
        EXPECT_EQ(d.doc.length(), b.text.size() + b.cellCount + 1);
    }
}

// Follows each part of a run format to its source: the base format given to the append, the colour
// table of the fragment, or a control word whose effect ends with its group.
TEST(RtfReader, TemplateColoursBoldAndLinks)
{
    Doc d;
    // The RTF sets no text background here, so the grey has to come from kStyle5. The grey of the
    // cell itself is kept in the geometry.
    d.add(Rtf(Fill(k5500)), kStyle5);
    const RtfBlock& heading = d.last();
    EXPECT_TRUE(formatOf(d.doc, heading, "Ping #").bold);
    EXPECT_EQ(formatOf(d.doc, heading, "Ping #").background, kGrey);
    d.add(Rtf(Fill(k5005)), kPlain);
    EXPECT_TRUE(formatOf(d.doc, d.last(), "IP Address").bold); // "\b0" only at the end of the group
    d.add(Rtf(Fill(k5006)), kPlain);
    EXPECT_TRUE(formatOf(d.doc, d.last(), "Hops").bold);
    EXPECT_FALSE(formatAt(d.doc, d.last(), d.last().cellTextEnd(0) - 1).bold); // the blank after the group

    // \cf1 stands in the middle of the group, so the label before it keeps the base colour and the
    // payload after it turns blue.
    d.add(Rtf(Fill(k5002, {"payload"})));
    EXPECT_EQ(formatOf(d.doc, d.last(), "Returned").color, kBlack);
    EXPECT_EQ(formatOf(d.doc, d.last(), "payload").color, kBlue);

    d.add(Rtf(Fill(k5007, {"3", "10.0.0.3", "5", "No DNS Name Found"})));
    EXPECT_EQ(formatOf(d.doc, d.last(), "No DNS").color, kGrey);
    EXPECT_EQ(formatOf(d.doc, d.last(), "10.0.0.3").color, kBlack);

    // Style 1 rows are red except where the fragment sets its own colour 1 (black).
    d.add(Rtf(Fill(k5018, {"10.0.1.3", "----", "h3.example"})), kStyle1);
    EXPECT_EQ(formatOf(d.doc, d.last(), "10.0.1.3").color, kRed);
    EXPECT_EQ(formatOf(d.doc, d.last(), "h3.example").color, kBlack);

    // The fragment's colour table holds red, but the row uses it just for cell shading. The text
    // keeps the white on red of kStyle9.
    d.add(Rtf(Fill(k5012, {"7", "TIMED OUT"})), kStyle9);
    EXPECT_EQ(formatOf(d.doc, d.last(), "TIMED").color, kWhite);
    EXPECT_EQ(formatOf(d.doc, d.last(), "TIMED").background, kRed);

    // The nested field brings no colour table of its own; its \cf1 becomes blue through the table
    // of the surrounding row.
    d.add(Rtf(Fill(k5025, {"Alias:", Fill(k5024, {"alias.example", "alias.example"})})));
    const RtfBlock& row = d.last();
    const RtfRunFormat& linked = formatOf(d.doc, row, "alias.example");
    EXPECT_EQ(d.doc.tables().linkAt(linked.link), "http://alias.example");
    EXPECT_TRUE(linked.underline);
    EXPECT_EQ(linked.color, kBlue);
    // Link index 0 stands for no link, which is what text outside the field must carry.
    EXPECT_EQ(formatOf(d.doc, row, "Alias").link, 0u);
    EXPECT_EQ(formatAt(d.doc, row, row.cellTextEnd(1) - 1).link, 0u); // the blank after the field
    checkInvariants(d.doc);
}

// Four fragments give five blocks, because the second begins with a blank and \par, which makes a
// paragraph of one blank before the "Starting ping" line.
TEST(RtfReader, ParagraphTemplatesAndTheBanner)
{
    Doc d;
    d.add(Rtf(QString::fromLatin1(k2000)));
    d.add(Rtf(QStringLiteral(" \\par {Starting ping to host.example - Jan 01, 2024  10:00:00} \\par }")),
          {kBlack, kWhite, true});
    d.add(Rtf(Fill(k5003, {"3", "4", "25.0", "%"})));
    d.add(Rtf(Fill(k5004, {"30", "10", "20"})));
    checkInvariants(d.doc);
    ASSERT_EQ(d.doc.blockCount(), 5);
    // The first line feed comes from \line and lies inside block 0: plainText writes the line
    // separator the same way as a paragraph mark.
    EXPECT_EQ(d.all(), "Korvex 2.0 Network diagnostics by Ostrel Software\nhttp://www.ostrel.example   "
                       "support@ostrel.example \n \nStarting ping to host.example - Jan 01, 2024  10:00:00 \n"
                       "3 of 4 packets returned successfully : 25.0% PACKET LOSS \n"
                       "Round Trip Time (in milliseconds) Maximum/ Minimum/Average: 30/10/20\n");
    const RtfBlock& banner = d.doc.block(0);
    EXPECT_TRUE(banner.text.contains(QChar::LineSeparator));
    EXPECT_EQ(d.doc.tables().linkAt(formatOf(d.doc, banner, "support@").link), "mailto:support@ostrel.example");
    EXPECT_TRUE(formatOf(d.doc, banner, "support@").underline);
    EXPECT_EQ(formatOf(d.doc, banner, "support@").color, kBlack); // no colour table: \cf1 keeps the base
    // This address stands in the banner as ordinary text with no field around it, so the reader
    // has to recognise it by itself.
    EXPECT_EQ(d.doc.tables().linkAt(formatOf(d.doc, banner, "http://www").link), "http://www.ostrel.example");
    EXPECT_TRUE(formatOf(d.doc, d.doc.block(2), "Starting").bold);
    // Length counts one per paragraph mark: the line break is one character.
    int64_t expected = 0;
    for (int i = 0; i < d.doc.blockCount(); ++i)
        expected += d.doc.block(i).text.size() + 1;
    EXPECT_EQ(d.doc.length(), expected);
}

// A fragment without \par leaves its paragraph open, and the next append adds to that block
// instead of starting another. The length shows it: "abc" counts 3 while open, as there is no mark
// yet.
TEST(RtfReader, OpenParagraphContinuesAndRowsCloseIt)
{
    Doc d;
    d.add(Rtf("{abc}}"));
    ASSERT_EQ(d.doc.blockCount(), 1);
    EXPECT_FALSE(d.last().closed);
    EXPECT_EQ(d.doc.length(), 3);
    d.add(Rtf("{\\b def}\\par }"));
    ASSERT_EQ(d.doc.blockCount(), 1);
    EXPECT_EQ(d.last().text, "abcdef");
    EXPECT_TRUE(formatOf(d.doc, d.last(), "def").bold);
    EXPECT_FALSE(formatOf(d.doc, d.last(), "abc").bold);
    d.add(Rtf("{tail}}"));
    // A row cannot continue a paragraph, so "tail" is closed first and gains its mark. That gives
    // three blocks: "abcdef", "tail" and the row.
    d.add(Rtf(Fill(k5014, {"10.0.0.9", "1"})));
    ASSERT_EQ(d.doc.blockCount(), 3);
    EXPECT_TRUE(d.doc.block(1).closed);
    EXPECT_EQ(d.all(), "abcdef\ntail\n 10.0.0.9 \t 1 \n");
    // This text has no RTF header and is taken as plain text. \r\n makes one break, and the last
    // line stays open.
    d.add(QStringLiteral("plain line\r\nsecond"));
    EXPECT_EQ(d.all(), "abcdef\ntail\n 10.0.0.9 \t 1 \nplain line\nsecond");
    checkInvariants(d.doc);
}

TEST(RtfReader, InsertionFormatIsTheBaseOfEachFragmentOnly)
{
    Doc d;
    d.add(Rtf("{first} \\par }"), kStyle1);
    // \cf0, \plain and a colour index without a table entry all lead back to the insertion colour,
    // which is blue here and not a fixed black.
    d.add(Rtf("{\\cf0 auto} {\\plain plain} {\\b\\cf2 nocolour} \\par }"), {kBlue, kWhite, false});
    // Closing the inner group ends bold but keeps green, which the outer group set; closing the
    // outer one returns to the black of the base.
    d.add(Rtf("{\\colortbl;\\red0\\green128\\blue0;}{\\cf1 green {\\b inner} back} after\\par }"), kPlain);
    EXPECT_EQ(formatOf(d.doc, d.doc.block(0), "first").color, kRed);
    EXPECT_EQ(formatOf(d.doc, d.doc.block(1), "auto").color, kBlue);
    EXPECT_EQ(formatOf(d.doc, d.doc.block(1), "plain").color, kBlue);
    EXPECT_EQ(formatOf(d.doc, d.doc.block(1), "nocolour").color, kBlue); // index beyond the table
    EXPECT_TRUE(formatOf(d.doc, d.doc.block(1), "nocolour").bold);
    const RtfBlock& b = d.doc.block(2);
    EXPECT_EQ(formatOf(d.doc, b, "green").color, qRgb(0, 128, 0));
    EXPECT_TRUE(formatOf(d.doc, b, "inner").bold);
    EXPECT_FALSE(formatOf(d.doc, b, "back").bold);
    EXPECT_EQ(formatOf(d.doc, b, "back").color, qRgb(0, 128, 0));
    EXPECT_EQ(formatOf(d.doc, b, "after").color, kBlack);
    // The colour table of one fragment does not reach the next one.
    d.add(Rtf("{\\cf1 again}\\par }"), kPlain);
    EXPECT_EQ(formatOf(d.doc, d.last(), "again").color, kBlack);
}

TEST(RtfReader, EscapesUnicodeAndCodePage)
{
    Doc d;
    d.add(Rtf("a\\}\\{\\\\b \\'e9\\'80 \\u8364?\\uc0\\u8212 x {\\uc2\\u20013 ??y}\\u-10179\\u-8704 "
              "\\~\\tab z\\emdash\\par }"));
    ASSERT_EQ(d.doc.blockCount(), 1);
    EXPECT_EQ(d.last().text, QString::fromUtf8("a}{\\b é€ €—x 中y😀\u00A0\tz—"));
}

TEST(RtfReader, LinkTargetsOnlyForWebAndMail)
{
    // An unquoted address ends at white space and a quoted one at its closing quote, so a switch
    // such as \o after it is left out. A blank inside the quotes makes the address invalid.
    EXPECT_EQ(RtfReader::HyperlinkTarget(u"HYPERLINK http://a.example "), "http://a.example");
    EXPECT_EQ(RtfReader::HyperlinkTarget(u" HYPERLINK \"https://a.example/x y\" "), QString());
    EXPECT_EQ(RtfReader::HyperlinkTarget(u"HYPERLINK \"https://a.example/x\" \\o tip"), "https://a.example/x");
    EXPECT_EQ(RtfReader::HyperlinkTarget(u"HYPERLINK mailto:a@b.example"), "mailto:a@b.example");
    // These must all give an empty target: other schemes, a local path, a scheme with nothing
    // behind it, the keyword without a following blank, and a different kind of field.
    for (const char16_t* bad : {u"HYPERLINK file:///etc/passwd", u"HYPERLINK \"javascript:alert(1)\"",
                                u"HYPERLINK /usr/bin/xterm", u"HYPERLINK http://", u"HYPERLINKhttp://a", u"INCLUDETEXT x"})
        EXPECT_EQ(RtfReader::HyperlinkTarget(bad), QString()) << QString::fromUtf16(bad).toStdString();

    Doc d;
    d.add(Rtf("{\\field{\\*\\fldinst{HYPERLINK file:///etc/passwd }}{\\fldrslt{\\ul click}}} "
              "see www.example.org, or ftp://files.example/x. \\par }"));
    const RtfBlock& b = d.last();
    // A refused target costs the text its link, but the result is still shown with its own
    // underline.
    EXPECT_EQ(formatOf(d.doc, b, "click").link, 0u);
    EXPECT_TRUE(formatOf(d.doc, b, "click").underline);
    EXPECT_EQ(d.doc.tables().linkAt(formatOf(d.doc, b, "www.").link), "http://www.example.org");
    EXPECT_EQ(formatOf(d.doc, b, ", or").link, 0u);
    EXPECT_EQ(d.doc.tables().linkAt(formatOf(d.doc, b, "ftp:").link), "ftp://files.example/x");
    EXPECT_EQ(formatOf(d.doc, b, ". ").link, 0u);

    // No colon and no small w: the capitals alone still make a link.
    Doc upper;
    upper.add(Rtf("{see WWW.EXAMPLE.ORG today} \\par }"));
    EXPECT_EQ(upper.doc.tables().linkAt(formatOf(upper.doc, upper.last(), "WWW.").link), "http://WWW.EXAMPLE.ORG");
}

// Appends each odd fragment between known content and checks three things: the model stays
// consistent, what was there before reads the same, and a normal row still works afterwards.
TEST(RtfReader, HostileFragmentsNeverHurtWhatIsShown)
{
    QString binary = "{\\rtf1 ";
    for (int c = 0; c < 0x20; ++c)
        binary += QChar(c);
    // The two unpaired surrogates are kept apart by 0xFFFF so that they cannot form a valid pair.
    binary += QChar(0xD800);
    binary += QChar(0xFFFF);
    binary += QChar(0xDC00);
    binary += "x\\'\\'zz\\'4";

    const QString deep = "{\\rtf1 " + QString(10000, '{') + "deep" + QString(10000, '}') + "\\par }";
    QString manyCells = "{\\rtf1 \\trowd ";
    for (int c = 1; c <= 100; ++c)
        manyCells += QString("\\cellx%1").arg(c * 100);
    for (int c = 1; c <= 100; ++c)
        manyCells += QString("\\intbl c%1\\cell ").arg(c);
    manyCells += "\\row }";

    // The truncated cases stop in the middle of a control word or an escape, where a parser would
    // look for a next character. The huge ones carry numbers far outside the useful range of their
    // control word.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"unbalanced open", "{\\rtf1 {{{{ abc \\b bold"},
        {"unbalanced close", "{\\rtf1 }}}}} abc \\par }}}"},
        {"host unescaped", Rtf(Fill(k5014, {"a}}}b\\c\\", "5"}))},
        {"host unescaped open", Rtf(Fill(k5016, {"{{{\\*\\x", "5", "n{"}))},
        {"long data", Rtf(Fill(k5002, {QString(5000, 'x')}))},
        {"binary", binary},
        {"truncated border", "{\\rtf1 \\trowd \\clbrdr"},
        {"truncated hex", "{\\rtf1 \\'"},
        {"truncated u", "{\\rtf1 \\u"},
        {"truncated minus", "{\\rtf1 \\cellx-"},
        {"lone backslash", "{\\rtf1 \\"},
        {"huge u", "{\\rtf1 \\u99999999999999999 x\\u-99999999999 y\\u65536 z\\par }"},
        {"huge bin", "{\\rtf1 \\bin999999999 abc}"},
        {"deep", deep},
        {"odd cellx", "{\\rtf1 \\trowd\\cellx99999999\\cellx-5\\cellx10 \\intbl a\\cell b\\cell c\\cell d\\cell\\row }"},
        {"many cells", manyCells},
        {"huge colour index", "{\\rtf1 {\\colortbl;\\red999\\green-4\\blue1;}\\cf99999999 x\\clcbpat-1\\cellx5\\row }"},
        {"unknown destination", "{\\rtf1 {\\*\\unknown {nested \\par} stuff} visible\\par}"},
        {"row without trowd", "{\\rtf1 \\intbl a\\cell b\\cell\\row }"},
        {"par inside cell", "{\\rtf1 \\trowd \\cellx1000 \\intbl one\\par two\\cell \\row }"},
        {"field without result", "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK http://x.example \\par \\cell }}} after\\par }"},
        {"empty", ""},
        {"only header", "{\\rtf1"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        Doc d;
        d.add(Rtf(Fill(k5014, {"10.0.0.1", "1"})));
        // The paragraph is closed, so the fragment under test cannot extend it, and everything up
        // to the recorded length has to stay as it is.
        d.add(Rtf("{kept} \\par }"));
        const QString before = d.all();
        const int64_t length = d.doc.length();
        const int blocks = d.doc.blockCount();
        d.add(text);
        checkInvariants(d.doc);
        ASSERT_GE(d.doc.blockCount(), blocks);
        EXPECT_EQ(d.doc.plainText(0, length), before);
        // Open groups, a skipped destination or a half-defined row must not carry over into the
        // next fragment, which this row would show.
        d.add(Rtf(Fill(k5014, {"10.0.0.2", "2"})));
        checkInvariants(d.doc);
        ASSERT_TRUE(d.last().isRow());
        EXPECT_EQ(cellText(d.last(), 0), " 10.0.0.2 ");
        EXPECT_EQ(cellText(d.last(), 1), " 2 ");
    }
}

TEST(RtfReader, HostileDetailsReadSensibly)
{
    Doc d;
    // The argument is a\}\{\\b once the C++ escapes are resolved, and the cell shows it as a}{\b
    // between the two blanks of the template.
    d.add(Rtf(Fill(k5014, {"a\\}\\{\\\\b", "5"})));
    EXPECT_EQ(cellText(d.last(), 0), " a}{\\b ");

    // Unescaped braces in a host name cannot take the row's cells apart.
    Doc u;
    // The first spare brace closes the outer group and the others find nothing to close. The row
    // still has to go on, since the text and \cell come after them.
    u.add(Rtf(Fill(k5014, {"a}}}b", "5"})));
    ASSERT_EQ(u.doc.blockCount(), 1);
    ASSERT_TRUE(u.last().isRow());
    EXPECT_EQ(cellText(u.last(), 0), " ab ");
    EXPECT_EQ(cellText(u.last(), 1), " 5 ");

    Doc many;
    QString manyCells = "{\\rtf1 \\trowd ";
    for (int c = 1; c <= 100; ++c)
        manyCells += QString("\\cellx%1").arg(c * 100);
    for (int c = 1; c <= 100; ++c)
        manyCells += QString("\\intbl c%1\\cell ").arg(c);
    many.add(manyCells + "\\row }");
    ASSERT_EQ(many.doc.blockCount(), 1);
    // The row is expected to hold 63 cells although 100 edges are defined, so text meant for later
    // cells has to land in one that exists.
    EXPECT_EQ(many.last().cellCount, 63);
    EXPECT_TRUE(many.all().contains("c100")); // extra cells join the last one

    Doc odd;
    // Two edges, the second far left of the first, for three cells. The reader has to supply a
    // third edge and put them in rising order; the exact positions are left open here.
    odd.add("{\\rtf1 \\trowd\\cellx99999999\\cellx-5 \\intbl a\\cell b\\cell c\\cell\\row }");
    const auto& g = odd.doc.tables().geometryAt(odd.last().geometry);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_LT(g[0].right, g[1].right);
    EXPECT_LT(g[1].right, g[2].right);

    Doc bin;
    // \bin3 declares the next three characters, {}}, to be raw data. Read as braces they would
    // close the outer group before "abc".
    bin.add("{\\rtf1 \\bin3 {}}abc\\par }");
    EXPECT_EQ(bin.all(), "abc\n");

    Doc deep;
    // Bold is set in the innermost of 10000 groups, and the text behind the closing braces has to
    // be back at the base format.
    deep.add("{\\rtf1 " + QString(10000, '{') + "\\b deep" + QString(10000, '}') + " plain\\par }");
    EXPECT_EQ(deep.all(), "deep plain\n");
    EXPECT_FALSE(formatOf(deep.doc, deep.last(), "plain").bold);

    Doc surrogate;
    // 55357 and 56832 would make a pair, but the x between them keeps them apart, so each becomes
    // U+FFFD. The ? after each number is its fallback and is skipped.
    surrogate.add("{\\rtf1 \\u55357?x\\u56832?\\par }");
    EXPECT_EQ(surrogate.last().text, QString("\uFFFDx\uFFFD"));
}

TEST(RtfDocument, DeleteInsideParagraphsAndRows)
{
    Doc d;
    d.add(Rtf("{abc} \\par {def} \\par }"));
    d.add(Rtf(Fill(k5014, {"10.0.1.2", "5"})));
    d.add(Rtf("{ghi}\\par }"));
    // "abc \n", "def \n", row, "ghi\n"
    ASSERT_EQ(d.all(), "abc \ndef \n 10.0.1.2 \t 5 \nghi\n");
    const QString before = d.all();
    const int64_t length = d.doc.length();

    // Across a paragraph mark: the two paragraphs join.
    d.doc.replaceText(1, 6, QString(), kPlain);
    EXPECT_EQ(d.all(), "aef \n 10.0.1.2 \t 5 \nghi\n");
    checkInvariants(d.doc);
    d.doc.undo();
    EXPECT_EQ(d.all(), before);
    EXPECT_EQ(d.doc.length(), length);

    // Inside a row only cell text goes; the cells stay.
    const int64_t row = d.doc.blockStart(2);
    // The first cell's 10 characters are at 0 to 9 of the row and its mark at 10. The range from 3
    // up to 12 removes ".0.1.2 ", passes over the mark and removes the blank at 11 from the second
    // cell.
    d.doc.replaceText(row + 3, row + 12, QString(), kPlain);
    EXPECT_EQ(d.all(), "abc \ndef \n 10\t5 \nghi\n");
    ASSERT_TRUE(d.doc.block(2).isRow());
    checkInvariants(d.doc);
    d.doc.undo();
    EXPECT_EQ(d.all(), before);

    // From the middle of a paragraph through a whole row: the row goes, the paragraph keeps its mark.
    d.doc.replaceText(6, d.doc.blockStart(3), QString(), kPlain);
    EXPECT_EQ(d.all(), "abc \ndghi\n");
    checkInvariants(d.doc);
    d.doc.undo();

    // Deleting everything leaves no block at all, not one empty paragraph, and undo has to rebuild
    // the document from that state.
    d.doc.replaceText(0, d.doc.length(), QString(), kPlain);
    EXPECT_EQ(d.doc.length(), 0);
    EXPECT_EQ(d.doc.blockCount(), 0);
    d.doc.undo();
    EXPECT_EQ(d.all(), before);
    // Four edits were followed by four undos, so each undo must have used up exactly one step.
    EXPECT_FALSE(d.doc.canUndo());
    checkInvariants(d.doc);
}

TEST(RtfDocument, PasteMakesParagraphs)
{
    Doc d;
    d.add(Rtf("{abcdef}\\par }"), kStyle1);
    d.add(Rtf(Fill(k5014, {"10.0.1.2", "5"})));
    const QString before = d.all();

    // Inside a paragraph: split at the caret; the text takes the format there.
    RtfEditSpan s = d.doc.replaceText(3, 3, "X\r\nY", kPlain);
    EXPECT_EQ(d.all(), "abcX\nYdef\n 10.0.1.2 \t 5 \n");
    // "abcX" takes 4 positions, the mark made from \r\n one and Y one, so the caret is at 6, right
    // behind the pasted text.
    EXPECT_EQ(s.caret, 6);
    EXPECT_EQ(formatOf(d.doc, d.doc.block(0), "X").color, kRed);
    checkInvariants(d.doc);
    d.doc.undo();
    EXPECT_EQ(d.all(), before);

    // Inside a row: after the row.
    s = d.doc.replaceText(d.doc.blockStart(1) + 2, d.doc.blockStart(1) + 2, "p\nq\n", kPlain);
    EXPECT_EQ(d.all(), before + "p\nq\n");
    EXPECT_EQ(s.caret, d.doc.length());
    checkInvariants(d.doc);
    d.doc.undo();

    // At the end: the last line stays open for what follows.
    s = d.doc.replaceText(d.doc.length(), d.doc.length(), "end", kPlain);
    EXPECT_EQ(d.all(), before + "end");
    EXPECT_FALSE(d.last().closed);
    d.add(Rtf("{ more}\\par }"));
    EXPECT_EQ(d.all(), before + "end more\n");
    EXPECT_FALSE(d.doc.canUndo()); // an insertion drops the undo history
    checkInvariants(d.doc);

    // Replacing a selection of whole blocks.
    d.doc.replaceText(0, d.doc.blockStart(1), "new\n", kPlain);
    EXPECT_EQ(d.all(), "new\n 10.0.1.2 \t 5 \nend more\n");
    checkInvariants(d.doc);
}

TEST(RtfDocument, SliceForPrintingASelection)
{
    Doc d;
    d.add(Rtf("{abc} \\par {def} \\par }"));
    d.add(Rtf(Fill(k5014, {"10.0.1.2", "5"})));
    d.add(Rtf(Fill(k5014, {"10.0.1.3", "6"})));
    d.add(Rtf("{ghi}\\par }"));
    const int64_t rowA = d.doc.blockStart(2), rowB = d.doc.blockStart(3);
    struct Case { int64_t from, to; const char* plain; };
    // The upper end is exclusive. A range that cuts into a row keeps its cells and drops the text
    // outside: up to rowA + 3 leaves " 10" and an empty second cell. Starting at rowB + 12 skips
    // the first cell's 10 characters, its mark and one blank, so the second cell begins with the
    // 6.
    const Case cases[] = {
        {0, d.doc.length(), "abc \ndef \n 10.0.1.2 \t 5 \n 10.0.1.3 \t 6 \nghi\n"},
        {rowA, rowB, " 10.0.1.2 \t 5 \n"},
        {1, 7, "bc \nde"},
        {6, rowA + 3, "ef \n 10\t\n"},
        {rowB + 12, d.doc.length() - 2, "\t6 \ngh"},
    };
    for (const Case& c : cases) {
        const RtfDocument s = d.doc.slice(c.from, c.to);
        EXPECT_EQ(s.plainText(0, s.length()), c.plain) << c.from << " " << c.to;
        EXPECT_FALSE(s.canUndo());
        // The check reads the slice's own tables, so its runs and rows must hold indexes that are
        // valid there.
        checkInvariants(s);
    }
    EXPECT_EQ(d.doc.slice(3, 3).length(), 0);
}

TEST(RtfDocument, RepeatedRowsShareGeometryAndFormats)
{
    Doc d;
    for (int i = 0; i < 500; ++i)
        d.add(Rtf(Fill(k5014, {QString("10.0.%1.%2").arg(i / 256).arg(i % 256), QString::number(i % 7)})));
    EXPECT_EQ(d.doc.tables().geometryCount(), 1);
    EXPECT_EQ(d.doc.tables().formatCount(), 1);
    EXPECT_EQ(d.doc.blockCount(), 500);
}

// Damages templates at random and appends them all to one document, so that leftovers of one
// fragment meet the next. Every tenth round also edits a random range and undoes it.
TEST(RtfReader, MutatedTemplatesKeepTheModelSound)
{
    const char* const formats[] = {k5500, k5001, k5002, k5003, k5005, k5007, k5010, k5014, k5016, k5018, k5021, k5025};
    const char* const pieces[] = {"{", "}", "\\", "\\u", "\\'", "\\cell ", "\\row ", "\\trowd ", "\\par ", "\\*",
                                  "\\cellx", "\\clcbpat9", "\\field", "\\fldrslt", "\\bin5 ", "\\uc3", "-", "9"};
    // The seed is fixed so that a failure comes back when the same build runs again.
    std::mt19937 rng(20240101);
    // Gives 0 to n - 1; n must be above 0, because it is the divisor.
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    Doc d;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        // 12 is the number of entries in formats and has to change with it. Templates with fewer
        // than five conversions leave the spare arguments unused.
        QString s = Rtf(Fill(formats[pick(12)], {"10.0.0.1", "2", "3", "4", "5"}));
        for (int m = 1 + pick(4); m > 0; --m) {
            // The added 1 lets a change land behind the last character and keeps the divisor above
            // 0 when the string has become empty.
            const int at = pick(int(s.size()) + 1);
            switch (pick(5)) {
            case 0:
                s.remove(at, pick(40));
                break;
            case 1:
                s.insert(at, s.mid(pick(int(s.size()) + 1), pick(60)));
                break;
            case 2:
                s.insert(at, QString::fromLatin1(pieces[pick(int(std::size(pieces)))]));
                break;
            case 3:
                // Any 16-bit unit can come up here, unpaired surrogates and control characters
                // included.
                s.insert(at, QChar(char16_t(rng())));
                break;
            default:
                s.truncate(at);
            }
        }
        const int64_t length = d.doc.length();
        // Comparing just the last 50 positions keeps 3000 rounds cheap, and it covers the place
        // where an append touches old content.
        const QString before = d.doc.plainText(std::max<int64_t>(0, length - 50), length);
        // The fragment may continue an open paragraph, so the tail is compared just when the
        // document was empty or ended in a row or a closed paragraph. blockCount() comes first
        // because last() needs a block.
        const bool lastOpen = d.doc.blockCount() && !d.last().isRow() && !d.last().closed;
        d.add(s, {qRgb(pick(256), 0, 0), qRgb(255, 255, 255), bool(pick(2))});
        ASSERT_NO_FATAL_FAILURE(checkInvariants(d.doc)) << s.toStdString();
        if (!lastOpen) {
            EXPECT_EQ(d.doc.plainText(std::max<int64_t>(0, length - 50), length), before);
        }
        if (iteration % 10 == 0) {
            // Both ends may equal the length, so edits at the very end and empty ranges occur too.
            // The two can come in either order and are sorted below.
            const int64_t a = pick(int(d.doc.length()) + 1), b = pick(int(d.doc.length()) + 1);
            const QString all = d.all();
            d.doc.replaceText(std::min(a, b), std::max(a, b), pick(2) ? QString() : QString("x\ny"), kPlain);
            ASSERT_NO_FATAL_FAILURE(checkInvariants(d.doc));
            d.doc.undo();
            EXPECT_EQ(d.all(), all);
        }
        // Starting afresh bounds the cost of the rounds that copy the whole text before and after
        // an edit.
        if (d.doc.length() > 200000)
            d.doc.clear();
    }
}
