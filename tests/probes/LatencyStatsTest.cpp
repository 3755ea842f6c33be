// Window and session figures of a latency model, as a table, and once against
// sorting over a long random run that also passes the history's cap.
#include "probes/LatencyModel.h"
#include "history/RttRankCounts.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <string>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A run as words, one second apart: a number is an answer in microseconds, "T" a
// timeout, "R" a router error, "F" a request still in flight, "|" a gap before
// the next request, "+N" N ms more of pause before it.
void Feed(LatencyModel& model, const QString& run)
{
    qint64 time = 1'700'000'000'000;
    for (const QString& word : run.split(u' ', Qt::SkipEmptyParts)) {
        if (word == u"|") {
            model.MarkGap();
            continue;
        }
        if (word.startsWith(u'+')) {
            time += word.mid(1).toLongLong();
            continue;
        }
        if (word == u"T")
            model.Add(time, LatencyOutcome::TimedOut);
        else if (word == u"R")
            model.Add(time, LatencyOutcome::RouterError);
        else if (word == u"F")
            model.Sent(time);
        else {
            model.Sent(time);
            model.Resolve(LatencyOutcome::Answered, word.toUInt());
        }
        time += 1000;
    }
}

struct Expected
{
    uint64_t sent, answered, lost, inFlight;
    double loss;
    uint32_t min, max, p50, p95;
    double mean, jitter;
};

void Check(const LatencyFigures& f, const Expected& e, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(f.sent, e.sent);
    EXPECT_EQ(f.answered, e.answered);
    EXPECT_EQ(f.lost, e.lost);
    EXPECT_EQ(f.inFlight, e.inFlight);
    EXPECT_DOUBLE_EQ(f.LossFraction(), e.loss);
    EXPECT_EQ(f.minUs, e.min);
    EXPECT_EQ(f.maxUs, e.max);
    EXPECT_EQ(f.p50Us, e.p50);
    EXPECT_EQ(f.p95Us, e.p95);
    EXPECT_DOUBLE_EQ(f.meanUs, e.mean);
    EXPECT_DOUBLE_EQ(f.jitterUs, e.jitter);
}

} // namespace

TEST(LatencyStats, Table)
{
    using K = LatencyWindow::Kind;
    const struct {
        const char* what;
        LatencyWindow window;
        const char* run;
        Expected window_, session;
    } cases[] = {
        {"all lost", {K::Requests, 100}, "T T R T",
         {4, 0, 4, 0, 1.0, 0, 0, 0, 0, 0, 0}, {4, 0, 4, 0, 1.0, 0, 0, 0, 0, 0, 0}},
        // A loss does not end a pair of consecutive answers.
        {"loss in the middle", {K::Requests, 100}, "10 20 T R 30 40",
         {6, 4, 2, 0, 2.0 / 6, 10, 40, 20, 40, 25, 10}, {6, 4, 2, 0, 2.0 / 6, 10, 40, 20, 40, 25, 10}},
        {"expiry by count", {K::Requests, 3}, "10 T 30 45 50",
         {3, 3, 0, 0, 0, 30, 50, 45, 50, 125.0 / 3, 10}, {5, 4, 1, 0, 0.2, 10, 50, 30, 50, 33.75, 40.0 / 3}},
        // The last 3 s before the newest request: the pause leaves two in it.
        {"expiry by time", {K::Seconds, 3}, "10 T +5000 30 40",
         {2, 2, 0, 0, 0, 30, 40, 30, 40, 35, 10}, {4, 3, 1, 0, 0.25, 10, 40, 30, 40, 80.0 / 3, 15}},
        {"in flight is not lost", {K::Requests, 100}, "10 T F",
         {3, 1, 1, 1, 0.5, 10, 10, 10, 10, 10, 0}, {3, 1, 1, 1, 0.5, 10, 10, 10, 10, 10, 0}},
        // A gap is not loss and ends the pair across it.
        {"gap", {K::Requests, 100}, "10 20 | 50 60",
         {4, 4, 0, 0, 0, 10, 60, 20, 60, 35, 10}, {4, 4, 0, 0, 0, 10, 60, 20, 60, 35, 10}},
        // Nearest rank: p95 of ten is the tenth, of twenty the nineteenth. The
        // window has deleted ten far larger answers before them.
        {"p95 of 10", {K::Requests, 10},
         "900 900 900 900 900 900 900 900 900 900 7 3 1 10 4 8 2 6 9 5",
         {10, 10, 0, 0, 0, 1, 10, 5, 10, 5.5, 42.0 / 9}, {20, 20, 0, 0, 0, 1, 900, 10, 900, 452.75, 935.0 / 19}},
        {"p95 of 20", {K::Requests, 20},
         "20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1",
         {20, 20, 0, 0, 0, 1, 20, 10, 19, 10.5, 1}, {20, 20, 0, 0, 0, 1, 20, 10, 19, 10.5, 1}},
    };
    for (const auto& c : cases) {
        LatencyModel model(QStringLiteral("Ping"));
        model.SetWindow(c.window);
        Feed(model, QString::fromLatin1(c.run));
        Check(model.WindowFigures(), c.window_, c.what);
        Check(model.SessionFigures(), c.session, c.what);
    }
}

