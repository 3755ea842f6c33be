// Lookups that never leave the machine: literal addresses and names of the
// hosts file. The name server cases run in HostLookupNetTest.cpp.
#include "platform/HostLookup.h"

#include "platform/InetAddr.h"

#include <gtest/gtest.h>

TEST(HostLookup, LocalhostFromTheHostsFile)
{
    HostEntry entry;
    ASSERT_EQ(LookupHostByName(QStringLiteral("localhost"), &entry), 0);
    EXPECT_FALSE(entry.name.isEmpty());
    EXPECT_TRUE(entry.addresses.contains(InetAddr(QStringLiteral("127.0.0.1"))));
}

TEST(HostLookup, LiteralAddressIsItsOwnEntry)
{
    HostEntry entry;
    ASSERT_EQ(LookupHostByName(QStringLiteral("127.0.0.2"), &entry), 0);
    EXPECT_EQ(entry.name, "127.0.0.2");
    EXPECT_TRUE(entry.aliases.isEmpty());
    EXPECT_EQ(entry.addresses, QList<uint32_t>{InetAddr(QStringLiteral("127.0.0.2"))});
}

TEST(HostLookup, NamesThatCannotExist)
{
    // A zero code unit would cut the name short and look up another host.
    HostEntry entry;
    entry.name = QStringLiteral("stale");
    EXPECT_EQ(LookupHostByName(QString::fromLatin1("localhost\0.kvx.test", 19), &entry), 11001);
    EXPECT_EQ(entry, HostEntry());
    EXPECT_EQ(LookupHostByName(QString(), &entry), 11001);
    EXPECT_EQ(entry, HostEntry());
}
