// The channel every worker reports through: calls run on the UI thread in order,
// posted texts are merged, and shutting down releases workers without running
// their calls.
#include "probes/CWorkerChannel.h"

#include "support/QStringPrinter.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Waits for the worker threads to return without serving any event.
void WaitForThreadsQuietly(const CWorkerChannel& channel)
{
    // Sleeps instead of serving events, so posts stay pending. A worker that makes a Call must not
    // be awaited this way: the call would never run and the loop would never end.
    while (channel.LiveThreads() > 0)
        QThread::msleep(1);
}

} // namespace

TEST(CWorkerChannelTest, CallsRunOnTheUiThreadInOrderAndTheBodyLowersItsFlag)
{
    CWorkerChannel channel;
    std::atomic<bool> running{false};
    std::vector<int> seen;
    bool allOnUiThread = true;
    QThread* const uiThread = QThread::currentThread();
    ASSERT_TRUE(channel.Start(running, [&] {
        for (int i = 0; i < 200; ++i)
            channel.Call([&] {
                // Call holds the worker until this has run, so the loop variable may be captured
                // by reference, and seen needs no lock.
                allOnUiThread = allOnUiThread && QThread::currentThread() == uiThread;
                seen.push_back(i);
            });
        running = false;
    }));
    // Not a race: the worker cannot get past its first Call before this thread serves events, so
    // it has not lowered the flag yet.
    EXPECT_TRUE(running.load()) << "raised before the thread exists";
    ASSERT_TRUE(WaitUntil([&] { return channel.LiveThreads() == 0; }));
    EXPECT_FALSE(running.load());
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_TRUE(allOnUiThread);
}

TEST(CWorkerChannelTest, APostNotYetHandledIsReplacedByTheNewerOneOfItsSlot)
{
    CWorkerChannel channel;
    QStringList foreground, isp;
    channel.SetPostHandler(CWorkerChannel::kForegroundStatus, [&](const QString& t) { foreground << t; });
    channel.SetPostHandler(CWorkerChannel::kIspStatus, [&](const QString& t) { isp << t; });
    std::atomic<bool> running{false};
    ASSERT_TRUE(channel.Start(running, [&] {
        channel.Post(CWorkerChannel::kForegroundStatus, "one");
        channel.Post(CWorkerChannel::kIspStatus, "isp one");
        channel.Post(CWorkerChannel::kForegroundStatus, "two");
        channel.Post(CWorkerChannel::kForegroundStatus, "three");
        running = false;
    }));
    // All four posts are made before any event is served. In the foreground slot "three" has then
    // replaced "one" and "two", while the other slot keeps its own text.
    WaitForThreadsQuietly(channel);
    QCoreApplication::processEvents();
    EXPECT_EQ(foreground, QStringList({"three"}));
    EXPECT_EQ(isp, QStringList({"isp one"}));
}

