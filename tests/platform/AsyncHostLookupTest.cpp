// The asynchronous lookup service with lookups that stay on the machine (literal
// addresses, the hosts file) and, where a resolver call must hang on demand, a
// resolver that waits at a gate: no real name server can be made to do that here.
#include "platform/AsyncHostLookup.h"

#include "platform/InetAddr.h"
#include "platform/WinsockCodes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

// The two message numbers differ so that a completion can be matched to the kind of lookup that
// asked for it.
constexpr int kHostDone = 0x401;
constexpr int kIspDone = 0x402;
// Upper limit in milliseconds for a wait; a passing wait ends as soon as its condition holds.
constexpr int kWaitMs = 5000;

// One delivered result, with the thread it was delivered on, so tests can check where the handler
// ran.
struct Completion {
    HostLookupTask task;
    int message;
    int error;
    HostEntry entry;
    QThread* thread;
};

// Records completion events in the order they arrive. Qt calls customEvent on the thread the
// object belongs to, so done needs no lock.
class Receiver : public QObject {
public:
    std::vector<Completion> done;
    // Runs after the completion has been stored, so a handler already finds its own result in
    // done.
    std::function<void(const HostLookupDoneEvent&)> onDone;

protected:
    void customEvent(QEvent* event) override
    {
        // Other custom events would arrive here as well, and the static_cast below checks nothing,
        // so the type must be tested first.
        if (event->type() != HostLookupDoneEvent::eventType())
            return;
        const auto* e = static_cast<HostLookupDoneEvent*>(event);
        // The values are stored because Qt deletes a posted event once it has been handled.
        done.push_back({e->task(), e->message(), e->error(), e->entry(), QThread::currentThread()});
        if (onDone)
            onDone(*e);
    }
};

// Holds every resolver call until opened.
struct Gate {
    // Guards open. The two counters are atomic instead, so a test can poll them without taking the
    // lock.
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> entered{0};
    std::atomic<int> left{0};

