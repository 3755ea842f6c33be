/*
 * Checks the pool's thread limit, cancelling, closing and resubmitting without a name server, by
 * handing it a callable as resolver. All tests but the last hold lookups inside a gated resolver:
 * they submit, wait until enough calls are running, act on that known state, then open the gate
 * and wait for the sink. Tags tie each result to its request. Counters and results are shared with
 * the pool's threads, so they change under a mutex and are read without it only once the client is
 * closed.
 */
#include "probes/LookupPool.h"

#include "platform/WinsockCodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using namespace std::chrono_literals;

namespace {

// A resolver that holds every call until the test opens it, and counts how many
// run at once: no name server is that slow on demand.
struct GatedResolver {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int running = 0;
    int most = 0;
    int calls = 0;

    int operator()(const LookupRequest& request, HostEntry* entry)
    {
        std::unique_lock lock(mutex);
        ++calls;
        // The peak is taken on entry, before the call blocks at the gate. Waiting releases the
        // mutex, so further calls can enter and raise it.
        most = std::max(most, ++running);
        // Calls held at the gate and WaitRunning share this condition, each with its own
        // predicate, hence notify_all.
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        --running;
        if (request.name.startsWith(u"missing"))
            return WSAHOST_NOT_FOUND;
        entry->name = request.byName ? request.name : request.address.ToString();
        return 0;
    }
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool WaitRunning(int n)
    {
        // Gives up after 10 seconds and returns false, so a pool that starts too few lookups fails
        // the test instead of hanging it.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return running >= n; });
    }
};

struct Collector : ILookupSink {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<uint64_t, LookupResult> results;
    int calls = 0;
    void LookupResults(std::span<const LookupResult> batch) override
    {
        std::lock_guard lock(mutex);
        ++calls;
        for (const LookupResult& r : batch)
            results[r.tag] = r;
        changed.notify_all();
    }
    bool WaitFor(size_t n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return results.size() >= n; });
    }
};

std::vector<LookupRequest> Names(int count)
{
    std::vector<LookupRequest> requests(count);
    for (int i = 0; i < count; ++i) {
        // Every tenth name fails in the gated resolver: of 40, those are tags 9, 19, 29 and 39.
        requests[i].name = (i % 10 == 9 ? QStringLiteral("missing%1.test") : QStringLiteral("host%1.test")).arg(i);
        requests[i].tag = uint64_t(i);
    }
    return requests;
}

} // namespace

TEST(LookupPool, RunsAtMostItsThreadsAtOnceAndAnswersEveryLookup)
{
    GatedResolver resolver;
    // Passed by reference: the resolver holds a mutex and can't be copied, and the test reads its
    // counters.
    LookupPool pool(4, std::ref(resolver));
    Collector sink;
    auto client = pool.OpenClient(sink);
    client->Submit(Names(40));
    ASSERT_TRUE(resolver.WaitRunning(4));
    // Pending counts the 4 running lookups as well as the 36 queued.
    EXPECT_EQ(pool.Pending(), 40u);
    resolver.Open();
    ASSERT_TRUE(sink.WaitFor(40));
    client.reset();
    // Equality checks both sides: never more than 4 at once, and all 4 threads used.
    EXPECT_EQ(resolver.most, 4);
    for (int i = 0; i < 40; ++i) {
        const LookupResult& r = sink.results.at(uint64_t(i));
        if (i % 10 == 9) {
            EXPECT_EQ(r.error, WSAHOST_NOT_FOUND) << i;
        } else {
            EXPECT_EQ(r.error, 0) << i;
            EXPECT_EQ(r.entry.name, QStringLiteral("host%1.test").arg(i));
        }
    }
}

TEST(LookupPool, CanceledLookupsGiveNoResult)
{
    GatedResolver resolver;
    LookupPool pool(2, std::ref(resolver));
    Collector sink;
    auto client = pool.OpenClient(sink);
    client->Submit(Names(10));
    ASSERT_TRUE(resolver.WaitRunning(2));   // 0 and 1 run, the rest are queued
    client->Cancel(0);                       // running
    client->Cancel(5);                       // queued
    resolver.Open();
    // Ten submitted less two cancelled leaves 8. Closing the client before counting lets a wrongly
    // delivered result show up.
    ASSERT_TRUE(sink.WaitFor(8));
    client.reset();
    EXPECT_EQ(sink.results.size(), 8u);
    EXPECT_FALSE(sink.results.count(0));
    EXPECT_FALSE(sink.results.count(5));
    EXPECT_EQ(resolver.calls, 9);            // the queued one never ran
}

// Closing a client whose lookups still run: it waits for them, and its sink is
// never called once the close has returned, whichever comes first.
TEST(LookupPool, NoResultAfterTheClientIsGone)
{
    GatedResolver resolver;
    LookupPool pool(3, std::ref(resolver));
    struct LateCheck : Collector {
        std::atomic<bool> gone{false};
        std::atomic<bool> afterGone{false};
        void LookupResults(std::span<const LookupResult> batch) override
        {
            if (gone)
                afterGone = true;
            Collector::LookupResults(batch);
        }
    } sink;
    auto client = pool.OpenClient(sink);
    client->Submit(Names(9));
    ASSERT_TRUE(resolver.WaitRunning(3));
    // Closing waits for lookups that are held at the gate, so it runs on its own thread while this
    // one opens the gate.
    std::thread closer([&] {
        client.reset();
        sink.gone = true;
    });
    resolver.Open();
    closer.join();
    EXPECT_FALSE(sink.afterGone);
    // A second client of the same pool is served as before.
    Collector other;
    // The gate is still open, so these lookups pass straight through.
    auto next = pool.OpenClient(other);
    next->Submit(Names(3));
    EXPECT_TRUE(other.WaitFor(3));
}

// A sink may submit more from inside its call: the scan keeps its lookups ahead.
TEST(LookupPool, ASinkMaySubmitMore)
{
    LookupPool pool(4, [](const LookupRequest& r, HostEntry* e) {
        e->name = r.name;
        return 0;
    });
    struct Chain : ILookupSink {
        std::unique_ptr<LookupPool::Client> client;
        std::mutex mutex;
        std::condition_variable changed;
        int done = 0;
        void LookupResults(std::span<const LookupResult> batch) override
        {
            std::lock_guard lock(mutex);
            done += int(batch.size());
            // Each result submits one successor: the first makes done 1 and sends n1, and the
            // chain stops at 200. Submit runs with this mutex held, so it must not call the sink
            // on the same thread.
            if (done < 200) {
                LookupRequest next;
                next.name = QStringLiteral("n%1").arg(done);
                next.tag = uint64_t(done);
                client->Submit(next);
            }
            changed.notify_all();
        }
    } sink;
    // The client must be stored before the first Submit, because the sink's call uses it.
    sink.client = pool.OpenClient(sink);
    sink.client->Submit(Names(1));
    std::unique_lock lock(sink.mutex);
    ASSERT_TRUE(sink.changed.wait_for(lock, 10s, [&] { return sink.done >= 200; }));
    lock.unlock();
    // Closed explicitly, as the member is declared first and would otherwise outlive the mutex and
    // condition its sink calls use.
    sink.client.reset();
}
