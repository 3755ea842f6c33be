/*
 * Checks the numbered strings: exact texts, empty answers for unknown numbers, and the shape of
 * the RTF templates. For the templates, Conversions() reads the placeholder letters out of a
 * format, OrdinaryArgs() makes a matching argument list, and the filled text goes through the
 * brace and table helpers of RtfCheck. The tests keep no state between them and can run in any
 * order. A changed template may need its verbatim text, its placeholder letters and the rows or
 * heading of its table changed together.
 */
#include "resources/StringTable.h"
#include "output/TextFormat.h"
#include "support/RtfCheck.h"
#include "support/QStringPrinter.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The same numbers as in PlaceholdersOfEachTemplate; a new template belongs in both lists, or part
// of the checks passes it by.
const int kTemplates[] = {2000, 4000, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008,
                          5009, 5010, 5011, 5012, 5013, 5014, 5015, 5016, 5017, 5018,
                          5019, 5020, 5021, 5022, 5023, 5024, 5025, 5500};

// Conversion letters of a format, in order.
QString Conversions(const QString& format)
{
    // Skips flags, width and precision and captures the letter: "%u of %u : %.1f%s" gives "uufs",
    // and "%%" gives "%". Length modifiers are not understood: "%lu" would give "l".
    static const QRegularExpression re(QStringLiteral("%[-+ 0#]*\\d*(?:\\.\\d*)?([a-z%])"));
    QString letters;
    for (auto it = re.globalMatch(format); it.hasNext();)
        letters += it.next().captured(1);
    return letters;
}

// Ordinary values for each conversion letter.
QList<FormatArg> OrdinaryArgs(const QString& conversions, const QString& text)
{
    // The argument types follow the letters: text, unsigned, int and double. A letter not listed
    // adds nothing, and the list then comes out shorter than the format needs.
    QList<FormatArg> args;
    for (QChar c : conversions) {
        if (c == u's')
            args << text;
        else if (c == u'u')
            args << 17u;
        else if (c == u'd')
            args << -4;
        else if (c == u'f')
            args << 12.5;
    }
    return args;
}

} // namespace

TEST(StringTable, KeyTemplatesVerbatim)
{
    // Raw strings, so the backslashes and doubled blanks stand here exactly as in the table. The
    // blanks count: they are part of the text compared.
    EXPECT_EQ(LoadString(4000), R"(%s  Local Host Name:  %s   Local IP Address:  %s)");
    EXPECT_EQ(LoadString(5003), R"({%u of %u packets returned successfully : %.1f%s PACKET LOSS} \par })");
    EXPECT_EQ(LoadString(5004),
              R"({Round Trip Time (in milliseconds) Maximum/ Minimum/Average: %d/%d/%d}\par })");
    EXPECT_EQ(LoadString(5024), R"({\field{\*\fldinst{HYPERLINK http://%s }}{\fldrslt{\cf1\ul %s}}})");
    EXPECT_EQ(LoadString(5012),
              R"({\colortbl;\red255\green0\blue0;}\trowd \clcbpat1\clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\cellx7000 \pard\intbl  {%u} \cell  {%s} \cell \row \pard })");
    EXPECT_EQ(LoadString(5009),
              R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx1000\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx4000 \pard\intbl { %u}\cell { %s}\cell { %u}\cell \row \pard})");
    EXPECT_EQ(LoadString(5021),
              R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1500 \clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrl\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \pard\intbl { %s} \cell  {  %s} \cell  \row \pard })");
}

TEST(StringTable, BannerShape)
{
    const QString banner = LoadString(2000);
    const QString mail = MakerContactAddress();
    const QString web = LoadString(101);
    ASSERT_FALSE(mail.isEmpty());
    ASSERT_TRUE(web.startsWith("https://"));
    // Anchored at both ends, so nothing may precede or follow the expected parts. The address and
    // the link are escaped because their dots would otherwise match any character. The last brace
    // has no partner in the banner: it closes a group opened before it.
    const QRegularExpression shape(
        "^Korvex 2\\.0 [^\\\\{}]+\\\\line " + QRegularExpression::escape(web) +
        "   \\{\\\\field\\{\\\\\\*\\\\fldinst\\{HYPERLINK mailto:" + QRegularExpression::escape(mail) +
        " \\}\\}\\{\\\\fldrslt\\{\\\\cf1\\\\ul " + QRegularExpression::escape(mail) + "\\}\\}\\} \\\\par \\}$");
    EXPECT_TRUE(shape.match(banner).hasMatch()) << banner.toStdString();
    EXPECT_TRUE(IsRtfFragment(banner));
}

