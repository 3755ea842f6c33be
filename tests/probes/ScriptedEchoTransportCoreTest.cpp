// The contract of the echo transport, on the scripted one: what run logic may rely
// on whichever transport it gets.
#include "probes/EchoPacket.h"
#include "support/ScriptedEchoTransport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

using namespace std::chrono_literals;

namespace {

// Results are appended in the order they are delivered, across batches, so a test can check both
// the overall order and, through Of, what a single request received.
struct RecordingSink : IEchoSink {
    std::vector<EchoResult> results;
    std::vector<size_t> batchSizes;
    void EchoResults(std::span<const EchoResult> batch) override
    {
        results.insert(results.end(), batch.begin(), batch.end());
        batchSizes.push_back(batch.size());
    }
    // A tag can have more than one result, such as a timeout followed by a late answer, and they
    // come back in delivery order. An unknown tag gives an empty vector, which is why tests read
    // it with at(0) or check the size first.
    std::vector<EchoResult> Of(uint64_t tag) const
    {
        std::vector<EchoResult> out;
        for (const EchoResult& r : results) {
            if (r.tag == tag)
                out.push_back(r);
        }
        return out;
    }
};

// The parse result is dereferenced without a check, so the text must be a valid address literal.
IpAddress Addr(const char* text) { return *IpAddress::Parse(QString::fromLatin1(text)); }

EchoRequest Request(const char* destination, uint64_t tag, std::chrono::milliseconds timeout = 1000ms)
{
    EchoRequest r;
    r.destination = Addr(destination);
    // The explicit length keeps the two trailing zero bytes (6 + 2 = 8); without it QByteArray
    // would stop at the first zero.
    r.data = QByteArray("marker\0\0", 8);
    r.timeout = timeout;
    r.tag = tag;
    return r;
}

} // namespace

TEST(ScriptedEchoTransport, EachRequestGetsItsOwnAnswerWhateverTheOrder)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    transport.Script(Addr("198.18.0.1"), {ScriptedAnswer::Reply(30ms, 60)});
    transport.Script(Addr("198.18.0.2"), {ScriptedAnswer::Reply(2ms)});
    transport.Script(Addr("198.18.0.3"),
                     {ScriptedAnswer::Error(Addr("198.18.9.1"), 3, 1, 5ms)}); // host unreachable
    transport.Script(Addr("198.18.0.5"), {ScriptedAnswer::Local(ENETUNREACH)});
    RecordingSink sink;
    auto client = transport.OpenClient(sink);
    const std::vector<EchoRequest> requests = {Request("198.18.0.1", 1), Request("198.18.0.2", 2),
                                               Request("198.18.0.3", 3), Request("198.18.0.4", 4),
                                               Request("198.18.0.5", 5)};
    client->Submit(requests);
    // Read after Submit but before the clock runs, so it equals the first send time only because
    // submitting takes no time on the fake clock.
    const int64_t start = clock.NowUs();
    transport.RunUntilIdle();

    ASSERT_EQ(sink.results.size(), 5u);
    // In the order they happened: the local error at its send (4 ms), the others
    // by the time of their answer or deadline.
    std::vector<uint64_t> order;
    for (const EchoResult& r : sink.results)
        order.push_back(r.tag);
    // Sends leave at 0, 1, 2, 3 and 4 ms. Tag 2 is answered at 1 + 2 = 3 ms, tag 5 fails at 4, tag
    // 3 gets its error at 2 + 5 = 7, tag 1 its reply at 30, and tag 4 times out at 3 + 1000 =
    // 1003.
    EXPECT_EQ(order, (std::vector<uint64_t>{2, 5, 3, 1, 4}));

    const EchoResult one = sink.Of(1).at(0);
    EXPECT_EQ(one.outcome, EchoOutcome::Reply);
    EXPECT_EQ(one.status, kIpSuccess);
    EXPECT_EQ(one.from, Addr("198.18.0.1"));
    EXPECT_EQ(one.rttUs, 30000u);
    EXPECT_EQ(one.replyTtl, 60);
    EXPECT_EQ(one.sentUs, start);                 // the first leaves at once
    EXPECT_EQ(one.data, requests[0].data);
    EXPECT_EQ(sink.Of(2).at(0).sentUs, start + 1000); // paced 1 ms apart by default

    const EchoResult three = sink.Of(3).at(0);
    EXPECT_EQ(three.outcome, EchoOutcome::Error);
    EXPECT_EQ(three.status, kIpDestHostUnreachable);
    EXPECT_EQ(three.icmpType, 3);
    EXPECT_EQ(three.icmpCode, 1);
    EXPECT_EQ(three.from, Addr("198.18.9.1"));

    EXPECT_EQ(sink.Of(4).at(0).outcome, EchoOutcome::TimedOut);
    EXPECT_EQ(sink.Of(4).at(0).status, kIpRequestTimedOut);
    EXPECT_EQ(sink.Of(5).at(0).outcome, EchoOutcome::LocalError);
    // The scripted errno surfaces as an IP status, so callers read local failures and network
    // answers through the same field.
    EXPECT_EQ(sink.Of(5).at(0).status, kIpDestNetUnreachable);
    EXPECT_EQ(transport.Outstanding(), 0u);
}

