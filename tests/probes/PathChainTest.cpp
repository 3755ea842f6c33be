// The path trace over the real echo engine in a chain of routers: its hops are
// traceroute's, a router that drops every second answer it sends shows loss at its
// own hop only and is marked so, a link taken down loses every hop from it on, a
// route moved to another router is a route change, and constant flow keeps
// identifier and checksum of every request on the wire, and so one path through
// a router that balances per flow. Both socket kinds.
#include "output/PathReportWriters.h"
#include "probes/EchoEngine.h"
#include "probes/PathModel.h"
#include "probes/PathReportMaker.h"
#include "support/PathChain.h"
#include "support/PathDriver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

IpAddress Addr(const std::string& text)
{
    return *IpAddress::Parse(QString::fromStdString(text));
}

const char* KindName(EchoSocketPreference kind)
{
    return kind == EchoSocketPreference::Raw ? "raw" : "datagram";
}

PathParameters Parameters(const std::string& target, PathFlow flow = PathFlow::Constant)
{
    PathParameters p;
    p.target = QString::fromStdString(target);
    p.address = Addr(target);
    p.options.intervalMs = 100;
    p.options.mostHops = 16;
    p.options.flow = flow;
    return p;
}

std::string From(const std::optional<HopAnswer>& answer)
{
    return answer ? answer->from.ToString().toStdString() : std::string("*");
}

// Every hop of a round as traceroute prints it.
std::vector<std::string> Hops(const PathRoundResult& round)
{
    std::vector<std::string> hops;
    for (const auto& hop : round.hops)
        hops.push_back(From(hop));
    return hops;
}

class PathChain : public ::testing::TestWithParam<EchoSocketPreference>
{
protected:
    void SetUp() override
    {
        REQUIRE_PATHCHAIN();
        EchoEngineOptions options;
        options.kind = GetParam();
        m_engine = std::make_unique<EchoEngine>(options);
        for (const auto family : {IpAddress::Family::V4, IpAddress::Family::V6}) {
            const EchoFamilyStatus status = m_engine->OpenFamily(family);
            ASSERT_TRUE(status.open) << KindName(GetParam()) << " errno " << status.error;
            ASSERT_EQ(status.kind, GetParam() == EchoSocketPreference::Raw ? EchoSocketKind::Raw
                                                                            : EchoSocketKind::Datagram);
        }
        for (const char* target : {pathchain::kTarget, pathchain::kBalanced, pathchain::kTarget6})
            ASSERT_TRUE(pathchain::Reachable(target)) << target;
    }

    EchoEngine& Engine() { return *m_engine; }

    // Rounds of a run from start to `rounds` finished.
    std::vector<PathRoundResult> Trace(const PathParameters& parameters, uint64_t rounds)
    {
        PathDriver driver(Engine(), parameters);
        driver.Start();
        EXPECT_TRUE(driver.WaitRounds(rounds, 20s)) << driver.Rounds().size() << " rounds";
        driver.Stop();
        EXPECT_TRUE(driver.LateAnswers().empty());
        return driver.Rounds();
    }

private:
    std::unique_ptr<EchoEngine> m_engine;
};

} // namespace

TEST_P(PathChain, HopsEqualTraceroutes)
{
    for (const bool v6 : {false, true}) {
        const std::string target = v6 ? pathchain::kTarget6 : pathchain::kTarget;
        SCOPED_TRACE(target);
        if (v6) {
            // Neighbour discovery drops the first packets to a new neighbour.
            for (int hop = 1; hop <= pathchain::routers(); ++hop)
                pathchain::Output("ping -6 -n -c 1 -W 1 " + pathchain::RouterAddress(hop, true));
            pathchain::Output("ping -6 -n -c 1 -W 1 " + target);
        }
        const std::vector<std::string> traceroute = pathchain::TracerouteHops(target, v6);
        ASSERT_EQ(traceroute.size(), size_t(pathchain::routers() + 1));
        for (int hop = 1; hop <= pathchain::routers(); ++hop)
            EXPECT_EQ(traceroute[size_t(hop - 1)], pathchain::RouterAddress(hop, v6));
        EXPECT_EQ(traceroute.back(), target);

        const auto rounds = Trace(Parameters(target), 3);
        ASSERT_GE(rounds.size(), 3u);
        for (const PathRoundResult& round : rounds) {
            EXPECT_EQ(Hops(round), traceroute) << "round " << round.round;
            EXPECT_EQ(round.end, PathRoundResult::End::Target) << "round " << round.round;
            ASSERT_FALSE(round.hops.empty());
            EXPECT_EQ(round.hops.back()->kind, HopAnswerKind::EchoReply);
        }
    }
}

