#include "probes/CWorkerChannel.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

CWorkerChannel::CWorkerChannel(QObject* parent) : QObject(parent)
{
    // Workers wake the UI thread through an event counter rather than Qt's event
    // queue: a write and a read that race checkers see as the hand-over they are.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    connect(m_wakeNotifier.get(), &QSocketNotifier::activated, this, &CWorkerChannel::OnWake);
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        RunPendingCalls();
        Reap();
    });
}

CWorkerChannel::~CWorkerChannel()
{
    Shutdown();
    // Posted texts and queued work that no event loop turn has handled any more.
    for (PendingCall* call : m_calls)
        if (call->Owned())
            delete call;
    m_calls.clear();
    m_wakeNotifier.reset();
    close(m_wakeFd);
}

// --- threads -------------------------------------------------------------------

bool CWorkerChannel::Start(const std::function<void(bool)>& mark, std::function<void()> body)
{
    Reap();
    if (m_shuttingDown)
        return false;
    mark(true);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([this, body = std::move(body), finished]() mutable {
            body();
            // Nothing of the run may outlive the finished flag on this thread.
            body = nullptr;
            finished->store(true);
            Wake();
        });
        m_threads.push_back(WorkerThread{std::move(thread), finished});
    } catch (const std::system_error&) {
        mark(false);
        return false;
    }
    return true;
}

int CWorkerChannel::LiveThreads() const
{
    int live = 0;
    for (const WorkerThread& w : m_threads)
        live += w.finished->load() ? 0 : 1;
    return live;
}

int CWorkerChannel::WaitingCalls()
{
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_calls.begin(), m_calls.end(), [](const PendingCall* c) { return !c->Owned(); }));
}

int CWorkerChannel::Reap()
{
    int joined = 0;
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (it->finished->load()) {
            it->thread.join();   // the thread has nothing left to do but return
            it = m_threads.erase(it);
            ++joined;
        } else {
            ++it;
        }
    }
    if (joined > 0 && !m_shuttingDown)
        emit threadsFinished();
    return joined;
}

void CWorkerChannel::Shutdown(std::atomic<bool>* stop)
{
    m_shuttingDown = true;
    if (stop)
        *stop = true;
    while (LiveThreads() > 0) {
        // The workers' calls are still answered (without running) until they end.
        RunPendingCalls();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    RunPendingCalls();
    Reap();
}

// --- calls ---------------------------------------------------------------------

void CWorkerChannel::SetPostHandler(PostSlot slot, std::function<void(const QString&)> handler)
{
    m_postHandlers[slot] = std::move(handler);
}

void CWorkerChannel::SetBatchHooks(std::function<void()> begin, std::function<void()> end)
{
    m_batchBegin = std::move(begin);
    m_batchEnd = std::move(end);
}

void CWorkerChannel::Wake()
{
    const uint64_t one = 1;
    while (write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CWorkerChannel::OnWake()
{
    uint64_t count = 0;
    while (read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    RunPendingCalls();
    Reap();
}

namespace {
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}
} // namespace

void CWorkerChannel::WaitForUiThread(PendingCall& call)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(&call);
    }
    Wake();
    // The UI thread mostly answers within a few microseconds, sooner than a
    // sleeping thread is woken on a busy run; spin that long before sleeping.
    const auto sleepAfter = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    for (unsigned spins = 1; !call.released.load(std::memory_order_acquire); ++spins) {
        if (spins % 64 == 0 && std::chrono::steady_clock::now() > sleepAfter) {
            std::unique_lock lock(call.mutex);
            call.doneCondition.wait(lock, [&] { return call.done; });
            break;
        }
        CpuRelax();
    }
    // The call lives on this stack: leave only once the UI thread is through with it.
    while (!call.released.load(std::memory_order_acquire))
        CpuRelax();
}

void CWorkerChannel::QueueTask(std::function<void()> task)
{
    auto* call = new PendingCall;
    call->task = std::move(task);
    bool wake = false;
    {
        std::unique_lock lock(m_mutex);
        if (m_queuedTasks.load() >= kQueueLimit) {
            // A full queue does not wait for the UI thread's next look. The worker
            // goes on once half of it has run, not at every task that runs.
            Wake();
            m_queueRoom.wait(lock, [this] { return m_queuedTasks.load() <= kQueueLimit / 2; });
        }
        ++m_queuedTasks;
        // Whoever made the queue non-empty has woken the UI thread already, and
        // while it polls it comes by itself.
        wake = m_calls.empty() && !m_polling;
        m_calls.push_back(call);
    }
    if (wake)
        Wake();
}

void CWorkerChannel::Post(PostSlot slot, QString text)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (PendingCall* queued = m_posted[slot]) {
            queued->text = std::move(text);
            return;
        }
        auto* call = new PendingCall;
        call->postSlot = slot;
        call->text = std::move(text);
        m_posted[slot] = call;
        m_calls.push_back(call);
        wake = !m_polling;
    }
    if (wake)
        Wake();
}

void CWorkerChannel::RunPendingCalls()
{
    // One batch: what is queued now. A worker that keeps queueing must not keep the
    // UI thread here; what comes meanwhile has woken it for the next turn.
    std::deque<PendingCall*> batch;
    bool flowing = false;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_calls);
        for (PendingCall* call : batch) {
            if (call->postSlot >= 0)
                m_posted[call->postSlot] = nullptr;   // a newer text starts a new post
            flowing = flowing || call->Owned();
        }
        // A look that finds nothing ends the polling: the next one wakes us again.
        m_polling = flowing && !m_shuttingDown;
    }
    if (flowing && !m_pollTimer.isActive())
        m_pollTimer.start(kPollMs);
    const bool hooked = !batch.empty() && !m_shuttingDown && m_batchBegin && m_batchEnd;
    if (hooked)
        m_batchBegin();
    for (PendingCall* call : batch) {
        if (call->postSlot >= 0) {
            const auto& handler = m_postHandlers[call->postSlot];
            const QString text = std::move(call->text);
            delete call;
            if (!m_shuttingDown && handler)
                handler(text);
            continue;
        }
        if (call->task) {
            if (!m_shuttingDown)
                call->task();
            delete call;
            // Only a worker that found the queue full waits, until half of it has
            // run; the lock orders this wake-up after its test.
            if (m_queuedTasks.fetch_sub(1) == kQueueLimit / 2 + 1) {
                std::lock_guard lock(m_mutex);
                m_queueRoom.notify_all();
            }
            continue;
        }
        if (!m_shuttingDown)
            call->run(call->work);
        {
            std::lock_guard lock(call->mutex);
            call->done = true;
            call->doneCondition.notify_one();
        }
        call->released.store(true, std::memory_order_release);
    }
    if (hooked)
        m_batchEnd();
}
