// The echo service across the namespace test network: router answers, silent
// drops, path MTU, and handles used side by side. Every case runs on both socket
// kinds.
#include "platform/EchoService.h"
#include "support/EchoRequestWatch.h"
#include "support/TestNet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Readable parameter names in test listings.
inline void PrintTo(EchoSocketPreference kind, std::ostream* os)
{
    *os << (kind == EchoSocketPreference::Datagram ? "Datagram" : kind == EchoSocketPreference::Raw ? "Raw" : "Auto");
}

namespace {

using Clock = std::chrono::steady_clock;

uint32_t addr(const char* dotted) { return inet_addr(dotted); }

std::string dotted(uint32_t address)
{
    in_addr a{address};
    return inet_ntoa(a);
}

// What one ping leaves behind. The data bytes are copied out on their own because the reply buffer
// is local to ping and gone when it returns.
struct Result {
    uint32_t replies = 0;
    EchoReply reply;
    std::vector<uint8_t> data;
    std::chrono::milliseconds waited{};
};

Result ping(EchoHandle handle, const char* destination, const std::vector<uint8_t>& data,
            const EchoRequestOptions* options, uint32_t timeout = 2000)
{
    // Room for the record and the echoed data. The zero fill matters when the call writes nothing:
    // the record then reads as no data and the copy below takes an empty range.
    std::vector<uint8_t> buffer(data.size() + 30, 0);
    const auto start = Clock::now();
    Result r;
    r.replies = IcmpSendEcho(handle, addr(destination), data.data(), uint16_t(data.size()), options,
                             buffer.data(), uint32_t(buffer.size()), timeout);
    // The service measures its round trip inside this interval and cuts it to whole milliseconds
    // as well, so this is an upper bound for the time in the record.
    r.waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    r.reply = *reinterpret_cast<const EchoReply*>(buffer.data());
    r.data.assign(buffer.data() + sizeof(EchoReply), buffer.data() + sizeof(EchoReply) + r.reply.dataSize);
    return r;
}

// Byte i is seed + 13 * i modulo 256: payload(5) is 1, 14, 27, 40, 53. As 13 is odd, the values
// repeat only after 256 bytes, and two different seeds differ at every index.
std::vector<uint8_t> payload(size_t size, uint8_t seed = 1)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(seed + i * 13);
    return data;
}

const char* kindName(EchoSocketPreference kind)
{
    return kind == EchoSocketPreference::Datagram ? "Datagram" : "Raw";
}

// Opens one handle of the parameter's kind for each test and closes it afterwards. A test that
// closes m_handle itself must set it back to kInvalidEchoHandle, or TearDown's second close fails
// the test.
class EchoNet : public ::testing::TestWithParam<EchoSocketPreference> {
protected:
    void SetUp() override
    {
        REQUIRE_TESTNET();
        m_handle = IcmpCreateFileOfKind(GetParam());
        // Inside the test network both kinds must open (root, wide ping group range).
        ASSERT_NE(m_handle, kInvalidEchoHandle) << EchoHandleFailureHint().toStdString();
    }
    void TearDown() override
    {
        if (m_handle != kInvalidEchoHandle) {
            EXPECT_TRUE(IcmpCloseHandle(m_handle));
        }
    }
    EchoHandle m_handle = kInvalidEchoHandle;
};

} // namespace