// r3 drops every second time-exceeded answer it sends: half its probes are lost,
// no other hop loses one, and it alone is marked as limiting its answers.
TEST_P(PathChain, AnswerLimitingShowsAtItsHopOnly)
{
    pathchain::Change limit("r3",
                            "nft add table inet kvxlimit && "
                            "nft add chain inet kvxlimit out '{ type filter hook output priority 0; }' && "
                            "nft add rule inet kvxlimit out icmp type time-exceeded numgen inc mod 2 == 0 drop",
                            "nft delete table inet kvxlimit");
    ASSERT_TRUE(limit.ok()) << "nft (scripts/setup.sh installs nftables)";

    const PathParameters parameters = Parameters(pathchain::kTarget);
    const auto rounds = Trace(parameters, 10);
    ASSERT_GE(rounds.size(), 10u);
    PathModel model(parameters);
    for (size_t i = 0; i < 10; ++i)
        model.AddRound(rounds[i]);
    const int hops = pathchain::routers() + 1;
    ASSERT_EQ(model.HopCount(), hops);
    for (int hop = 1; hop <= hops; ++hop) {
        const PathHopFigures f = model.Figures(hop, PathModel::Scope::Run);
        EXPECT_EQ(f.latency.sent, 10u) << "hop " << hop;
        EXPECT_DOUBLE_EQ(f.LossPercent(), hop == 3 ? 50.0 : 0.0) << "hop " << hop;
    }
    std::vector<bool> expected(size_t(hops), false);
    expected[2] = true;
    EXPECT_EQ(model.AnswerLimiting(PathModel::Scope::Run), expected);
}

// Rounds sent once the change was made: those whose round before had finished by then.
static std::vector<PathRoundResult> After(const std::vector<PathRoundResult>& rounds,
                                          const std::vector<int64_t>& finishedUs, int64_t changeUs)
{
    std::vector<PathRoundResult> after;
    for (size_t i = 1; i < rounds.size(); ++i)
        if (finishedUs[i - 1] > changeUs)
            after.push_back(rounds[i]);
    return after;
}

// r4's side of the r3-r4 link goes down part-way: r3 keeps its route and answers,
// everything from hop 4 on is lost, and the path keeps its length.
TEST_P(PathChain, LinkDownLosesEveryHopFromItOn)
{
    PathDriver driver(Engine(), Parameters(pathchain::kTarget));
    driver.Start();
    ASSERT_TRUE(driver.WaitRounds(3, 20s));
    int64_t changeUs = 0;
    std::vector<PathRoundResult> after;
    {
        // r4 loses its routes over the link it takes down: they come back with it.
        std::string up = "ip link set down4 up";
        for (int net = 1; net < 4; ++net)
            up += " && ip route replace 198.18." + std::to_string(net) + ".0/24 via 198.18.4.1"
                  + " && ip -6 route replace 2001:2:0:" + std::to_string(net) + "::/64 via 2001:2:0:4::1";
        pathchain::Change down("r4", "ip link set down4 down", up);
        ASSERT_TRUE(down.ok());
        changeUs = Engine().NowUs();
        for (uint64_t n = driver.Rounds().size() + 4; after.size() < 3 && driver.WaitRounds(n, 10s); ++n)
            after = After(driver.Rounds(), driver.FinishedUs(), changeUs);
        driver.Stop();
    }
    const auto rounds = driver.Rounds();
    const int hops = pathchain::routers() + 1;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(int(rounds[i].hops.size()), hops) << "round " << rounds[i].round;
    ASSERT_GE(after.size(), 3u);
    for (const PathRoundResult& round : after) {
        ASSERT_EQ(int(round.hops.size()), hops) << "round " << round.round;
        EXPECT_EQ(round.end, PathRoundResult::End::TargetSilent) << "round " << round.round;
        for (int hop = 1; hop <= hops; ++hop)
            EXPECT_EQ(From(round.hops[size_t(hop - 1)]), hop < 4 ? pathchain::RouterAddress(hop) : "*")
                << "round " << round.round << " hop " << hop;
    }
    // Loss that carries on to the target: no hop limits its answers.
    PathModel model(Parameters(pathchain::kTarget));
    for (const PathRoundResult& round : rounds)
        model.AddRound(round);
    ASSERT_EQ(model.HopCount(), hops);
    for (int hop = 1; hop <= hops; ++hop) {
        const double loss = model.Figures(hop, PathModel::Scope::Run).LossPercent();
        if (hop < 4)
            EXPECT_EQ(loss, 0.0) << "hop " << hop;
        else
            EXPECT_GT(loss, 0.0) << "hop " << hop;
    }
    EXPECT_EQ(model.AnswerLimiting(PathModel::Scope::Run), std::vector<bool>(size_t(hops), false));
}

