// The echo engine in the namespace test network: answers of every kind at once,
// each going to the request it belongs to, on both socket kinds.
#include "probes/EchoEngine.h"
#include "support/EchoWindow.h"
#include "support/TestNet.h"

#include "probes/EchoPacket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <map>
#include <set>
#include <mutex>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

IpAddress Addr(const char* text) { return *IpAddress::Parse(QString::fromLatin1(text)); }

struct Expected {
    EchoOutcome outcome;
    uint32_t status;
    uint8_t type = 0;
    uint8_t code = 0;
    IpAddress from;   // null: none
};

const char* KindName(EchoSocketPreference kind)
{
    return kind == EchoSocketPreference::Raw ? "raw" : "datagram";
}

class EchoEngineNet : public ::testing::TestWithParam<EchoSocketPreference> {};

} // namespace

// 64 wide over answering, silent, unreachable, prohibited and TTL-expired requests,
// interleaved. The time-exceeded answers of hops 1 to 3 for the same target show
// that a router's answer goes to the request whose header it quotes.
TEST_P(EchoEngineNet, EveryRequestGetsItsOwnAnswer)
{
    REQUIRE_TESTNET();
    EchoEngineOptions options;
    options.kind = GetParam();
    EchoEngine engine(options);
    const EchoFamilyStatus status = engine.OpenFamily(IpAddress::Family::V4);
    ASSERT_TRUE(status.open) << KindName(GetParam()) << " errno " << status.error;
    EXPECT_EQ(status.kind, GetParam() == EchoSocketPreference::Raw ? EchoSocketKind::Raw : EchoSocketKind::Datagram);

    const IpAddress r1 = Addr(testnet::kRouter1), r2 = Addr(testnet::kRouter2), r3 = Addr(testnet::kRouter3);
    std::vector<EchoRequest> requests;
    std::vector<Expected> expected;
    const auto add = [&](const IpAddress& destination, uint8_t ttl, Expected e) {
        EchoRequest r;
        r.destination = destination;
        r.data = QByteArray("net engine\0\0", 12);
        r.ttl = ttl;
        r.timeout = 1000ms;
        requests.push_back(r);
        if (e.outcome == EchoOutcome::Reply)
            e.from = destination;
        expected.push_back(e);
    };
    const IpAddress targets[] = {Addr(testnet::kTarget), Addr(testnet::kTarget2), Addr(testnet::kTarget3)};
    for (uint32_t j = 0; j < 24; ++j) {
        const IpAddress n = IpAddress::FromV4(j + 1);   // host part
        const auto in = [&](const char* net) { return IpAddress::FromV4(Addr(net).V4() + n.V4()); };
        add(targets[j % 3], 0, {EchoOutcome::Reply, kIpSuccess, 0, 0, {}});
        add(in("198.18.20.0"), 0, {EchoOutcome::Error, kIpDestHostUnreachable, 3, 1, r2});
        add(in("198.18.30.0"), 0, {EchoOutcome::Error, kIpDestNetUnreachable, 3, 0, r1});
        add(in("198.18.40.0"), 0, {EchoOutcome::TimedOut, kIpRequestTimedOut, 0, 0, {}});
        add(in("198.18.50.0"), 0, {EchoOutcome::Error, kIpDestHostUnreachable, 3, 13, r2});
        const uint8_t ttl = uint8_t(1 + j % 3);
        add(targets[j % 3], ttl, {EchoOutcome::Error, kIpTtlExpiredTransit, 11, 0, ttl == 1 ? r1 : ttl == 2 ? r2 : r3});
    }
    EchoWindow scan(engine, requests, 64);
    scan.Start();
    ASSERT_TRUE(scan.Wait(60s)) << scan.Done() << " of " << requests.size();
    const auto finals = scan.Finals();
    const auto counts = scan.FinalCounts();
    for (size_t i = 0; i < requests.size(); ++i) {
        const EchoResult& r = finals[i];
        const Expected& e = expected[i];
        const std::string what = requests[i].destination.ToString().toStdString() + " ttl "
                                 + std::to_string(requests[i].ttl);
        EXPECT_EQ(counts[i], 1) << what;
        EXPECT_EQ(r.outcome, e.outcome) << what;
        EXPECT_EQ(r.status, e.status) << what;
        EXPECT_EQ(r.from, e.from) << what << " from " << r.from.ToString().toStdString();
        if (e.outcome == EchoOutcome::Error) {
            EXPECT_EQ(r.icmpType, e.type) << what;
            EXPECT_EQ(r.icmpCode, e.code) << what;
        }
        if (e.outcome == EchoOutcome::Reply) {
            EXPECT_EQ(r.data, requests[i].data) << what;
        }
    }
    EXPECT_TRUE(scan.Lates().empty());
}

