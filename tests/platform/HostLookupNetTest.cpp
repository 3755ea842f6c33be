// Lookups against the test network's name server (tests/support/TestNet.h).
#include "platform/AsyncHostLookup.h"
#include "platform/HostLookup.h"
#include "platform/InetAddr.h"
#include "platform/WinsockCodes.h"

#include "support/TestNet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kHostDone = 0x401;
// How long Settle waits before it gives up, so a lookup that never finishes fails the test instead
// of hanging it.
constexpr int kWaitMs = 10000;

// Network byte order: the value goes into sin_addr as it is and is compared with the four address
// bytes ServerOrder copies from the wire.
uint32_t Addr(const char* text) { return InetAddr(QString::fromLatin1(text)); }

QList<uint32_t> Addrs(std::initializer_list<const char*> texts)
{
    QList<uint32_t> list;
    for (const char* t : texts)
        list.append(Addr(t));
    return list;
}

// The A records of name in the order the test name server sends them, by one
// query of our own (one datagram, bounded wait).
QList<uint32_t> ServerOrder(const char* name)
{
    // The length is given because the header contains zero bytes, at which a plain C string would
    // end.
    QByteArray query("\x4b\x56\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    // A DNS name is a run of labels, each after its length: "kvx.test" becomes 3, kvx, 4, test.
    // The zero byte that ends it comes with the append after the loop.
    for (const QByteArray& label : QByteArray(name).split('.')) {
        query.append(char(label.size()));
        query.append(label);
    }
    query.append(QByteArray("\x00\x00\x01\x00\x01", 5));

    QList<uint32_t> result;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return result;
    // A lost datagram makes recv fail after two seconds, and the caller gets an empty list.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(53);
    server.sin_addr.s_addr = Addr(testnet::kTargetLink);
    unsigned char answer[1500];
    // Stays -1 if the request is not sent whole, which the length check below treats like a
    // missing answer.
    ssize_t n = -1;
    if (sendto(fd, query.constData(), query.size(), 0, reinterpret_cast<sockaddr*>(&server),
               sizeof server) == query.size())
        n = recv(fd, answer, sizeof answer, 0);
    close(fd);
    if (n < query.size())
        return result;

    const int count = answer[6] << 8 | answer[7];
    ssize_t pos = query.size(); // the question comes back as sent
    for (int i = 0; i < count && pos < n; ++i) {
        // Skips the record's owner name. It ends in a zero byte, or in a compression pointer whose
        // top two bits are set; the pointer takes two bytes, hence the step of 1 or 2 afterwards.
        while (pos < n && answer[pos] != 0 && (answer[pos] & 0xC0) != 0xC0)
            pos += answer[pos] + 1;
        pos += (pos < n && answer[pos] == 0) ? 1 : 2;
        // Type, class, TTL and data length take 2 + 2 + 4 + 2 bytes, which puts the length at
        // offset 8 and the data at 10. A record cut off here ends the walk with what was found so
        // far.
        if (pos + 10 > n)
            break;
        const int type = answer[pos] << 8 | answer[pos + 1];
        const int length = answer[pos + 8] << 8 | answer[pos + 9];
        pos += 10;
        // Other records, such as the CNAMEs of an alias, are stepped over by their length. The
        // address is copied unchanged and so keeps network byte order.
        if (type == 1 && length == 4 && pos + 4 <= n) {
            uint32_t address;
            memcpy(&address, answer + pos, 4);
            result.append(address);
        }
        pos += length;
    }
    return result;
}

// Runs fn on a thread that has joined the network namespace of role.
template <typename Fn>
bool RunInNamespace(const std::string& role, Fn fn)
{
    // setns moves only the calling thread, so a thread of its own is used and ends afterwards; the
    // test thread stays where it is. fn has to do its lookups on that thread itself, since work
    // handed to an already running thread would use that thread's namespace.
    const std::string path = "/run/netns/" + testnet::nsName(role);
    bool joined = false;
    std::thread thread([&] {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        joined = setns(fd, CLONE_NEWNET) == 0;
        close(fd);
        if (joined)
            fn();
    });
    thread.join();
    return joined;
}

// Collects completions in order of arrival, with the thread that delivered them, so that tests can
// check how many came and where.
class Receiver : public QObject {
public:
    struct Done {
        HostLookupTask task;
        int error;
        HostEntry entry;
        QThread* thread;
    };
    std::vector<Done> done;

protected:
    void customEvent(QEvent* event) override
    {
        // The cast below is valid for this type alone; other custom events are ignored.
        if (event->type() != HostLookupDoneEvent::eventType())
            return;
        const auto* e = static_cast<HostLookupDoneEvent*>(event);
        // Copied out because Qt deletes a posted event once it is delivered.
        done.push_back({e->task(), e->error(), e->entry(), QThread::currentThread()});
    }
};

// Turns the event loop until every resolver call of the service has returned
// and its result has been handled.
bool Settle(AsyncHostLookup& service)
{
    QElapsedTimer timer;
    timer.start();
    // Both counts matter: a lookup may have left the resolver while its result still waits to be
    // handled, and that needs this thread to turn the event loop.
    while (service.runningCount() != 0 || service.pendingCount() != 0) {
        if (timer.elapsed() > kWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // A few more turns after the counts reach zero, so a second or unwanted completion still in
    // the queue arrives and spoils the caller's count.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return true;
}

} // namespace

TEST(HostLookupNet, OneAddress)
{
    REQUIRE_TESTNET();
    HostEntry entry;
    ASSERT_EQ(LookupHostByName(QString::fromLatin1(testnet::kNameOne), &entry), 0);
    EXPECT_EQ(entry.name, testnet::kNameOne);
    EXPECT_TRUE(entry.aliases.isEmpty());
    EXPECT_EQ(entry.addresses, Addrs({testnet::kTarget}));
}

TEST(HostLookupNet, ThreeAddressesInTheServersOrder)
{
    REQUIRE_TESTNET();
    // Asked directly, past the resolver, to learn the order the records are sent in; the lookup
    // must neither sort nor drop them.
    const QList<uint32_t> order = ServerOrder(testnet::kNameThree);
    ASSERT_EQ(order.size(), 3);
    HostEntry entry;
    ASSERT_EQ(LookupHostByName(QString::fromLatin1(testnet::kNameThree), &entry), 0);
    EXPECT_EQ(entry.name, testnet::kNameThree);
    EXPECT_EQ(entry.addresses, order);
    QList<uint32_t> sorted = entry.addresses;
    std::sort(sorted.begin(), sorted.end(), [](uint32_t a, uint32_t b) { return ntohl(a) < ntohl(b); });
    EXPECT_EQ(sorted, Addrs({testnet::kTarget, testnet::kTarget2, testnet::kTarget3}));
}

TEST(HostLookupNet, AliasChain)
{
    REQUIRE_TESTNET();
    HostEntry entry;
    ASSERT_EQ(LookupHostByName(QString::fromLatin1(testnet::kNameAlias), &entry), 0);
    // The official name is the one at the end of the CNAME chain, and the names passed on the way
    // are aliases. Their order and number are not checked.
    EXPECT_EQ(entry.name, testnet::kNameOne);
    EXPECT_TRUE(entry.aliases.contains("www.kvx.test")) << entry.aliases.join(' ').toStdString();
    EXPECT_TRUE(entry.aliases.contains("web.kvx.test")) << entry.aliases.join(' ').toStdString();
    EXPECT_EQ(entry.addresses, Addrs({testnet::kTarget}));
}

TEST(HostLookupNet, NamesWithoutAddress)
{
    REQUIRE_TESTNET();
    const struct { const char* name; int error; } cases[] = {
        {testnet::kNameMissing, WSAHOST_NOT_FOUND},
        {"one.kvx.test.missing", WSAHOST_NOT_FOUND},
        {"kvx.test", WSANO_DATA}, // exists (names below it do) but holds no address
    };
    for (const auto& c : cases) {
        HostEntry entry;
        // Filled beforehand, so the comparison with an empty entry shows that a failed lookup
        // clears what the caller passed in.
        entry.name = QStringLiteral("stale");
        EXPECT_EQ(LookupHostByName(QString::fromLatin1(c.name), &entry), c.error) << c.name;
        EXPECT_EQ(entry, HostEntry()) << c.name;
    }
}

TEST(HostLookupNet, ReverseNames)
{
    REQUIRE_TESTNET();
    // A null name marks an address without a reverse record: it must give "not found" and an empty
    // entry, although the address itself is in use.
    const struct { const char* address; const char* name; } cases[] = {
        {testnet::kRouter1, "r1.kvx.test"},
        {testnet::kRouter2, "r2.kvx.test"},
        {testnet::kTarget, "one.kvx.test"},
        {testnet::kTargetLink, "target.kvx.test"},
        {testnet::kRouter3, nullptr},
        {testnet::kTarget2, nullptr},
        {testnet::kTarget3, nullptr},
    };
    for (const auto& c : cases) {
        HostEntry entry;
        const int error = LookupHostByAddr(Addr(c.address), &entry);
        if (c.name) {
            ASSERT_EQ(error, 0) << c.address;
            EXPECT_EQ(entry.name, c.name) << c.address;
            EXPECT_EQ(entry.addresses, Addrs({c.address})) << c.address;
        } else {
            EXPECT_EQ(error, WSAHOST_NOT_FOUND) << c.address;
            EXPECT_EQ(entry, HostEntry()) << c.address;
        }
    }
}

// Inside "nodns" the name server cannot be reached: the resolver gives up at
// once, and that is "try again", not "not found".
TEST(HostLookupNet, NoReachableServer)
{
    REQUIRE_TESTNET();
    // -1 is neither success nor the expected code, so it shows if the lambda never set the result.
    int byName = -1;
    int byAddr = -1;
    HostEntry nameEntry;
    HostEntry addrEntry;
    ASSERT_TRUE(RunInNamespace("nodns", [&] {
        byName = LookupHostByName(QString::fromLatin1(testnet::kNameOne), &nameEntry);
        byAddr = LookupHostByAddr(Addr(testnet::kRouter1), &addrEntry);
    }));
    EXPECT_EQ(byName, WSATRY_AGAIN);
    EXPECT_EQ(byAddr, WSATRY_AGAIN);
    EXPECT_EQ(nameEntry, HostEntry());
    EXPECT_EQ(addrEntry, HostEntry());
}

// Many threads at once get exactly what one thread gets.
TEST(HostLookupNet, ThreadsDoNotDisturbEachOther)
{
    REQUIRE_TESTNET();
    const QStringList names = {testnet::kNameOne, testnet::kNameThree, testnet::kNameAlias,
                               testnet::kNameMissing};
    std::vector<int> expectedErrors;
    std::vector<HostEntry> expected;
    // One thread fills in what the others must find again. A missing name is among them, so a
    // failure in one thread has to leave the results of the rest alone.
    for (const QString& name : names) {
        HostEntry entry;
        expectedErrors.push_back(LookupHostByName(name, &entry));
        expected.push_back(entry);
    }
    HostEntry reverseExpected;
    ASSERT_EQ(LookupHostByAddr(Addr(testnet::kRouter2), &reverseExpected), 0);

    constexpr int kThreads = 8;
    constexpr int kRounds = 10;
    // One counter per thread, allocated before the start, so the threads write to separate slots
    // and need no lock.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the joins. In total 8 threads make 10 rounds of 5 lookups, 400
        // calls.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < names.size(); ++i) {
                    HostEntry entry;
                    const int error = LookupHostByName(names[i], &entry);
                    if (error != expectedErrors[i] || !(entry == expected[i]))
                        ++mismatches[t];
                }
                HostEntry entry;
                if (LookupHostByAddr(Addr(testnet::kRouter2), &entry) != 0 || !(entry == reverseExpected))
                    ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(HostLookupNet, AsyncByNameCompletesOnceOnTheUiThread)
{
    REQUIRE_TESTNET();
    AsyncHostLookup service;
    Receiver receiver;
    const HostLookupTask task =
        service.lookupByName(&receiver, kHostDone, QString::fromLatin1(testnet::kNameAlias));
    ASSERT_NE(task, 0u);
    ASSERT_TRUE(Settle(service));
    ASSERT_EQ(receiver.done.size(), 1u);
    const auto& done = receiver.done[0];
    EXPECT_EQ(done.task, task);
    EXPECT_EQ(done.error, 0);
    // The resolver call may run elsewhere, but the receiver must be called on the application's
    // thread.
    EXPECT_EQ(done.thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(done.entry.name, testnet::kNameOne);
    EXPECT_TRUE(done.entry.aliases.contains("www.kvx.test"));
    EXPECT_EQ(done.entry.addresses, Addrs({testnet::kTarget}));
}

TEST(HostLookupNet, AsyncResultsAndErrors)
{
    REQUIRE_TESTNET();
    AsyncHostLookup service;
    Receiver receiver;
    const HostLookupTask three =
        service.lookupByName(&receiver, kHostDone, QString::fromLatin1(testnet::kNameThree));
    const HostLookupTask missing =
        service.lookupByName(&receiver, kHostDone, QString::fromLatin1(testnet::kNameMissing));
    const HostLookupTask reverse = service.lookupByAddr(&receiver, kHostDone, Addr(testnet::kRouter1));
    const HostLookupTask noName = service.lookupByAddr(&receiver, kHostDone, Addr(testnet::kRouter3));
    for (HostLookupTask task : {three, missing, reverse, noName})
        ASSERT_NE(task, 0u);
    ASSERT_TRUE(Settle(service));
    ASSERT_EQ(receiver.done.size(), 4u);
    // Completions may arrive in another order than the requests, so they are told apart by task.
    for (const auto& done : receiver.done) {
        if (done.task == three) {
            EXPECT_EQ(done.error, 0);
            EXPECT_EQ(done.entry.addresses.size(), 3);
        } else if (done.task == missing) {
            EXPECT_EQ(done.error, WSAHOST_NOT_FOUND);
            EXPECT_EQ(done.entry, HostEntry());
        } else if (done.task == reverse) {
            EXPECT_EQ(done.error, 0);
            EXPECT_EQ(done.entry.name, "r1.kvx.test");
        } else {
            EXPECT_EQ(done.task, noName);
            EXPECT_EQ(done.error, WSAHOST_NOT_FOUND);
        }
    }
}

TEST(HostLookupNet, AsyncCancelledDeliversNothing)
{
    REQUIRE_TESTNET();
    AsyncHostLookup service;
    Receiver receiver;
    const HostLookupTask cancelled =
        service.lookupByName(&receiver, kHostDone, QString::fromLatin1(testnet::kNameOne));
    const HostLookupTask kept =
        service.lookupByName(&receiver, kHostDone, QString::fromLatin1(testnet::kNameThree));
    ASSERT_NE(cancelled, 0u);
    ASSERT_NE(kept, 0u);
    // No event has been processed here since the lookups were started, so even a result that is
    // already there has not been delivered and the cancel must succeed.
    EXPECT_TRUE(service.cancel(cancelled));
    ASSERT_TRUE(Settle(service));
    ASSERT_EQ(receiver.done.size(), 1u);
    EXPECT_EQ(receiver.done[0].task, kept);
    // A cancelled task and a finished one are treated alike afterwards: both cancels fail with
    // WSAEINVAL.
    EXPECT_FALSE(service.cancel(cancelled));
    EXPECT_EQ(service.lastError(), WSAEINVAL);
    EXPECT_FALSE(service.cancel(kept));
    EXPECT_EQ(service.lastError(), WSAEINVAL);
}

namespace {

// For literals known to parse: the result is dereferenced without a check.
IpAddress Ip(const char* text) { return *IpAddress::Parse(QString::fromLatin1(text)); }

// One string per list, in order, so a failed comparison prints readable addresses.
QString Texts(const QList<IpAddress>& addresses)
{
    QStringList texts;
    for (const IpAddress& a : addresses)
        texts.append(a.ToString());
    return texts.join(u' ');
}

} // namespace

// A name with both kinds of record, under each address family preference.
TEST(HostLookupNet, AddressFamilyPreferences)
{
    REQUIRE_TESTNET();
    const IpAddress v4 = Ip(testnet::kTarget), v6 = Ip(testnet::kTarget6);
    using P = AddressFamilyPreference;
    // The order in each row is part of the expectation, as Texts keeps it.
    const struct { P preference; QList<IpAddress> addresses; } cases[] = {
        {P::IPv4First, {v4, v6}},
        {P::IPv6First, {v6, v4}},
        {P::IPv4Only, {v4}},
        {P::IPv6Only, {v6}},
    };
    for (const auto& c : cases) {
        AddressEntry entry;
        ASSERT_EQ(LookupAddresses(QString::fromLatin1(testnet::kNameDual), c.preference, &entry), 0) << int(c.preference);
        EXPECT_EQ(entry.name, testnet::kNameDual) << int(c.preference);
        EXPECT_EQ(Texts(entry.addresses), Texts(c.addresses)) << int(c.preference);
    }
    // The system's order is /etc/gai.conf's to choose: both, once each.
    AddressEntry system;
    ASSERT_EQ(LookupAddresses(QString::fromLatin1(testnet::kNameDual), P::SystemOrder, &system), 0);
    // Two entries that include both addresses leave no room for a duplicate.
    EXPECT_EQ(system.addresses.size(), 2) << Texts(system.addresses).toStdString();
    EXPECT_TRUE(system.addresses.contains(v4) && system.addresses.contains(v6));
}

// With IPv4 first, a name without AAAA records gives what LookupHostByName gives:
// official name and aliases of a CNAME chain, addresses in the server's order,
// the same errors; localhost the same first address.
TEST(HostLookupNet, IPv4FirstKeepsTheIPv4Entry)
{
    REQUIRE_TESTNET();
    for (const char* name : {testnet::kNameOne, testnet::kNameThree, testnet::kNameAlias, testnet::kNameMissing,
                             "kvx.test", "198.18.10.2"}) {
        // The IPv4-only lookup is the yardstick: its error, names and address order are what
        // LookupAddresses has to give. For failing names both entries are empty, and the
        // comparisons hold on that too.
        HostEntry old;
        const int oldError = LookupHostByName(QString::fromLatin1(name), &old);
        AddressEntry entry;
        const int error = LookupAddresses(QString::fromLatin1(name), AddressFamilyPreference::IPv4First, &entry);
        EXPECT_EQ(error, oldError) << name;
        EXPECT_EQ(entry.name, old.name) << name;
        EXPECT_EQ(entry.aliases, old.aliases) << name;
        QList<IpAddress> v4;
        for (uint32_t a : old.addresses)
            v4.append(IpAddress::FromV4Network(a));
        EXPECT_EQ(Texts(entry.addresses), Texts(v4)) << name;
        // Without AAAA records, leaving IPv6 out must make no difference to the entry.
        AddressEntry only;
        EXPECT_EQ(LookupAddresses(QString::fromLatin1(name), AddressFamilyPreference::IPv4Only, &only), oldError);
        EXPECT_EQ(only, entry) << name;
    }
    // localhost: its first address as today, whatever else the system adds.
    HostEntry old;
    ASSERT_EQ(LookupHostByName(QStringLiteral("localhost"), &old), 0);
    AddressEntry entry;
    ASSERT_EQ(LookupAddresses(QStringLiteral("localhost"), AddressFamilyPreference::IPv4First, &entry), 0);
    ASSERT_FALSE(entry.addresses.isEmpty());
    // Only the first address is compared, since the system may add ::1 or others after it.
    EXPECT_EQ(entry.addresses[0], IpAddress::FromV4Network(old.addresses[0]));
    EXPECT_EQ(entry.name, old.name);
}

// A name with only AAAA records, and an alias of it.
TEST(HostLookupNet, NameWithOnlyIPv6Addresses)
{
    REQUIRE_TESTNET();
    using P = AddressFamilyPreference;
    // IPv4First is among them: it is a preference, so with no A record the IPv6 address is still
    // given. IPv4Only, below, ends without an address.
    for (P preference : {P::IPv4First, P::SystemOrder, P::IPv6First, P::IPv6Only}) {
        AddressEntry entry;
        ASSERT_EQ(LookupAddresses(QString::fromLatin1(testnet::kNameAlias6), preference, &entry), 0) << int(preference);
        EXPECT_EQ(entry.name, testnet::kNameSix) << int(preference);
        EXPECT_EQ(entry.aliases, QStringList{testnet::kNameAlias6}) << int(preference);
        EXPECT_EQ(Texts(entry.addresses), Texts({Ip(testnet::kTarget6)})) << int(preference);
    }
    AddressEntry entry;
    // The name exists but has no record of the wanted family, which is WSANO_DATA; a name that
    // does not exist gives WSAHOST_NOT_FOUND, also when IPv6 is asked for.
    EXPECT_EQ(LookupAddresses(QString::fromLatin1(testnet::kNameSix), P::IPv4Only, &entry), WSANO_DATA);
    EXPECT_EQ(entry, AddressEntry());
    EXPECT_EQ(LookupAddresses(QString::fromLatin1(testnet::kNameOne), P::IPv6Only, &entry), WSANO_DATA);
    EXPECT_EQ(LookupAddresses(QString::fromLatin1(testnet::kNameMissing), P::IPv6Only, &entry), WSAHOST_NOT_FOUND);
    EXPECT_EQ(LookupAddresses(QString::fromLatin1(testnet::kNameMissing), P::IPv6First, &entry), WSAHOST_NOT_FOUND);
    // A literal is its own entry.
    ASSERT_EQ(LookupAddresses(QStringLiteral("2001:2:0:10::3"), P::IPv4First, &entry), 0);
    EXPECT_EQ(Texts(entry.addresses), "2001:2:0:10::3");
}

TEST(HostLookupNet, ReverseNamesOfBothFamilies)
{
    REQUIRE_TESTNET();
    // One function takes both families. The texts must be written as ToString prints them, because
    // the address in the entry is compared as text.
    const struct { const char* address; const char* name; } cases[] = {
        {testnet::kRouter1v6, "r1.kvx.test"},
        {testnet::kRouter2v6, "r2.kvx.test"},
        {testnet::kTargetLink6, "target.kvx.test"},
        {testnet::kTarget6, "six.kvx.test"},
        {testnet::kRouter3v6, nullptr},
        {testnet::kTarget6b, nullptr},
        {testnet::kRouter1, "r1.kvx.test"},
        {testnet::kRouter3, nullptr},
    };
    for (const auto& c : cases) {
        AddressEntry entry;
        const int error = LookupAddressName(Ip(c.address), &entry);
        if (c.name) {
            ASSERT_EQ(error, 0) << c.address;
            EXPECT_EQ(entry.name, c.name) << c.address;
            EXPECT_EQ(Texts(entry.addresses), c.address) << c.address;
        } else {
            EXPECT_EQ(error, WSAHOST_NOT_FOUND) << c.address;
            EXPECT_EQ(entry, AddressEntry()) << c.address;
        }
    }
}

TEST(HostLookupNet, BothFamiliesWithoutReachableServer)
{
    REQUIRE_TESTNET();
    int byName = -1, byName6 = -1, byAddr = -1;
    AddressEntry a, b, c;
    ASSERT_TRUE(RunInNamespace("nodns", [&] {
        // IPv4First accepts both families here and IPv6Only just one; neither may turn an
        // unreachable server into a missing name.
        byName = LookupAddresses(QString::fromLatin1(testnet::kNameDual), AddressFamilyPreference::IPv4First, &a);
        byName6 = LookupAddresses(QString::fromLatin1(testnet::kNameSix), AddressFamilyPreference::IPv6Only, &b);
        byAddr = LookupAddressName(Ip(testnet::kRouter1v6), &c);
    }));
    EXPECT_EQ(byName, WSATRY_AGAIN);
    EXPECT_EQ(byName6, WSATRY_AGAIN);
    EXPECT_EQ(byAddr, WSATRY_AGAIN);
    EXPECT_EQ(a, AddressEntry());
    EXPECT_EQ(c, AddressEntry());
}
