// The rounds of a path run over the scripted transport on a fake clock: when
// rounds leave and end (settled, grace, deadline), what each hop gets (lost,
// late, a stranger's reply, an unreachable end), the probes' data and flow, and
// a cancel in the middle of a round.
#include "probes/PathRun.h"
#include "support/ScriptedEchoTransport.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <atomic>
#include <functional>
#include <thread>
#include <set>

using namespace std::chrono_literals;

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid address literal; kTarget
// below already relies on this during static initialization.
IpAddress Addr(const char* text)
{
    return *IpAddress::Parse(QString::fromLatin1(text));
}
const IpAddress kTarget = Addr("198.18.9.9");
IpAddress Router(int hop)
{
    return IpAddress::FromV4(0xC6120000u + uint32_t(hop));  // 198.18.0.hop
}

// Two more than the four hops to the scripted target, so TTLs 5 and 6 reach it as well. That is
// how a round can lose TTL 4's probe and still learn where the target is.
constexpr int kMostHops = 6;
constexpr uint64_t kStamp = 0x1122334455667788ull;

// Keeps what the run reports, for the checks afterwards. The transport must be set before Start,
// as RoundFinished reads its clock through the pointer.
struct Listener : IPathRunListener
{
    ScriptedEchoTransport* transport = nullptr;
    std::vector<PathRoundResult> rounds;
    // Parallel to rounds: entry i is the clock's time when round i + 1 was reported.
    std::vector<int64_t> finishedUs;
    struct Late { uint64_t round; int hop; IpAddress from; };
    std::vector<Late> late;
    // The latest wake-up asked for, the earlier ones being overwritten; zero means none yet.
    int64_t wakeAt = 0;

    void RoundFinished(const PathRoundResult& round) override
    {
        rounds.push_back(round);
        finishedUs.push_back(transport->NowUs());
    }
    void LateAnswer(uint64_t round, int hop, const IpAddress& from, uint32_t) override
    {
        late.push_back({round, hop, from});
    }
    void WakeAt(int64_t atUs) override { wakeAt = atUs; }
};

// Moves the clock to endUs in steps of at most a millisecond (the run may ask for
// another wake-up while the transport delivers), waking the run when it asked.
void Drive(ScriptedEchoTransport& transport, PathRun& run, Listener& listener, int64_t endUs)
{
    // The step count bounds the loop should the clock stop moving. The longest drive here, 9.5 s
    // in steps of 1 ms, needs about 9500 steps, far below the limit.
    for (int steps = 0; transport.NowUs() < endUs && steps < 100'000; ++steps) {
        int64_t next = std::min(endUs, transport.NowUs() + 1000);
        // Stops exactly at a wake-up that falls inside the step. Otherwise it would be served up
        // to a millisecond late, and the tests compare round ends to the microsecond.
        if (listener.wakeAt > transport.NowUs())
            next = std::min(next, listener.wakeAt);
        transport.RunUntil(next);
        // wakeAt is not cleared, so a wake-up the run doesn't replace is repeated on the following
        // steps; Wake has to bear being called again.
        if (listener.wakeAt && transport.NowUs() >= listener.wakeAt)
            run.Wake();
    }
}

// The answers of the n-th request to the target: round r's TTL t is request
// (r - 1) * kMostHops + t - 1, as every round sends every TTL in order.
void Script(ScriptedEchoTransport& transport, int rounds, const std::function<ScriptedAnswer(int, int)>& answer)
{
    std::vector<ScriptedAnswer> answers;
    for (int r = 1; r <= rounds; ++r)
        for (int t = 1; t <= kMostHops; ++t)
            answers.push_back(answer(r, t));
    // The last entry of a script goes on answering later requests, so a closing silence leaves
    // rounds past the scripted ones without answers.
    answers.push_back(ScriptedAnswer::Silent());
    transport.Script(kTarget, answers);
}

// Routers answer with time exceeded (type 11, code 0) after as many milliseconds as their hop, the
// target after 4 ms for TTL 4 and up. A round with these answers alone is therefore settled 4 ms
// after it left.
ScriptedAnswer Normal(int ttl)
{
    return ttl < 4 ? ScriptedAnswer::Error(Router(ttl), 11, 0, std::chrono::milliseconds(ttl))
                   : ScriptedAnswer::Reply(4ms);
}

