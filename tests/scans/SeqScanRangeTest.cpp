// The range of a SeqScan: its start check and the addresses it goes through.
#include "scans/SeqScanRange.h"

#include "platform/InetAddr.h"
#include "support/QStringPrinter.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Walks the range the way a scan does and keeps each address text. Two octets give at most 256 *
// 256 = 65536 addresses, so the cap of 70000 leaves room for the largest range, while a walk that
// never reaches its end stops here with a wrong list instead of hanging the test.
QStringList Addresses(const SeqScanRange& range)
{
    QStringList all;
    for (SeqScanAddresses a(range); !a.AtEnd() && all.size() <= 70000; a.Next())
        all << a.Text();
    return all;
}

// An empty field is reported with two texts that differ in the lower bound, 0 in the balloon and 1
// in the box. For the two end octet checks below, balloon and box share one text.
const QString kEmpty = "IP Address octets must be between 0 and 255.";
const QString kEmptyBox = "IP Address octets must be between 1 and 255.";
const QString kEnd3 = "Ending IP address octet 3 must be greater than or equal to Starting IP address octet 3.";
const QString kEnd4 = "Ending IP address octet 4 must be greater than or equal to Starting IP address octet 4.";

TEST(SeqScanRangeTest, StartCheck)
{
    struct Case {
        SeqScanRange range;
        std::optional<SeqScanField> field;   // nullopt: the range may run
        QString balloon, box;
        bool showPane;
    };
    // Empty fields are reported first, by the first one in field order; then octet 3 is compared,
    // and octet 4 only where both octets 3 are equal. So 2.9 to 3.1 may run although 1 is less
    // than 9, while 5.7 to 5.6 fails at End4.
    const Case cases[] = {
        {{"10", "1", "2", "250", "3", "2"}, std::nullopt, {}, {}, false},
        {{"10", "1", "2", "7", "2", "7"}, std::nullopt, {}, {}, false},
        {{"10", "1", "2", "9", "3", "1"}, std::nullopt, {}, {}, false},   // end block later: any octet 4
        {{"", "", "", "", "", ""}, SeqScanField::Start1, kEmpty, kEmptyBox, false},
        {{"10", "", "2", "7", "", ""}, SeqScanField::Start2, kEmpty, kEmptyBox, false},
        {{"10", "1", "2", "7", "3", ""}, SeqScanField::End4, kEmpty, kEmptyBox, false},
        {{"10", "1", "5", "7", "4", "9"}, SeqScanField::End3, kEnd3, kEnd3, true},
        {{"10", "1", "5", "7", "5", "6"}, SeqScanField::End4, kEnd4, kEnd4, true},
        {{"10", "1", "9", "7", "10", "0"}, std::nullopt, {}, {}, false},   // compared as numbers, not texts
    };
    for (const Case& c : cases) {
        const auto failure = CheckSeqScanRange(c.range);
        const std::string name = (QStringList{c.range.start3, c.range.start4, c.range.end3, c.range.end4}).join('/').toStdString();
        // Fatal, because the field of the case is dereferenced below: once both sides agree, a
        // failure means the case names a field.
        ASSERT_EQ(failure.has_value(), c.field.has_value()) << name;
        // The balloon text doubles as the mark of the rows with an empty field, so AnyEmpty must
        // be true for those rows and false for the others.
        EXPECT_EQ(c.range.AnyEmpty(), c.balloon == kEmpty) << name;
        if (!failure)
            continue;
        EXPECT_EQ(failure->field, *c.field) << name;
        EXPECT_EQ(failure->balloonText, c.balloon) << name;
        EXPECT_EQ(failure->boxText, c.box) << name;
        EXPECT_EQ(failure->showPane, c.showPane) << name;
    }
}

TEST(SeqScanRangeTest, AddressIsTheTextParsed)
{
    // Plain octets, and octets typed as the parser reads them differently.
    const SeqScanRange ranges[] = {
        {"10", "1", "2", "254", "3", "1"},   {"127", "1", "0", "0", "0", "2"}, {"010", "1", "2", "254", "3", "1"},
        {"0x7f", "1", "0", "0", "0", "2"},   {"10", "01", "0", "0", "0", "2"}, {"255", "255", "255", "254", "255", "255"},
        {"300", "1", "0", "0", "0", "1"},    {"0", "0", "0", "0", "0", "1"},
    };
    for (const SeqScanRange& range : ranges) {
        int seen = 0;
        // The longest walk in the table has four addresses (2.254, 2.255, 3.0, 3.1); the cap of
        // 300 only ends a runaway walk.
        for (SeqScanAddresses a(range); !a.AtEnd() && seen <= 300; a.Next(), ++seen)
            EXPECT_EQ(a.Address(), InetAddr(a.Text())) << a.Text().toStdString();
        // Without this, a range that yields nothing would pass, as the loop above would compare
        // nothing.
        EXPECT_GT(seen, 0) << range.start1.toStdString();
    }
}

TEST(SeqScanRangeTest, AddressesAcrossABlockBoundaryInOrder)
{
    // Six addresses from 250 to 255, then octet 4 starts again at 0 in the next block and gives
    // three more.
    EXPECT_EQ(Addresses({"10", "1", "2", "250", "3", "2"}),
              QStringList({"10.1.2.250", "10.1.2.251", "10.1.2.252", "10.1.2.253", "10.1.2.254", "10.1.2.255",
                           "10.1.3.0", "10.1.3.1", "10.1.3.2"}));
}

TEST(SeqScanRangeTest, EdgesOfTheRange)
{
    EXPECT_EQ(Addresses({"10", "1", "2", "7", "2", "7"}), QStringList({"10.1.2.7"}));
    EXPECT_TRUE(Addresses({"10", "1", "2", "8", "2", "7"}).isEmpty()) << "an end before the start";
    // Octet 3 decides alone here: 3 is past 2, so the larger end octet 4 of 255 does not help.
    EXPECT_TRUE(Addresses({"10", "1", "3", "0", "2", "255"}).isEmpty());
    EXPECT_EQ(Addresses({"10", "1", "255", "254", "255", "255"}), QStringList({"10.1.255.254", "10.1.255.255"}));
    const QStringList all = Addresses({"127", "1", "0", "0", "255", "255"});
    ASSERT_EQ(all.size(), 65536);
    EXPECT_EQ(all.first(), "127.1.0.0");
    EXPECT_EQ(all[256], "127.1.1.0");
    EXPECT_EQ(all.last(), "127.1.255.255") << "never past octet 3 = 255";
    // An end beyond what the fields allow still stops at the end of its block.
    EXPECT_EQ(Addresses({"10", "1", "7", "254", "7", "300"}), QStringList({"10.1.7.254", "10.1.7.255"}));
}

} // namespace
