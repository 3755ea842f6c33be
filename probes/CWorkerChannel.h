#pragma once
// How worker threads reach the UI thread, and the one place that starts, tracks and
// joins them. Every kind of run (ping, trace, the scans, the ISPinger) shares one.
//
// A worker's Call blocks until the UI thread has run it, so what it hands over may
// live on the worker's stack. A Queue is work that nobody waits for, run in order
// with the calls: a stream of rows costs the worker no round trip each, and the UI
// thread takes them in batches. A Post is a text that nobody waits for: it queues
// behind what was sent before it, and one not yet handled is replaced by a newer one
// of its slot (a status text per request must not cost the worker a wait).
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

class CWorkerChannel : public QObject {
    Q_OBJECT
public:
    // Posted texts: the foreground status and the ISPinger's own status.
    enum PostSlot { kForegroundStatus = 0, kIspStatus = 1, kPostSlots = 2 };

    explicit CWorkerChannel(QObject* parent = nullptr);
    // Shuts down (see Shutdown) if nobody did.
    ~CWorkerChannel() override;

    // --- UI thread ---------------------------------------------------------------
    // Starts body on a thread of its own. `running` goes up before the thread exists,
    // so that a cancel or the closing wait in between cannot take the run for idle;
    // the body lowers it. False, with `running` lowered, when no thread could start.
    bool Start(std::atomic<bool>& running, std::function<void()> body)
    {
        return Start([&running](bool up) { running = up; }, std::move(body));
    }
    // The same with a mark of the caller's: mark(true) before the thread exists,
    // mark(false) when none could start.
    bool Start(const std::function<void(bool)>& mark, std::function<void()> body);
    // Threads started that have not returned yet.
    int LiveThreads() const;
    // Workers waiting in a Call the UI thread has not taken yet: a test drives a run
    // into the phase past its last cancel check with it.
    int WaitingCalls();
    // What a posted text of the slot does once it reaches the UI thread.
    void SetPostHandler(PostSlot slot, std::function<void(const QString&)> handler);
    // Run before and after each batch the UI thread takes: what every row of a batch
    // would redo (measuring the text, checking the log's name) is done once per batch.
    void SetBatchHooks(std::function<void()> begin, std::function<void()> end);
    // From now on calls release their workers without running: the window behind
    // them may be going. Raises `stop`, then waits, serving events, until every
    // thread has returned, and joins them. Safe to call more than once.
    void Shutdown(std::atomic<bool>* stop = nullptr);
    bool ShuttingDown() const { return m_shuttingDown; }

    // --- Worker threads ------------------------------------------------------------
    // Runs work on the UI thread and returns once it has run (or was dropped by Shutdown).
    template <class Work> void Call(Work&& work)
    {
        PendingCall call;
        call.run = [](void* w) { (*static_cast<std::remove_reference_t<Work>*>(w))(); };
        call.work = &work;
        WaitForUiThread(call);
    }
    // Runs work on the UI thread later, in order with what is sent before and after
    // it; returns at once unless the worker is kQueueLimit ahead of the UI thread,
    // then it waits for room. Dropped unrun once shutting down.
    template <class Work> void Queue(Work&& work) { QueueTask(std::function<void()>(std::forward<Work>(work))); }
    static constexpr int kQueueLimit = 256;
    void Post(PostSlot slot, QString text);

signals:
    // Threads have returned and been joined (never sent while shutting down). It may
    // be sent from inside Start: whoever starts a thread in answer connects queued.
    void threadsFinished();

private:
    struct PendingCall {
        void (*run)(void*) = nullptr;
        void* work = nullptr;
        std::mutex mutex;
        std::condition_variable doneCondition;
        bool done = false;
        std::atomic<bool> released{false};   // the UI thread has let go of the call
        int postSlot = -1;                    // >= 0: a posted text the UI thread frees
        QString text;
        std::function<void()> task;           // queued work, freed by the UI thread
        bool Owned() const { return postSlot >= 0 || task; }
    };
    struct WorkerThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void WaitForUiThread(PendingCall& call);
    void QueueTask(std::function<void()> task);
    void Wake();
    void OnWake();
    void RunPendingCalls();
    // Joins the threads that have returned; how many.
    int Reap();

    int m_wakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_wakeNotifier;
    std::mutex m_mutex;
    std::deque<PendingCall*> m_calls;
    std::array<PendingCall*, kPostSlots> m_posted{};   // queued and not yet handled
    std::atomic<int> m_queuedTasks{0};                 // Queue()d and not yet released
    std::condition_variable m_queueRoom;               // under m_mutex
    // While posts and queued work keep coming, the UI thread looks for them every
    // kPollMs instead of being woken for each: a wake-up costs more than a row.
    static constexpr int kPollMs = 4;
    bool m_polling = false;                            // under m_mutex, written by the UI thread
    QTimer m_pollTimer;
    std::array<std::function<void(const QString&)>, kPostSlots> m_postHandlers;
    std::function<void()> m_batchBegin;
    std::function<void()> m_batchEnd;
    std::list<WorkerThread> m_threads;
    bool m_shuttingDown = false;
};