TEST(CWorkerChannelTest, ShutdownReleasesAWaitingWorkerWithoutRunningItsCall)
{
    CWorkerChannel channel;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    bool ran = false;
    ASSERT_TRUE(channel.Start(running, [&] {
        // Waiting for the flag that Shutdown raises makes sure that the Call below comes after
        // calls have stopped being run.
        while (!stop)
            QThread::usleep(100);
        channel.Call([&] { ran = true; });
        running = false;
    }));
    // The stop flag goes up only once calls are no longer run.
    channel.Shutdown(&stop);
    // Shutdown returns only after the worker has ended. The worker got out of its Call with the
    // function not run, then went on to lower its flag.
    EXPECT_EQ(channel.LiveThreads(), 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(running.load());
    std::atomic<bool> later{false};
    EXPECT_FALSE(channel.Start(later, [] {})) << "no thread starts once shut down";
    // A refused Start leaves the caller's flag down, so nobody waits for a body that will not run.
    EXPECT_FALSE(later.load());
}

TEST(CWorkerChannelTest, QueuedWorkRunsInOrderWithCallsAndPosts)
{
    CWorkerChannel channel;
    std::vector<int> seen;
    QStringList posts;
    channel.SetPostHandler(CWorkerChannel::kForegroundStatus, [&](const QString& t) { posts << t; });
    QThread* const uiThread = QThread::currentThread();
    bool allOnUiThread = true;
    std::atomic<bool> running{false};
    ASSERT_TRUE(channel.Start(running, [&] {
        for (int i = 0; i < 3000; ++i) {
            // Queue returns before the work has run, so i is captured by value; by reference, the
            // work would see a later number or a dead variable.
            channel.Queue([&, i] {
                allOnUiThread = allOnUiThread && QThread::currentThread() == uiThread;
                seen.push_back(i);
            });
            // True for 499, 999 and so on up to 2999, six times in all. At the first, the call
            // must find exactly 500 entries in seen.
            if (i % 500 == 499) {
                channel.Post(CWorkerChannel::kForegroundStatus, QString::number(i));
                // A call returns only once everything queued before it has run.
                channel.Call([&, i] { EXPECT_EQ(seen.size(), size_t(i + 1)); });
            }
        }
        channel.Post(CWorkerChannel::kForegroundStatus, "last");
        running = false;
    }));
    // The thread may end before its last post is handled, so both conditions are awaited.
    ASSERT_TRUE(WaitUntil([&] { return channel.LiveThreads() == 0 && posts.endsWith("last"); }));
    ASSERT_EQ(seen.size(), 3000u);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(seen[size_t(i)], i);
    EXPECT_TRUE(allOnUiThread);
    // The call after each of these posts holds the worker until the post is handled, so no later
    // post can replace it.
    for (const QString& p : {QString("499"), QString("1499"), QString("2999")})
        EXPECT_TRUE(posts.contains(p)) << p.toStdString() << ": each post was handled before the call after it";
}

TEST(CWorkerChannelTest, EveryBatchRunsBetweenTheBatchHooks)
{
    CWorkerChannel channel;
    int depth = 0;
    int begun = 0;
    int ran = 0;
    bool allInside = true;
    // Depth is 1 inside a batch and 0 outside; a batch begun within another would show as 2.
    channel.SetBatchHooks([&] { ++depth, ++begun; }, [&] { --depth; });
    std::atomic<bool> running{false};
    ASSERT_TRUE(channel.Start(running, [&] {
        for (int i = 0; i < 1000; ++i)
            channel.Queue([&] {
                allInside = allInside && depth == 1;
                ++ran;
            });
        channel.Call([&] {
            allInside = allInside && depth == 1;
            ++ran;
        });
        running = false;
    }));
    // The 1000 queued pieces and the closing call make 1001.
    ASSERT_TRUE(WaitUntil([&] { return channel.LiveThreads() == 0 && ran == 1001; }));
    EXPECT_TRUE(allInside);
    EXPECT_EQ(depth, 0);
    // How many batches the work falls into depends on timing, so only a lower bound can be
    // checked.
    EXPECT_GE(begun, 1);
}

// A worker that queues kQueueLimit + 10 pieces of work, counting them as they are
// queued and as they run; the test waits, serving no event, until the queue is full.
struct OverfullWorker {
    // The worker thread keeps using this object, so it must stay in place until that thread has
    // ended.
    explicit OverfullWorker(CWorkerChannel& channel)
    {
        EXPECT_TRUE(channel.Start(running, [&] {
            for (int i = 0; i < CWorkerChannel::kQueueLimit + 10; ++i) {
                channel.Queue([this] { ++ran; });
                // Counted after Queue returns, so a piece still waiting for room is not included.
                ++queued;
            }
            running = false;
        }));
        // Gives up after 10000 sleeps of 1 ms; the tests' own checks of queued then fail.
        for (int waited = 0; queued.load() < CWorkerChannel::kQueueLimit && waited < 10000; ++waited)
            QThread::msleep(1);
    }
    std::atomic<bool> running{false};
    std::atomic<int> queued{0};
    // Not atomic, unlike the two above: queued work runs on the UI thread, which is also where the
    // tests read it.
    int ran = 0;
};

TEST(CWorkerChannelTest, AWorkerFarAheadWaitsForTheUiThread)
{
    CWorkerChannel channel;
    OverfullWorker worker(channel);
    // Gives a worker that does not stop at the limit time to run past it.
    QThread::msleep(20);
    EXPECT_EQ(worker.queued.load(), CWorkerChannel::kQueueLimit) << "it stops at the limit";
    EXPECT_EQ(worker.ran, 0);
    // Serving events makes room again, and the 10 pieces beyond the limit must run too, with none
    // dropped.
    ASSERT_TRUE(WaitUntil([&] {
        return channel.LiveThreads() == 0 && worker.ran == CWorkerChannel::kQueueLimit + 10;
    }));
}

TEST(CWorkerChannelTest, ShutdownDropsQueuedWorkAndReleasesAWorkerWaitingForRoom)
{
    CWorkerChannel channel;
    OverfullWorker worker(channel);
    // The worker is held in Queue with piece kQueueLimit + 1. Once released, it passes through its
    // remaining Queue calls without waiting, so queued reaches the full count although nothing has
    // run.
    channel.Shutdown();
    EXPECT_EQ(channel.LiveThreads(), 0);
    EXPECT_EQ(worker.queued.load(), CWorkerChannel::kQueueLimit + 10);
    EXPECT_EQ(worker.ran, 0);
}
