#include "platform/InetAddr.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

uint32_t Net(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return qToBigEndian(uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d);
}

} // namespace

TEST(InetAddr, Addresses)
{
    const struct { const char* text; uint32_t expected; } cases[] = {
        {"1.2.3.4", Net(1, 2, 3, 4)},
        {"0.0.0.0", Net(0, 0, 0, 0)},
        {"255.255.255.254", Net(255, 255, 255, 254)},
        {"127.1", Net(127, 0, 0, 1)},
        {"0x7f.1", Net(127, 0, 0, 1)},
        {"0X7F.0x0.0Xa.0xFf", Net(127, 0, 10, 255)},
        {"017.0.0.1", Net(15, 0, 0, 1)},       // octal
        {"0377.0.0.010", Net(255, 0, 0, 8)},
        {"00000000001.2.3.4", Net(1, 2, 3, 4)}, // leading zeros only make it octal
        {"10.1.65535", Net(10, 1, 255, 255)},   // a.b.c: c 16 bits
        {"10.16777215", Net(10, 255, 255, 255)}, // a.b: b 24 bits
        {"16909060", Net(1, 2, 3, 4)},          // a: 32 bits
        {"0x01020304", Net(1, 2, 3, 4)},
        {"4294967294", Net(255, 255, 255, 254)},
        {"0", Net(0, 0, 0, 0)},
        {"1.2.3.4 ", Net(1, 2, 3, 4)},          // trailing white space is allowed
        {"1.2.3.4\t\r\n", Net(1, 2, 3, 4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InetAddr(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(InetAddr, NotAddresses)
{
    const char* cases[] = {
        "255.255.255.255", // the broadcast address is the failure value
        "4294967295",      // the same address in one part
        "0xffffffff",
        "255.255.65535",
        "0377.0377.0377.0377",
        "4294967296",      // more than 32 bits
        "99999999999999999999",
        "1.2.3.4.5",
        "256.1.1.1",
        "1.256.1.1",
        "1.2.256.1",
        "1.2.3.256",
        "1.2.65536",
        "1.16777216",
        "",
        " ",
        " 1.2.3.4",        // leading white space is not allowed
        "1.2.3.4 x",       // nor anything after trailing white space
        "1.2.3.4x",
        "host",
        "1.2.3.x",
        "1.2.3.",
        ".1.2.3",
        "1..2.3",
        "08.1.1.1",        // 8 and 9 are no octal digits
        "019",
        "0x",
        "0x.1",
        "0xg",
        "+1.2.3.4",
        "-1",
        "1.2.3.-4",
        "1. 2.3.4",
    };
    for (const char* text : cases)
        EXPECT_EQ(InetAddr(QString::fromLatin1(text)), kInaddrNone) << '"' << text << '"';
}

TEST(InetAddr, WorksOnTheEightBitBytesOfTheText)
{
    // Digits of other scripts are no address digits, and a zero code unit ends
    // nothing: the whole text must be an address.
    EXPECT_EQ(InetAddr(QString::fromUtf8("\xd9\xa1.2.3.4")), kInaddrNone); // Arabic-Indic one
    EXPECT_EQ(InetAddr(QStringLiteral("1.2.3.4\u00a0")), kInaddrNone);   // no-break space
    EXPECT_EQ(InetAddr(QString::fromLatin1("1.2.3.4\0junk", 12)), kInaddrNone);
    EXPECT_EQ(InetAddr(QByteArray("1.2.3.4\0", 8)), kInaddrNone);
    EXPECT_EQ(InetAddr(QByteArray("10.0.0.1")), Net(10, 0, 0, 1));
}

TEST(InetAddr, DottedForm)
{
    EXPECT_EQ(InetNtoa(Net(1, 2, 3, 4)), "1.2.3.4");
    EXPECT_EQ(InetNtoa(Net(0, 0, 0, 0)), "0.0.0.0");
    EXPECT_EQ(InetNtoa(Net(255, 255, 255, 255)), "255.255.255.255");
    EXPECT_EQ(InetNtoa(Net(198, 18, 10, 1)), "198.18.10.1");
    for (const char* text : {"1.2.3.4", "127.0.0.1", "10.200.30.4", "0.0.0.1"})
        EXPECT_EQ(InetNtoa(InetAddr(QString::fromLatin1(text))), text);
    EXPECT_EQ(InetNtoa(InetAddr(QStringLiteral("0x7f.1"))), "127.0.0.1");
}
