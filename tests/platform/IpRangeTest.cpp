/*
 * Checks how IpRange reads FIRST-LAST and ADDRESS/PREFIX texts, which kind of failure it reports
 * for the others, and how At() steps through the result. Accepted texts are compared by their
 * bounds, size and indexed ends, refused ones by kind and, where given, by message. Both
 * directions meet at the limit of 16777216 addresses, which is 2^24: a range of exactly that size
 * is accepted, one address more is refused.
 */
#include "platform/IpRange.h"

#include <gtest/gtest.h>

TEST(IpRange, Ranges)
{
    // An IPv4 prefix up to /30 loses its network and broadcast address, so /12 gives 2^20 - 2 =
    // 1048574, while /31 and /32 keep all of theirs. A range written FIRST-LAST counts both
    // bounds: ::10 to ::ff is 255 - 16 + 1 = 240.
    const struct { const char* text; const char* first; const char* last; uint64_t size; } cases[] = {
        {"198.18.0.1-198.18.0.254", "198.18.0.1", "198.18.0.254", 254},
        {"198.18.0.7-198.18.0.7", "198.18.0.7", "198.18.0.7", 1},
        {"198.18.0.0/24", "198.18.0.1", "198.18.0.254", 254},      // as fping -g
        {"198.18.0.77/24", "198.18.0.1", "198.18.0.254", 254},     // host bits ignored
        {"198.18.0.4/31", "198.18.0.4", "198.18.0.5", 2},
        {"198.18.0.4/32", "198.18.0.4", "198.18.0.4", 1},
        {"127.0.0.0/12", "127.0.0.1", "127.15.255.254", 1048574},
        {"10.0.0.0/8", "10.0.0.1", "10.255.255.254", 16777214},
        {"10.0.0.0-10.255.255.255", "10.0.0.0", "10.255.255.255", 16777216},  // the most
        {"2001:2::10-2001:2::ff", "2001:2::10", "2001:2::ff", 240},
        {"[2001:2::10]-[2001:2::1f]", "2001:2::10", "2001:2::1f", 16},
        {"2001:2::/120", "2001:2::", "2001:2::ff", 256},           // every address
        {"2001:2::1:2:3/104", "2001:2::1:0:0", "2001:2::1:ff:ffff", 16777216},
        {"2001:2::ffff:ffff-2001:2::1:0:1", "2001:2::ffff:ffff", "2001:2::1:0:1", 3}, // a carry
        {"::1/128", "::1", "::1", 1},
        {"fe80::1%lo-fe80::4%lo", "fe80::1%lo", "fe80::4%lo", 4},
    };
    for (const auto& c : cases) {
        IpRangeFailure failure;
        const auto range = IpRange::Parse(QString::fromLatin1(c.text), &failure);
        ASSERT_TRUE(range) << c.text << ": " << failure.text.toStdString();
        EXPECT_EQ(range->First().ToString(), QString::fromLatin1(c.first)) << c.text;
        EXPECT_EQ(range->Last().ToString(), QString::fromLatin1(c.last)) << c.text;
        EXPECT_EQ(range->Size(), c.size) << c.text;
        EXPECT_EQ(range->At(0), range->First()) << c.text;
        // Indexes start at 0, so the last address is at Size() - 1; in the carry row At(2) has to
        // reach 2001:2::1:0:1.
        EXPECT_EQ(range->At(range->Size() - 1), range->Last()) << c.text;
    }
}

TEST(IpRange, Refusals)
{
    using Kind = IpRangeFailure::Kind;
    const struct { const char* text; Kind kind; const char* message; } cases[] = {
        {"198.18.0.1", Kind::Syntax, "\"198.18.0.1\" is no range FIRST-LAST or ADDRESS/PREFIX"},
        {"198.18.0.1-", Kind::Syntax, nullptr},
        {"127.1-127.2", Kind::Syntax, nullptr},            // strict dotted decimal only
        {"198.18.0.1-198.18.0.256", Kind::Syntax, nullptr},
        {"198.18.0.0/33", Kind::Syntax, nullptr},
        {"198.18.0.0/", Kind::Syntax, nullptr},
        {"198.18.0.0/+8", Kind::Syntax, nullptr},
        {"2001:2::/129", Kind::Syntax, nullptr},
        {"2001:2::g-2001:2::1", Kind::Syntax, nullptr},
        {"198.18.0.9-198.18.0.1", Kind::Reversed, "the range \"198.18.0.9-198.18.0.1\" ends before it starts"},
        {"198.18.0.1-2001:2::1", Kind::MixedFamilies, "the range \"198.18.0.1-2001:2::1\" mixes IPv4 and IPv6"},
        {"fe80::1%lo-fe80::4", Kind::DifferentZones, nullptr},
        {"10.0.0.0/7", Kind::TooLarge, "the range \"10.0.0.0/7\" has more than 16777216 addresses"},
        {"0.0.0.0/0", Kind::TooLarge, nullptr},
        {"10.0.0.0-11.0.0.0", Kind::TooLarge, nullptr},
        {"2001:2::/103", Kind::TooLarge, "the range \"2001:2::/103\" has more than 16777216 addresses"},
        {"2001:2::/48", Kind::TooLarge, nullptr},
        {"::-ffff::", Kind::TooLarge, nullptr},
    };
    for (const auto& c : cases) {
        // A new failure for each text, so that no kind or message is left over from the row
        // before.
        IpRangeFailure failure;
        EXPECT_FALSE(IpRange::Parse(QString::fromLatin1(c.text), &failure)) << c.text;
        EXPECT_EQ(failure.kind, c.kind) << c.text;
        if (c.message) {
            EXPECT_EQ(failure.text, QString::fromLatin1(c.message)) << c.text;
        }
    }
}

// A range holds its bounds only: stepping through the largest one costs no memory.
TEST(IpRange, WalksTheLargestRange)
{
    const auto range = IpRange::Parse(u"2001:2::/104");
    ASSERT_TRUE(range);
    // Checked at compile time: a range that grows past 64 bytes stops the build.
    static_assert(sizeof(IpRange) <= 64);
    IpAddress previous = range->At(0);
    // Probing 4094 indexes instead of all 16777216 keeps the test short. The step is 0x1003, so
    // the low byte changes along with the higher ones, and carries between them are covered.
    for (uint64_t i = 1; i < range->Size(); i += 4099) {
        const IpAddress a = range->At(i);
        EXPECT_LT(previous, a);
        previous = a;
    }
}