// r1 moves the route from r2 to a2 part-way: once a2 answered at hop 2 for three
// rounds in a row, the model has one route change, announced.
TEST_P(PathChain, RouteMovedToAnotherRouterIsARouteChange)
{
    const PathParameters parameters = Parameters(pathchain::kMovable);
    PathDriver driver(Engine(), parameters);
    driver.Start();
    ASSERT_TRUE(driver.WaitRounds(3, 20s));
    size_t before = 0;
    std::vector<PathRoundResult> after;
    {
        before = driver.Rounds().size();
        pathchain::Change move("r1", std::string("ip route replace 198.18.202.0/24 via ") + pathchain::kAlternative,
                               "ip route replace 198.18.202.0/24 via 198.18.2.2");
        ASSERT_TRUE(move.ok());
        const int64_t changeUs = Engine().NowUs();
        for (uint64_t n = before + 4; after.size() < 3 && driver.WaitRounds(n, 10s); ++n)
            after = After(driver.Rounds(), driver.FinishedUs(), changeUs);
        driver.Stop();
    }
    ASSERT_GE(after.size(), 3u);
    for (const PathRoundResult& round : after)
        EXPECT_EQ(From(round.hops.at(1)), pathchain::kAlternative) << "round " << round.round;

    PathModel model(parameters);
    std::vector<RouteChange> announced;
    QObject::connect(&model, &PathModel::routeChanged, [&](const RouteChange& c) { announced.push_back(c); });
    const auto rounds = driver.Rounds();
    for (const PathRoundResult& round : rounds)
        model.AddRound(round);
    ASSERT_EQ(announced.size(), 1u);
    ASSERT_EQ(model.RouteChanges().size(), 1u);
    const RouteChange& change = announced.front();
    EXPECT_EQ(change.hop, 2);
    EXPECT_EQ(change.from, Addr(pathchain::RouterAddress(2)));
    EXPECT_EQ(change.to, Addr(pathchain::kAlternative));
    // The third round with a2 confirms it: the round under way at the change may
    // have gone either way.
    EXPECT_GE(change.round, before + 3);
    EXPECT_LE(change.round, before + 4);
    // The line Results and the log get.
    const QString line = PathRouteChangeRtf(MakeReportChange(change)).fragment;
    EXPECT_TRUE(line.contains(QStringLiteral("Route change at hop 2: 198.18.2.2 to 198.18.150.2")))
        << line.toStdString();
}

namespace {

// The echo requests the client sends on its link to r1, as a capture sees them.
class Capture
{
public:
    struct Request
    {
        uint16_t identifier, checksum, sequence;
    };

    Capture()
    {
        // Only a socket for every protocol sees what the host sends itself.
        m_fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(ETH_P_ALL);
        at.sll_ifindex = int(if_nametoindex("up1"));
        const int buffer = 4 << 20;
        if (m_fd >= 0
            && (at.sll_ifindex == 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0
                || setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer)) != 0)) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Capture()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

    // The path run's requests to destination captured so far.
    std::vector<Request> Requests(const IpAddress& destination)
    {
        std::vector<Request> requests;
        uint8_t packet[2048];
        for (int i = 0; i < 100'000; ++i) {
            sockaddr_ll from{};
            socklen_t length = sizeof(from);
            const ssize_t n = recvfrom(m_fd, packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0)
                break;
            if (from.sll_pkttype != PACKET_OUTGOING || from.sll_protocol != htons(ETH_P_IP) || n < 20)
                continue;
            const size_t header = size_t(packet[0] & 0x0F) * 4;
            uint32_t to;
            std::memcpy(&to, packet + 16, 4);
            if (packet[9] != IPPROTO_ICMP || size_t(n) < header + 12 || IpAddress::FromV4Network(to) != destination)
                continue;
            const uint8_t* icmp = packet + header;
            if (icmp[0] != 8 || std::memcmp(icmp + 8, "KVXP", 4) != 0)
                continue;
            const auto word = [&](int at) { return uint16_t(icmp[at] << 8 | icmp[at + 1]); };
            requests.push_back({word(4), word(2), word(6)});
        }
        return requests;
    }

private:
    int m_fd = -1;
};

} // namespace

