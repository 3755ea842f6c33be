// Path runs round by round: where each round ends, and every hop's figures over
// the run and over the window checked against figures computed from the raw
// samples; the answer-limiting rule; route changes; late answers.
#include "probes/PathModel.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace {

IpAddress Host(int n)
{
    return IpAddress::FromV4(0xC6120000u + uint32_t(n));  // 198.18.0.n
}

const IpAddress kTarget = IpAddress::FromV4(0xC6120909u);  // 198.18.9.9

// One round as words, one per TTL from 1: "-" no answer, "hN:rtt" time exceeded
// from host N, "T:rtt" the target's echo reply, "!code@hN:rtt" an unreachable
// answer. TTLs not written stay silent.
PathRound Script(uint64_t number, qint64 sentMs, int mostHops, const QString& words)
{
    PathRound round(number, sentMs, mostHops);
    int ttl = 0;
    for (const QString& word : words.split(u' ', Qt::SkipEmptyParts)) {
        ++ttl;
        if (word == u"-")
            continue;
        HopAnswer answer;
        QString rest = word;
        if (rest.startsWith(u'!')) {
            answer.kind = HopAnswerKind::Unreachable;
            answer.icmpCode = uint8_t(rest.mid(1, rest.indexOf(u'@') - 1).toUInt());
            rest = rest.mid(rest.indexOf(u'@') + 1);
        }
        const QStringList parts = rest.split(u':');
        if (parts[0] == u"T") {
            if (answer.kind != HopAnswerKind::Unreachable)
                answer.kind = HopAnswerKind::EchoReply;
            answer.from = kTarget;
        } else {
            answer.from = Host(parts[0].mid(1).toInt());
        }
        answer.rttUs = parts[1].toUInt();
        EXPECT_TRUE(round.Answer(ttl, answer));
    }
    return round;
}

// Figures from the raw outcomes of one hop, by sorting.
struct Reference
{
    std::vector<std::optional<uint32_t>> samples;  // none: lost

    LatencyFigures Figures() const
    {
        LatencyFigures f;
        std::vector<uint32_t> rtts;
        std::optional<uint32_t> previous;
        double jitter = 0;
        for (const auto& s : samples) {
            ++f.sent;
            if (!s) {
                ++f.lost;
                continue;
            }
            rtts.push_back(*s);
            if (previous) {
                jitter += std::abs(double(*s) - double(*previous));
                ++f.jitterPairs;
            }
            previous = s;
            f.lastUs = *s;
            f.hasLast = true;
        }
        f.answered = rtts.size();
        if (f.jitterPairs)
            f.jitterUs = jitter / double(f.jitterPairs);
        if (rtts.empty())
            return f;
        std::sort(rtts.begin(), rtts.end());
        const auto rank = [&](int percent) {
            const size_t r = (size_t(percent) * rtts.size() + 99) / 100;
            return rtts[std::clamp<size_t>(r, 1, rtts.size()) - 1];
        };
        f.minUs = rtts.front();
        f.maxUs = rtts.back();
        f.p50Us = rank(50);
        f.p95Us = rank(95);
        double sum = 0, squares = 0;
        for (uint32_t r : rtts)
            sum += r;
        f.meanUs = sum / double(rtts.size());
        for (uint32_t r : rtts)
            squares += (r - f.meanUs) * (r - f.meanUs);
        f.stdDevUs = std::sqrt(squares / double(rtts.size()));
        return f;
    }
};

void ExpectSame(const LatencyFigures& got, const LatencyFigures& want, const std::string& where)
{
    EXPECT_EQ(got.sent, want.sent) << where;
    EXPECT_EQ(got.answered, want.answered) << where;
    EXPECT_EQ(got.lost, want.lost) << where;
    EXPECT_EQ(got.inFlight, 0u) << where;
    EXPECT_EQ(got.hasLast, want.hasLast) << where;
    if (!want.answered)
        return;
    EXPECT_EQ(got.lastUs, want.lastUs) << where;
    EXPECT_EQ(got.minUs, want.minUs) << where;
    EXPECT_EQ(got.maxUs, want.maxUs) << where;
    EXPECT_EQ(got.p50Us, want.p50Us) << where;
    EXPECT_EQ(got.p95Us, want.p95Us) << where;
    EXPECT_NEAR(got.meanUs, want.meanUs, 1e-6) << where;
    EXPECT_NEAR(got.stdDevUs, want.stdDevUs, 1e-3) << where;
    EXPECT_EQ(got.jitterPairs, want.jitterPairs) << where;
    EXPECT_NEAR(got.jitterUs, want.jitterUs, 1e-6) << where;
}