TEST(ScriptedEchoTransport, LateAndTwiceAreNeverTakenAsReplies)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    transport.Script(Addr("198.18.0.1"), {ScriptedAnswer::Reply(1500ms)}); // after its 1 s deadline
    ScriptedAnswer twice = ScriptedAnswer::Reply(3ms);
    // Both copies match the same request; the first completes it, and the second shows up only in
    // the duplicates counter, not at the sink.
    twice.copies = 2;
    transport.Script(Addr("198.18.0.2"), {twice});
    RecordingSink sink;
    auto client = transport.OpenClient(sink);
    client->Submit(Request("198.18.0.1", 1));
    client->Submit(Request("198.18.0.2", 2));
    transport.RunUntilIdle();

    const auto late = sink.Of(1);
    // The deadline at 1000 ms yields TimedOut, and the answer at 1500 ms then adds a second result
    // for the same tag. Code that counts results per request has to allow for this.
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[0].outcome, EchoOutcome::TimedOut);
    EXPECT_EQ(late[1].outcome, EchoOutcome::Late);
    // The round trip runs from the send, not from the deadline.
    EXPECT_EQ(late[1].rttUs, 1500000u);
    ASSERT_EQ(sink.Of(2).size(), 1u);
    EXPECT_EQ(sink.Of(2)[0].outcome, EchoOutcome::Reply);
    const EchoStats stats = transport.Stats();
    EXPECT_EQ(stats.late, 1u);
    EXPECT_EQ(stats.duplicates, 1u);
    // Three answers arrive in total, and each lands in a different counter: one late, one
    // duplicate, one accepted.
    EXPECT_EQ(stats.answers, 1u);
}