// Don't-fragment over the 1280-byte link: "fragmentation needed" with the next
// hop's MTU; without it the same size goes through.
TEST_P(EchoEngineNet, DontFragmentReportsThePathMtu)
{
    REQUIRE_TESTNET();
    EchoEngineOptions options;
    options.kind = GetParam();
    EchoEngine engine(options);
    ASSERT_TRUE(engine.OpenFamily(IpAddress::Family::V4).open);
    std::vector<EchoRequest> requests(2);
    for (size_t i = 0; i < 2; ++i) {
        requests[i].destination = Addr(testnet::kTarget);
        requests[i].data = QByteArray(1400, 'd');
        requests[i].dontFragment = i == 0;
        requests[i].timeout = 2000ms;
    }
    EchoWindow run(engine, requests, 1);
    run.Start();
    ASSERT_TRUE(run.Wait(30s));
    const auto finals = run.Finals();
    EXPECT_EQ(finals[0].outcome, EchoOutcome::Error);
    EXPECT_EQ(finals[0].status, kIpPacketTooBig);
    EXPECT_EQ(finals[0].icmpType, 3);
    EXPECT_EQ(finals[0].icmpCode, 4);
    EXPECT_EQ(finals[0].mtu, uint32_t(testnet::kSmallMtu));
    EXPECT_EQ(finals[0].from, Addr(testnet::kRouter2));
    EXPECT_EQ(finals[1].outcome, EchoOutcome::Reply);
    EXPECT_EQ(finals[1].data.size(), 1400);
}

