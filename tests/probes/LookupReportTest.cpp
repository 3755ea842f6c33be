// The rows of the host lookup report, and the safety of its links.
#include "output/LookupReport.h"

#include "platform/InetAddr.h"
#include "support/RtfCheck.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

HostEntry Entry(const QString& name, const QStringList& addresses, const QStringList& aliases = {})
{
    HostEntry e;
    e.name = name;
    for (const QString& a : addresses)
        e.addresses << InetAddr(a);
    e.aliases = aliases;
    return e;
}

// The one cell text of a lookup row after its label cell: "{  value}" or "{\cf1  link}".
QString ValueCell(const QString& row)
{
    static const QRegularExpression re(QStringLiteral("\\\\cell  \\{(.*)\\} \\\\cell  \\\\row"));
    return re.match(row).captured(1);
}

TEST(LookupReport, OneAddressNoAlias)
{
    const QStringList rows = LookupReportRows(Entry("one.kvx.test", {"198.18.10.1"}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].contains("{ Official Name:}"));
    EXPECT_TRUE(rows[0].contains(
        "{\\field{\\*\\fldinst{HYPERLINK http://one.kvx.test }}{\\fldrslt{\\cf1\\ul one.kvx.test}}}"));
    EXPECT_TRUE(rows[1].contains("{ IP address:} \\cell  {  198.18.10.1}"));
    for (const QString& row : rows)
        EXPECT_TRUE(IsRtfFragment(row)) << row.toStdString();
}

TEST(LookupReport, ThreeAddressesUseClosedContinuationRows)
{
    const QStringList rows =
        LookupReportRows(Entry("three.kvx.test", {"198.18.10.1", "198.18.10.2", "198.18.10.3"}));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[1].contains("{ IP addresses:} \\cell  {  198.18.10.1}"));
    // 5022 closes the label cell at the bottom: its first cell has a bottom border first.
    for (int i : {2, 3}) {
        EXPECT_TRUE(rows[i].startsWith("\\trowd \\clbrdrb")) << rows[i].toStdString();
        EXPECT_TRUE(rows[i].contains("{ } \\cell")) << "empty label";
    }
    EXPECT_EQ(ValueCell(rows[2]), "  198.18.10.2");
    EXPECT_EQ(ValueCell(rows[3]), "  198.18.10.3");
}

TEST(LookupReport, AliasesUseOpenContinuationRowsAndLinkRows)
{
    const QStringList rows = LookupReportRows(
        Entry("one.kvx.test", {"198.18.10.1", "198.18.10.2"}, {"www.kvx.test", "web.kvx.test"}));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[2].startsWith("\\trowd \\clbrdrl\\brdrw10\\brdrs \\cellx1500")) << "5023";
    EXPECT_TRUE(rows[3].contains("{ Alias:}"));
    EXPECT_TRUE(rows[3].contains("HYPERLINK http://www.kvx.test }}{\\fldrslt{\\cf1\\ul www.kvx.test}"));
    EXPECT_TRUE(rows[4].contains("HYPERLINK http://web.kvx.test }"));
}

// Names come from the name service: they must neither break the fragment nor
// change the link's instruction.
TEST(LookupReport, HostileNamesStayInsideTheirField)
{
    const QString names[] = {
        "a b\\c",                       // blank and backslash in the target
        "x}}}{\\rtf1 evil",             // braces
        "host\" \\\\l bookmark",        // a quote and a field switch
        QString::fromUtf8("m\u00fcller.test"),
        "%s%d.test",
    };
    for (const QString& name : names) {
        const QString link = HostLinkField(name);
        EXPECT_TRUE(IsBalancedRtf(link)) << link.toStdString();
        static const QRegularExpression instruction(
            QStringLiteral("^\\{\\\\field\\{\\\\\\*\\\\fldinst\\{HYPERLINK http://([A-Za-z0-9._~%-]*) \\}\\}"));
        const auto match = instruction.match(link);
        ASSERT_TRUE(match.hasMatch()) << link.toStdString();
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(match.captured(1).toLatin1())), name);

        const QStringList rows = LookupReportRows(Entry(name, {"198.18.10.1"}, {name}));
        for (const QString& row : rows)
            EXPECT_TRUE(IsRtfFragment(row)) << row.toStdString();
    }
}

} // namespace
