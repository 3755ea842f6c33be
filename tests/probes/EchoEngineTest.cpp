// The echo engine on real sockets against loopback.
#include "probes/EchoEngine.h"
#include "support/EchoWindow.h"

#include <gtest/gtest.h>

#include <set>

using namespace std::chrono_literals;

namespace {

const QByteArray kData("Korvex engine\0\0", 15);

std::vector<EchoRequest> LoopbackRange(uint32_t first, size_t count, std::chrono::milliseconds timeout = 2000ms)
{
    std::vector<EchoRequest> requests(count);
    for (size_t i = 0; i < count; ++i) {
        requests[i].destination = IpAddress::FromV4(first + uint32_t(i));
        requests[i].data = kData;
        requests[i].timeout = timeout;
    }
    return requests;
}

// Opens the family in the kind asked, or says why the test cannot run here.
bool Opens(EchoEngine& engine, IpAddress::Family family, std::string* why)
{
    const EchoFamilyStatus status = engine.OpenFamily(family);
    if (!status.open)
        *why = "no ICMP socket opens here (errno " + std::to_string(status.error)
               + "): needs root, cap_net_raw or net.ipv4.ping_group_range";
    return status.open;
}

#define REQUIRE_OPEN(engine, family)                                                       \
    do {                                                                                   \
        std::string why;                                                                   \
        if (!Opens(engine, family, &why))                                                  \
            GTEST_SKIP() << why;                                                           \
    } while (0)

} // namespace

// Every address of a loopback /16 plus more (over 65,536 requests, so sequences go
// round and more channels open), 1024 wide at interval 0: each answered once, by its
// own address, with its own data, and nothing lost to a full receive buffer, even
// one no larger than Debian's rmem_max grants a normal user.
TEST(EchoEngine, WideLoopbackScanAnswersEveryAddress)
{
    EchoEngineOptions options;
    options.receiveBufferBytes = 212992 / 2;   // the kernel doubles it
    EchoEngine engine(options);
    REQUIRE_OPEN(engine, IpAddress::Family::V4);
    const size_t count = 65536 + 4464;
    EchoWindow scan(engine, LoopbackRange(0x7f010000u, count), 1024, 0us);
    scan.Start();
    ASSERT_TRUE(scan.Wait(120s)) << scan.Done() << " of " << count;
    const auto finals = scan.Finals();
    const auto counts = scan.FinalCounts();
    size_t replies = 0;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(counts[i], 1) << i;
        const EchoResult& r = finals[i];
        if (r.outcome != EchoOutcome::Reply) {
            ADD_FAILURE() << IpAddress::FromV4(0x7f010000u + uint32_t(i)).ToString().toStdString()
                          << " outcome " << int(r.outcome) << " status " << r.status;
            continue;
        }
        ++replies;
        EXPECT_EQ(r.from, IpAddress::FromV4(0x7f010000u + uint32_t(i)));
        EXPECT_EQ(r.data, kData);
        EXPECT_EQ(r.icmpType, 0);
        EXPECT_GT(r.replyTtl, 0);
        EXPECT_GT(r.sentUs, 0);
    }
    EXPECT_EQ(replies, count);
    EXPECT_EQ(scan.Overflows(), 0u);
    EXPECT_EQ(engine.Stats().receiveOverflows, 0u);
    EXPECT_EQ(engine.Stats().sent, count);
    EXPECT_TRUE(scan.Lates().empty());
}

// Paced sends keep at least their interval apart.
TEST(EchoEngine, PacesSends)
{
    EchoEngine engine;
    REQUIRE_OPEN(engine, IpAddress::Family::V4);
    EchoWindow ping(engine, LoopbackRange(0x7f000001u, 50), 50, 2000us);
    ping.Start();
    ASSERT_TRUE(ping.Wait(30s));
    const auto finals = ping.Finals();
    for (size_t i = 0; i < finals.size(); ++i) {
        ASSERT_EQ(finals[i].outcome, EchoOutcome::Reply) << i;
        EXPECT_LE(finals[i].rttUs, 2000000u) << i;
        if (i > 0) {
            EXPECT_GE(finals[i].sentUs - finals[i - 1].sentUs, 2000) << i;
        }
    }
}

