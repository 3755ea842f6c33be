#pragma once
// Drives a list of echo requests through one client of a transport, keeping at most
// `width` of them outstanding (the next one goes when one ends), and keeps every
// result. The sink runs on the transport's thread; the test waits on its own.
#include "probes/IEchoTransport.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

class EchoWindow : public IEchoSink {
public:
    // Tags are the requests' indexes; a request's own tag is overwritten.
    EchoWindow(IEchoTransport& transport, std::vector<EchoRequest> requests, size_t width,
               std::chrono::microseconds interval = std::chrono::microseconds(1000));
    ~EchoWindow() override;

    void Start();
    // True once every request has its final result; false at the limit.
    bool Wait(std::chrono::milliseconds limit);
    // Until n requests have their final result.
    bool WaitFor(size_t n, std::chrono::milliseconds limit);
    void CancelAll();
    void CloseClient();

    // Copies, taken under the lock.
    std::vector<EchoResult> Finals() const;      // by tag (index); outcome Late never
    std::vector<EchoResult> Lates() const;
    std::vector<int> FinalCounts() const;        // per tag: results that were final
    uint64_t Overflows() const;
    size_t Done() const;

    void EchoResults(std::span<const EchoResult> results) override;
    void EchoReceiveOverflow(uint64_t dropped) override;

private:
    std::vector<EchoRequest> m_requests;
    const size_t m_width;
    std::unique_ptr<IEchoClient> m_client;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_next = 0;
    size_t m_done = 0;
    std::vector<EchoResult> m_finals;
    std::vector<int> m_finalCounts;
    std::vector<EchoResult> m_lates;
    uint64_t m_overflows = 0;
};
