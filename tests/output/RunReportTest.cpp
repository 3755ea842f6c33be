// The report formatter: the fragments and styles of run events, with outside texts
// escaped. The golden log test holds the whole of a session's log; these are the
// cases it cannot reach on demand.
#include "output/RunReport.h"

#include "output/TextFormat.h"
#include "resources/StringTable.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using namespace RunEvents;

// A fixed UTC time keeps the date in the expected texts constant: Mar 04, 2026  12:05:06.
const QDateTime kNoon(QDate(2026, 3, 4), QTime(12, 5, 6), Qt::UTC);

// For events that must give exactly one fragment. On an empty list value(0) returns a default
// fragment, so the test reports a failure instead of reading out of range.
ReportFragment Only(const RunEvent& event)
{
    const QList<ReportFragment> fragments = ReportFragments(event, kNoon);
    EXPECT_EQ(fragments.size(), 1);
    return fragments.value(0);
}

TEST(RunReport, EchoStatusRowsTakeTheTemplateOfTheirTable)
{
    // Each table has its own template row, so the expected text is built from the same row rather
    // than spelled out here.
    const struct {
        EchoStatus::Table table;
        int row;
    } cases[] = {
        {EchoStatus::Table::Ping, kTplStatusRowPing},
        {EchoStatus::Table::Trace, kTplStatusRowTrace},
        {EchoStatus::Table::TraceDns, kTplStatusRowTraceDns},
    };
    for (const auto& c : cases) {
        // Only the 7 and the escaped text go into the expected template; the status 11010 is not
        // among its arguments.
        const ReportFragment f = Only(EchoStatus{11010, 7, c.table, QStringLiteral("TIMED {OUT}")});
        EXPECT_EQ(f.text, FillTemplate(c.row, {7u, QStringLiteral("TIMED \\{OUT\\}")})) << c.row;
        EXPECT_EQ(f.style, ResultStyle::EchoStatus);
    }
}

TEST(RunReport, OutsideTextsAreEscapedAndStylesAreThoseOfTheirLines)
{
    // A text that still contains %s travels with its argument apart, and that argument is already
    // escaped. Headings have the name built into the text instead, so their argument stays empty;
    // the sequence scan heading drops the name it was given.
    const struct {
        RunEvent event;
        QString text;
        QString argument;
        ResultStyle style;
    } cases[] = {
        {Heading{Heading::Kind::Ping, QStringLiteral("a{b}\\c")},
         QStringLiteral(" \\par {Starting ping to a\\{b\\}\\\\c - Mar 04, 2026  12:05:06} \\par }"), {},
         ResultStyle::Bold},
        {Heading{Heading::Kind::SeqScan, QStringLiteral("ignored")},
         QStringLiteral(" \\par {Starting Sequence Scan - Mar 04, 2026  12:05:06} \\par }"), {}, ResultStyle::Bold},
        {NotContacted{QStringLiteral("x}y")}, QStringLiteral("{%s could not be contacted.} \\par }"),
         QStringLiteral("x\\}y"), ResultStyle::Red},
        {LookupFailed{LookupFailed::When::StartByAddress, QStringLiteral("e{")},
         QStringLiteral("Host lookup failed (%s)\\par }"), QStringLiteral("e\\{"), ResultStyle::Red},
        // A single ping colours another host's answer; a continuous one does not.
        {WrongHost{0x0100007f, false}, QStringLiteral("{ERROR - HOST %s RESPONDED} \\par }"),
         QStringLiteral("127.0.0.1"), ResultStyle::Red},
        {WrongHost{0x0100007f, true}, QStringLiteral("{ERROR - HOST %s RESPONDED} \\par }"),
         QStringLiteral("127.0.0.1"), ResultStyle::Unchanged},
        {ScanEnd{ScanEnd::Scan::ListScan, true}, QStringLiteral("{ListScan canceled - Mar 04, 2026  12:05:06} \\par }"),
         {}, ResultStyle::Bold},
        {Notice{Notice::Kind::ClosingListScan},
         QStringLiteral("Exiting...Shutting down ListScan operation first...\\par }"), {}, ResultStyle::Red},
    };
    // The expected text is streamed into the later checks because all cases fail at the same place
    // in the source.
    for (const auto& c : cases) {
        const ReportFragment f = Only(c.event);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.argument, c.argument) << c.text.toStdString();
        EXPECT_EQ(f.style, c.style) << c.text.toStdString();
    }
}

TEST(RunReport, NoRowNoFragments)
{
    // A default event carries no report and must give an empty list, not an empty fragment.
    EXPECT_TRUE(ReportFragments(RunEvent()).isEmpty());
    EXPECT_TRUE(ReportFragments(PacketLoss{0, 0}).isEmpty()) << "nothing sent, no loss line";
    HostEntry entry;
    entry.name = QStringLiteral("one.example");
    entry.addresses = {0x0100007f, 0x0200007f};
    entry.aliases = {QStringLiteral("alias.example")};
    EXPECT_EQ(ReportFragments(LookupReport{entry}).size(), 4) << "a row each: name, two addresses, alias";
}

} // namespace
