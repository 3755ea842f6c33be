/*
 * Runs blocking lookups on worker threads and hands each result to the sink of the client that
 * asked. A lookup goes from the shared queue to the running list, through the resolver without a
 * lock, and then to the sink unless it was canceled or its client closed. The pool's mutex guards
 * the queue, the lists and the state of every client; a client's own mutex only keeps its sink
 * calls apart. One condition variable serves both idle workers and client destructors that wait
 * for their last jobs.
 */
#include "probes/LookupPool.h"

#include "platform/WinsockCodes.h"

#include <algorithm>

LookupPool::LookupPool(int threads, Resolver resolver) : m_resolver(std::move(resolver))
{
    // At least one thread, even for a count of 0 or less, or queued lookups would never run.
    // m_threads is the last member, so the mutex, the queue and the resolver exist before a worker
    // uses them.
    for (int i = 0; i < std::max(threads, 1); ++i)
        m_threads.emplace_back([this] { Work(); });
}

LookupPool::~LookupPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Only lookups not yet started go; the joins below wait for the running ones.
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

int LookupPool::DefaultResolver(const LookupRequest& request, HostEntry* entry)
{
    if (request.byName)
        return LookupHostByName(request.name, entry);
    if (!request.address.IsV4())
        return WSANO_DATA;
    return LookupHostByAddr(request.address.V4Network(), entry);
}

std::unique_ptr<LookupPool::Client> LookupPool::OpenClient(ILookupSink& sink)
{
    return std::unique_ptr<Client>(new Client(*this, sink));
}

size_t LookupPool::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size() + m_running;
}

void LookupPool::Work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // Counted until the sink has returned, so Pending() includes a result being delivered;
            // the entry in m_runningJobs goes as soon as the resolver is done.
            ++m_running;
            m_runningJobs.emplace_back(job.client, job.request.tag);
        }
        LookupResult result;
        result.tag = job.request.tag;
        result.error = m_resolver(job.request, &result.entry);
        Client* client = job.client;
        bool deliver;
        {
            std::lock_guard lock(m_mutex);
            const auto it = std::find(m_runningJobs.begin(), m_runningJobs.end(),
                                      std::make_pair(client, job.request.tag));
            if (it != m_runningJobs.end())
                m_runningJobs.erase(it);
            // The client is still alive here: the job leaves m_runningJobs and enters m_delivering
            // under one lock, so its destructor never sees a moment without either.
            auto& canceled = client->m_canceledRunning;
            const auto c = std::find(canceled.begin(), canceled.end(), job.request.tag);
            deliver = !client->m_closed && c == canceled.end();
            if (c != canceled.end())
                canceled.erase(c);
            // The client's destructor waits while this counts.
            if (deliver)
                ++client->m_delivering;
        }
        if (deliver) {
            // One batch of a client at a time. A sink may call Submit, which takes
            // the pool's lock: never wait for this one while holding that.
            std::lock_guard one(client->m_deliver);
            // The client may have closed while this thread waited for m_deliver, so the flag is
            // read again.
            bool closed;
            {
                std::lock_guard lock(m_mutex);
                closed = client->m_closed;
            }
            if (!closed)
                client->m_sink.LookupResults(std::span<const LookupResult>(&result, 1));
        }
        {
            std::lock_guard lock(m_mutex);
            --m_running;
            // m_deliver is already released: once this count is 0 the client may be destroyed and
            // must not be touched.
            if (deliver)
                --client->m_delivering;
        }
        m_wake.notify_all();
    }
}

LookupPool::Client::~Client()
{
    std::unique_lock lock(m_pool.m_mutex);
    m_closed = true;
    auto& q = m_pool.m_queue;
    q.erase(std::remove_if(q.begin(), q.end(), [this](const Job& j) { return j.client == this; }), q.end());
    // Jobs of ours still running, and a delivery under way, hold a pointer to us.
    m_pool.m_wake.wait(lock, [this] {
        return m_delivering == 0
               && std::none_of(m_pool.m_runningJobs.begin(), m_pool.m_runningJobs.end(),
                               [this](const auto& j) { return j.first == this; });
    });
}

void LookupPool::Client::Submit(std::span<const LookupRequest> requests)
{
    {
        std::lock_guard lock(m_pool.m_mutex);
        if (m_closed || m_pool.m_stop)
            return;
        for (const LookupRequest& r : requests)
            m_pool.m_queue.push_back({this, r});
    }
    // Not notify_one: it could wake a client destructor waiting on the same variable, and no
    // worker would take the job.
    m_pool.m_wake.notify_all();
}

void LookupPool::Client::Cancel(uint64_t tag)
{
    std::lock_guard lock(m_pool.m_mutex);
    auto& q = m_pool.m_queue;
    // Only the first queued match goes. A running lookup with the same tag is marked only when
    // none is queued.
    const auto it = std::find_if(q.begin(), q.end(), [&](const Job& j) { return j.client == this && j.request.tag == tag; });
    if (it != q.end()) {
        q.erase(it);
        return;
    }
    if (std::find(m_pool.m_runningJobs.begin(), m_pool.m_runningJobs.end(), std::make_pair(this, tag))
        != m_pool.m_runningJobs.end())
        m_canceledRunning.push_back(tag);
}

void LookupPool::Client::CancelAll()
{
    std::lock_guard lock(m_pool.m_mutex);
    auto& q = m_pool.m_queue;
    q.erase(std::remove_if(q.begin(), q.end(), [this](const Job& j) { return j.client == this; }), q.end());
    for (const auto& [client, tag] : m_pool.m_runningJobs) {
        if (client == this)
            m_canceledRunning.push_back(tag);
    }
}