TEST(ScriptedEchoTransport, AReusedSequenceIsNotTakenByTheNewRequest)
{
    FakeClock clock;
    // Two sequences: the third request must wait for the first one's late window.
    ScriptedEchoTransport transport(clock, {.lateWindow = 2000ms, .sequences = 2});
    RecordingSink sink;
    auto client = transport.OpenClient(sink);
    // These two take both sequences of the first identifier, so the third request finds none free.
    client->Submit(Request("198.18.0.1", 1, 100ms));
    client->Submit(Request("198.18.0.2", 2, 100ms));
    transport.RunFor(50ms);
    client->Submit(Request("198.18.0.3", 3, 100ms));
    // Long enough to close every late window: the third request times out at about 150 ms, and
    // 2000 ms more ends well before 3050 ms.
    transport.RunFor(3s);
    const auto sent = transport.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].identifier, sent[1].identifier);
    // Not reused while the first may still be answered: another identifier instead.
    EXPECT_FALSE(sent[2].identifier == sent[0].identifier && sent[2].sequence == sent[0].sequence);

    // Past the late window the sequence comes round again; then the old destination's
    // stale answer, and one that was queued before the new request left, are strays.
    client->Submit(Request("198.18.0.4", 4, 1000ms));
    transport.RunFor(1ms);
    // The identifier and sequence are taken from the packet really sent, so the forged answers
    // below match it in both and can be refused only for their address or time.
    const SentRequest reused = transport.Sent().back();
    WireAnswer stale;
    stale.from = Addr("198.18.0.1");
    stale.identifier = reused.identifier;
    stale.sequence = reused.sequence;
    transport.Inject(clock.NowUs(), stale);
    WireAnswer early = stale;
    early.from = Addr("198.18.0.4");
    // The address is now right, but the answer is stamped 1 us before the request left, so only
    // the time check can refuse it.
    early.receivedUs = reused.sentUs - 1;
    transport.Inject(clock.NowUs(), early);
    transport.RunFor(1ms);
    // The request has a 1000 ms timeout and is still waiting, so an empty result means neither
    // stray completed it.
    EXPECT_TRUE(sink.Of(4).empty());
    EXPECT_EQ(transport.Stats().strays, 2u);

    // A router's error goes to the request whose destination it quotes.
    WireAnswer error;
    error.isError = true;
    // The sender is a router, not the destination, so matching on the sender as for replies would
    // drop this error.
    error.from = Addr("198.18.9.9");
    error.quotedDestination = Addr("198.18.0.4");
    error.identifier = reused.identifier;
    error.sequence = reused.sequence;
    // ICMP type 11 is Time Exceeded, reported below as the TTL expiring in transit.
    error.type = 11;
    transport.Inject(clock.NowUs(), error);
    transport.RunFor(1ms);
    ASSERT_EQ(sink.Of(4).size(), 1u);
    EXPECT_EQ(sink.Of(4)[0].status, kIpTtlExpiredTransit);
    EXPECT_EQ(sink.Of(4)[0].from, Addr("198.18.9.9"));
}

TEST(ScriptedEchoTransport, CancelEndsQueuedAndOutstandingRequests)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    // The replies take 500 ms, so none can arrive before the cancellations at 2.5 ms.
    transport.Script(Addr("198.18.0.1"), {ScriptedAnswer::Reply(500ms)});
    RecordingSink sink;
    auto client = transport.OpenClient(sink);
    for (uint64_t tag = 1; tag <= 10; ++tag)
        client->Submit(Request("198.18.0.1", tag));
    transport.RunFor(2500us);   // three have left
    client->Cancel(2);
    // The clock has not moved since Cancel, so the result is delivered within the call itself.
    ASSERT_EQ(sink.results.size(), 1u);
    EXPECT_EQ(sink.results[0].outcome, EchoOutcome::Canceled);
    client->CancelAll();
    // CancelAll ends the nine that remain: two already sent and seven still queued.
    EXPECT_EQ(sink.results.size(), 10u);
    for (const EchoResult& r : sink.results)
        EXPECT_EQ(r.outcome, EchoOutcome::Canceled) << r.tag;
    transport.RunFor(2s);      // their answers come, and are not taken
    EXPECT_EQ(sink.results.size(), 10u);
    // The seven queued requests never leave, even with two more seconds to do so.
    EXPECT_EQ(transport.Sent().size(), 3u);
}

