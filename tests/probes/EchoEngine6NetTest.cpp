// ICMPv6 through the echo engine against the real routers of the test network:
// every answer they give maps to the status the rows show, with its type and code,
// on both socket kinds.
#include "probes/EchoEngine.h"
#include "support/EchoWindow.h"
#include "support/TestNet.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

IpAddress Addr(const char* text) { return *IpAddress::Parse(QString::fromLatin1(text)); }

const char* KindName(EchoSocketPreference kind)
{
    return kind == EchoSocketPreference::Raw ? "raw" : "datagram";
}

class EchoEngine6Net : public ::testing::TestWithParam<EchoSocketPreference> {
protected:
    void SetUp() override
    {
        REQUIRE_TESTNET();
        EchoEngineOptions options;
        options.kind = GetParam();
        m_engine = std::make_unique<EchoEngine>(options);
        const EchoFamilyStatus status = m_engine->OpenFamily(IpAddress::Family::V6);
        ASSERT_TRUE(status.open) << KindName(GetParam()) << " errno " << status.error;
        ASSERT_EQ(status.kind, GetParam() == EchoSocketPreference::Raw ? EchoSocketKind::Raw : EchoSocketKind::Datagram);
    }
    std::unique_ptr<EchoEngine> m_engine;
};

} // namespace

// Each case three times, interleaved and 64 wide, so that every router answer must
// find the request whose header it quotes.
TEST_P(EchoEngine6Net, RouterAnswersMapToStatuses)
{
    const IpAddress r1 = Addr(testnet::kRouter1v6), r2 = Addr(testnet::kRouter2v6), r3 = Addr(testnet::kRouter3v6);
    const IpAddress target = Addr(testnet::kTarget6);
    const struct Case {
        const char* what;
        IpAddress destination;
        uint8_t hopLimit;
        EchoOutcome outcome;
        uint32_t status;
        uint8_t type, code;
        IpAddress from;
    } cases[] = {
        {"echo reply", target, 0, EchoOutcome::Reply, kIpSuccess, 129, 0, target},
        {"no route (unreachable route)", Addr(testnet::kNoRoute6), 0, EchoOutcome::Error, kIpDestNetUnreachable, 1, 0, r2},
        {"no route (none)", Addr(testnet::kNoRouteAtR1v6), 0, EchoOutcome::Error, kIpDestNetUnreachable, 1, 0, r1},
        {"administratively prohibited", Addr(testnet::kProhibited6), 0, EchoOutcome::Error, kIpDestHostUnreachable, 1, 1, r2},
        {"address unreachable", Addr(testnet::kAddressUnreachable6), 0, EchoOutcome::Error, kIpDestHostUnreachable, 1, 3, r3},
        {"port unreachable", Addr(testnet::kPortUnreachable6), 0, EchoOutcome::Error, kIpDestPortUnreachable, 1, 4, r1},
        {"source address policy", Addr(testnet::kPolicyFail6), 0, EchoOutcome::Error, kIpDestHostUnreachable, 1, 5, r1},
        {"reject route", Addr(testnet::kRejectRoute6), 0, EchoOutcome::Error, kIpDestNetUnreachable, 1, 6, r1},
        {"hop limit 1", target, 1, EchoOutcome::Error, kIpTtlExpiredTransit, 3, 0, r1},
        {"hop limit 2", target, 2, EchoOutcome::Error, kIpTtlExpiredTransit, 3, 0, r2},
        {"hop limit 3", target, 3, EchoOutcome::Error, kIpTtlExpiredTransit, 3, 0, r3},
        {"blackhole", Addr(testnet::kSilentDrop6), 0, EchoOutcome::TimedOut, kIpRequestTimedOut, 0, 0, {}},
    };
    constexpr size_t kRounds = 3;
    std::vector<EchoRequest> requests;
    for (size_t round = 0; round < kRounds; ++round) {
        for (const Case& c : cases) {
            EchoRequest r;
            r.destination = c.destination;
            r.data = QByteArray("v6 routers\0\0", 12);
            r.ttl = c.hopLimit;
            r.timeout = 1500ms;
            requests.push_back(r);
        }
    }
    EchoWindow scan(*m_engine, requests, 64);
    scan.Start();
    ASSERT_TRUE(scan.Wait(60s)) << scan.Done() << " of " << requests.size();
    const auto finals = scan.Finals();
    const auto counts = scan.FinalCounts();
    for (size_t i = 0; i < requests.size(); ++i) {
        const Case& c = cases[i % std::size(cases)];
        const EchoResult& r = finals[i];
        EXPECT_EQ(counts[i], 1) << c.what;
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.from, c.from) << c.what << ": from " << r.from.ToString().toStdString();
        EXPECT_EQ(r.icmpType, c.type) << c.what;
        EXPECT_EQ(r.icmpCode, c.code) << c.what;
        if (c.outcome == EchoOutcome::Reply) {
            EXPECT_EQ(r.data, requests[i].data) << c.what;
            EXPECT_EQ(r.replyTtl, 64 - 3) << c.what << ": the target's hop limit less three routers";
        }
    }
    EXPECT_TRUE(scan.Lates().empty());
}

// IPv6 routers never fragment: a request wider than the 1280-byte link gets
// "packet too big" with that MTU from r2 at first. The kernel then keeps the path's
// MTU: a don't-fragment request of that size fails before it leaves, while one
// without it is fragmented by the client and answered.
TEST_P(EchoEngine6Net, PacketTooBigCarriesThePathMtu)
{
    // A destination of its own, whose path MTU no other test has taught the kernel.
    const IpAddress destination = Addr(testnet::kMtuTarget6[GetParam() == EchoSocketPreference::Raw ? 0 : 1]);
    std::vector<EchoRequest> requests(4);
    for (size_t i = 0; i < requests.size(); ++i) {
        requests[i].destination = destination;
        requests[i].data = QByteArray(1400, 'm');
        requests[i].dontFragment = i < 2;
        requests[i].timeout = 1500ms;
    }
    EchoWindow run(*m_engine, requests, 1);
    run.Start();
    ASSERT_TRUE(run.Wait(30s));
    const auto finals = run.Finals();
    EXPECT_EQ(finals[0].outcome, EchoOutcome::Error);
    EXPECT_EQ(finals[0].status, kIpPacketTooBig);
    EXPECT_EQ(finals[0].icmpType, 2);
    EXPECT_EQ(finals[0].icmpCode, 0);
    EXPECT_EQ(finals[0].mtu, uint32_t(testnet::kSmallMtu));
    EXPECT_EQ(finals[0].from, Addr(testnet::kRouter2v6));
    EXPECT_EQ(finals[1].outcome, EchoOutcome::LocalError);
    EXPECT_EQ(finals[1].status, kIpPacketTooBig);
    EXPECT_EQ(finals[1].error, EMSGSIZE);
    // The target learns the MTU from its own first wide reply, which r3 drops: the
    // first fragmented request may go unanswered, the next one may not.
    EXPECT_TRUE(finals[2].outcome == EchoOutcome::Reply || finals[2].outcome == EchoOutcome::TimedOut)
        << int(finals[2].outcome);
    EXPECT_EQ(finals[3].outcome, EchoOutcome::Reply);
    EXPECT_EQ(finals[3].data, requests[3].data);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EchoEngine6Net,
                         ::testing::Values(EchoSocketPreference::Raw, EchoSocketPreference::Datagram),
                         [](const auto& info) { return std::string(KindName(info.param)); });
