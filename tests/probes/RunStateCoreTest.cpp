// The foreground runs' one state: which run, its phase, its workers, and what the
// command rules and the closing wait read from it.
#include "probes/CommandRules.h"
#include "probes/RunState.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(RunStateCore, ACancelStaysWithItsRunUntilTheRunEnds)
{
    RunState runs;
    EXPECT_FALSE(runs.RequestCancel(kAllRuns)) << "nothing to cancel";
    runs.Begin(ForegroundRun::Ping);
    EXPECT_FALSE(runs.RequestCancel(kRunTrace)) << "not the run under way";
    EXPECT_FALSE(runs.CancelRequested());
    ASSERT_TRUE(runs.SetPhase(ForegroundRun::Ping, RunPhase::Resolving));
    ASSERT_TRUE(runs.RequestCancel(kRunPing));
    // The name's answer comes after the cancel: the run stays canceled.
    EXPECT_FALSE(runs.SetPhase(ForegroundRun::Ping, RunPhase::Running));
    EXPECT_TRUE(runs.CancelRequested());
    EXPECT_FALSE(runs.End(ForegroundRun::Trace));
    EXPECT_TRUE(runs.IsActive(ForegroundRun::Ping));
    ASSERT_TRUE(runs.End(ForegroundRun::Ping));
    EXPECT_EQ(runs.Foreground().phase, RunPhase::Idle);
    EXPECT_FALSE(runs.CancelRequested());
    // The next run starts uncanceled.
    runs.Begin(ForegroundRun::ContinuousPing);
    runs.RequestCancel(kRunContPing);
    runs.Begin(ForegroundRun::Ping);
    EXPECT_FALSE(runs.CancelRequested());
}

TEST(RunStateCore, ClosingWaitsForRunsAndWorkersButNotAContinuousPingBetweenCycles)
{
    RunState runs;
    EXPECT_FALSE(runs.Busy());
    runs.Begin(ForegroundRun::ContinuousPing);
    runs.SetPhase(ForegroundRun::ContinuousPing, RunPhase::BetweenCycles);
    EXPECT_FALSE(runs.Busy()) << "closing stops its course";
    EXPECT_TRUE(runs.AnyForegroundActive()) << "but no scan may start";
    runs.SetWorkerRunning(kContPingWorker, true);
    EXPECT_TRUE(runs.Busy());
    // A ping turned continuous: the ping's worker still returns beside the new one.
    runs.SetWorkerRunning(kPingWorker, true);
    runs.SetWorkerRunning(kContPingWorker, false);
    EXPECT_TRUE(runs.Busy());
    EXPECT_TRUE(runs.WorkerRunning(kPingWorker));
    runs.SetWorkerRunning(kPingWorker, false);
    runs.End(ForegroundRun::ContinuousPing);
    runs.ispWorkerRunning = true;
    EXPECT_TRUE(runs.Busy());
    runs.ispWorkerRunning = false;
    EXPECT_FALSE(runs.Busy());
    for (const ForegroundRun run : {ForegroundRun::Ping, ForegroundRun::Trace, ForegroundRun::Lookup,
                                    ForegroundRun::ListScan, ForegroundRun::SeqScan}) {
        runs.Begin(run);
        EXPECT_TRUE(runs.Busy()) << int(run);
        runs.End(run);
    }
}

// The rules read the run under way, in whatever phase it is.
TEST(RunStateCore, CommandRulesReadTheRunUnderWay)
{
    const struct {
        ForegroundRun run;
        RunPhase phase;
        int id;
        bool enabled;
        bool active;
    } cases[] = {
        {ForegroundRun::None, RunPhase::Idle, ID_PING, true, false},
        {ForegroundRun::ContinuousPing, RunPhase::BetweenCycles, ID_PING, true, true},
        {ForegroundRun::ContinuousPing, RunPhase::BetweenCycles, ID_MENU_LISTSCAN, false, false},
        {ForegroundRun::ContinuousPing, RunPhase::Cancelling, ID_TRACE, false, false},
        {ForegroundRun::Ping, RunPhase::Resolving, ID_PING, true, true},
        {ForegroundRun::Ping, RunPhase::Resolving, ID_LOOKUP, false, false},
        {ForegroundRun::SeqScan, RunPhase::Cancelling, ID_SEQSCAN, true, true},
        {ForegroundRun::SeqScan, RunPhase::Running, ID_MENU_PING, false, false},
        {ForegroundRun::Trace, RunPhase::Running, ID_ISPINGER, true, false},
    };
    for (const auto& c : cases) {
        RunState runs;
        if (c.run != ForegroundRun::None) {
            runs.Begin(c.run);
            if (c.phase == RunPhase::Cancelling)
                runs.RequestCancel(kAllRuns);
            else
                runs.SetPhase(c.run, c.phase);
        }
        const CommandUi ui = CommandRuleState(c.id, runs.ActiveRuns(), [](CommandNeed) { return true; });
        EXPECT_EQ(ui.enabled, c.enabled) << int(c.run) << " " << c.id;
        EXPECT_EQ(ui.active, c.active) << int(c.run) << " " << c.id;
    }
}

// A worker lowering its mark while the UI thread cancels and ends runs: neither step
// is lost, as two flags written apart could lose the pair's meaning.
TEST(RunStateCore, AWorkerMarkAndTheRunChangeTogetherWithoutLosingEither)
{
    RunState runs;
    constexpr int kRounds = 20000;
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i) {
            runs.SetWorkerRunning(kTraceWorker, true);
            runs.SetWorkerRunning(kTraceWorker, false);
        }
        runs.SetWorkerRunning(kPingWorker, true);
    });
    for (int i = 0; i < kRounds; ++i) {
        runs.Begin(ForegroundRun::Trace);
        runs.RequestCancel(kRunTrace);
        const ForegroundState seen = runs.Foreground();
        EXPECT_TRUE(seen.Is(ForegroundRun::Trace) && seen.Canceling());
        runs.End(ForegroundRun::Trace);
    }
    worker.join();
    const ForegroundState last = runs.Foreground();
    EXPECT_EQ(last.run, ForegroundRun::None);
    EXPECT_EQ(last.phase, RunPhase::Idle);
    EXPECT_EQ(last.workers, unsigned(kPingWorker));
}

} // namespace
