#include "platform/IpAddress.h"

#include <QSet>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unordered_set>

TEST(IpAddress, ParsesAndFormats)
{
    const struct { const char* text; const char* formatted; IpAddress::Family family; } cases[] = {
        {"1.2.3.4", "1.2.3.4", IpAddress::Family::V4},
        {"127.1", "127.0.0.1", IpAddress::Family::V4},          // the classic short forms
        {"0x7f.0.0.01", "127.0.0.1", IpAddress::Family::V4},
        {"16909060", "1.2.3.4", IpAddress::Family::V4},
        {"1.2.3.4 ", "1.2.3.4", IpAddress::Family::V4},
        {"255.255.255.255", "255.255.255.255", IpAddress::Family::V4},
        {"::1", "::1", IpAddress::Family::V6},
        {"::", "::", IpAddress::Family::V6},
        {"2001:0002:0000:0000:0000:0000:0000:0010", "2001:2::10", IpAddress::Family::V6},
        {"2001:DB8::A", "2001:db8::a", IpAddress::Family::V6},
        {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1", IpAddress::Family::V6}, // the longer zero run
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1", IpAddress::Family::V6}, // one zero group stays
        {"[2001:2::ff]", "2001:2::ff", IpAddress::Family::V6},
        {"::ffff:198.18.0.1", "198.18.0.1", IpAddress::Family::V4},  // mapped: the IPv4 address
        {"[::FFFF:7f00:1]", "127.0.0.1", IpAddress::Family::V4},
        {"::1.2.3.4", "::1.2.3.4", IpAddress::Family::V6},              // compatible: IPv6 as it is
        {"ff02::1%lo", "ff02::1%lo", IpAddress::Family::V6},            // link-scoped multicast
        {"ff01::1%1", "ff01::1%lo", IpAddress::Family::V6},
        {"fe80::1%lo", "fe80::1%lo", IpAddress::Family::V6},
        {"[fe80::1%lo]", "fe80::1%lo", IpAddress::Family::V6},
        {"fe80::1%1", "fe80::1%lo", IpAddress::Family::V6},     // lo is interface 1
        {"fe80::1%4000", "fe80::1%4000", IpAddress::Family::V6}, // no such interface: the number
    };
    for (const auto& c : cases) {
        const auto a = IpAddress::Parse(QString::fromLatin1(c.text));
        // ASSERT ends the test at the first text that does not parse, because the lines below
        // dereference the result.
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->family(), c.family) << c.text;
        EXPECT_EQ(a->ToString(), QString::fromLatin1(c.formatted)) << c.text;
        // The printed form has to lead back to an equal value, zone included: "fe80::1%1" prints
        // as "fe80::1%lo", which must resolve to the same scope again.
        EXPECT_EQ(IpAddress::Parse(a->ToString()), *a) << c.text;
    }
    EXPECT_EQ(IpAddress::Parse(u"fe80::1%lo")->ScopeId(), if_nametoindex("lo"));
}

TEST(IpAddress, RefusesWhatIsNoAddress)
{
    // The entry written as two adjacent literals is one string: its zone has 17 characters, more
    // than the 15 a Linux interface name can hold.
    const char* cases[] = {
        "", " 1.2.3.4", "1.2.3.4.5", "256.1.1.1", "1.2.3.4x", "08.1.1.1", "host.example",
        "1::2::3", ":::", "2001:db8::g", "12345::", "1:2:3:4:5:6:7:8:9", "[::1", "::1]", "[]",
        "[1.2.3.4]", "::1%", "fe80::1%nosuchif0", "fe80::1%lo%lo", "fe80::1 %lo", ":: 1", "::1 ",
        "fe80::1%" "0123456789abcdefX",
        "[::1]:80", "[2001:2::1]:7", "[fe80::1%lo]:80", "::1:80]",       // a port: no host
        "2001:2::1%lo", "::1%lo", "::%1", "ff0e::1%lo", "::ffff:127.0.0.1%lo", // a zone it cannot use
        "::ffff:1.2.3",                                                 // the tail is strict
        "0000:0000:0000:0000:0000:0000:0000:0000:0001",
    };
    for (const char* text : cases)
        EXPECT_FALSE(IpAddress::Parse(QString::fromLatin1(text))) << text;
    EXPECT_FALSE(IpAddress::Parse(QString::fromUtf8("1.2.3.\xd9\xa4"))); // an Arabic-Indic digit
    EXPECT_FALSE(IpAddress::Parse(QString::fromUtf8("::\xef\xbc\x91")));  // a fullwidth one
    // The longest texts that are one, and a pasted megabyte that is none.
    EXPECT_TRUE(IpAddress::Parse(u"[ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255]"));
    EXPECT_TRUE(IpAddress::Parse(u"[fe80:0000:0000:0000:0000:0000:0000:0001%4294967295]"));
    EXPECT_FALSE(IpAddress::Parse(QString(1 << 20, u'1').prepend(u"::")));
}