// Sends the whole table through one handle, in order, so a TTL or flag left on the socket by one
// row would spoil the next. The path is three routers and then the target: TTL 1, 2 or 3 expires
// at that router, 4 arrives. Answers start at 64 and lose one for each router they pass, hence 64,
// 63 and 62 from the routers and 61 from the target.
TEST_P(EchoNet, AnswersAlongTheRoute)
{
    constexpr uint8_t kNone = 0; // no options: the system's defaults
    const struct {
        const char* what;
        const char* destination;
        uint8_t ttl;
        uint8_t flags;
        // Data bytes without headers. 1400 becomes 1428 with 8 bytes of ICMP and 20 of IP header,
        // which fits the first link but not the 1280 one, so router 2 has to answer; 2000 becomes
        // 2028 and already fails at the sender, with no answer and no address.
        size_t size;
        uint32_t replies;
        uint32_t status;
        const char* from; // nullptr: no address
        int replyTtl;     // -1: not checked
    } cases[] = {
        {"hop 1 expires", testnet::kTarget, 1, 0, 5, 1, kIpTtlExpiredTransit, testnet::kRouter1, 64},
        // Right after TTL 1: no options must mean the default TTL again.
        {"target, defaults", testnet::kTargetLink, kNone, 0, 2, 1, kIpSuccess, testnet::kTargetLink, 61},
        {"hop 2 expires", testnet::kTarget, 2, 0, 5, 1, kIpTtlExpiredTransit, testnet::kRouter2, 63},
        {"hop 3 expires", testnet::kTarget, 3, 0, 5, 1, kIpTtlExpiredTransit, testnet::kRouter3, 62},
        {"target at hop 4", testnet::kTarget, 4, 0, 5, 1, kIpSuccess, testnet::kTarget, 61},
        {"target, TTL 200", testnet::kTarget3, 200, 0, 34, 1, kIpSuccess, testnet::kTarget3, 61},
        {"host unreachable", testnet::kHostUnreachable, 200, 0, 5, 1, kIpDestHostUnreachable,
         testnet::kRouter2, 63},
        {"net unreachable", testnet::kNetUnreachable, 200, 0, 5, 1, kIpDestNetUnreachable,
         testnet::kRouter1, 64},
        {"DF over the 1280 link", testnet::kTarget, 200, kEchoFlagDontFragment, 1400, 1,
         kIpPacketTooBig, testnet::kRouter2, 63},
        {"no DF over the 1280 link", testnet::kTarget, 200, 0, 1400, 1, kIpSuccess, testnet::kTarget, 61},
        {"DF over the first link's MTU", testnet::kTarget, 200, kEchoFlagDontFragment, 2000, 0,
         kIpPacketTooBig, nullptr, -1},
        {"large, fragmented both ways", testnet::kTarget, 200, 0, 5002, 1, kIpSuccess, testnet::kTarget, 61},
        {"loopback", "127.0.0.1", 200, 0, 5, 1, kIpSuccess, "127.0.0.1", 64},
        // The client has no route outside 198.18.0.0/15: the kernel refuses the
        // send, no packet is made.
        {"no route", "192.0.2.1", 200, 0, 5, 0, kIpDestNetUnreachable, nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EchoRequestOptions options;
        options.ttl = c.ttl;
        options.flags = c.flags;
        const std::vector<uint8_t> data = payload(c.size);
        // A TTL of 0 in the table stands for passing no options at all; as a real TTL the service
        // refuses it.
        const Result r = ping(m_handle, c.destination, data, c.ttl == kNone ? nullptr : &options);
        ASSERT_EQ(r.replies, c.replies) << "status " << r.reply.status;
        EXPECT_EQ(r.reply.status, c.status);
        EXPECT_EQ(dotted(r.reply.address), c.from ? c.from : "0.0.0.0");
        if (c.replyTtl >= 0) {
            EXPECT_EQ(r.reply.options.ttl, c.replyTtl);
        }
        if (c.status == kIpSuccess && c.replies == 1) {
            EXPECT_EQ(r.data, data);
        } else {
            // An ICMP error quotes part of the request, but those bytes must not be reported as
            // echoed data.
            EXPECT_EQ(r.reply.dataSize, 0);
        }
        EXPECT_LE(r.reply.roundTripTime, uint32_t(r.waited.count()));
    }
}

TEST_P(EchoNet, SilentDropTimesOut)
{
    EchoRequestOptions options;
    options.ttl = 200;
    for (uint32_t timeout : {1u, 150u, 400u}) {
        const Result r = ping(m_handle, testnet::kSilentDrop, payload(5), &options, timeout);
        EXPECT_EQ(r.replies, 0u) << timeout;
        EXPECT_EQ(r.reply.status, uint32_t(kIpRequestTimedOut)) << timeout;
        EXPECT_EQ(r.reply.address, 0u);
        // Correctness of the deadline, not a speed check: never early, never far late.
        EXPECT_GE(r.waited.count(), timeout) << timeout;
        EXPECT_LT(r.waited.count(), timeout + 500) << timeout;
    }
}

// An answer that arrives after its request gave up must not be taken for the
// answer to the next request.
TEST_P(EchoNet, LateAnswersAreNotTakenForTheNextOne)
{
    EchoRequestOptions expiring;
    expiring.ttl = 1;
    EchoRequestOptions reaching;
    reaching.ttl = 200;
    for (int i = 0; i < 5; ++i) {
        const Result early = ping(m_handle, testnet::kTarget, payload(5), &expiring, 0);
        if (early.replies == 1) { // the router was quicker than a zero timeout
            EXPECT_EQ(early.reply.status, uint32_t(kIpTtlExpiredTransit));
        }
        // The second stray is an echo reply with success status, so the status alone could not
        // tell it from the one awaited next. Whether this call itself still catches it does not
        // matter.
        const Result late = ping(m_handle, testnet::kTarget2, payload(5), &reaching, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // both answers are queued now
        // Another target and 7 bytes instead of 5: a stray from either earlier request would show
        // in the address, the status or the data.
        const Result next = ping(m_handle, testnet::kTarget3, payload(7), &reaching);
        ASSERT_EQ(next.replies, 1u) << i;
        EXPECT_EQ(next.reply.status, uint32_t(kIpSuccess)) << i;
        EXPECT_EQ(dotted(next.reply.address), testnet::kTarget3) << i;
        EXPECT_EQ(next.data, payload(7)) << i;
        (void)late;
    }
}

TEST_P(EchoNet, ClosingTheHandleEndsAWaitingRequest)
{
    // Set up before the waiter starts, so the request cannot go out unobserved.
    EchoRequestWatch wire;
    ASSERT_TRUE(wire.ok());
    EchoRequestOptions options;
    options.ttl = 200;
    // Read while the waiter still runs, hence atomic. r needs no such care, as it is looked at
    // only after the join.
    std::atomic<bool> done{false};
    Result r;
    std::thread waiter([&] {
        // Ten seconds against the 5000 ms limit checked below: a return within that limit cannot
        // come from the timeout.
        r = ping(m_handle, testnet::kSilentDrop, payload(5), &options, 10000);
        done = true;
    });
    // Closed once the request is out: the close must end the wait, not pre-empt it.
    bool sent = false;
    for (const auto bound = Clock::now() + std::chrono::seconds(60); !sent && Clock::now() < bound;) {
        sent = wire.Seen(testnet::kSilentDrop, 200);
        if (!sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // EXPECT, not ASSERT, until the join: returning early would destroy a joinable std::thread and
    // terminate the whole test program.
    EXPECT_TRUE(sent);
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(IcmpCloseHandle(m_handle));
    const EchoHandle closed = m_handle;
    // Keeps TearDown from closing the handle a second time. The waiter got its own copy when it
    // called ping, so this write does not reach it.
    m_handle = kInvalidEchoHandle;
    waiter.join();
    EXPECT_EQ(r.replies, 0u);
    EXPECT_EQ(r.reply.status, uint32_t(kIpGeneralFailure));
    EXPECT_LT(r.waited.count(), 5000) << "the close did not wake the request";
    EXPECT_FALSE(IcmpCloseHandle(closed));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EchoNet,
                         ::testing::Values(EchoSocketPreference::Datagram, EchoSocketPreference::Raw),
                         [](const auto& info) { return std::string(kindName(info.param)); });

// Two handles in two threads at once, each to its own targets, with router
// answers mixed in: neither may ever see an answer meant for the other.
TEST(EchoNetParallel, HandlesNeverSeeEachOthersAnswers)
{
    REQUIRE_TESTNET();
    using K = EchoSocketPreference;
    // A raw ICMP socket is handed the ICMP packets that arrive at the host, whoever asked for
    // them, so the pairs with a raw handle rely on the service picking out its own answers.
    const struct {
        K first, second;
    } pairs[] = {{K::Datagram, K::Datagram}, {K::Raw, K::Raw}, {K::Datagram, K::Raw}};

    struct Worker {
        const char* target;
        uint8_t expiringTtl;
        const char* router;
        // Start value for the payloads. At the same step the two workers' seeds lie 190 apart, so
        // their payloads differ in every byte.
        uint8_t seed;
    };
    const Worker workers[2] = {{testnet::kTarget, 1, testnet::kRouter1, 10},
                               {testnet::kTarget2, 2, testnet::kRouter2, 200}};

    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(kindName(pair.first)) + "+" + kindName(pair.second));
        const EchoHandle handles[2] = {IcmpCreateFileOfKind(pair.first), IcmpCreateFileOfKind(pair.second)};
        ASSERT_NE(handles[0], kInvalidEchoHandle);
        ASSERT_NE(handles[1], kInvalidEchoHandle);
        std::atomic<int> wrong[2] = {0, 0};
        std::atomic<int> lost[2] = {0, 0};
        auto run = [&](int w) {
            const Worker& me = workers[w];
            for (int i = 0; i < 300; ++i) {
                EchoRequestOptions options;
                const bool expire = i % 3 == 0;
                options.ttl = expire ? me.expiringTtl : 200;
                // Sizes run from 16 to 47 and the seed moves with i, so a worker's own answer from
                // the step before fails the comparison too.
                const std::vector<uint8_t> data = payload(16 + i % 32, uint8_t(me.seed + i));
                const Result r = ping(handles[w], me.target, data, &options, 2000);
                if (r.replies != 1) {
                    ++lost[w];
                    continue;
                }
                const bool right = expire ? (r.reply.status == kIpTtlExpiredTransit
                                             && dotted(r.reply.address) == me.router)
                                          : (r.reply.status == kIpSuccess
                                             && dotted(r.reply.address) == me.target && r.data == data);
                if (!right)
                    ++wrong[w];
            }
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        for (int w = 0; w < 2; ++w) {
            EXPECT_EQ(wrong[w].load(), 0) << "worker " << w;
            EXPECT_EQ(lost[w].load(), 0) << "worker " << w;
        }
        EXPECT_TRUE(IcmpCloseHandle(handles[0]));
        EXPECT_TRUE(IcmpCloseHandle(handles[1]));
    }
}