PathParameters Parameters(int mostHops, int silentHops = 5)
{
    PathParameters p;
    p.target = QStringLiteral("target");
    p.address = kTarget;
    p.options.mostHops = mostHops;
    p.options.silentHops = silentHops;
    return p;
}

} // namespace

TEST(PathModel, WhereRoundsEnd)
{
    using End = PathRoundResult::End;
    const struct {
        const char* round;
        int mostHops, silentHops, knownEnd;
        End end;
        int endHop;
        const char* mark;
    } cases[] = {
        // The target answers below the most hops: the probes past it say nothing.
        {"h1:100 h2:200 T:300 T:310 T:320", 8, 5, 0, End::Target, 3, ""},
        // It answered the TTL 4 probe first and the TTL 3 one too: the lower counts.
        {"h1:100 h2:200 T:330 T:300", 8, 5, 0, End::Target, 3, ""},
        {"h1:100 - - T:300", 8, 2, 0, End::Target, 4, ""},
        // Nothing past hop 2: two silent hops end it, and count as lost.
        {"h1:100 h2:200", 8, 2, 0, End::SilentHops, 4, ""},
        {"h1:100 h2:200", 8, 9, 0, End::MostHops, 8, ""},
        // A hop answering after a silence keeps the path going.
        {"h1:100 - - - h5:500", 8, 2, 0, End::SilentHops, 7, ""},
        // The target lost this round's probe: its hop counts, no further.
        {"h1:100 h2:200", 8, 5, 3, End::TargetSilent, 3, ""},
        {"h1:100 - - -", 8, 2, 6, End::SilentHops, 3, ""},
        // A router answered past the known end: the path goes on, where is unknown.
        {"h1:100 h2:200 h3:300", 8, 2, 2, End::SilentHops, 5, ""},
        // Its probe lost, the next one got through: still its hop, and lost there.
        {"h1:100 h2:200 - T:400", 8, 5, 3, End::TargetSilent, 3, ""},
        // A router where the target was: the path grew.
        {"h1:100 h2:200 h3:300 T:400", 8, 5, 3, End::Target, 4, ""},
        // The path got shorter.
        {"h1:100 T:200", 8, 5, 3, End::Target, 2, ""},
        // Unreachable answers end the path where they come from, with their mark.
        {"h1:100 !1@h2:200 !1@h2:210", 8, 5, 0, End::Unreachable, 2, "!H"},
        {"h1:100 h2:200 !13@h3:300", 8, 5, 0, End::Unreachable, 3, "!X"},
        {"!0@h1:100", 8, 5, 0, End::Unreachable, 1, "!N"},
        {"h1:100 !8@h2:100", 8, 5, 0, End::Unreachable, 2, "!<8>"},
        {"", 3, 5, 0, End::MostHops, 3, ""},
    };
    for (const auto& c : cases) {
        const PathRoundResult r =
            Script(1, 0, c.mostHops, QString::fromLatin1(c.round)).Finish(c.silentHops, c.knownEnd);
        EXPECT_EQ(r.end, c.end) << c.round;
        EXPECT_EQ(r.EndHop(), c.endHop) << c.round;
        EXPECT_EQ(r.mark, QString::fromLatin1(c.mark)) << c.round;
    }
}