    void Open()
    {
        // Setting the flag under the lock prevents a lost wake-up: a resolver cannot test the
        // flag, miss the change and then go to sleep.
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

// The lambda holds its own reference to the gate, so a resolver call may outlive both the service
// and the test's interest in it. The same reference lets tests read from use_count whether the
// thread has let go.
AsyncHostLookup::Resolver GatedResolver(std::shared_ptr<Gate> gate)
{
    return [gate](const AsyncHostLookup::Request& request, HostEntry* entry) {
        // Counted before the wait, so a test can tell that a call is really inside the resolver.
        ++gate->entered;
        {
            std::unique_lock lock(gate->mutex);
            // The predicate lets calls straight through once the gate is open and sends spurious
            // wake-ups back to sleep.
            gate->cv.wait(lock, [&] { return gate->open; });
        }
        // Echoing the requested name lets a test see which of several lookups was answered.
        entry->name = request.byName ? request.name : InetNtoa(request.address);
        entry->addresses = {InetAddr(QStringLiteral("198.18.10.1"))};
        ++gate->left;
        return 0;
    };
}

// Turns the event loop until pred holds or the bound runs out.
template <typename Pred>
bool SpinUntil(Pred pred, int boundMs = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds succeeds whatever the
    // bound.
    while (!pred()) {
        if (timer.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Gives up the processor between rounds instead of polling at full speed.
        QThread::msleep(1);
    }
    return true;
}

// Waits, without turning the event loop, until the service has no resolver
// call left: every result is then posted but none delivered.
bool WaitResolversDone(const AsyncHostLookup& service)
{
    QElapsedTimer timer;
    timer.start();
    while (service.runningCount() != 0) {
        if (timer.elapsed() > kWaitMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Called before a check that nothing, or nothing more, was delivered. Several rounds also catch
// events posted while earlier ones were being handled.
void DrainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(AsyncHostLookup, NameLookupCompletesOnceOnTheReceiversThread)
{
    AsyncHostLookup service;
    Receiver receiver;
    const HostLookupTask task = service.lookupByName(&receiver, kHostDone, QStringLiteral("localhost"));
    // Zero is not a task but the sign of a refused start.
    ASSERT_NE(task, 0u);
    EXPECT_EQ(service.pendingCount(), 1);
    EXPECT_TRUE(receiver.done.empty()); // never synchronously

    ASSERT_TRUE(SpinUntil([&] { return !receiver.done.empty(); }));
    // One completion has arrived; waiting for the resolver and draining the queue gives a second
    // one the chance to show up before the count is checked.
    ASSERT_TRUE(WaitResolversDone(service));
    DrainEvents();
    ASSERT_EQ(receiver.done.size(), 1u);
    const Completion& c = receiver.done[0];
    EXPECT_EQ(c.task, task);
    EXPECT_EQ(c.message, kHostDone);
    EXPECT_EQ(c.error, 0);
    EXPECT_TRUE(c.entry.addresses.contains(InetAddr(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(c.thread, QThread::currentThread());
    EXPECT_EQ(service.pendingCount(), 0);

    // Finished: cancel has nothing to withdraw.
    EXPECT_FALSE(service.cancel(task));
    EXPECT_EQ(service.lastError(), WSAEINVAL);
}

TEST(AsyncHostLookup, EachLookupKeepsItsTaskAndMessage)
{
    AsyncHostLookup service;
    Receiver receiver;
    const HostLookupTask a = service.lookupByName(&receiver, kHostDone, QStringLiteral("127.0.0.7"));
    // An empty name is accepted as a start and gets a task; the failure is reported later through
    // the completion.
    const HostLookupTask b = service.lookupByName(&receiver, kIspDone, QString());
    const HostLookupTask c = service.lookupByName(&receiver, kHostDone, QStringLiteral("127.0.0.8"));
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(c, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    ASSERT_TRUE(SpinUntil([&] { return receiver.done.size() >= 3; }));
    DrainEvents();
    ASSERT_EQ(receiver.done.size(), 3u);
    // Lookups may finish in any order, so completions are matched by task and not by position.
    for (const Completion& done : receiver.done) {
        if (done.task == a) {
            EXPECT_EQ(done.message, kHostDone);
            EXPECT_EQ(done.error, 0);
            EXPECT_EQ(done.entry.addresses, QList<uint32_t>{InetAddr(QStringLiteral("127.0.0.7"))});
        } else if (done.task == b) {
            EXPECT_EQ(done.message, kIspDone);
            EXPECT_EQ(done.error, WSAHOST_NOT_FOUND); // an empty name is no host
            EXPECT_EQ(done.entry, HostEntry());
        } else {
            EXPECT_EQ(done.task, c);
            EXPECT_EQ(done.entry.addresses, QList<uint32_t>{InetAddr(QStringLiteral("127.0.0.8"))});
        }
    }
}

TEST(AsyncHostLookup, RefusedStarts)
{
    AsyncHostLookup service;
    EXPECT_EQ(service.lookupByName(nullptr, kHostDone, QStringLiteral("localhost")), 0u);
    EXPECT_EQ(service.lastError(), WSAEINVAL);
    EXPECT_EQ(service.lookupByAddr(nullptr, kHostDone, InetAddr(QStringLiteral("127.0.0.1"))), 0u);
    EXPECT_EQ(service.lastError(), WSAEINVAL);

    // A receiver of another thread could be gone before the completion reached it.
    QThread other;
    Receiver elsewhere;
    // Moving the object is enough to change its thread; the other thread need not be started for
    // the refusal.
    elsewhere.moveToThread(&other);
    EXPECT_EQ(service.lookupByName(&elsewhere, kHostDone, QStringLiteral("localhost")), 0u);
    EXPECT_EQ(service.lastError(), WSAEINVAL);

    EXPECT_FALSE(service.cancel(0));
    EXPECT_EQ(service.lastError(), WSAEINVAL);
    // A number this service never gave out is refused like zero.
    EXPECT_FALSE(service.cancel(987654));
    EXPECT_EQ(service.lastError(), WSAEINVAL);
    // None of the refused starts may leave an entry behind.
    EXPECT_EQ(service.pendingCount(), 0);
}

TEST(AsyncHostLookup, CancelledWhileResolvingDeliversNothing)
{
    auto gate = std::make_shared<Gate>();
    AsyncHostLookup service(GatedResolver(gate));
    Receiver receiver;
    // Both calls are held by the closed gate, so the cancel below is certain to come before any
    // result.
    const HostLookupTask cancelled = service.lookupByName(&receiver, kHostDone, QStringLiteral("a"));
    const HostLookupTask kept = service.lookupByName(&receiver, kHostDone, QStringLiteral("b"));
    ASSERT_NE(cancelled, 0u);
    ASSERT_NE(kept, 0u);

    EXPECT_TRUE(service.cancel(cancelled));
    EXPECT_FALSE(service.cancel(cancelled)); // only once
    EXPECT_EQ(service.lastError(), WSAEINVAL);
    // Pending counts lookups that still owe a completion, running counts resolver calls; a cancel
    // lowers only the first.
    EXPECT_EQ(service.pendingCount(), 1);
    EXPECT_EQ(service.runningCount(), 2); // the resolver call itself goes on

    gate->Open();
    ASSERT_TRUE(SpinUntil([&] { return !receiver.done.empty(); }));
    // Both calls must have returned before the check, or a wrong delivery for the cancelled one
    // could come too late to be seen.
    ASSERT_TRUE(WaitResolversDone(service));
    DrainEvents();
    ASSERT_EQ(receiver.done.size(), 1u);
    EXPECT_EQ(receiver.done[0].task, kept);
    EXPECT_EQ(receiver.done[0].entry.name, "b");
}

TEST(AsyncHostLookup, CancelledAfterTheResultWasQueuedDeliversNothing)
{
    AsyncHostLookup service;
    Receiver receiver;
    const HostLookupTask task =
        service.lookupByAddr(&receiver, kHostDone, InetAddr(QStringLiteral("127.0.0.1")));
    ASSERT_NE(task, 0u);
    ASSERT_TRUE(WaitResolversDone(service)); // the result now waits in the event queue
    EXPECT_TRUE(service.cancel(task));
    DrainEvents();
    // The event was already queued, so the cancel has to be honoured at delivery too, not only
    // when the resolver returns.
    EXPECT_TRUE(receiver.done.empty());
    EXPECT_EQ(service.pendingCount(), 0);
}

TEST(AsyncHostLookup, ReceiverGoneBeforeTheResult)
{
    auto gate = std::make_shared<Gate>();
    AsyncHostLookup service(GatedResolver(gate));
    auto* doomed = new Receiver;
    // Its completion proves that results still flow after the other receiver has been destroyed.
    Receiver witness;
    ASSERT_NE(service.lookupByName(doomed, kHostDone, QStringLiteral("a")), 0u);
    ASSERT_NE(service.lookupByName(&witness, kHostDone, QStringLiteral("b")), 0u);
    // Deleted while its lookup is held at the gate, so the result finds no receiver.
    delete doomed;
    gate->Open();
    ASSERT_TRUE(SpinUntil([&] { return !witness.done.empty(); }));
    ASSERT_TRUE(WaitResolversDone(service));
    DrainEvents();
    EXPECT_EQ(witness.done.size(), 1u);
    // The lookup of the destroyed receiver must not stay pending for ever.
    EXPECT_EQ(service.pendingCount(), 0);
}

TEST(AsyncHostLookup, ReceiverMayStartAndCancelFromItsHandler)
{
    AsyncHostLookup service;
    Receiver receiver;
    HostLookupTask second = 0;
    receiver.onDone = [&](const HostLookupDoneEvent& e) {
        // Only the first message starts another lookup; the second completion carries kIspDone,
        // which ends the chain.
        if (e.message() == kHostDone) {
            EXPECT_FALSE(service.cancel(e.task())); // being delivered: no longer pending
            second = service.lookupByName(&receiver, kIspDone, QStringLiteral("127.0.0.3"));
        }
    };
    ASSERT_NE(service.lookupByName(&receiver, kHostDone, QStringLiteral("127.0.0.2")), 0u);
    ASSERT_TRUE(SpinUntil([&] { return receiver.done.size() >= 2; }));
    EXPECT_NE(second, 0u);
    EXPECT_EQ(receiver.done[1].task, second);
    EXPECT_EQ(receiver.done[1].message, kIspDone);
}

TEST(AsyncHostLookup, BoundedNumberOfResolverCalls)
{
    auto gate = std::make_shared<Gate>();
    AsyncHostLookup service(GatedResolver(gate));
    Receiver receiver;
    std::vector<HostLookupTask> tasks;
    // The closed gate keeps every call running, so the loop fills the service exactly to its
    // limit.
    for (int i = 0; i < AsyncHostLookup::kMaxRunning; ++i) {
        tasks.push_back(service.lookupByName(&receiver, kHostDone, QString::number(i)));
        ASSERT_NE(tasks.back(), 0u) << i;
    }
    // Cancelled calls still hold their thread until the resolver returns.
    EXPECT_TRUE(service.cancel(tasks[0]));
    EXPECT_EQ(service.lookupByName(&receiver, kHostDone, QStringLiteral("one too many")), 0u);
    EXPECT_EQ(service.lastError(), WSAEWOULDBLOCK);

    gate->Open();
    ASSERT_TRUE(SpinUntil([&] {
        // One fewer than were started, because the first task was cancelled.
        return receiver.done.size() == size_t(AsyncHostLookup::kMaxRunning - 1);
    }));
    ASSERT_TRUE(WaitResolversDone(service));
    DrainEvents();
    EXPECT_NE(service.lookupByName(&receiver, kHostDone, QStringLiteral("room again")), 0u);
    // The earlier kMaxRunning - 1 completions plus this new one make kMaxRunning.
    ASSERT_TRUE(SpinUntil([&] { return receiver.done.size() == size_t(AsyncHostLookup::kMaxRunning); }));
}

TEST(AsyncHostLookup, ShutdownWithNothingRunning)
{
    AsyncHostLookup service;
    Receiver receiver;
    ASSERT_NE(service.lookupByName(&receiver, kHostDone, QStringLiteral("127.0.0.1")), 0u);
    // The event loop has not turned since the start, so the lookup is still undelivered here. True
    // means that no resolver call was left within the bound.
    EXPECT_TRUE(service.shutdown(kWaitMs));
    EXPECT_TRUE(service.isShutDown());
    EXPECT_EQ(service.pendingCount(), 0);
    DrainEvents();
    EXPECT_TRUE(receiver.done.empty()); // withdrawn by the shutdown

    EXPECT_EQ(service.lookupByName(&receiver, kHostDone, QStringLiteral("localhost")), 0u);
    EXPECT_EQ(service.lastError(), WSANOTINITIALISED);
    // Starts by address are refused with the same error as starts by name.
    EXPECT_EQ(service.lookupByAddr(&receiver, kHostDone, 0), 0u);
    EXPECT_EQ(service.lastError(), WSANOTINITIALISED);
}

// A resolver call that hangs past the shutdown's bound is left behind; when it
// finally returns, the service and the receiver are long gone.
TEST(AsyncHostLookup, ShutdownLeavesAHangingResolverBehind)
{
    auto gate = std::make_shared<Gate>();
    auto* service = new AsyncHostLookup(GatedResolver(gate));
    auto* receiver = new Receiver;
    ASSERT_NE(service->lookupByName(receiver, kHostDone, QStringLiteral("slow")), 0u);
    // Without this wait the shutdown could come before the thread had reached the resolver, and
    // the hanging case would not be tested.
    ASSERT_TRUE(SpinUntil([&] { return gate->entered == 1; }));

    // The gate is still closed, so 50 ms cannot suffice: the shutdown gives up and the call
    // remains counted as running.
    EXPECT_FALSE(service->shutdown(50));
    EXPECT_EQ(service->runningCount(), 1);
    delete service;
    delete receiver;

    // Lets the leftover call finish now that the service and the receiver are deleted; it may
    // touch only what it holds itself.
    gate->Open();
    ASSERT_TRUE(SpinUntil([&] { return gate->left == 1; }));
    DrainEvents();
    // The thread ends on its own; the gate is the last thing it holds.
    ASSERT_TRUE(SpinUntil([&] { return gate.use_count() == 1; }));
}

TEST(AsyncHostLookup, DestructionWaitsForRunningResolvers)
{
    auto gate = std::make_shared<Gate>();
    Receiver receiver;
    {
        AsyncHostLookup service(GatedResolver(gate));
        ASSERT_NE(service.lookupByName(&receiver, kHostDone, QStringLiteral("a")), 0u);
        ASSERT_TRUE(SpinUntil([&] { return gate->entered == 1; }));
        // Opened before the scope ends, so the destructor waits for a call that is able to finish.
        gate->Open();
    }
    // Checked without any waiting: the destructor must not return before the resolver has.
    EXPECT_EQ(gate->left, 1);
    EXPECT_EQ(gate.use_count(), 1); // joined: the thread and its resolver are gone
    DrainEvents();
    // The receiver outlives the service, yet a result still undelivered at destruction does not
    // reach it.
    EXPECT_TRUE(receiver.done.empty());
}
