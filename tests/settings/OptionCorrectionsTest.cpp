/*
 * Pins the corrections for option number boxes and IP address octet fields as plain text-in,
 * result-out functions, without any widgets. A number box correction yields three things that are
 * checked separately: the text to show, the value to use and whether the box must be rewritten.
 * The lower-level number parsing and the clamp for a loaded scan timeout have tests of their own.
 * Octet fields are first checked one at a time, then the start octets are compared with the end of
 * the range, where an empty optional means that nothing has to change.
 */
#include "settings/OptionCorrections.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using K = BoxCorrectionKind;

// One input with its full outcome. Text and value are listed apart because they can disagree: a
// SeqScanTimeout of "150" keeps its text but counts as 99.
struct BoxCase
{
    K kind;
    const char* text;
    const char* expectedText;
    int expectedValue;
    // True when the box text has to be replaced. "0005" is a valid 5 and keeps its zeros, so this
    // stays false there.
    bool rewrite;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside BoxCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* out)
{
    *out << "kind " << int(c.kind) << " text \"" << c.text << '"';
}

class NumberBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(NumberBoxTest, CorrectsAsItsBoxDoes)
{
    const BoxCase& c = GetParam();
    const BoxCorrection corrected = CorrectNumberBox(c.kind, QString::fromUtf8(c.text));
    EXPECT_EQ(corrected.m_text, QString::fromUtf8(c.expectedText));
    EXPECT_EQ(corrected.m_value, c.expectedValue);
    EXPECT_EQ(corrected.m_rewrite, c.rewrite);
}

// Bad text counts as a whole, not by its leading digits: "12x" packets give 1, not 12. Huge input
// ends at the upper limit, so "99999999999" gives 5000. For ContPingInterval the cut to two
// characters comes before the range check: "150" becomes "15", where checking first would give
// "99". SeqScanTimeout differs from the other timeouts, as its text is left alone while the value
// is still held to 0..99, so "-5" stays visible and counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Boxes, NumberBoxTest,
    ::testing::Values(
        // Packets 1088: above 5000 becomes 5000, 0 becomes 1
        BoxCase{K::Packets, "5", "5", 5, false},
        BoxCase{K::Packets, "5000", "5000", 5000, false},
        BoxCase{K::Packets, "6000", "5000", 5000, true},
        BoxCase{K::Packets, "0", "1", 1, true},
        BoxCase{K::Packets, "", "1", 1, true},
        BoxCase{K::Packets, "0005", "0005", 5, false},
        BoxCase{K::Packets, "12x", "1", 1, true},
        BoxCase{K::Packets, "-3", "1", 1, true},
        BoxCase{K::Packets, "99999999999", "5000", 5000, true},
        // Timeout 1010: 100 or more becomes 99, 0 becomes 1
        BoxCase{K::Timeout, "99", "99", 99, false},
        BoxCase{K::Timeout, "100", "99", 99, true},
        BoxCase{K::Timeout, "0", "1", 1, true},
        BoxCase{K::Timeout, "1", "1", 1, false},
        // Hops 1079: 256 or more becomes 255, 0 becomes 1
        BoxCase{K::Hops, "255", "255", 255, false},
        BoxCase{K::Hops, "256", "255", 255, true},
        BoxCase{K::Hops, "200", "200", 200, false},
        BoxCase{K::Hops, "0", "1", 1, true},
        // ContPingInterval 1005: cut to 2 characters, above 99 becomes 99, 0 becomes 1
        BoxCase{K::ContPingInterval, "150", "15", 15, true},
        BoxCase{K::ContPingInterval, "999", "99", 99, true},
        BoxCase{K::ContPingInterval, "100", "10", 10, true},
        BoxCase{K::ContPingInterval, "99", "99", 99, false},
        BoxCase{K::ContPingInterval, "0", "1", 1, true},
        BoxCase{K::ContPingInterval, "00", "1", 1, true},
        BoxCase{K::ContPingInterval, "", "1", 1, true},
        BoxCase{K::ContPingInterval, "1x5", "1", 1, true},
        // PurgeStatus 1002: above 5 becomes 5, 0 becomes 1
        BoxCase{K::PurgeStatus, "5", "5", 5, false},
        BoxCase{K::PurgeStatus, "6", "5", 5, true},
        BoxCase{K::PurgeStatus, "12", "5", 5, true},
        BoxCase{K::PurgeStatus, "0", "1", 1, true},
        // PurgeLog 1020: 100 or more becomes 99, 0 becomes 1
        BoxCase{K::PurgeLog, "100", "99", 99, true},
        BoxCase{K::PurgeLog, "4", "4", 4, false},
        BoxCase{K::PurgeLog, "", "1", 1, true},
        // ListScan 1148 and 1145, SeqScan packets 1135: 1..99
        BoxCase{K::ListScanPackets, "250", "99", 99, true},
        BoxCase{K::ListScanPackets, "0", "1", 1, true},
        BoxCase{K::ListScanPackets, "", "1", 1, true},
        BoxCase{K::ListScanTimeout, "0", "1", 1, true},
        BoxCase{K::ListScanTimeout, "2", "2", 2, false},
        BoxCase{K::ListScanTimeout, "150", "99", 99, true},
        BoxCase{K::SeqScanPackets, "0", "1", 1, true},
        BoxCase{K::SeqScanPackets, "100", "99", 99, true},
        BoxCase{K::SeqScanPackets, "7", "7", 7, false},
        // SeqScan timeout 1144: no correction, 0 is a valid timeout
        BoxCase{K::SeqScanTimeout, "0", "0", 0, false},
        BoxCase{K::SeqScanTimeout, "", "", 0, false},
        BoxCase{K::SeqScanTimeout, "42", "42", 42, false},
        BoxCase{K::SeqScanTimeout, "-5", "-5", 0, false},
        BoxCase{K::SeqScanTimeout, "150", "150", 99, false},
        // ISPinger interval 1043: above 999 becomes 999, 0 becomes 1
        BoxCase{K::ISPInterval, "1000", "999", 999, true},
        BoxCase{K::ISPInterval, "999", "999", 999, false},
        BoxCase{K::ISPInterval, "0", "1", 1, true},
        BoxCase{K::ISPInterval, "", "1", 1, true},
        // No correction
        BoxCase{K::None, "17", "17", 17, false},
        BoxCase{K::None, "x", "x", 0, false}));