TEST(PathModel, RoundSettlesOnlyWhenEverythingUpToItsEndAnswered)
{
    PathRound round(1, 0, 6);
    EXPECT_FALSE(round.Settled());
    ASSERT_TRUE(round.Answer(3, {HopAnswerKind::EchoReply, 0, kTarget, 300}));
    EXPECT_FALSE(round.Settled()) << "hops 1 and 2 still out";
    ASSERT_TRUE(round.Answer(1, {HopAnswerKind::TimeExceeded, 0, Host(1), 100}));
    ASSERT_TRUE(round.Answer(2, {HopAnswerKind::TimeExceeded, 0, Host(2), 200}));
    EXPECT_TRUE(round.Settled());
    EXPECT_FALSE(round.Answer(2, {HopAnswerKind::TimeExceeded, 0, Host(7), 999})) << "a duplicate";
    EXPECT_FALSE(round.Answer(7, {HopAnswerKind::EchoReply, 0, kTarget, 1})) << "past the most hops";
    EXPECT_EQ(round.Finish(5, 0).hops[1]->from, Host(2));
}

// A table of rounds through the model: rows, per-hop samples against the reference.
TEST(PathModel, ScriptedRoundsAgainstRawSamples)
{
    const struct {
        const char* name;
        int mostHops;
        std::vector<const char*> rounds;
    } runs[] = {
        {"target below the most hops, a hop that never answers",
         10,
         {"h1:1000 - h3:3000 T:4000 T:4100", "h1:1100 - h3:2900 T:4400", "h1:900 - - T:5000",
          "- - h3:3300 -", "h1:1000 - h3:3100 T:4200 T:4000"}},
        {"loss at the target, rounds cut at its hop",
         6,
         {"h1:500 h2:700 T:900", "h1:600 h2:800", "h1:500 h2:750 -", "h1:520 h2:720 T:950 T:940"}},
        {"no target: silent hops end each round",
         12,
         {"h1:100 h2:200", "h1:150 h2:250 h3:350", "h1:120 -", "-"}},
    };
    for (const auto& run : runs) {
        PathModel model(Parameters(run.mostHops, 2));
        std::map<int, Reference> reference;
        qint64 time = 1'700'000'000'000;
        uint64_t number = 0;
        for (const char* words : run.rounds) {
            const PathRoundResult result =
                Script(++number, time, run.mostHops, QString::fromLatin1(words)).Finish(2, model.KnownEnd());
            for (int hop = 1; hop <= result.EndHop(); ++hop) {
                const auto& a = result.hops[size_t(hop - 1)];
                reference[hop].samples.push_back(a ? std::optional<uint32_t>(a->rttUs) : std::nullopt);
            }
            model.AddRound(result);
            time += 1000;
        }
        // A round still in flight counts nowhere.
        PathRound inFlight(++number, time, run.mostHops);
        inFlight.Answer(1, {HopAnswerKind::TimeExceeded, 0, Host(1), 1});

        ASSERT_EQ(model.HopCount(), int(reference.size())) << run.name;
        for (const auto& [hop, ref] : reference) {
            const std::string where = std::string(run.name) + ", hop " + std::to_string(hop);
            ExpectSame(model.Figures(hop, PathModel::Scope::Run).latency, ref.Figures(), where);
        }
    }
}