TEST(ScriptedEchoTransport, ClientsKeepTheirOwnPaceAndASinkMayEndItsClient)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    RecordingSink scanSink;
    auto scan = transport.OpenClient(scanSink);
    scan->SetInterval(10ms);
    for (uint64_t tag = 1; tag <= 100; ++tag)
        scan->Submit(Request("198.18.0.1", tag, 10ms));

    // The sink owns its client and destroys it inside the callback, so the transport must not
    // touch that client once EchoResults returns.
    struct EndingSink : IEchoSink {
        std::unique_ptr<IEchoClient> client;
        int calls = 0;
        void EchoResults(std::span<const EchoResult>) override
        {
            ++calls;
            client.reset();
        }
    } monitorSink;
    // Assigned after construction because OpenClient needs the sink to exist first.
    monitorSink.client = transport.OpenClient(monitorSink);
    monitorSink.client->Submit(Request("198.18.0.2", 1, 10ms));
    monitorSink.client->Submit(Request("198.18.0.2", 2, 10ms));
    transport.RunFor(12ms);
    // The second request, sent at 1 ms, would time out at 11 ms, but its client ended at 10 ms.
    // Destroying a client therefore reports nothing for what it had outstanding.
    EXPECT_EQ(monitorSink.calls, 1);   // its first request beside the scan's, not after
    EXPECT_FALSE(monitorSink.client);
    transport.RunFor(100ms);
    EXPECT_EQ(monitorSink.calls, 1);
    // Over 112 ms the scan sends at 0, 10, ... 110 ms, which makes 12, beside the monitor's two.
    EXPECT_EQ(transport.Sent().size(), 2u + 12u); // the scan's every 10 ms
}

TEST(ScriptedEchoTransport, ConstantFlowKeepsIdentifierAndChecksum)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    RecordingSink sink;
    auto client = transport.OpenClient(sink);
    // Without pacing, all 60 requests fit into the single millisecond run below.
    client->SetInterval(0us);
    for (uint64_t ttl = 1; ttl <= 30; ++ttl) {
        EchoRequest r = Request("198.18.0.1", ttl);
        r.ttl = uint8_t(ttl);
        r.data = QByteArray(16, 'p');
        r.flow = 7;
        // Bytes 4 and 5 of the data are given up to balance the checksum; the checks below expect
        // the other 14 untouched.
        r.flowChecksumOffset = 4;
        client->Submit(r);
        client->Submit(Request("198.18.0.1", 100 + ttl));  // a request without a flow
    }
    transport.RunFor(1ms);
    const auto sent = transport.Sent();
    ASSERT_EQ(sent.size(), 60u);
    std::map<uint16_t, int> identifiers;
    // Flow and plain requests alternate, so even indexes belong to the flow and i + 1 is the plain
    // one.
    for (size_t i = 0; i < sent.size(); i += 2) {
        EXPECT_EQ(sent[i].identifier, sent[0].identifier);
        EXPECT_EQ(sent[i].checksum, sent[0].checksum);
        EXPECT_EQ(sent[i].data.left(4), QByteArray(4, 'p'));
        EXPECT_EQ(sent[i].data.mid(6), QByteArray(10, 'p'));
        EXPECT_NE(sent[i + 1].identifier, sent[0].identifier);
    }
    // The sequence still differs between probes, which keeps their answers apart; the two data
    // bytes absorb the change.
    EXPECT_NE(sent[0].sequence, sent[2].sequence);
}

TEST(EchoPacket, CompensationGivesTheChecksumAsked)
{
    // An echo request header (type 8, identifier 0x1234) followed by 16 zero bytes of data.
    uint8_t message[24] = {8, 0, 0, 0, 0x12, 0x34};
    for (uint16_t sequence : {0, 1, 255, 256, 65535}) {
        // The sequence is in network byte order: 256 gives the bytes 1, 0 and 255 gives 0, 255.
        message[6] = uint8_t(sequence >> 8);
        message[7] = uint8_t(sequence);
        // Offset 12 counts from the start of the message: 8 header bytes plus 4 of data. The bytes
        // there still hold the previous round's value, so compensation must work whatever they
        // contain.
        CompensateChecksum(message, sizeof(message), 12, 0xbeef);
        // The ICMP checksum is defined over a message whose own checksum field is zero.
        message[2] = message[3] = 0;
        EXPECT_EQ(IcmpChecksum(message, sizeof(message)), 0xbeef) << sequence;
    }
}