// Interval and time limits stay at their defaults. The tests count on an interval of one second
// and a grace of 100 ms, so changing those defaults moves the expected times.
PathParameters Parameters(PathFlow flow)
{
    PathParameters p;
    p.target = QStringLiteral("198.18.9.9");
    p.address = kTarget;
    p.options.mostHops = kMostHops;
    p.options.flow = flow;
    return p;
}

} // namespace

TEST(PathRun, RoundsEndWhenSettledAfterTheGraceOrAtTheDeadline)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    ScriptedAnswer foreign = ScriptedAnswer::Reply(4ms);
    // The right length but the wrong bytes, so a check of the size alone would accept it. Round 8
    // must end just as the silent round 7 does.
    foreign.data = QByteArray(PathRun::kDataSize, 'x');
    Script(transport, 9, [&](int r, int t) {
        switch (r) {
        case 2: return t == 2 ? ScriptedAnswer::Silent() : Normal(t);             // hop 2 lost
        case 3: return t == 4 ? ScriptedAnswer::Silent() : Normal(t);             // the target's probe lost
        case 4: return t == 3 ? ScriptedAnswer::Error(Router(3), 11, 0, 1500ms) : Normal(t);  // hop 3 late
        case 5: return t == 1 ? ScriptedAnswer::Error(Router(1), 11, 0, 50ms) : Normal(t);    // hop 1 slow
        case 6: return t == 2 ? ScriptedAnswer::Silent() : Normal(t);             // grace, then lost
        case 7: return t >= 4 ? ScriptedAnswer::Silent() : Normal(t);             // the target silent
        case 8: return t >= 4 ? foreign : Normal(t);                              // a stranger's replies
        case 9: return t >= 2 ? ScriptedAnswer::Error(Router(2), 3, 1, 2ms) : Normal(t);      // !H at hop 2
        default: return Normal(t);
        }
    });
    Listener listener;
    listener.transport = &transport;
    PathRun run(transport, Parameters(PathFlow::Constant), kStamp, listener);
    // Read before Start, which sends the first round at once: this is round 1's expected
    // departure.
    const int64_t t0 = transport.NowUs();
    run.Start();
    // Round 9 leaves at 8.2 s and ends 2 ms later; round 10 leaves at 9.2 s and is still
    // unanswered at 9.3 s, when Cancel drops it.
    Drive(transport, run, listener, t0 + 9'300'000);
    run.Cancel();
    ASSERT_GE(listener.rounds.size(), 9u);

    using End = PathRoundResult::End;
    // Hops in lost count from 1, and finishedMs counts from the round's own start. The grace runs
    // from the target's answer: 4 ms + 100 ms = 104 ms. Round 5 ends at 50 ms because hop 1
    // answers within it, while round 4's hop 3 needs 1500 ms and counts as lost.
    const struct { End end; int endHop; std::vector<int> lost; int64_t finishedMs; } want[] = {
        {End::Target, 4, {}, 4},
        {End::Target, 4, {2}, 104},    // the target at 4 ms, hop 2 never: the grace
        {End::TargetSilent, 4, {4}, 104},  // TTL 5 reached the target; TTL 4's loss is its
        {End::Target, 4, {3}, 104},
        {End::Target, 4, {}, 50},      // settled once hop 1 answered
        {End::Target, 4, {2}, 104},
        {End::TargetSilent, 4, {4}, 1100},
        {End::TargetSilent, 4, {4}, 1100},
        {End::Unreachable, 2, {}, 2},
    };
    // Rounds leave every interval, or when the last one ended if that was later.
    std::vector<int64_t> starts;
    int64_t start = t0;
    for (size_t i = 0; i < std::size(want); ++i) {
        starts.push_back(start);
        // Rounds 7 and 8 last 1100 ms, longer than the interval, and push their successors back:
        // round 8 leaves at 7.1 s, round 9 at 8.2 s instead of 8.
        start = std::max(start + 1'000'000, start + want[i].finishedMs * 1000);
    }
    for (size_t i = 0; i < std::size(want); ++i) {
        const PathRoundResult& r = listener.rounds[i];
        const std::string where = "round " + std::to_string(i + 1);
        EXPECT_EQ(r.round, i + 1) << where;
        EXPECT_EQ(r.end, want[i].end) << where;
        // An assertion rather than an expectation, as the loop below indexes hops up to EndHop.
        ASSERT_EQ(r.EndHop(), want[i].endHop) << where;
        for (int hop = 1; hop <= r.EndHop(); ++hop) {
            const bool lost = std::count(want[i].lost.begin(), want[i].lost.end(), hop) > 0;
            EXPECT_EQ(!r.hops[size_t(hop - 1)].has_value(), lost) << where << " hop " << hop;
        }
        EXPECT_EQ(listener.finishedUs[i] - starts[i], want[i].finishedMs * 1000) << where;
        // Compared as distances from round 1, so the origin of sentMs doesn't matter. Round 9 must
        // lie 8200 ms after it.
        EXPECT_EQ(r.sentMs - listener.rounds[0].sentMs, (starts[i] - t0) / 1000) << where << ": the transport's clock";
    }
    EXPECT_EQ(listener.rounds[8].mark, QStringLiteral("!H"));
    EXPECT_EQ(listener.rounds[0].hops[1]->from, Router(2));
    EXPECT_EQ(listener.rounds[0].hops[3]->rttUs, 4000u);

    // Hop 3's answer of round 4 came after the round: late, not a reply.
    ASSERT_EQ(listener.late.size(), 1u);
    // Sent at 3.0 s, the answer arrives at 4.5 s, after round 5 has come and gone (4.0 to 4.05 s).
    // It must still be credited to round 4, not to the newest round.
    EXPECT_EQ(listener.late[0].round, 4u);
    EXPECT_EQ(listener.late[0].hop, 3);
    EXPECT_EQ(listener.late[0].from, Router(3));

    // Every TTL of a round left at once, with the run's stamp; one flow throughout.
    const std::vector<SentRequest> sent = transport.Sent();
    ASSERT_GE(sent.size(), 9u * kMostHops);
    std::set<std::pair<uint16_t, uint16_t>> flows;
    for (size_t i = 0; i < 9u * kMostHops; ++i) {
        const SentRequest& s = sent[i];
        // The inverse of the script's order: request 13 is round 3, TTL 2.
        const uint64_t round = i / kMostHops + 1;
        const int ttl = int(i % kMostHops) + 1;
        EXPECT_EQ(s.sentUs, starts[round - 1]) << i;
        EXPECT_EQ(s.ttl, ttl) << i;
        // Only the bytes before the compensation offset are compared. Those identify the probe and
        // differ between requests, although the checksum has to stay the same in this flow.
        EXPECT_TRUE(s.data.startsWith(PathRun::ProbeData(kStamp, round, ttl).left(PathRun::kCompensationOffset))) << i;
        flows.insert({s.identifier, s.checksum});
    }
    EXPECT_EQ(flows.size(), 1u) << "identifier and checksum the same for every request";
}