TEST(StringTable, Messages)
{
    const struct { int id; const char* text; } cases[] = {
        {101, "https://www.ostrel-software.example"},
        {103, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
        {104, "Windows sockets initialization failed."},
        {125, "Customize..."},
        {550, "Toolkit"}, {551, "SeqScan"}, {552, "Hosts"}, {553, "Log"},
        {601, "Ping/TraceRoute Options"}, {602, "SeqScan Options"}, {603, "Other Options"},
        {604, "ListScan Options"}, {605, "ISPinger Options"}, {606, "Log Options"},
        {700, "Profile Manager"}, {800, "Results"},
        {3000, "Unable to locate required API functions.  Make sure one of the files IPHLPAPI.DLL or ICMP.DLL is installed."},
        {5700, "Korvex 2.0"}, {6000, "Ostrel Software"}, {7000, "Options Tabbed Pane"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadString(c.id), QString::fromUtf8(c.text)) << c.id;

    // The echo-binding failure must never show an empty box.
    EXPECT_FALSE(LoadString(kStrEchoBindFailed).isEmpty());
    // ping_group_range is the Linux setting that says which groups may open ICMP echo sockets
    // without privileges, so the message has to name it to be of use.
    EXPECT_TRUE(LoadString(kStrEchoBindFailed).contains("ping_group_range"));
}

TEST(StringTable, UnknownNumbersAreEmpty)
{
    // Takes the neighbours of valid numbers, such as 5026, 5499 and 5501. 5001 + 65536 is 70537,
    // which would turn into the valid 5001 if the number were cut to 16 bits.
    for (int id : {0, -1, 1, 102, 129, 1000, 5000, 5026, 5499, 5501, 6001, 5001 + 65536, 65535})
        EXPECT_TRUE(LoadString(id).isEmpty()) << id;
    // Arguments for an unknown template are no error; the result is empty like the template.
    EXPECT_TRUE(FillTemplate(5026, {1u, "x"}).isEmpty());
}

TEST(StringTable, PlaceholdersOfEachTemplate)
{
    // The order of the letters is the order in which callers pass their arguments. 5003 is "uufs":
    // packets returned, packets sent, the loss, and the percent sign as a text.
    const struct { int id; const char* conversions; } cases[] = {
        {2000, ""}, {4000, "sss"}, {5500, ""}, {5001, "usuuu"}, {5002, "s"}, {5003, "uufs"},
        {5004, "ddd"}, {5005, ""}, {5006, ""}, {5007, "usus"}, {5008, "usus"}, {5009, "usu"},
        {5010, "us"}, {5011, "us"}, {5012, "us"}, {5013, ""}, {5014, "su"}, {5015, ""},
        {5016, "sus"}, {5017, "ss"}, {5018, "sss"}, {5019, "sus"}, {5020, "sss"},
        {5021, "ss"}, {5022, "ss"}, {5023, "ss"}, {5024, "ss"}, {5025, "ss"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Conversions(LoadString(c.id)), QString::fromLatin1(c.conversions)) << c.id;
}

// A percent sign for the reader is passed in through "%s", as for 5003. The next test needs this
// rule: there a "%" left after filling means a placeholder without an argument.
TEST(StringTable, TemplatesAreSevenBitWithoutLiteralPercent)
{
    for (int id : kTemplates) {
        const QString t = LoadString(id);
        ASSERT_FALSE(t.isEmpty()) << id;
        // Control characters fail as well, so a template may not contain a line break or a tab.
        for (QChar c : t)
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << id;
        EXPECT_FALSE(t.contains("%%")) << id;
    }
}

TEST(StringTable, FilledFragmentsCloseTheSinksGroup)
{
    for (int id : kTemplates) {
        const QString format = LoadString(id);
        const QString filled = FormatText(format, OrdinaryArgs(Conversions(format), "host-1.example"));
        EXPECT_FALSE(filled.contains(u'%')) << id;
        // Three shapes are expected. The caption 4000 is plain text without braces. The link 5024
        // is balanced, because it is set into another row. The others have one closing brace more
        // than they open, which ends the group that the sink has begun.
        if (id == 4000) {
            EXPECT_EQ(CountRtfBraces(filled).open + CountRtfBraces(filled).close, 0);
        } else if (id == 5024) {
            EXPECT_TRUE(IsBalancedRtf(filled)) << filled.toStdString();
        } else {
            EXPECT_TRUE(IsRtfFragment(filled)) << id << ": " << filled.toStdString();
        }
    }
}

TEST(StringTable, CaptionTemplate)
{
    // Four blanks follow "2.0" in the result: two from the argument and two from the template.
    EXPECT_EQ(FillTemplate(4000, {"Korvex 2.0  ", "desk", "127.0.1.1"}),
              "Korvex 2.0    Local Host Name:  desk   Local IP Address:  127.0.1.1");
}

TEST(StringTable, HeadingsMatchTheirRows)
{
    // A heading and its rows are separate RTF rows, so their columns line up just when the right
    // edges agree. 5009 has edges at 1000, 3000 and 4000, and 5005 must therefore have the same
    // three.
    const struct { int heading; std::vector<int> rows; } tables[] = {
        {5500, {5001}},
        {5005, {5009}},
        {5006, {5007, 5008}},
        {5013, {5014, 5017}},
        {5015, {5016, 5018, 5019, 5020}},
    };
    for (const auto& t : tables) {
        const QString heading = LoadString(t.heading);
        const int cells = CountControlWord(heading, "cell");
        ASSERT_GT(cells, 0) << t.heading;
        // One edge for each cell. This also needs "cell" to be counted as a whole control word,
        // apart from "cellx".
        EXPECT_EQ(CellEdges(heading).size(), cells) << t.heading;
        for (int row : t.rows) {
            const QString text = LoadString(row);
            EXPECT_EQ(CountControlWord(text, "cell"), cells) << t.heading << " vs " << row;
            EXPECT_EQ(CellEdges(text), CellEdges(heading)) << t.heading << " vs " << row;
        }
    }
}

// Compares the last edges alone, since a status row may have fewer columns than the table around
// it. 5012 has two cells ending at 1000 and 7000, so 5500 has to end at 7000.
TEST(StringTable, StatusRowsSpanTheirTables)
{
    // An echo status row interrupts a table and spans its full width.
    EXPECT_EQ(CellEdges(LoadString(5012)).last(), CellEdges(LoadString(5500)).last());
    EXPECT_EQ(CellEdges(LoadString(5010)).last(), CellEdges(LoadString(5005)).last());
    EXPECT_EQ(CellEdges(LoadString(5011)).last(), CellEdges(LoadString(5006)).last());
}

TEST(StringTable, LookupLinkRowFormsOneFragment)
{
    const QString link = FillTemplate(5024, {"www.example.org", "www.example.org"});
    EXPECT_EQ(link, R"({\field{\*\fldinst{HYPERLINK http://www.example.org }}{\fldrslt{\cf1\ul www.example.org}}})");
    // The link goes in as an ordinary text argument, and its braces must come through unescaped,
    // or the row would show RTF code in place of a link.
    const QString row = FillTemplate(5025, {"Alias:", link});
    EXPECT_TRUE(row.contains(R"({\cf1  {\field{\*\fldinst{HYPERLINK http://www.example.org )"));
    const RtfBraces b = CountRtfBraces(row);
    EXPECT_EQ(b.close, b.open + 1);
    EXPECT_TRUE(IsRtfFragment(row));
}

TEST(StringTable, PingSummaryExamples)
{
    const uint32_t sent = 4, returned = 3;
    // 100.0 / 4 * (4 - 3) = 25.0. The division comes first and in floating point.
    const double loss = 100.0 / sent * (sent - returned);
    EXPECT_EQ(FillTemplate(5003, {returned, sent, loss, "%"}),
              R"({3 of 4 packets returned successfully : 25.0% PACKET LOSS} \par })");
    // The arguments are maximum, minimum, average, in the order of the words in the text.
    EXPECT_EQ(FillTemplate(5004, {30, 10, 20}),
              R"({Round Trip Time (in milliseconds) Maximum/ Minimum/Average: 30/10/20}\par })");
    EXPECT_EQ(FillTemplate(5003, {0u, 3u, 100.0, "%"}),
              R"({0 of 3 packets returned successfully : 100.0% PACKET LOSS} \par })");
}