TEST(PathModel, HandCheckedHop)
{
    // The first run above, hop 1 and the target (hop 4), worked out by hand.
    PathModel model(Parameters(10, 2));
    const char* rounds[] = {"h1:1000 - h3:3000 T:4000", "h1:1100 - h3:2900 T:4400", "h1:900 - - T:5000",
                            "- - h3:3300 -", "h1:1000 - h3:3100 T:4200"};
    uint64_t n = 0;
    for (const char* r : rounds) {
        ++n;
        model.AddRound(Script(n, qint64(n) * 1000, 10, QString::fromLatin1(r)).Finish(2, model.KnownEnd()));
    }
    ASSERT_EQ(model.HopCount(), 4);
    EXPECT_EQ(model.TargetHop(), 4);
    const PathHopFigures hop1 = model.Figures(1, PathModel::Scope::Run);
    EXPECT_EQ(hop1.latency.sent, 5u);
    EXPECT_EQ(hop1.latency.answered, 4u);
    EXPECT_DOUBLE_EQ(hop1.LossPercent(), 20.0);
    EXPECT_EQ(hop1.latency.p50Us, 1000u);  // 900 1000 1000 1100
    EXPECT_EQ(hop1.latency.p95Us, 1100u);
    EXPECT_DOUBLE_EQ(hop1.latency.meanUs, 1000.0);
    EXPECT_NEAR(hop1.latency.stdDevUs, std::sqrt(5000.0), 1e-9);
    EXPECT_DOUBLE_EQ(hop1.latency.jitterUs, (100.0 + 200.0 + 100.0) / 3);  // the loss does not end a pair
    const PathHopFigures hop2 = model.Figures(2, PathModel::Scope::Run);
    EXPECT_EQ(hop2.latency.sent, 5u);
    EXPECT_DOUBLE_EQ(hop2.LossPercent(), 100.0);
    EXPECT_TRUE(hop2.hosts.empty());
    const PathHopFigures target = model.Figures(4, PathModel::Scope::Run);
    EXPECT_DOUBLE_EQ(target.LossPercent(), 20.0);
    ASSERT_EQ(target.hosts.size(), 1u);
    EXPECT_EQ(target.hosts[0].address.ToString(), QStringLiteral("198.18.9.9"));
    EXPECT_DOUBLE_EQ(target.SharePercent(target.hosts[0]), 100.0);
}

// A long random run with two balanced hosts, a route change, loss everywhere and
// the history's cap passed: run and window figures and host shares of every hop
// against the raw samples, for a window by count and one by time.
TEST(PathModel, LongRunAgainstRawSamples)
{
    for (const LatencyWindow window :
         {LatencyWindow{LatencyWindow::Kind::Requests, 50}, LatencyWindow{LatencyWindow::Kind::Seconds, 40}}) {
        constexpr int kMostHops = 8;
        PathParameters parameters = Parameters(kMostHops, 3);
        PathModel model(parameters, window);
        std::mt19937 random(11);
        std::map<int, Reference> reference;
        std::map<int, std::vector<std::pair<qint64, int>>> hostsOf;  // host per probe, -1 lost
        qint64 time = 1'700'000'000'000;
        const int rounds = 3000;
        for (int n = 1; n <= rounds; ++n) {
            time += 1000 + qint64(random() % 3) * 100;
            const int targetHop = n < 1500 ? 6 : 5;
            PathRound round(uint64_t(n), time, kMostHops);
            for (int ttl = 1; ttl <= kMostHops; ++ttl) {
                if (random() % 100 < uint32_t(ttl == 3 ? 40 : 8))
                    continue;
                HopAnswer a;
                a.rttUs = 1000 * uint32_t(ttl) + random() % 5000;
                if (ttl >= targetHop) {
                    a.kind = HopAnswerKind::EchoReply;
                    a.from = kTarget;
                } else {
                    a.from = Host(ttl == 2 ? 20 + int(random() % 2) : ttl);
                }
                round.Answer(ttl, a);
            }
            const PathRoundResult result = round.Finish(parameters.options.silentHops, model.KnownEnd());
            for (int hop = 1; hop <= result.EndHop(); ++hop) {
                const auto& a = result.hops[size_t(hop - 1)];
                reference[hop].samples.push_back(a ? std::optional<uint32_t>(a->rttUs) : std::nullopt);
                hostsOf[hop].push_back({time, a ? int(a->from.Bytes()[3]) + (a->from == kTarget ? 1000 : 0) : -1});
            }
            model.AddRound(result);
        }
        ASSERT_EQ(model.HopCount(), int(reference.size()));
        for (auto& [hop, ref] : reference) {
            const std::string where = "hop " + std::to_string(hop) + " window kind " + std::to_string(int(window.kind));
            ExpectSame(model.Figures(hop, PathModel::Scope::Run).latency, ref.Figures(), where + " run");
            // The window's samples: the last N, or those after the last time less T.
            size_t from = 0;
            const auto& probes = hostsOf[hop];
            if (window.kind == LatencyWindow::Kind::Requests)
                from = probes.size() - std::min(probes.size(), size_t(window.size));
            else
                while (probes[from].first <= probes.back().first - window.size * 1000)
                    ++from;
            Reference inWindow;
            inWindow.samples.assign(ref.samples.begin() + long(from), ref.samples.end());
            const PathHopFigures f = model.Figures(hop, PathModel::Scope::Window);
            ExpectSame(f.latency, inWindow.Figures(), where + " window");
            std::map<int, uint64_t> shares;
            for (size_t i = from; i < probes.size(); ++i)
                if (probes[i].second >= 0)
                    ++shares[probes[i].second];
            ASSERT_EQ(f.hosts.size(), shares.size()) << where;
            for (const HopHost& h : f.hosts)
                EXPECT_EQ(h.answers, shares[int(h.address.Bytes()[3]) + (h.address == kTarget ? 1000 : 0)]) << where;
        }
        // Hop 2 balances between two hosts: both listed with their shares.
        const PathHopFigures hop2 = model.Figures(2, PathModel::Scope::Run);
        ASSERT_EQ(hop2.hosts.size(), 2u);
        EXPECT_NEAR(hop2.SharePercent(hop2.hosts[0]) + hop2.SharePercent(hop2.hosts[1]), 100.0, 1e-9);
        EXPECT_GT(hop2.SharePercent(hop2.hosts[1]), 40.0);
    }
}