TEST(PathRun, ClassicFlowVariesTheChecksum)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    Script(transport, 3, [](int, int t) { return Normal(t); });
    Listener listener;
    listener.transport = &transport;
    PathRun run(transport, Parameters(PathFlow::Classic), kStamp, listener);
    run.Start();
    // Rounds leave at 0, 1 and 2 s, which makes 18 requests.
    Drive(transport, run, listener, transport.NowUs() + 2'500'000);
    run.Cancel();
    std::set<uint16_t> checksums;
    for (const SentRequest& s : transport.Sent())
        checksums.insert(s.checksum);
    // A set drops duplicates, so equal sizes mean that no two requests shared a checksum.
    EXPECT_EQ(checksums.size(), transport.Sent().size());
}

TEST(PathRun, CancelEndsTheRoundUnderWayAndSendsNoMore)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    // The first answer is due at 500 ms, so the cancel at 100 ms finds the whole round unanswered.
    Script(transport, 2, [](int, int t) {
        return t < 4 ? ScriptedAnswer::Error(Router(t), 11, 0, 500ms) : ScriptedAnswer::Reply(600ms);
    });
    Listener listener;
    listener.transport = &transport;
    PathRun run(transport, Parameters(PathFlow::Constant), kStamp, listener);
    run.Start();
    transport.RunFor(100ms);
    ASSERT_EQ(transport.Outstanding(), size_t(kMostHops));
    run.Cancel();
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(transport.Outstanding(), 0u);
    // Long enough for the 500 and 600 ms answers and several intervals. Wake-ups still reach the
    // run when due, so a round restarted by Wake would show up in the counts below.
    Drive(transport, run, listener, transport.NowUs() + 5'000'000);
    EXPECT_TRUE(listener.rounds.empty()) << "the round under way is dropped";
    EXPECT_TRUE(listener.late.empty());
    EXPECT_EQ(transport.Sent().size(), size_t(kMostHops));
}