TEST(BoxNumberTest, ReadsASignedNumberOrZero)
{
    struct Case { const char* text; int value; };
    // Leading blanks are skipped, but a trailing blank, a plus sign or an exponent makes the whole
    // text 0. Numbers too large for an int stop at its limits instead of wrapping around, which is
    // what lets an oversized entry in a box end at the box's maximum.
    for (const Case& c : {Case{"12", 12}, Case{"  12", 12}, Case{"12 ", 0}, Case{"-7", -7},
                          Case{"", 0}, Case{"-", 0}, Case{"1e3", 0}, Case{"+5", 0},
                          Case{"99999999999", std::numeric_limits<int>::max()},
                          Case{"-99999999999", std::numeric_limits<int>::min()}})
        EXPECT_EQ(BoxNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Zero has to survive here, unlike in the ListScanTimeout box, where it becomes 1. Values of 100
// and above become 99 and negative ones 0.
TEST(ScanTimeoutLoadClampTest, KeepsTheStoredTimeoutWithin0To99)
{
    EXPECT_EQ(ClampScanTimeoutAtLoad(150), 99);
    EXPECT_EQ(ClampScanTimeoutAtLoad(100), 99);
    EXPECT_EQ(ClampScanTimeoutAtLoad(99), 99);
    EXPECT_EQ(ClampScanTimeoutAtLoad(0), 0);
    EXPECT_EQ(ClampScanTimeoutAtLoad(-5), 0);
}

TEST(OctetFieldTest, CommonCheck)
{
    struct Case
    {
        const char* text;
        const char* expectedText;
        bool rewrite;
        // Where to put the caret: 0 after a leading zero was removed, 2 after a number above 255
        // was shortened, and -1 when the text is unchanged or was cleared for a character that is
        // no digit.
        int caret;
        QString error;
    };
    // One call makes one correction. "0300" loses its zero and gives "300" with the leading zero
    // error, although 300 is itself out of range. Above 255 the first two characters stay, so
    // "256" gives "25" and "1000" gives "10". A single "0" is a valid octet, but "00" ends up
    // empty. Text with a sign, blank or letter is cleared without an error message.
    const Case cases[] = {
        {"", "", false, -1, {}},
        {"0", "0", false, -1, {}},
        {"7", "7", false, -1, {}},
        {"255", "255", false, -1, {}},
        {"07", "7", true, 0, OctetLeadingZeroError},
        {"00", "", true, 0, OctetLeadingZeroError},
        {"0300", "300", true, 0, OctetLeadingZeroError},
        {"256", "25", true, 2, OctetRangeError},
        {"300", "30", true, 2, OctetRangeError},
        {"1000", "10", true, 2, OctetRangeError},
        {"abc", "", true, -1, {}},
        {"1a", "", true, -1, {}},
        {" 1", "", true, -1, {}},
        {"-5", "", true, -1, {}},
        {"-", "", true, -1, {}},
    };
    for (const Case& c : cases) {
        // Adds the input to any failure in this round, since the four checks below do not name it.
        SCOPED_TRACE(c.text);
        const OctetCorrection corrected = CorrectOctetField(QString::fromUtf8(c.text));
        EXPECT_EQ(corrected.m_text, QString::fromUtf8(c.expectedText));
        EXPECT_EQ(corrected.m_rewrite, c.rewrite);
        EXPECT_EQ(corrected.m_caret, c.caret);
        EXPECT_EQ(corrected.m_error, c.error);
    }
    // The rewritten text goes through the check again, as the field reports it.
    EXPECT_EQ(CorrectOctetField(CorrectOctetField(u"0300").m_text).m_text, "30");
}

TEST(OctetFieldTest, StartOctetsNotAboveTheEnd)
{
    // A start above the end is lowered to the end. Equal octets need no change, and an empty field
    // on either side gives nothing to compare.
    EXPECT_EQ(CorrectStartOctet3(u"5", u"4"), QString("4"));
    EXPECT_EQ(CorrectStartOctet3(u"4", u"4"), std::nullopt);
    EXPECT_EQ(CorrectStartOctet3(u"5", u""), std::nullopt);
    EXPECT_EQ(CorrectStartOctet3(u"", u"4"), std::nullopt);

    // The last octets matter only if the third ones do not already put the start below the end.
    // With third octets 3 and 3, or 4 and 3, a start of 9 is lowered to 5. With 2 and 3, the range
    // from 2.9 to 3.5 is already in order, so 9 may stay.
    EXPECT_EQ(CorrectStartOctet4(u"9", u"5", u"3", u"3"), QString("5"));
    EXPECT_EQ(CorrectStartOctet4(u"9", u"5", u"4", u"3"), QString("5"));
    EXPECT_EQ(CorrectStartOctet4(u"9", u"5", u"2", u"3"), std::nullopt);
    EXPECT_EQ(CorrectStartOctet4(u"9", u"", u"3", u"3"), std::nullopt);
    EXPECT_EQ(CorrectStartOctet4(u"5", u"5", u"3", u"3"), std::nullopt);
}

}  // namespace