TEST(IpAddress, OrdersComparesAndHashes)
{
    // The result is dereferenced unchecked, so pass only texts that parse.
    const auto p = [](const char* t) { return *IpAddress::Parse(QString::fromLatin1(t)); };
    EXPECT_LT(p("1.2.3.4"), p("1.2.3.5"));
    // The order is numeric, not that of the text, where "9" would come after "1".
    EXPECT_LT(p("9.255.255.255"), p("10.0.0.0"));
    EXPECT_LT(p("255.255.255.255"), p("::"));   // IPv4 first
    EXPECT_LT(p("2001:2::ff"), p("2001:2::100"));
    EXPECT_LT(IpAddress(), p("0.0.0.0"));
    EXPECT_NE(p("fe80::1%lo"), p("fe80::1"));    // the zone is part of it
    EXPECT_NE(p("::1.2.3.4"), p("1.2.3.4"));

    std::unordered_set<IpAddress> set;
    QSet<IpAddress> qset;
    for (uint32_t i = 0; i < 1000; ++i) {
        set.insert(IpAddress::FromV4(0x7f000000u + i));
        qset.insert(IpAddress::FromV4(0x7f000000u + i));
    }
    set.insert(p("::7f00:1"));
    EXPECT_EQ(set.size(), 1001u);
    EXPECT_EQ(qset.size(), 1000);
    // The last address of the loop: 999 is 3 * 256 + 231.
    EXPECT_TRUE(set.count(p("127.0.3.231")));
}

TEST(IpAddress, ConvertsAndSteps)
{
    const IpAddress v4 = IpAddress::FromV4(0xc6120001u);
    EXPECT_EQ(v4.ToString(), "198.18.0.1");
    EXPECT_EQ(IpAddress::FromV4Network(v4.V4Network()), v4);
    // 1 + 255 is 256, so the last byte becomes 0 and the third one takes the carry.
    EXPECT_EQ(v4.Plus(255).ToString(), "198.18.1.0");
    EXPECT_EQ(IpAddress::Parse(u"2001:2::ff")->Plus(1).ToString(), "2001:2::100");
    // The carry has to run through two full 16-bit groups into the third.
    EXPECT_EQ(IpAddress::Parse(u"2001:2::ffff:ffff")->Plus(1).ToString(), "2001:2::1:0:0");
    // V4() gives 0 for an IPv6 address, not its low 32 bits, which would be 1 here.
    EXPECT_EQ(IpAddress::Parse(u"::1")->V4(), 0u);

    for (const char* text : {"198.18.0.1", "2001:2::10", "fe80::1%lo"}) {
        const IpAddress a = *IpAddress::Parse(QString::fromLatin1(text));
        sockaddr_storage storage;
        // The storage starts uninitialized, so a length of 0 must end the test before it is read
        // back.
        ASSERT_GT(a.ToSockaddr(&storage), 0u);
        EXPECT_EQ(IpAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&storage)), a) << text;
    }
    sockaddr_storage none;
    EXPECT_EQ(IpAddress().ToSockaddr(&none), 0u);
}