TEST(PathRun, RoundsFeedTheModel)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    // Hop 2 is silent in the odd rounds, five of ten, which gives the 50 percent loss checked
    // below.
    Script(transport, 10, [](int r, int t) { return t == 2 && r % 2 ? ScriptedAnswer::Silent() : Normal(t); });
    struct : Listener
    {
        // Set once the model exists, and before Start, as RoundFinished uses it unchecked.
        PathModel* model = nullptr;
        void RoundFinished(const PathRoundResult& round) override
        {
            Listener::RoundFinished(round);
            model->AddRound(round);
        }
    } listener;
    PathModel model(Parameters(PathFlow::Constant));
    listener.model = &model;
    listener.transport = &transport;
    PathRun run(transport, model.Parameters(), kStamp, listener);
    run.Start();
    // Round 10 leaves at 9 s and ends 4 ms later, the next is due at 10 s: exactly ten rounds
    // reach the model.
    Drive(transport, run, listener, transport.NowUs() + 9'500'000);
    run.Cancel();
    ASSERT_EQ(model.Rounds(), 10u);
    EXPECT_EQ(model.HopCount(), 4);
    EXPECT_EQ(model.TargetHop(), 4);
    EXPECT_DOUBLE_EQ(model.Figures(2, PathModel::Scope::Run).LossPercent(), 50.0);
    // Hop 2 loses answers while the target behind it loses none, so the loss is put down to the
    // router's answering, not to the path.
    EXPECT_EQ(model.AnswerLimiting(PathModel::Scope::Run), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(model.Figures(4, PathModel::Scope::Run).latency.p50Us, 4000u);
}

TEST(PathRun, CancelFromAnotherThreadStopsEverySend)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    Script(transport, 1000, [](int, int t) { return Normal(t); });
    Listener listener;
    listener.transport = &transport;
    PathRun run(transport, Parameters(PathFlow::Constant), kStamp, listener);
    run.Start();
    std::atomic<bool> stop{false};
    std::thread network([&] {
        // The network and the run's wake-ups on a thread of their own, as the engine's.
        for (int steps = 0; !stop && steps < 2'000'000; ++steps) {
            transport.RunFor(1ms);
            if (transport.NowUs() >= listener.wakeAt)
                run.Wake();
        }
    });
    // Three finished rounds show that the network thread is well under way; the cancel then lands
    // at an arbitrary point of its work.
    while (run.RoundsFinished() < 3)
        std::this_thread::yield();
    run.Cancel();
    // Counted as soon as Cancel has returned. Any request above this number at the end left after
    // the cancel.
    const size_t sent = transport.Sent().size();
    EXPECT_EQ(transport.Outstanding(), 0u) << "a round that left before the cancel ended with it";
    // Three more seconds of fake time, which the network thread moves on: room for three further
    // rounds if the cancel had not held.
    const int64_t until = transport.NowUs() + 3'000'000;
    while (transport.NowUs() < until)
        std::this_thread::yield();
    stop = true;
    network.join();
    EXPECT_EQ(transport.Sent().size(), sent) << "nothing leaves after the cancel";
    // A round leaves whole or not at all, so the cancel can't have cut one between two TTLs.
    EXPECT_EQ(sent % kMostHops, 0u);
}

