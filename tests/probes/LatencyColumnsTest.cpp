// Pixel columns of a latency history: a table of small cases, and the summary
// pyramid against a plain walk over a history of several chunks.
#include "probes/LatencyColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

constexpr qint64 kStart = 1'700'000'000'000;

struct Request
{
    qint64 atMs;  // after kStart
    LatencyOutcome outcome;
    uint32_t rttUs;
    bool gap;
};

constexpr auto A = LatencyOutcome::Answered;
constexpr auto T = LatencyOutcome::TimedOut;
constexpr auto R = LatencyOutcome::RouterError;
constexpr auto F = LatencyOutcome::InFlight;

} // namespace

TEST(LatencyColumns, Table)
{
    // Columns of one second.
    const Request requests[] = {
        {0, A, 10, false},     {500, A, 30, false},  // 0: two answers
                                                     // 1: holds the answer of 500
        {2000, T, 0, false},                         // 2: all lost
                                                     // 3: holds that loss
        {4000, A, 20, false},  {4500, R, 0, false},  // 4: half lost, the loss after the answer
                                                     // 5: nothing: a gap comes next
        {6000, A, 40, true},                         // 6: after the gap
        {7000, A, 50, false},                        // 7: joins 6
                                                     // 8: holds 50, joins 7
        {9000, A, 60, false},  {9100, F, 0, false},  // 9: joins 8; in flight is neither
        {10000, F, 0, false},                        // 10: data, but no answer and no loss
        {11000, A, 70, false},                       // 11: joins 9
        {12000, A, 80, true},  {12100, A, 90, false}, // 12: a gap before its first answer
                                                     // 13: after the last request
    };
    LatencyHistory history;
    for (const Request& r : requests)
        history.Push({kStart + r.atMs, r.outcome, r.rttUs, r.gap});

    const struct {
        bool hasData, held;
        uint32_t answered, lost, min, max;
        double mean;
        int join;
    } expected[] = {
        {true, false, 2, 0, 10, 30, 20, -1}, {true, true, 1, 0, 30, 30, 30, 0},
        {true, false, 0, 1, 0, 0, 0, -1},    {true, true, 0, 1, 0, 0, 0, -1},
        {true, false, 1, 1, 20, 20, 20, -1}, {false, false, 0, 0, 0, 0, 0, -1},
        {true, false, 1, 0, 40, 40, 40, -1}, {true, false, 1, 0, 50, 50, 50, 6},
        {true, true, 1, 0, 50, 50, 50, 7},   {true, false, 1, 0, 60, 60, 60, 8},
        {true, false, 0, 0, 0, 0, 0, -1},    {true, false, 1, 0, 70, 70, 70, 9},
        {true, false, 2, 0, 80, 90, 85, -1}, {false, false, 0, 0, 0, 0, 0, -1},
    };
    const int count = int(std::size(expected));
    const std::vector<LatencyColumn> columns = AggregateColumns(history, double(kStart), 1000, count);
    const std::vector<int> joins = MeanLineJoins(columns);
    ASSERT_EQ(columns.size(), size_t(count));
    for (int c = 0; c < count; ++c) {
        SCOPED_TRACE(c);
        const LatencyColumn& column = columns[size_t(c)];
        EXPECT_EQ(column.hasData, expected[c].hasData);
        EXPECT_EQ(column.held, expected[c].held);
        EXPECT_EQ(column.answered, expected[c].answered);
        EXPECT_EQ(column.lost, expected[c].lost) << "no data is not lost";
        EXPECT_EQ(column.minUs, expected[c].min);
        EXPECT_EQ(column.maxUs, expected[c].max);
        EXPECT_DOUBLE_EQ(column.meanUs, expected[c].mean);
        EXPECT_EQ(joins[size_t(c)], expected[c].join);
    }
    EXPECT_TRUE(columns[2].AllLost());
    EXPECT_TRUE(columns[3].AllLost());
    EXPECT_DOUBLE_EQ(columns[4].LostFraction(), 0.5);
    EXPECT_FALSE(columns[5].AllLost());
    // Maxima 30 30 20 40 50 50 60 70 90: the 99th percentile by nearest rank is the top one.
    EXPECT_EQ(VisibleP99(columns), 90u);
}

// A view that starts before the first request and ends after the last one, and
// columns narrower than a millisecond.
TEST(LatencyColumns, EdgesOfTheHistory)
{
    LatencyHistory history;
    history.Push({kStart + 10, A, 5, false});
    history.Push({kStart + 11, T, 0, false});
    const std::vector<LatencyColumn> columns = AggregateColumns(history, double(kStart + 9), 0.5, 8);
    // Column 3 lies between the two requests and holds the answer.
    const bool hasData[] = {false, false, true, true, true, false, false, false};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(columns[size_t(c)].hasData, hasData[c]) << c;
    EXPECT_EQ(columns[2].answered, 1u);
    EXPECT_TRUE(columns[3].held);
    EXPECT_EQ(columns[3].answered, 1u);
    EXPECT_TRUE(columns[4].AllLost());
}

// Random ranges over four chunks against a plain walk, and every index found by
// time, past a cap that dropped the first chunk.
TEST(LatencyColumns, PyramidAgreesWithAPlainWalk)
{
    std::mt19937 random(3);
    LatencyHistory history(3 * LatencyHistory::kChunkSize);
    qint64 time = kStart;
    for (uint64_t i = 0; i < 4 * LatencyHistory::kChunkSize; ++i) {
        time += std::uniform_int_distribution<int>(0, 2)(random);
        const int roll = std::uniform_int_distribution<int>(0, 99)(random);
        const LatencyOutcome outcome = roll < 5 ? T : roll < 6 ? R : roll < 7 ? F : A;
        history.Push({time, outcome, std::uniform_int_distribution<uint32_t>(0, 5'000'000)(random), roll == 99});
    }
    ASSERT_EQ(history.FirstIndex(), LatencyHistory::kChunkSize);
    auto walk = [&](uint64_t begin, uint64_t end) {
        LatencySummary s;
        for (uint64_t i = begin; i < end; ++i)
            s = LatencySummary::Combine(s, LatencySummary::Of(history.Packed(i)));
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        uint64_t a = std::uniform_int_distribution<uint64_t>(history.FirstIndex(), history.EndIndex())(random);
        uint64_t b = std::uniform_int_distribution<uint64_t>(history.FirstIndex(), history.EndIndex())(random);
        if (a > b)
            std::swap(a, b);
        const LatencySummary fast = history.Summarize(a, b), slow = walk(a, b);
        SCOPED_TRACE(std::to_string(a) + ".." + std::to_string(b));
        ASSERT_EQ(fast.answered, slow.answered);
        ASSERT_EQ(fast.lost, slow.lost);
        ASSERT_EQ(fast.minUs, slow.minUs);
        ASSERT_EQ(fast.maxUs, slow.maxUs);
        ASSERT_EQ(fast.sumUs, slow.sumUs);
        ASSERT_EQ(fast.leadingBreak, slow.leadingBreak);
        ASSERT_EQ(fast.trailingBreak, slow.trailingBreak);
    }
    for (qint64 t = history.FirstTime() - 1; t <= history.LastTime() + 1; t += 97) {
        const uint64_t found = history.LowerBound(t);
        ASSERT_TRUE(found == history.EndIndex() || history.TimeAt(found) >= t) << t;
        ASSERT_TRUE(found == history.FirstIndex() || history.TimeAt(found - 1) < t) << t;
    }
}