namespace {

Expected Compute(const std::vector<LatencySample>& samples)
{
    Expected b{};
    std::vector<uint32_t> rtts;
    double jitterSum = 0;
    uint64_t pairs = 0;
    bool hasLast = false, gap = false;
    uint32_t last = 0;
    for (const LatencySample& s : samples) {
        ++b.sent;
        gap = gap || s.gapBefore;
        if (s.outcome == LatencyOutcome::InFlight)
            ++b.inFlight;
        else if (IsLost(s.outcome))
            ++b.lost;
        else {
            rtts.push_back(s.rttUs);
            if (hasLast && !gap) {
                jitterSum += std::abs(double(s.rttUs) - last);
                ++pairs;
            }
            hasLast = true;
            gap = false;
            last = s.rttUs;
        }
    }
    b.answered = rtts.size();
    b.loss = b.sent > b.inFlight ? double(b.lost) / double(b.sent - b.inFlight) : 0;
    b.jitter = pairs ? jitterSum / double(pairs) : 0;
    if (rtts.empty())
        return b;
    std::sort(rtts.begin(), rtts.end());
    const size_t n = rtts.size();
    b.min = rtts.front();
    b.max = rtts.back();
    b.p50 = rtts[(50 * n + 99) / 100 - 1];
    b.p95 = rtts[(95 * n + 99) / 100 - 1];
    double sum = 0;
    for (uint32_t r : rtts)
        sum += r;
    b.mean = sum / double(n);
    return b;
}

} // namespace

// Random outcomes, gaps, pauses and cancelled requests past the history's cap
// (two chunks), with a count window, then a time window set midway.
TEST(LatencyStats, AgreesWithSortingOverARandomRun)
{
    std::mt19937 random(20);
    LatencyModel model(QStringLiteral("Ping"), 2 * LatencyHistory::kChunkSize);
    model.SetWindow({LatencyWindow::Kind::Requests, 500});
    std::vector<LatencySample> all; // every request as the model should count it
    bool gapPending = false;
    qint64 time = 1'700'000'000'000;
    const int total = 3 * int(LatencyHistory::kChunkSize);
    for (int i = 0; i < total; ++i) {
        time += std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 0 : 1000;
        if (std::uniform_int_distribution<int>(0, 199)(random) == 0) {
            time += 60'000;
            model.MarkGap();
            gapPending = true;
        }
        const int roll = std::uniform_int_distribution<int>(0, 99)(random);
        // Values in a narrow band give many ties, in a wide band many tree nodes.
        const uint32_t rtt = (i / 5000) % 2 ? std::uniform_int_distribution<uint32_t>(1, 40)(random)
                                             : std::uniform_int_distribution<uint32_t>(1, 3'000'000)(random);
        model.Sent(time);
        all.push_back({time, LatencyOutcome::InFlight, 0, gapPending});
        gapPending = false;
        if (roll < 3) {
            model.CancelNewest();
            gapPending = all.back().gapBefore;
            all.pop_back();
        } else if (roll < 10) {
            model.Resolve(LatencyOutcome::TimedOut);
            all.back().outcome = LatencyOutcome::TimedOut;
        } else if (roll < 12) {
            model.Resolve(LatencyOutcome::RouterError);
            all.back().outcome = LatencyOutcome::RouterError;
        } else if (roll >= 13) { // 12: left in flight, and the next request comes
            model.Resolve(LatencyOutcome::Answered, rtt);
            all.back().outcome = LatencyOutcome::Answered;
            all.back().rttUs = rtt;
        }
        if (i == total / 2)
            model.SetWindow({LatencyWindow::Kind::Seconds, 400});
        if (i % 997 != 0 && i + 1 != total)
            continue;
        // The stored samples as the history gives them back, and the window's part.
        const LatencyHistory& h = model.History();
        ASSERT_LE(h.Size(), h.Cap());
        std::vector<LatencySample> stored;
        for (uint64_t k = h.FirstIndex(); k < h.EndIndex(); ++k)
            stored.push_back(h.At(k));
        ASSERT_TRUE(std::equal(stored.begin(), stored.end(), all.end() - long(stored.size()),
                               [](const LatencySample& a, const LatencySample& b) {
                                   return a.timeMs == b.timeMs && a.outcome == b.outcome && a.rttUs == b.rttUs
                                          && a.gapBefore == b.gapBefore;
                               }));
        size_t begin = stored.size();
        if (model.Window().kind == LatencyWindow::Kind::Requests)
            begin = stored.size() - std::min<size_t>(stored.size(), size_t(model.Window().size));
        else
            while (begin > 0 && stored[begin - 1].timeMs > h.LastTime() - model.Window().size * 1000)
                --begin;
        Check(model.WindowFigures(), Compute({stored.begin() + long(begin), stored.end()}),
              ("window at " + std::to_string(i)).c_str());
        if (i % (997 * 10) == 0 || i + 1 == total)
            Check(model.SessionFigures(), Compute(all), ("session at " + std::to_string(i)).c_str());
        if (HasFailure())
            return;
    }
    EXPECT_GT(model.History().FirstIndex(), 0u) << "the cap dropped the oldest";
    EXPECT_GT(model.SessionFigures().sent, model.History().Size()) << "the session counts dropped requests";
}

// Counts that outgrow a byte and then 16 bits, and giving nodes back.
TEST(LatencyStats, RankCountsWidenAndEmpty)
{
    RttRankCounts ranks;
    ranks.Add(3);
    ranks.Add(100'000'000);
    for (int i = 0; i < 70'000; ++i)
        ranks.Add(5);
    EXPECT_EQ(ranks.ValueAtRank(0), 3u);
    EXPECT_EQ(ranks.ValueAtRank(1), 5u);
    EXPECT_EQ(ranks.ValueAtRank(70'000), 5u);
    EXPECT_EQ(ranks.ValueAtRank(70'001), 100'000'000u);
    for (int i = 0; i < 70'000; ++i)
        ranks.Remove(5);
    ASSERT_EQ(ranks.Count(), 2u);
    EXPECT_EQ(ranks.Percentile(50), 3u);
    EXPECT_EQ(ranks.Percentile(95), 100'000'000u);
    ranks.Remove(3);
    ranks.Add(4);
    EXPECT_EQ(ranks.ValueAtRank(0), 4u);
}
