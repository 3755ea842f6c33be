/*
 * Runs blocking host lookups on threads of their own and hands each outcome back on the service's
 * thread. start() enters the task in a shared running set; the lookup thread queues its result and
 * signals an eventfd; a socket notifier turns queued results into posted events, and customEvent()
 * joins the thread and sends the completion. The maps of threads and pending lookups have no lock
 * because only the service's thread uses them, while the running set and result queue are shared
 * under one mutex.
 */
#include "platform/AsyncHostLookup.h"

#include "platform/WinsockCodes.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <unordered_set>
#include <vector>
#include <sys/eventfd.h>
#include <unistd.h>

// State that the lookup threads share with the service. The threads own it
// together with the service, so a thread that outlives the service still has it.
// Results come back through a queue under our own lock and an eventfd rather than
// as events posted from the lookup threads: an event made on one thread and read on
// another is ordered only by Qt's queue, which race checkers cannot see into.
struct AsyncHostLookup::Shared {
    struct Result {
        HostLookupTask task;
        int error;
        HostEntry entry;
    };
    std::mutex mutex;
    std::condition_variable ended;
    AsyncHostLookup* owner = nullptr; // null once results are no longer taken
    std::unordered_set<HostLookupTask> running;
    std::vector<Result> results;
    int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    // Runs when the last holder lets go, which may be a detached lookup thread, so the descriptor
    // stays open as long as a thread may still write to it.
    ~Shared()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

namespace {

QEvent::Type RegisteredType()
{
    return static_cast<QEvent::Type>(QEvent::registerEventType());
}

// A resolver thread's result, posted to the service.
class LookupFinishedEvent : public QEvent {
public:
    static QEvent::Type eventType()
    {
        // registerEventType() hands out a new number per call, so the static keeps the first one
        // for both posting and comparing.
        static const QEvent::Type type = RegisteredType();
        return type;
    }
    LookupFinishedEvent(HostLookupTask task, int error, HostEntry entry)
        : QEvent(eventType()), task(task), error(error), entry(std::move(entry))
    {
    }
    HostLookupTask task;
    int error;
    HostEntry entry;
};

} // namespace

QEvent::Type HostLookupDoneEvent::eventType()
{
    static const QEvent::Type type = RegisteredType();
    return type;
}

HostLookupDoneEvent::HostLookupDoneEvent(HostLookupTask task, int message, int error,
                                         HostEntry entry)
    : QEvent(eventType()), m_task(task), m_message(message), m_error(error),
      m_entry(std::move(entry))
{
}

AsyncHostLookup::AsyncHostLookup(QObject* parent)
    : AsyncHostLookup(
          [](const Request& request, HostEntry* entry) {
              return request.byName ? LookupHostByName(request.name, entry)
                                    : LookupHostByAddr(request.address, entry);
          },
          parent)
{
}

AsyncHostLookup::AsyncHostLookup(Resolver resolver, QObject* parent)
    : QObject(parent), m_resolver(std::move(resolver)), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    if (m_shared->wakeFd >= 0) {
        auto* notifier = new QSocketNotifier(m_shared->wakeFd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &AsyncHostLookup::takeResults);
    }
}

AsyncHostLookup::~AsyncHostLookup()
{
    shutdown(m_shutDown ? 0 : kDefaultShutdownWaitMs);
}

HostLookupTask AsyncHostLookup::lookupByName(QObject* receiver, int message, const QString& name)
{
    return start(receiver, message, Request{true, name, 0});
}

HostLookupTask AsyncHostLookup::lookupByAddr(QObject* receiver, int message, uint32_t networkOrder)
{
    return start(receiver, message, Request{false, QString(), networkOrder});
}