TEST(PathModel, HistoryCapKeepsWindowSharesRight)
{
    // A hop whose history drops chunks under a window longer than what it keeps.
    PathHop hop(1, {LatencyWindow::Kind::Seconds, 86'400}, 2 * LatencyHistory::kChunkSize);
    const uint64_t probes = 3 * LatencyHistory::kChunkSize + 123;
    for (uint64_t i = 0; i < probes; ++i)
        hop.Add(qint64(i) * 100, HopAnswer{HopAnswerKind::TimeExceeded, 0, Host(int(i % 3)), 1000});
    const PathHopFigures run = hop.RunFigures();
    const PathHopFigures window = hop.WindowFigures();
    EXPECT_EQ(run.latency.answered, probes);
    uint64_t shares = 0;
    for (const HopHost& h : window.hosts)
        shares += h.answers;
    EXPECT_EQ(shares, window.latency.answered);
    EXPECT_EQ(window.latency.answered, hop.Latency().History().Size());
}

TEST(PathModel, AnswerLimitingRule)
{
    const double none = std::nan("");
    const struct {
        std::vector<double> loss;
        double target;
        std::vector<bool> marks;
    } cases[] = {
        // Loss at hop 2 that does not carry on: a router limiting its answers.
        {{0, 50, 0, 0}, 0, {false, true, false, false}},
        // It carries on to the target: real loss, nowhere marked.
        {{0, 50, 50, 50}, 50, {false, false, false, false}},
        // Exactly 10 points is enough, 9.9 is not.
        {{0, 20, 10, 10}, 10, {false, true, false, false}},
        {{0, 19.9, 10, 10}, 10, {false, false, false, false}},
        // Every later hop counts, not only the next one.
        {{0, 30, 5, 25, 0}, 0, {false, false, false, true, false}},
        {{0, 40, 5, 25, 0}, 0, {false, true, false, true, false}},
        // A hop that never answered has figures of its own (100%); one without any none.
        {{0, 100, 0}, 0, {false, true, false}},
        {{0, 30, none, 0}, 0, {false, true, false, false}},
        // The target never answered: its loss counts as 100%.
        {{0, 50, 0, 100}, 100, {false, false, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnswerLimitingMarks(c.loss, c.target), c.marks);

    // Through the model: hop 2 drops every second answer, the rest none.
    PathModel model(Parameters(5));
    for (uint64_t n = 1; n <= 20; ++n)
        model.AddRound(Script(n, qint64(n) * 1000, 5, QString::fromLatin1(n % 2 ? "h1:1 - h3:3 T:4" : "h1:1 h2:2 h3:3 T:4"))
                           .Finish(5, model.KnownEnd()));
    EXPECT_EQ(model.AnswerLimiting(PathModel::Scope::Run), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(model.AnswerLimiting(PathModel::Scope::Window), (std::vector<bool>{false, true, false, false}));
}

TEST(PathModel, RouteChangeAfterThreeRoundsInARow)
{
    PathModel model(Parameters(4));
    std::vector<RouteChange> announced;
    QObject::connect(&model, &PathModel::routeChanged, [&](const RouteChange& c) { announced.push_back(c); });
    // Hop 2: h2, then h7 twice (no change), h2, then h7 three times with a lost round
    // between (silence neither confirms nor breaks), then h8 three times.
    const char* rounds[] = {"h1:1 h2:2 T:3", "h1:1 h7:2 T:3", "h1:1 h7:2 T:3", "h1:1 h2:2 T:3",
                            "h1:1 h7:2 T:3", "h1:1 - T:3",    "h1:1 h7:2 T:3", "h1:1 h7:2 T:3",
                            "h1:1 h8:2 T:3", "h1:1 h8:2 T:3", "h1:1 h8:2 T:3"};
    uint64_t n = 0;
    for (const char* r : rounds) {
        ++n;
        model.AddRound(Script(n, qint64(n) * 1000, 4, QString::fromLatin1(r)).Finish(5, model.KnownEnd()));
    }
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0].hop, 2);
    EXPECT_EQ(announced[0].round, 8u);
    EXPECT_EQ(announced[0].timeMs, 8000);
    EXPECT_EQ(announced[0].from, Host(2));
    EXPECT_EQ(announced[0].to, Host(7));
    EXPECT_EQ(announced[1].round, 11u);
    EXPECT_EQ(announced[1].from, Host(7));
    EXPECT_EQ(announced[1].to, Host(8));
    EXPECT_EQ(model.RouteChanges().size(), 2u);
    EXPECT_EQ(model.Hop(2).CurrentHost(), Host(8));
}

TEST(PathModel, LateAnswersAreNoReplies)
{
    PathModel model(Parameters(3));
    model.AddRound(Script(1, 1000, 3, QStringLiteral("h1:100 -")).Finish(5, model.KnownEnd()));
    model.AddLate(2);  // hop 2's answer after its round ended
    model.AddLate(9);  // past every row: only the run's count
    EXPECT_EQ(model.Late(), 2u);
    EXPECT_EQ(model.Hop(2).Late(), 1u);
    const PathHopFigures hop2 = model.Figures(2, PathModel::Scope::Run);
    EXPECT_EQ(hop2.latency.answered, 0u);
    EXPECT_EQ(hop2.latency.lost, 1u);
}

TEST(PathModel, UnreachableEndsThePathWithItsMark)
{
    PathModel model(Parameters(6));
    model.AddRound(Script(1, 1000, 6, QStringLiteral("h1:100 !1@h2:200 !1@h2:210 !1@h2:220")).Finish(5, 0));
    EXPECT_EQ(model.HopCount(), 2);
    EXPECT_EQ(model.LastEnd(), PathRoundResult::End::Unreachable);
    EXPECT_EQ(model.LastMark(), QStringLiteral("!H"));
    EXPECT_EQ(model.Hop(2).Mark(), QStringLiteral("!H"));
    EXPECT_EQ(model.TargetHop(), 0) << "an unreachable hop is not the target";
    EXPECT_EQ(model.Figures(2, PathModel::Scope::Run).latency.answered, 1u);
    // The next round, silent past hop 1, stops where the last one ended.
    model.AddRound(Script(2, 2000, 6, QStringLiteral("h1:100")).Finish(5, model.KnownEnd()));
    EXPECT_EQ(model.LastEnd(), PathRoundResult::End::TargetSilent);
    EXPECT_EQ(model.Figures(2, PathModel::Scope::Run).latency.lost, 1u);
}

TEST(PathModel, HostNames)
{
    PathModel model(Parameters(3));
    model.AddRound(Script(1, 1000, 3, QStringLiteral("h1:100 T:200")).Finish(5, 0));
    model.SetHostName(Host(1), QStringLiteral("gw.test"));
    EXPECT_EQ(model.Figures(1, PathModel::Scope::Run).hosts.at(0).name, QStringLiteral("gw.test"));
    EXPECT_EQ(model.Figures(1, PathModel::Scope::Window).hosts.at(0).name, QStringLiteral("gw.test"));
}
