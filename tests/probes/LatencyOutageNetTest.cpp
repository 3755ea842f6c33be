// A continuous ping across the namespace test network while the link in front of
// the target goes down and comes back: the outage is loss in the session's ping
// latency and in a Latency pane on it, the pauses between cycles are not.
#include "RunsFrameTest.h"

#include "shell/LatencyPaneShot.h"
#include "support/TestNet.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// r3's link to the target. Down, r3 loses its routes to the target (it says so, or
// the request times out); up again, the routes of both families are put back.
bool SetTargetLink(bool up)
{
    const QString r3 = QString::fromStdString(testnet::nsName("r3"));
    if (QProcess::execute("ip", {"-n", r3, "link", "set", "eth-target", up ? "up" : "down"}) != 0)
        return false;
    if (up) {
        for (const QStringList& route : {QStringList{"route", "replace", "198.18.10.0/24", "via", "198.18.4.2"},
                                         QStringList{"-6", "route", "replace", "2001:2:0:10::/64", "via", "2001:2:0:4::2"},
                                         QStringList{"-6", "route", "replace", "2001:2:0:11::/64", "via", "2001:2:0:4::2"}}) {
            if (QProcess::execute("ip", QStringList{"-n", r3} + route) != 0)
                return false;
        }
    }
    return true;
}

class LatencyOutageNetTest : public RunsFrameTest {
protected:
    void TearDown() override
    {
        if (m_linkDown)
            SetTargetLink(true);
        RunsFrameTest::TearDown();
    }
    LatencyModel& latency() { return frame->Session().PingLatency(); }
    // Requests of the run with the outcome, from index on.
    uint64_t CountFrom(uint64_t index, bool lost)
    {
        const LatencyHistory& h = latency().History();
        uint64_t n = 0;
        for (uint64_t i = std::max(index, h.FirstIndex()); i < h.EndIndex(); ++i) {
            const LatencyOutcome o = h.At(i).outcome;
            n += lost ? IsLost(o) : o == LatencyOutcome::Answered;
        }
        return n;
    }

    bool m_linkDown = false;
};

} // namespace