// A cancel ends what is queued and outstanding at once; each request still gets
// exactly one final result, and nothing after the cancel is a reply.
TEST(EchoEngine, CancelEndsEverythingOutstanding)
{
    EchoEngine engine;
    REQUIRE_OPEN(engine, IpAddress::Family::V4);
    // Paced at 1 ms, 2000 requests take 2 s: the cancel comes mid-flight.
    EchoWindow scan(engine, LoopbackRange(0x7f020000u, 2000), 2000, 1000us);
    scan.Start();
    ASSERT_TRUE(scan.WaitFor(100, 30s));
    scan.CancelAll();
    ASSERT_TRUE(scan.Wait(30s));
    const auto finals = scan.Finals();
    const auto counts = scan.FinalCounts();
    size_t canceled = 0;
    bool seenCancel = false;
    for (size_t i = 0; i < finals.size(); ++i) {
        EXPECT_EQ(counts[i], 1) << i;
        if (finals[i].outcome == EchoOutcome::Canceled) {
            seenCancel = true;
            ++canceled;
            EXPECT_EQ(finals[i].status, kIpGeneralFailure);
        } else {
            EXPECT_EQ(finals[i].outcome, EchoOutcome::Reply) << i;
            EXPECT_FALSE(seenCancel) << i << ": sent in order, so answered ones come first";
        }
    }
    EXPECT_GT(canceled, 1000u);
    const size_t sent = size_t(engine.Stats().sent);
    EXPECT_LT(sent, 2000u);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(engine.Stats().sent, sent);   // nothing leaves after the cancel
}

// Both socket kinds where they open here: the raw one with its identifier filter,
// the datagram one where ping_group_range allows it.
TEST(EchoEngine, EachSocketKindAnswers)
{
    for (EchoSocketPreference kind : {EchoSocketPreference::Raw, EchoSocketPreference::Datagram}) {
        EchoEngineOptions options;
        options.kind = kind;
        EchoEngine engine(options);
        const EchoFamilyStatus status = engine.OpenFamily(IpAddress::Family::V4);
        if (!status.open) {
            std::cout << "[ SKIPPED  ] " << (kind == EchoSocketPreference::Raw ? "raw" : "datagram")
                      << " socket does not open here (errno " << status.error << ")\n";
            continue;
        }
        EXPECT_EQ(status.kind, kind == EchoSocketPreference::Raw ? EchoSocketKind::Raw : EchoSocketKind::Datagram);
        EchoWindow scan(engine, LoopbackRange(0x7f030000u, 256), 64, 0us);
        scan.Start();
        ASSERT_TRUE(scan.Wait(30s));
        for (const EchoResult& r : scan.Finals())
            EXPECT_EQ(r.outcome, EchoOutcome::Reply) << r.tag;
    }
}

// Two engines (two processes' worth of raw sockets) beside each other: each takes
// only its own answers.
TEST(EchoEngine, TwoEnginesTakeOnlyTheirOwnAnswers)
{
    EchoEngine first;
    EchoEngine second;
    REQUIRE_OPEN(first, IpAddress::Family::V4);
    REQUIRE_OPEN(second, IpAddress::Family::V4);
    EchoWindow a(first, LoopbackRange(0x7f040000u, 3000), 256, 0us);
    EchoWindow b(second, LoopbackRange(0x7f040000u, 3000), 256, 0us);
    a.Start();
    b.Start();
    ASSERT_TRUE(a.Wait(60s));
    ASSERT_TRUE(b.Wait(60s));
    for (const auto* w : {&a, &b}) {
        for (const EchoResult& r : w->Finals())
            EXPECT_EQ(r.outcome, EchoOutcome::Reply) << r.tag;
    }
}