HostLookupTask AsyncHostLookup::start(QObject* receiver, int message, Request request)
{
    if (m_shutDown) {
        m_lastError = WSANOTINITIALISED;
        return 0;
    }
    // Completions are handed over by a direct sendEvent() from this thread, which Qt permits only
    // for a receiver living in it.
    if (!receiver || receiver->thread() != thread()) {
        m_lastError = WSAEINVAL;
        return 0;
    }
    // Threads that have ended but whose event is still queued must not use up the limit: with 16
    // held and 3 of them ended, 13 remain and the new lookup starts.
    reapFinished();
    if (m_threads.size() >= static_cast<size_t>(kMaxRunning) || m_shared->wakeFd < 0) {
        m_lastError = WSAEWOULDBLOCK;
        return 0;
    }

    const HostLookupTask task = m_nextTask++;
    {
        // Entered before the thread exists: a quick resolver could otherwise erase the task before
        // it was inserted, and it would count as running for good.
        std::lock_guard lock(m_shared->mutex);
        m_shared->running.insert(task);
    }
    std::thread thread;
    try {
        thread = std::thread([shared = m_shared, resolver = m_resolver, task,
                              request = std::move(request)] {
            HostEntry entry;
            const int error = resolver(request, &entry);
            // Taken only after the resolver returns and held to the end, so result, wake-up and
            // removal from the running set look like one step to shutdown() and reapFinished().
            std::lock_guard lock(shared->mutex);
            if (shared->owner) {
                shared->results.push_back(Shared::Result{task, error, std::move(entry)});
                const uint64_t one = 1;
                while (::write(shared->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
                }
            }
            shared->running.erase(task);
            shared->ended.notify_all();
        });
    } catch (const std::system_error&) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->running.erase(task);
        m_lastError = WSAEWOULDBLOCK;
        return 0;
    }
    m_threads.emplace(task, std::move(thread));
    m_pending.emplace(task, Pending{receiver, message});
    return task;
}

bool AsyncHostLookup::cancel(HostLookupTask task)
{
    // Only the delivery is withdrawn: the resolver call runs on and counts towards the limit until
    // it ends.
    if (m_pending.erase(task) == 0) {
        m_lastError = WSAEINVAL;
        return false;
    }
    return true;
}

int AsyncHostLookup::runningCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return static_cast<int>(m_shared->running.size());
}

void AsyncHostLookup::reapFinished()
{
    std::vector<HostLookupTask> finished;
    {
        std::lock_guard lock(m_shared->mutex);
        // Ids are collected first because erasing inside this loop would invalidate its iterator.
        // A thread gone from the running set has only to unlock and return, so the later join is
        // brief.
        for (const auto& [task, thread] : m_threads) {
            if (!m_shared->running.count(task))
                finished.push_back(task);
        }
    }
    for (HostLookupTask task : finished) {
        auto it = m_threads.find(task);
        it->second.join();
        m_threads.erase(it);
    }
}

bool AsyncHostLookup::shutdown(int waitMs)
{
    m_shutDown = true;
    m_pending.clear();

    std::unordered_set<HostLookupTask> stillRunning;
    bool allEnded;
    {
        std::unique_lock lock(m_shared->mutex);
        // Cleared under the lock, so threads that finish from here on drop their results instead
        // of queueing them.
        m_shared->owner = nullptr;
        allEnded = m_shared->ended.wait_for(lock, std::chrono::milliseconds(qMax(waitMs, 0)),
                                            [this] { return m_shared->running.empty(); });
        stillRunning = m_shared->running;
    }
    // Destroying a joinable std::thread terminates the program, so each one is joined or detached
    // before the map is cleared.
    for (auto& [task, thread] : m_threads) {
        if (stillRunning.count(task))
            thread.detach();
        else
            thread.join();
    }
    m_threads.clear();
    return allEnded;
}

// Each result goes on as an event of its own, made on this thread, so that every
// completion is delivered in a turn of its own as before.
void AsyncHostLookup::takeResults()
{
    // Reading resets the eventfd counter, whose value is not needed: three signals may arrive as
    // one read of 3. It must come before the swap; the other way round, a result queued between
    // the two would lose its wake-up and wait for the next one.
    uint64_t count = 0;
    while (::read(m_shared->wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::vector<Shared::Result> results;
    {
        std::lock_guard lock(m_shared->mutex);
        results.swap(m_shared->results);
    }
    for (Shared::Result& r : results)
        QCoreApplication::postEvent(this, new LookupFinishedEvent(r.task, r.error, std::move(r.entry)));
}

void AsyncHostLookup::customEvent(QEvent* event)
{
    if (event->type() != LookupFinishedEvent::eventType()) {
        QObject::customEvent(event);
        return;
    }
    auto* finished = static_cast<LookupFinishedEvent*>(event);
    const HostLookupTask task = finished->task;

    if (auto thread = m_threads.find(task); thread != m_threads.end()) {
        thread->second.join(); // it has posted its result and is on its way out
        m_threads.erase(thread);
    }

    auto pending = m_pending.find(task);
    if (pending == m_pending.end())
        return; // cancelled, or the service was shut down
    // Copied out and erased before delivery, so the receiver may start or cancel lookups from its
    // handler; cancelling this same task then returns false.
    const QPointer<QObject> receiver = pending->second.receiver;
    const int message = pending->second.message;
    m_pending.erase(pending);
    if (!receiver)
        return;

    HostLookupDoneEvent done(task, message, finished->error, std::move(finished->entry));
    QCoreApplication::sendEvent(receiver, &done);
}