TEST(PathRun, IcmpV6AnswersCountAsTheirV4Kin)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    const IpAddress target = Addr("2001:2::99");
    const IpAddress router = Addr("2001:2::1");
    // ICMPv6 time exceeded is type 3, destination unreachable type 1 (code 3: address).
    std::vector<ScriptedAnswer> answers = {ScriptedAnswer::Error(router, 3, 0, 1ms)};
    for (int t = 2; t <= kMostHops; ++t)
        answers.push_back(ScriptedAnswer::Error(Addr("2001:2::2"), 1, 3, 2ms));
    answers.push_back(ScriptedAnswer::Silent());
    transport.Script(target, answers);
    Listener listener;
    listener.transport = &transport;
    PathParameters p = Parameters(PathFlow::Constant);
    p.target = QStringLiteral("2001:2::99");
    p.address = target;
    PathRun run(transport, p, kStamp, listener);
    run.Start();
    // Half the interval, so a single round is out.
    Drive(transport, run, listener, transport.NowUs() + 500'000);
    run.Cancel();
    ASSERT_EQ(listener.rounds.size(), 1u);
    const PathRoundResult& r = listener.rounds[0];
    EXPECT_EQ(r.end, PathRoundResult::End::Unreachable);
    EXPECT_EQ(r.mark, QStringLiteral("!H"));
    ASSERT_EQ(r.EndHop(), 2);
    // In ICMPv4 type 3 means destination unreachable. Reading the type without regard to the
    // family would end this path at hop 1.
    EXPECT_EQ(r.hops[0]->kind, HopAnswerKind::TimeExceeded);
    EXPECT_EQ(r.hops[0]->from, router);
}

namespace {

// Answers every request inside Submit, on the caller's thread, as a transport
// may: the whole round settles before Submit returns.
class AnsweringAtOnce : public IEchoTransport, public IEchoClient
{
public:
    std::unique_ptr<IEchoClient> OpenClient(IEchoSink& sink) override
    {
        // One sink is kept, that of the client opened last, and the handle refers back to this
        // object, which must outlive it.
        m_sink = &sink;
        struct Handle : IEchoClient {
            AnsweringAtOnce& t;
            explicit Handle(AnsweringAtOnce& owner) : t(owner) {}
            void Submit(std::span<const EchoRequest> r) override { t.Submit(r); }
            void Cancel(uint64_t) override {}
            void CancelAll() override {}
            void SetInterval(std::chrono::microseconds) override {}
        };
        return std::make_unique<Handle>(*this);
    }
    EchoFamilyStatus OpenFamily(IpAddress::Family) override { return {true}; }
    // The clock stands still, so a wake-up one interval ahead is an exact number and no second
    // round falls due.
    int64_t NowUs() const override { return 5'000'000; }
    EchoStats Stats() const override { return {}; }

    void Submit(std::span<const EchoRequest> requests) override
    {
        std::vector<EchoResult> results;
        for (const EchoRequest& r : requests) {
            EchoResult a;
            a.tag = r.tag;
            a.rttUs = 100;
            if (r.ttl < 4) {
                a.outcome = EchoOutcome::Error;
                a.icmpType = 11;
                a.from = Router(r.ttl);
            } else {
                a.outcome = EchoOutcome::Reply;
                a.from = r.destination;
                // The request's own bytes go back, or the reply would count as a stranger's.
                a.data = r.data;
            }
            results.push_back(a);
        }
        // Calls the sink on the submitter's own stack, so the run has to cope with results while
        // it is still sending.
        m_sink->EchoResults(results);
    }
    void Cancel(uint64_t) override {}
    void CancelAll() override {}
    void SetInterval(std::chrono::microseconds) override {}

private:
    IEchoSink* m_sink = nullptr;
};

} // namespace

// The round settles while Start still sends it: the wake-up the owner keeps is
// the next round's, not the first round's deadline that Start worked out before.
TEST(PathRun, AWakeUpWorkedOutBeforeANewerOneNeverReplacesIt)
{
    AnsweringAtOnce transport;
    struct Recording : IPathRunListener {
        std::vector<PathRoundResult> rounds;
        std::vector<int64_t> asked;
        void RoundFinished(const PathRoundResult& round) override { rounds.push_back(round); }
        void LateAnswer(uint64_t, int, const IpAddress&, uint32_t) override {}
        void WakeAt(int64_t atUs) override { asked.push_back(atUs); }
    } recording;
    const std::vector<int64_t>& asked = recording.asked;
    PathRun run(transport, Parameters(PathFlow::Constant), kStamp, recording);
    run.Start();
    ASSERT_EQ(recording.rounds.size(), 1u);
    EXPECT_EQ(recording.rounds[0].end, PathRoundResult::End::Target);
    ASSERT_FALSE(asked.empty());
    // The last request counts, whatever was asked before: 5,000,000 + 1,000,000 = 6,000,000 µs.
    // The first round's deadline in last place would make the owner wake at the wrong time.
    EXPECT_EQ(asked.back(), transport.NowUs() + 1'000'000);
    run.Cancel();
}