// ICMPv6 on ::1, in each socket kind that opens here: replies of type 129 from ::1
// with their data and hop limit.
TEST(EchoEngine, Ipv6LoopbackAnswers)
{
    int kinds = 0;
    for (EchoSocketPreference kind : {EchoSocketPreference::Raw, EchoSocketPreference::Datagram}) {
        EchoEngineOptions options;
        options.kind = kind;
        EchoEngine engine(options);
        const EchoFamilyStatus status = engine.OpenFamily(IpAddress::Family::V6);
        if (!status.open) {
            std::cout << "[ SKIPPED  ] " << (kind == EchoSocketPreference::Raw ? "raw" : "datagram")
                      << " ICMPv6 socket does not open here (errno " << status.error << ")\n";
            continue;
        }
        ++kinds;
        std::vector<EchoRequest> requests(300);
        for (size_t i = 0; i < requests.size(); ++i) {
            requests[i].destination = *IpAddress::Parse(u"::1");
            requests[i].data = kData;
            requests[i].ttl = uint8_t(1 + i % 3);   // hop limits per request
            requests[i].timeout = 2000ms;
        }
        EchoWindow scan(engine, requests, 64, 0us);
        scan.Start();
        ASSERT_TRUE(scan.Wait(30s));
        for (const EchoResult& r : scan.Finals()) {
            EXPECT_EQ(r.outcome, EchoOutcome::Reply) << r.tag;
            EXPECT_EQ(r.icmpType, 129) << r.tag;
            EXPECT_EQ(r.from, *IpAddress::Parse(u"::1")) << r.tag;
            EXPECT_EQ(r.data, kData) << r.tag;
            EXPECT_GT(r.replyTtl, 0) << r.tag;
        }
    }
    if (kinds == 0)
        GTEST_SKIP() << "no ICMPv6 socket opens here";
}

// Both families at once through one client: each request to its own socket.
TEST(EchoEngine, MixesFamilies)
{
    EchoEngine engine;
    REQUIRE_OPEN(engine, IpAddress::Family::V4);
    REQUIRE_OPEN(engine, IpAddress::Family::V6);
    std::vector<EchoRequest> requests = LoopbackRange(0x7f050000u, 200);
    for (size_t i = 0; i < requests.size(); i += 2)
        requests[i].destination = *IpAddress::Parse(u"::1");
    EchoWindow scan(engine, requests, 32, 0us);
    scan.Start();
    ASSERT_TRUE(scan.Wait(30s));
    const auto finals = scan.Finals();
    for (size_t i = 0; i < finals.size(); ++i) {
        EXPECT_EQ(finals[i].outcome, EchoOutcome::Reply) << i;
        EXPECT_EQ(finals[i].from, requests[i].destination) << i;
        EXPECT_EQ(finals[i].icmpType, requests[i].destination.IsV6() ? 129 : 0) << i;
    }
}

// A receive buffer too small for the burst: the kernel drops answers, and the
// engine says so, to the client and in its counters, before their time-outs come.
TEST(EchoEngine, ReportsAnswersDroppedOnAFullReceiveBuffer)
{
    EchoEngineOptions options;
    options.receiveBufferBytes = 4096;
    EchoEngine engine(options);
    REQUIRE_OPEN(engine, IpAddress::Family::V4);
    EchoWindow scan(engine, LoopbackRange(0x7f060000u, 1024, 200ms), 1024, 0us);
    scan.Start();
    ASSERT_TRUE(scan.Wait(30s));
    size_t timedOut = 0;
    for (const EchoResult& r : scan.Finals()) {
        EXPECT_TRUE(r.outcome == EchoOutcome::Reply || r.outcome == EchoOutcome::TimedOut) << r.tag;
        timedOut += r.outcome == EchoOutcome::TimedOut;
    }
    ASSERT_GT(timedOut, 0u) << "the burst fitted the buffer after all";
    EXPECT_GE(scan.Overflows(), timedOut);
    EXPECT_GE(engine.Stats().receiveOverflows, timedOut);
}

// A monitor's client beside a 1024-wide scan at interval 0: its paced requests go
// out while the scan runs, not behind its queue, and are all answered.
TEST(EchoEngine, AClientOfItsOwnIsNotStarvedByAWideScan)
{
    EchoEngine engine;
    REQUIRE_OPEN(engine, IpAddress::Family::V4);
    std::vector<EchoRequest> pings(50, LoopbackRange(0x7f000001u, 1)[0]);
    EchoWindow monitorRun(engine, pings, 1, 5000us);
    EchoWindow scan(engine, LoopbackRange(0x7f070000u, 65536), 1024, 0us);
    monitorRun.Start();
    scan.Start();
    ASSERT_TRUE(scan.Wait(120s));
    ASSERT_TRUE(monitorRun.Wait(60s));
    const auto scanned = scan.Finals();
    int64_t first = INT64_MAX, last = 0;
    for (const EchoResult& r : scanned) {
        first = std::min(first, r.sentUs);
        last = std::max(last, r.sentUs);
    }
    int during = 0;
    for (const EchoResult& r : monitorRun.Finals()) {
        EXPECT_EQ(r.outcome, EchoOutcome::Reply) << r.tag;
        during += r.sentUs > first && r.sentUs < last;
    }
    EXPECT_GT(during, 0);
}
