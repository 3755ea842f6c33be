#pragma once
// Name and reverse lookups of a scan, run ahead of its send window by a bounded
// set of threads, so that a slow name server does not hold a wide scan to one
// lookup at a time.
//
// Threads
// - Any thread may call the pool and its clients.
// - A sink is called on a pool thread, one client's batches never at once, with
//   the lookups that ended, in the order they ended (not the order submitted).
//   From inside a sink a caller may Submit and Cancel on any client; it must not
//   destroy the client the batch is for.
// - Once a client's destructor has returned, its sink is never called again; its
//   queued lookups go, running ones end unheard (a resolver call cannot be cut
//   short).
#include "platform/HostLookup.h"
#include "platform/IpAddress.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

struct LookupRequest {
    bool byName = true;
    QString name;          // byName
    IpAddress address;     // reverse
    uint64_t tag = 0;      // the caller's, given back
};

struct LookupResult {
    uint64_t tag = 0;
    int error = 0;         // 0, or the socket-layer code (11001 host not found, ...)
    HostEntry entry;
};

class ILookupSink {
public:
    virtual ~ILookupSink() = default;
    virtual void LookupResults(std::span<const LookupResult> results) = 0;
};

class LookupPool {
public:
    // One blocking lookup; 0 or an error code. Tests give their own.
    using Resolver = std::function<int(const LookupRequest&, HostEntry*)>;
    static constexpr int kDefaultThreads = 16;

    explicit LookupPool(int threads = kDefaultThreads, Resolver resolver = DefaultResolver);
    // Waits for running resolver calls; the clients must be gone.
    ~LookupPool();
    LookupPool(const LookupPool&) = delete;
    LookupPool& operator=(const LookupPool&) = delete;

    // LookupHostByName / LookupHostByAddr; an IPv6 address has no reverse lookup
    // here yet (WSANO_DATA).
    static int DefaultResolver(const LookupRequest& request, HostEntry* entry);

    class Client {
    public:
        ~Client();
        // Queued behind the client's earlier lookups (and beside other clients').
        void Submit(std::span<const LookupRequest> requests);
        void Submit(const LookupRequest& request) { Submit(std::span<const LookupRequest>(&request, 1)); }
        // A queued lookup goes without a result; a running one's result is dropped.
        void Cancel(uint64_t tag);
        void CancelAll();

    private:
        friend class LookupPool;
        Client(LookupPool& pool, ILookupSink& sink) : m_pool(pool), m_sink(sink) {}
        LookupPool& m_pool;
        ILookupSink& m_sink;
        std::mutex m_deliver;          // held while its sink runs
        bool m_closed = false;         // under the pool's mutex
        int m_delivering = 0;          // under the pool's mutex
        std::vector<uint64_t> m_canceledRunning;  // under the pool's mutex
    };
    std::unique_ptr<Client> OpenClient(ILookupSink& sink);

    // Lookups queued and running, of every client.
    size_t Pending() const;

private:
    struct Job {
        Client* client = nullptr;
        LookupRequest request;
    };
    void Work();

    const Resolver m_resolver;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    size_t m_running = 0;
    std::vector<std::pair<Client*, uint64_t>> m_runningJobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