// A cancel while silent requests wait ends them at once, long before their deadline.
TEST_P(EchoEngineNet, CancelEndsSilentRequestsAtOnce)
{
    REQUIRE_TESTNET();
    EchoEngineOptions options;
    options.kind = GetParam();
    EchoEngine engine(options);
    ASSERT_TRUE(engine.OpenFamily(IpAddress::Family::V4).open);
    std::vector<EchoRequest> requests(65);
    for (size_t i = 0; i < requests.size(); ++i) {
        // The first answers; the rest are silent, with a deadline no test waits for.
        requests[i].destination = i == 0 ? Addr(testnet::kTarget) : IpAddress::FromV4(Addr("198.18.40.0").V4() + uint32_t(i));
        requests[i].timeout = 99000ms;
    }
    EchoWindow scan(engine, requests, 65, 0us);
    scan.Start();
    ASSERT_TRUE(scan.WaitFor(1, 30s));
    // Cancel only once every request has left (at interval 0 that is at once).
    for (int i = 0; i < 3000 && engine.Stats().sent < requests.size(); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(engine.Stats().sent, requests.size());
    scan.CancelAll();
    ASSERT_TRUE(scan.Wait(30s));
    const auto finals = scan.Finals();
    EXPECT_EQ(finals[0].outcome, EchoOutcome::Reply);
    for (size_t i = 1; i < finals.size(); ++i)
        EXPECT_EQ(finals[i].outcome, EchoOutcome::Canceled) << i;
}


namespace {

// The kernel of this namespace stops answering echo requests while it lives, so
// that a test writes the answers itself.
class SilentKernel {
public:
    SilentKernel() : m_before(Read()) { Write("1"); }
    ~SilentKernel() { Write(m_before.empty() ? "0" : m_before); }
    bool ok() const { return Read() == "1"; }

private:
    static constexpr const char* kPath = "/proc/sys/net/ipv4/icmp_echo_ignore_all";
    static std::string Read()
    {
        FILE* f = std::fopen(kPath, "r");
        char text[8] = {};
        if (f) {
            if (!std::fgets(text, sizeof(text), f))
                text[0] = 0;
            std::fclose(f);
        }
        std::string s(text);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        return s;
    }
    static void Write(const std::string& value)
    {
        if (FILE* f = std::fopen(kPath, "w")) {
            std::fputs(value.c_str(), f);
            std::fclose(f);
        }
    }
    std::string m_before;
};

// Sees the echo requests sent to loopback and writes answers of any kind, from any
// source, at the moment the test chooses.
class Forger {
public:
    struct Captured {
        QByteArray packet;   // IP header and ICMP message as they left
        uint32_t destination = 0;
        uint16_t identifier = 0, sequence = 0;
        QByteArray data;
    };

    Forger()
    {
        m_listen = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        m_send = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    }
    ~Forger()
    {
        close(m_listen);
        close(m_send);
    }
    bool ok() const { return m_listen >= 0 && m_send >= 0; }

    // The next echo request to destination (host order), waiting up to 5 s.
    std::optional<Captured> Request(uint32_t destination)
    {
        for (int i = 0; i < 5000; ++i) {
            for (auto it = m_seen.begin(); it != m_seen.end(); ++it) {
                if (it->destination == destination) {
                    Captured c = *it;
                    m_seen.erase(it);
                    return c;
                }
            }
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 1) <= 0)
                continue;
            uint8_t buffer[2048];
            const ssize_t n = recv(m_listen, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n < 28)
                continue;
            const size_t ihl = size_t(buffer[0] & 0x0f) * 4;
            if (size_t(n) < ihl + 8 || buffer[ihl] != 8)
                continue;
            Captured c;
            c.packet = QByteArray(reinterpret_cast<const char*>(buffer), n);
            c.destination = uint32_t(buffer[16]) << 24 | uint32_t(buffer[17]) << 16 | uint32_t(buffer[18]) << 8 | buffer[19];
            c.identifier = uint16_t(buffer[ihl + 4] << 8 | buffer[ihl + 5]);
            c.sequence = uint16_t(buffer[ihl + 6] << 8 | buffer[ihl + 7]);
            c.data = c.packet.mid(qsizetype(ihl + 8));
            m_seen.push_back(c);
        }
        return std::nullopt;
    }

    // An echo reply to the request, from `source` (host order).
    void Reply(const Captured& request, uint32_t source)
    {
        QByteArray icmp(8, '\0');
        icmp[4] = char(request.identifier >> 8);
        icmp[5] = char(request.identifier);
        icmp[6] = char(request.sequence >> 8);
        icmp[7] = char(request.sequence);
        icmp += request.data;
        Send(icmp, source);
    }
    // An ICMP error of the type and code from `source`, quoting the request's IP
    // header and the 8 bytes of its echo header, as most routers do.
    void Error(const Captured& request, uint8_t type, uint8_t code, uint32_t source)
    {
        QByteArray icmp(8, '\0');
        icmp[0] = char(type);
        icmp[1] = char(code);
        const int ihl = (uint8_t(request.packet[0]) & 0x0f) * 4;
        icmp += request.packet.left(ihl + 8);
        Send(icmp, source);
    }

private:
    void Send(QByteArray icmp, uint32_t source)
    {
        const uint16_t sum = IcmpChecksum(reinterpret_cast<const uint8_t*>(icmp.constData()), size_t(icmp.size()));
        icmp[2] = char(sum >> 8);
        icmp[3] = char(sum);
        QByteArray ip(20, '\0');
        ip[0] = char(0x45);
        ip[8] = char(64);
        ip[9] = char(IPPROTO_ICMP);
        const uint32_t to = 0x7f000001u;
        for (int i = 0; i < 4; ++i) {
            ip[12 + i] = char(source >> (24 - 8 * i));
            ip[16 + i] = char(to >> (24 - 8 * i));
        }
        const QByteArray packet = ip + icmp;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(to);
        sendto(m_send, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<const sockaddr*>(&address),
               sizeof(address));
    }

    int m_listen = -1;
    int m_send = -1;
    std::vector<Captured> m_seen;
};

