// The continuous ping's course on a fake clock: waits, countdown, the last cycle
// when ContPing goes off, and cancels at every point of a cycle.
#include "probes/ContinuousPingCourse.h"

#include <gtest/gtest.h>

namespace {

using State = ContinuousPingCourse::State;
using Step = ContinuousPingCourse::Step;

constexpr int64_t kStart = 5'000'000;

// A course whose first cycle has ended at kStart, waiting `interval` seconds.
ContinuousPingCourse Waiting(int interval)
{
    ContinuousPingCourse course;
    course.Begin();
    EXPECT_EQ(course.CycleEnded(true, true, false, false, kStart, [&] { return interval; }), Step::WaitBegins);
    return course;
}

TEST(ContinuousPingCourse, CountsDownEverySecondAndStartsTheNextCycleOnTime)
{
    ContinuousPingCourse course = Waiting(3);
    EXPECT_EQ(course.state(), State::BetweenCycles);
    EXPECT_EQ(course.Countdown(), 3u);
    EXPECT_EQ(course.NextWake(), kStart + 1000);
    EXPECT_EQ(course.Tick(kStart + 999, true), Step::None) << "a timer that fires early changes nothing";
    EXPECT_EQ(course.Tick(kStart + 1000, true), Step::Countdown);
    EXPECT_EQ(course.Countdown(), 2u);
    EXPECT_EQ(course.Tick(kStart + 2003, true), Step::Countdown);
    EXPECT_EQ(course.Countdown(), 1u);
    EXPECT_EQ(course.NextWake(), kStart + 3000);
    EXPECT_EQ(course.Tick(kStart + 3000, true), Step::StartCycle);
    EXPECT_EQ(course.state(), State::Cycle);
    EXPECT_EQ(course.NextWake(), std::nullopt);
}

TEST(ContinuousPingCourse, ContPingUntickedDuringTheWaitGivesOneLastCycleAtOnce)
{
    ContinuousPingCourse course = Waiting(30);
    EXPECT_EQ(course.Tick(kStart + 1000, false), Step::StartCycle);
    EXPECT_EQ(course.CycleEnded(true, false, false, false, kStart + 1100, [] { return 30; }), Step::Finish);
    EXPECT_EQ(course.state(), State::Idle);
}

TEST(ContinuousPingCourse, CancelsAtEveryPointOfACycle)
{
    // Between cycles: the run ends now.
    ContinuousPingCourse waiting = Waiting(30);
    EXPECT_EQ(waiting.Cancel(false), Step::Finish);
    EXPECT_EQ(waiting.state(), State::Idle);
    EXPECT_EQ(waiting.NextWake(), std::nullopt);
    EXPECT_EQ(waiting.Tick(kStart + 30'000, true), Step::None) << "no cycle after the cancel";

    // A cycle's worker still runs: its end finishes the run, also when the cancel came
    // after its last look at the cancel (it then reports an ordinary end).
    ContinuousPingCourse running;
    running.Begin();
    EXPECT_EQ(running.Cancel(true), Step::None);
    EXPECT_EQ(running.state(), State::Cycle);
    int intervalReads = 0;
    EXPECT_EQ(running.CycleEnded(true, true, true, false, kStart, [&] { return ++intervalReads, 1; }), Step::Finish);
    EXPECT_EQ(intervalReads, 0) << "the interval box is read only for a next cycle";
    EXPECT_EQ(running.NextWake(), std::nullopt);

    // A cycle without a worker (its name still looked up): the run ends now.
    ContinuousPingCourse resolving;
    resolving.Begin();
    EXPECT_EQ(resolving.Cancel(false), Step::Finish);

    // A run that already ended and its cancel seen by the worker: nothing more.
    ContinuousPingCourse ended;
    ended.Begin();
    EXPECT_EQ(ended.CycleEnded(false, true, true, false, kStart, [] { return 1; }), Step::None);
}

TEST(ContinuousPingCourse, IntervalBelowOneWaitsOneSecondAndClosingEndsTheRun)
{
    ContinuousPingCourse course = Waiting(0);
    EXPECT_EQ(course.Countdown(), 1u);
    EXPECT_EQ(course.NextWake(), kStart + 1000);
    EXPECT_EQ(course.Tick(kStart + 1000, true), Step::StartCycle);
    EXPECT_EQ(course.CycleEnded(true, true, false, true, kStart + 2000, [] { return 1; }), Step::Finish)
        << "closing";

    ContinuousPingCourse stopped = Waiting(5);
    stopped.Stop();
    EXPECT_EQ(stopped.NextWake(), std::nullopt);
    EXPECT_EQ(stopped.StartNow(), Step::None);
}

} // namespace
