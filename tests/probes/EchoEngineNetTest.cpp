// The echo engine in the namespace test network: answers of every kind at once,
// each going to the request it belongs to, on both socket kinds.
#include "probes/EchoEngine.h"
#include "support/EchoWindow.h"
#include "support/TestNet.h"

#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Kinds, EchoEngineNet,
                         ::testing::Values(EchoSocketPreference::Raw, EchoSocketPreference::Datagram),
                         [](const auto& info) { return std::string(KindName(info.param)); });