struct Recorder : IEchoSink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<EchoResult> results;
    void EchoResults(std::span<const EchoResult> batch) override
    {
        std::lock_guard lock(mutex);
        results.insert(results.end(), batch.begin(), batch.end());
        changed.notify_all();
    }
    // Waits up to 10 s for the count; returns what there is.
    std::vector<EchoResult> WaitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return results.size() >= count; });
        return results;
    }
    std::vector<EchoResult> Of(uint64_t tag)
    {
        std::lock_guard lock(mutex);
        std::vector<EchoResult> out;
        for (const EchoResult& r : results) {
            if (r.tag == tag)
                out.push_back(r);
        }
        return out;
    }
};

} // namespace

// The real engine against answers written by the test: out of order, twice, from a
// source that is not the request's (a reused sequence's stale answer), a router's
// error quoting only the echo header, and a late one.
TEST_P(EchoEngineNet, MatchesForgedAnswersToTheirRequests)
{
    REQUIRE_TESTNET();
    SilentKernel silent;
    ASSERT_TRUE(silent.ok());
    Forger forger;
    ASSERT_TRUE(forger.ok());
    EchoEngineOptions options;
    options.kind = GetParam();
    options.lateWindow = 3000ms;
    EchoEngine engine(options);
    ASSERT_TRUE(engine.OpenFamily(IpAddress::Family::V4).open);
    Recorder sink;
    auto client = engine.OpenClient(sink);
    client->SetInterval(0us);
    // Tags 2 to 6 go to 127.0.0.2 to 127.0.0.6.
    for (uint64_t tag = 2; tag <= 6; ++tag) {
        EchoRequest r;
        r.destination = IpAddress::FromV4(0x7f000000u + uint32_t(tag));
        r.data = QByteArray("forged\0\0", 8);
        r.timeout = tag == 2 || tag == 5 ? 300ms : 8000ms;
        r.tag = tag;
        client->Submit(r);
    }
    std::map<uint64_t, Forger::Captured> sent;
    for (uint64_t tag = 2; tag <= 6; ++tag) {
        const auto c = forger.Request(0x7f000000u + uint32_t(tag));
        ASSERT_TRUE(c) << "request " << tag << " not seen";
        sent[tag] = *c;
    }
    forger.Reply(sent[4], 0x7f000004u);              // out of order
    forger.Reply(sent[3], 0x7f000003u);
    forger.Reply(sent[3], 0x7f000003u);              // twice
    forger.Reply(sent[5], 0x7f000009u);              // its sequence, another source
    forger.Error(sent[6], 11, 0, 0x7f000007u);       // time exceeded, from a "router"
    auto results = sink.WaitFor(5);                  // 4, 3, 6 and the time-outs of 2 and 5
    ASSERT_EQ(results.size(), 5u);
    forger.Reply(sent[2], 0x7f000002u);              // after its deadline
    results = sink.WaitFor(6);
    ASSERT_EQ(results.size(), 6u);

    // Replies in the order they came; the error queue's answer may come before them.
    std::vector<uint64_t> replies;
    for (const EchoResult& r : results) {
        if (r.outcome == EchoOutcome::Reply)
            replies.push_back(r.tag);
    }
    EXPECT_EQ(replies, (std::vector<uint64_t>{4, 3}));
    for (uint64_t tag : {3u, 4u}) {
        const auto r = sink.Of(tag);
        ASSERT_EQ(r.size(), 1u) << tag;
        EXPECT_EQ(r[0].outcome, EchoOutcome::Reply) << tag;
        EXPECT_EQ(r[0].from, IpAddress::FromV4(0x7f000000u + uint32_t(tag)));
        EXPECT_EQ(r[0].data, QByteArray("forged\0\0", 8));
    }
    const auto six = sink.Of(6);
    ASSERT_EQ(six.size(), 1u);
    EXPECT_EQ(six[0].outcome, EchoOutcome::Error);
    EXPECT_EQ(six[0].status, kIpTtlExpiredTransit);
    EXPECT_EQ(six[0].from, IpAddress::FromV4(0x7f000007u));
    const auto five = sink.Of(5);
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].outcome, EchoOutcome::TimedOut);
    const auto two = sink.Of(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].outcome, EchoOutcome::TimedOut);
    EXPECT_EQ(two[1].outcome, EchoOutcome::Late);
    EXPECT_GE(two[1].rttUs, 300000u);
    const EchoStats stats = engine.Stats();
    EXPECT_EQ(stats.duplicates, 1u);
    EXPECT_EQ(stats.late, 1u);
    EXPECT_GE(stats.strays, 1u);
    client.reset();
}