TEST_F(LatencyOutageNetTest, OutageIsLossInTheModelAndThePanePausesAreNot)
{
    REQUIRE_TESTNET();
    options([](Options& o) {
        o.m_contPing = true;
        o.m_packets = 4;
        o.m_contPingInterval = 1;
    });
    run(ID_PING, testnet::kTarget);
    const LatencyHistory& history = latency().History();
    ASSERT_TRUE(WaitUntil([&] { return CountFrom(0, false) >= 8; }, 30000));

    ASSERT_TRUE(SetTargetLink(false));
    m_linkDown = true;
    const uint64_t downAt = history.EndIndex();
    ASSERT_TRUE(WaitUntil([&] { return CountFrom(downAt, true) >= 8; }, 60000));

    ASSERT_TRUE(SetTargetLink(true));
    m_linkDown = false;
    const uint64_t upAt = history.EndIndex();
    ASSERT_TRUE(WaitUntil([&] { return CountFrom(upAt, false) >= 8; }, 60000));
    run(ID_PING, testnet::kTarget);   // Cancel
    ASSERT_TRUE(WaitUntil([&] { return idle(); }, 30000));

    // The model: every request once, the lost ones as the run counted them, none in flight.
    uint64_t lost = 0, gaps = 0;
    uint64_t firstLost = UINT64_MAX, lastLost = 0;
    for (uint64_t i = history.FirstIndex(); i < history.EndIndex(); ++i) {
        const LatencySample s = history.At(i);
        EXPECT_NE(s.outcome, LatencyOutcome::InFlight) << i;
        gaps += s.gapBefore;
        if (IsLost(s.outcome)) {
            ++lost;
            firstLost = std::min(firstLost, i);
            lastLost = i;
        } else {
            EXPECT_GT(s.rttUs, 0u) << i;
        }
    }
    const QString summary = QString("{%1 of %2 packets returned successfully")
                                .arg(history.Size() - lost).arg(history.Size());
    EXPECT_EQ(Count(summary), 1) << "the rows count what the model counts";
    EXPECT_GE(lost, 8u);
    EXPECT_EQ(gaps, (history.Size() + 3) / 4) << "a pause before each cycle of four";
    const LatencyFigures session = latency().SessionFigures();
    EXPECT_EQ(session.sent, history.Size());
    EXPECT_EQ(session.lost, lost) << "pauses are not loss";
    EXPECT_EQ(session.inFlight, 0u);
    EXPECT_EQ(lost, lastLost - firstLost + 1) << "the outage is one stretch of loss";
    // A window of the last requests, all answered after the outage; one that reaches
    // back to the outage's start.
    latency().SetWindow({LatencyWindow::Kind::Requests, 8});
    EXPECT_EQ(latency().WindowFigures().lost, 0u);
    EXPECT_EQ(latency().WindowFigures().answered, 8u);
    const uint64_t sinceOutage = history.EndIndex() - firstLost;
    latency().SetWindow({LatencyWindow::Kind::Requests, int(sinceOutage)});
    const LatencyFigures window = latency().WindowFigures();
    EXPECT_EQ(window.sent, sinceOutage);
    EXPECT_EQ(window.lost, lost);
    EXPECT_DOUBLE_EQ(window.LossFraction(), double(lost) / double(sinceOutage));

    // The pane on the session's model, drawn offscreen.
    LatencyPaneShot shot;
    ASSERT_NO_FATAL_FAILURE(shot.Take(latency()));
    const int width = shot.area.width();
    const auto columnOf = [&](uint64_t i) { return shot.ColumnAt(history.TimeAt(i)); };

    // Per column: requests, and how many of them were lost.
    std::vector<int> requests(width, 0), lostIn(width, 0);
    for (uint64_t i = history.FirstIndex(); i < history.EndIndex(); ++i) {
        const int c = columnOf(i);
        ASSERT_GE(c, 0);
        ASSERT_LT(c, width);
        ++requests[c];
        lostIn[c] += IsLost(history.At(i).outcome);
    }
    int lostColumns = 0, emptyColumns = 0;
    for (int c = 0; c < width; ++c) {
        if (requests[c] > 0 && lostIn[c] == requests[c]) {
            ++lostColumns;
            EXPECT_TRUE(shot.TopIsLost(c)) << "full-height red where all was lost, column " << c;
        } else if (requests[c] == 0) {
            ++emptyColumns;
            EXPECT_FALSE(shot.TopIsLost(c)) << "no data is not loss, column " << c;
        }
    }
    EXPECT_GT(lostColumns, 0);
    EXPECT_GT(emptyColumns, 0);
    // No mean line from the last answer before the outage to the first one after it.
    uint64_t before = firstLost, after = lastLost;
    while (before > history.FirstIndex() && IsLost(history.At(before).outcome))
        --before;
    while (after + 1 < history.EndIndex() && IsLost(history.At(after).outcome))
        ++after;
    ASSERT_FALSE(IsLost(history.At(before).outcome));
    ASSERT_FALSE(IsLost(history.At(after).outcome));
    ASSERT_LT(columnOf(before) + 1, columnOf(after) - 1);
    for (int c = columnOf(before) + 1; c <= columnOf(after) - 1; ++c)
        EXPECT_EQ(shot.MeanPixels(c), 0) << "column " << c;
    int meanBefore = 0;
    for (int c = 0; c <= columnOf(before); ++c)
        meanBefore += shot.MeanPixels(c);
    EXPECT_GT(meanBefore, 0) << "the line is drawn where answers are";
    EXPECT_TRUE(shot.pane.HeaderText().contains(QString("loss %1% (%2 of %3)")
                                               .arg(QString::number(100.0 * session.LossFraction(), 'f', 1))
                                               .arg(lost)
                                               .arg(history.Size())))
        << shot.pane.HeaderText().toStdString();
}