// Through r1's multipath route: constant flow sends every request of the trace,
// whatever its TTL, round and sequence, with one identifier and one checksum, and
// sees one host at the balanced hop; classic varies the checksum. (This kernel
// hashes an ICMP echo by addresses only, whatever fib_multipath_hash_policy, so
// classic sees one host there as well: the invariant on the wire is the test.)
TEST_P(PathChain, ConstantFlowKeepsIdentifierAndChecksumOnTheWire)
{
    pathchain::Change policy("r1", "sysctl -qw net.ipv4.fib_multipath_hash_policy=1",
                             "sysctl -qw net.ipv4.fib_multipath_hash_policy=0");
    ASSERT_TRUE(policy.ok());
    for (const PathFlow flow : {PathFlow::Constant, PathFlow::Classic}) {
        SCOPED_TRACE(PathFlowName(flow).toStdString());
        Capture capture;
        ASSERT_TRUE(capture.ok()) << "AF_PACKET capture: errno " << errno;
        const PathParameters parameters = Parameters(pathchain::kBalanced, flow);
        const auto rounds = Trace(parameters, 3);
        ASSERT_GE(rounds.size(), 3u);
        const auto requests = capture.Requests(parameters.address);
        // Every TTL of every round leaves.
        ASSERT_GE(requests.size(), size_t(3 * parameters.options.mostHops));
        std::set<uint16_t> identifiers, checksums, sequences;
        for (const auto& r : requests) {
            identifiers.insert(r.identifier);
            checksums.insert(r.checksum);
            sequences.insert(r.sequence);
        }
        EXPECT_EQ(sequences.size(), requests.size());
        if (flow == PathFlow::Constant) {
            EXPECT_EQ(identifiers.size(), 1u);
            EXPECT_EQ(checksums.size(), 1u);
            PathModel model(parameters);
            for (const auto& round : rounds)
                model.AddRound(round);
            EXPECT_EQ(model.Figures(2, PathModel::Scope::Run).hosts.size(), 1u);
        } else {
            EXPECT_GT(checksums.size(), requests.size() / 2);
        }
    }
}

// The kernel's multipath does not look at an ICMP echo's identifier or checksum,
// so r1 balances as a router that hashes the first word after the IP header
// would: nftables marks each request by a hash of its checksum, and the mark picks
// r2 or a2. Constant flow keeps to one of them (10 rounds); classic, over 20, meets both
// at hop 2 (all 20 on one side: a chance of 2 in a million).
TEST_P(PathChain, ConstantFlowKeepsOneHostWhereARouterBalancesPerFlow)
{
    pathchain::Change balance(
        "r1",
        "nft add table ip kvxflow && "
        "nft add chain ip kvxflow pre '{ type filter hook prerouting priority -150; }' && "
        "nft add rule ip kvxflow pre ip daddr 198.18.201.0/24 meta mark set jhash icmp checksum mod 2 seed 0x4b56 offset 1 && "
        "ip route add 198.18.201.0/24 via 198.18.2.2 table 101 && "
        "ip route add 198.18.201.0/24 via 198.18.150.2 table 102 && "
        "ip rule add fwmark 1 table 101 && ip rule add fwmark 2 table 102",
        "nft delete table ip kvxflow; ip rule del fwmark 1 table 101; ip rule del fwmark 2 table 102; "
        "ip route flush table 101; ip route flush table 102");
    ASSERT_TRUE(balance.ok()) << "nft (scripts/setup.sh installs nftables)";
    const std::set<IpAddress> sides = {Addr(pathchain::RouterAddress(2)), Addr(pathchain::kAlternative)};
    for (const PathFlow flow : {PathFlow::Constant, PathFlow::Classic}) {
        SCOPED_TRACE(PathFlowName(flow).toStdString());
        const PathParameters parameters = Parameters(pathchain::kBalanced, flow);
        const size_t count = flow == PathFlow::Constant ? 10 : 20;
        const auto rounds = Trace(parameters, count);
        ASSERT_GE(rounds.size(), count);
        PathModel model(parameters);
        for (size_t i = 0; i < count; ++i)
            model.AddRound(rounds[i]);
        ASSERT_EQ(model.HopCount(), pathchain::routers() + 1);
        for (int hop = 1; hop <= model.HopCount(); ++hop)
            EXPECT_EQ(model.Figures(hop, PathModel::Scope::Run).latency.answered, count) << "hop " << hop;
        const auto hosts = model.Figures(2, PathModel::Scope::Run).hosts;
        ASSERT_EQ(hosts.size(), flow == PathFlow::Constant ? 1u : 2u);
        for (const HopHost& host : hosts)
            EXPECT_TRUE(sides.count(host.address)) << host.address.ToString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PathChain,
                         ::testing::Values(EchoSocketPreference::Raw, EchoSocketPreference::Datagram),
                         [](const auto& info) { return std::string(KindName(info.param)); });