namespace {

// A sysctl of this namespace set for the test's life.
class ScopedSysctl {
public:
    ScopedSysctl(std::string path, std::string value) : m_path("/proc/sys/" + std::move(path))
    {
        if (FILE* f = std::fopen(m_path.c_str(), "r")) {
            char text[32] = {};
            if (std::fgets(text, sizeof(text), f))
                m_before = text;
            std::fclose(f);
        }
        m_ok = !m_before.empty() && Write(value);
    }
    ~ScopedSysctl()
    {
        if (m_ok)
            Write(m_before);
    }
    bool ok() const { return m_ok; }

private:
    bool Write(const std::string& value)
    {
        FILE* f = std::fopen(m_path.c_str(), "w");
        if (!f)
            return false;
        const bool ok = std::fputs(value.c_str(), f) >= 0;
        return std::fclose(f) == 0 && ok;
    }
    std::string m_path, m_before;
    bool m_ok = false;
};

// Echo requests to ::1 as they left (ICMPv6 message, in the order sent), and answers
// written to ::1 from ::1: the kernel takes them as any other.
class Forger6 {
public:
    Forger6()
    {
        m_fd = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
        icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(128, &filter);
        if (m_fd >= 0)
            setsockopt(m_fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof(filter));
    }
    ~Forger6() { close(m_fd); }
    bool ok() const { return m_fd >= 0; }

    std::optional<QByteArray> NextRequest()
    {
        for (int i = 0; i < 5000; ++i) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 1) <= 0)
                continue;
            uint8_t buffer[2048];
            const ssize_t n = recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n >= 8 && buffer[0] == 128)
                return QByteArray(reinterpret_cast<const char*>(buffer), n);
        }
        return std::nullopt;
    }
    void Reply(const QByteArray& request)
    {
        QByteArray icmp = request;
        icmp[0] = char(129);
        icmp[2] = icmp[3] = 0;
        Send(icmp);
    }
    // An error quoting the IPv6 header of the request and its 8-byte echo header.
    void Error(const QByteArray& request, uint8_t type, uint8_t code, uint32_t info)
    {
        QByteArray icmp(8, '\0');
        icmp[0] = char(type);
        icmp[1] = char(code);
        for (int i = 0; i < 4; ++i)
            icmp[4 + i] = char(info >> (24 - 8 * i));
        QByteArray ip(40, '\0');
        ip[0] = char(0x60);
        ip[4] = char(request.size() >> 8);
        ip[5] = char(request.size());
        ip[6] = char(58);
        ip[7] = char(64);
        ip[23] = 1;   // source ::1
        ip[39] = 1;   // destination ::1
        Send(icmp + ip + request.left(8));
    }

private:
    void Send(const QByteArray& icmp)
    {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_addr = in6addr_loopback;
        sendto(m_fd, icmp.constData(), size_t(icmp.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    int m_fd = -1;
};

} // namespace

// The ICMPv6 answers a router can give, through the real sockets on ::1: each maps
// to the status the rows show, with its type and code (and a packet too big, its
// MTU). The kernel's own echo answers are off meanwhile.
TEST_P(EchoEngineNet, MapsIcmpv6AnswersToStatuses)
{
    REQUIRE_TESTNET();
    ScopedSysctl loopback6("net/ipv6/conf/lo/disable_ipv6", "0");
    ScopedSysctl quiet6("net/ipv6/icmp/echo_ignore_all", "1");
    ASSERT_TRUE(loopback6.ok() && quiet6.ok());
    Forger6 forger;
    ASSERT_TRUE(forger.ok());
    EchoEngineOptions options;
    options.kind = GetParam();
    EchoEngine engine(options);
    const EchoFamilyStatus status = engine.OpenFamily(IpAddress::Family::V6);
    ASSERT_TRUE(status.open) << "errno " << status.error;

    const struct { uint8_t type, code; uint32_t info; EchoOutcome outcome; uint32_t status; } cases[] = {
        {129, 0, 0, EchoOutcome::Reply, kIpSuccess},
        {1, 0, 0, EchoOutcome::Error, kIpDestNetUnreachable},    // no route
        {1, 1, 0, EchoOutcome::Error, kIpDestHostUnreachable},   // administratively prohibited
        {1, 2, 0, EchoOutcome::Error, kIpDestNetUnreachable},    // beyond scope
        {1, 3, 0, EchoOutcome::Error, kIpDestHostUnreachable},   // address unreachable
        {1, 4, 0, EchoOutcome::Error, kIpDestPortUnreachable},
        {1, 5, 0, EchoOutcome::Error, kIpDestHostUnreachable},   // source address policy
        {1, 6, 0, EchoOutcome::Error, kIpDestNetUnreachable},    // reject route
        {2, 0, 1400, EchoOutcome::Error, kIpPacketTooBig},
        {3, 0, 0, EchoOutcome::Error, kIpTtlExpiredTransit},
        {3, 1, 0, EchoOutcome::Error, kIpTtlExpiredReassem},
        {4, 0, 0, EchoOutcome::Error, kIpParamProblem},
    };
    Recorder sink;
    auto client = engine.OpenClient(sink);
    const IpAddress loopback = *IpAddress::Parse(u"::1");
    for (size_t i = 0; i < std::size(cases); ++i) {
        EchoRequest r;
        r.destination = loopback;
        r.data = QByteArray("v6 table", 8);
        r.tag = i;
        r.timeout = 8000ms;
        client->Submit(r);
        // One at a time: every request has the same destination.
        const auto request = forger.NextRequest();
        ASSERT_TRUE(request) << i;
        if (cases[i].type == 129)
            forger.Reply(*request);
        else
            forger.Error(*request, cases[i].type, cases[i].code, cases[i].info);
        const auto results = sink.WaitFor(i + 1);
        ASSERT_EQ(results.size(), i + 1) << "type " << int(cases[i].type) << " code " << int(cases[i].code);
        const EchoResult& got = results.back();
        EXPECT_EQ(got.tag, i);
        EXPECT_EQ(got.outcome, cases[i].outcome) << i;
        EXPECT_EQ(got.status, cases[i].status) << i;
        EXPECT_EQ(got.icmpType, cases[i].type) << i;
        EXPECT_EQ(got.icmpCode, cases[i].code) << i;
        EXPECT_EQ(got.from, loopback) << i;
        if (cases[i].type == 2) {
            EXPECT_EQ(got.mtu, cases[i].info);
        }
    }
    client.reset();
}

// A constant flow as the packets show it: every request of the flow leaves with one
// identifier and one checksum whatever its sequence and TTL, beside requests
// without a flow that do not share them.
TEST_P(EchoEngineNet, ConstantFlowKeepsIdentifierAndChecksumOnTheWire)
{
    REQUIRE_TESTNET();
    Forger forger;   // sees the requests to loopback
    ASSERT_TRUE(forger.ok());
    EchoEngineOptions options;
    options.kind = GetParam();
    EchoEngine engine(options);
    ASSERT_TRUE(engine.OpenFamily(IpAddress::Family::V4).open);
    Recorder sink;
    auto client = engine.OpenClient(sink);
    for (uint64_t i = 0; i < 40; ++i) {
        EchoRequest r;
        const bool flow = i % 4 != 3;
        r.destination = IpAddress::FromV4(flow ? 0x7f000002u : 0x7f000003u);
        r.data = QByteArray("path-stamp:0000:", 16);
        r.ttl = uint8_t(1 + i % 30);
        r.tag = i;
        r.timeout = 2000ms;
        if (flow) {
            r.flow = 9;
            r.flowChecksumOffset = 12;
        }
        client->Submit(r);
    }
    std::vector<Forger::Captured> flowPackets, otherPackets;
    for (int i = 0; i < 30; ++i) {
        const auto c = forger.Request(0x7f000002u);
        ASSERT_TRUE(c) << i;
        flowPackets.push_back(*c);
    }
    for (int i = 0; i < 10; ++i) {
        const auto c = forger.Request(0x7f000003u);
        ASSERT_TRUE(c) << i;
        otherPackets.push_back(*c);
    }
    const auto checksumOf = [](const Forger::Captured& c) {
        const int ihl = (uint8_t(c.packet[0]) & 0x0f) * 4;
        return uint16_t(uint8_t(c.packet[ihl + 2]) << 8 | uint8_t(c.packet[ihl + 3]));
    };
    std::set<uint16_t> sequences;
    for (const Forger::Captured& c : flowPackets) {
        EXPECT_EQ(c.identifier, flowPackets[0].identifier);
        EXPECT_EQ(checksumOf(c), checksumOf(flowPackets[0]));
        EXPECT_EQ(c.data.left(12), QByteArray("path-stamp:0"));
        EXPECT_EQ(c.data.right(2), QByteArray("0:"));
        sequences.insert(c.sequence);
    }
    EXPECT_EQ(sequences.size(), 30u);
    for (const Forger::Captured& c : otherPackets)
        EXPECT_NE(c.identifier, flowPackets[0].identifier);
    const auto results = sink.WaitFor(40);
    ASSERT_EQ(results.size(), 40u);
    for (const EchoResult& r : results)
        EXPECT_EQ(r.outcome, EchoOutcome::Reply) << r.tag;
    client.reset();
}

// At interval 0 the routers' answers come while the burst is still being sent:
// each is its own request's, and none makes a later request fail to leave.
TEST_P(EchoEngineNet, RouterAnswersDuringABurstLeaveTheRestOfItAlone)
{
    REQUIRE_TESTNET();
    EchoEngineOptions options;
    options.kind = GetParam();
    EchoEngine engine(options);
    ASSERT_TRUE(engine.OpenFamily(IpAddress::Family::V4).open);
    const IpAddress routers[] = {Addr(testnet::kRouter1), Addr(testnet::kRouter2), Addr(testnet::kRouter3)};
    std::vector<EchoRequest> requests(96);
    for (size_t i = 0; i < requests.size(); ++i) {
        requests[i].destination = Addr(testnet::kTarget);
        requests[i].data = QByteArray("burst", 5);
        requests[i].ttl = uint8_t(1 + i % 4);  // 4: the target's hop
        requests[i].timeout = 2000ms;
    }
    EchoWindow burst(engine, requests, requests.size(), 0us);
    burst.Start();
    ASSERT_TRUE(burst.Wait(30s));
    const auto finals = burst.Finals();
    for (size_t i = 0; i < finals.size(); ++i) {
        const EchoResult& r = finals[i];
        if (requests[i].ttl == 4) {
            EXPECT_EQ(r.outcome, EchoOutcome::Reply) << i << " errno " << r.error;
        } else {
            EXPECT_EQ(r.outcome, EchoOutcome::Error) << i << " errno " << r.error;
            EXPECT_EQ(r.status, kIpTtlExpiredTransit) << i;
            EXPECT_EQ(r.from, routers[requests[i].ttl - 1]) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EchoEngineNet,
                         ::testing::Values(EchoSocketPreference::Raw, EchoSocketPreference::Datagram),
                         [](const auto& info) { return std::string(KindName(info.param)); });
