/*
 * Feeds a fixed list of requests to one client, a window at a time. Start submits the first batch,
 * and each EchoResults call then submits as many new requests as it saw end, while waiting tests
 * are woken through m_changed. m_mutex guards the counters and results shared by both threads.
 */
#include "support/EchoWindow.h"

EchoWindow::EchoWindow(IEchoTransport& transport, std::vector<EchoRequest> requests, size_t width,
                       std::chrono::microseconds interval)
    : m_requests(std::move(requests)), m_width(width), m_finals(m_requests.size()),
      m_finalCounts(m_requests.size(), 0)
{
    for (size_t i = 0; i < m_requests.size(); ++i)
        m_requests[i].tag = i;
    m_client = transport.OpenClient(*this);
    m_client->SetInterval(interval);
}

EchoWindow::~EchoWindow()
{
    CloseClient();
}

void EchoWindow::CloseClient()
{
    std::unique_ptr<IEchoClient> client;
    {
        // The client is taken out under the lock but destroyed outside it, so a callback that
        // needs m_mutex can still finish meanwhile. A second call swaps out null and does nothing.
        std::lock_guard lock(m_mutex);
        client.swap(m_client);
    }
    client.reset();
}

void EchoWindow::Start()
{
    // The lock is held over Submit, so results arriving on another thread wait until m_next is
    // set.
    std::lock_guard lock(m_mutex);
    const size_t n = std::min(m_width, m_requests.size());
    m_client->Submit(std::span<const EchoRequest>(m_requests.data(), n));
    m_next = n;
}

void EchoWindow::EchoResults(std::span<const EchoResult> results)
{
    std::lock_guard lock(m_mutex);
    size_t ended = 0;
    for (const EchoResult& r : results) {
        if (r.tag >= m_requests.size())
            continue;
        if (r.outcome == EchoOutcome::Late) {
            m_lates.push_back(r);
            continue;
        }
        // Only the first final result of a tag counts as done and frees a slot; repeats just raise
        // its count.
        if (m_finalCounts[r.tag]++ == 0) {
            m_finals[r.tag] = r;
            ++m_done;
            ++ended;
        }
    }
    // With 10 requests and width 3, m_next starts at 3; two endings give min(2, 7) = 2, so indexes
    // 3 and 4 go out and m_next becomes 5. After CancelAll the remainder is 0.
    const size_t more = std::min(ended, m_requests.size() - m_next);
    if (more && m_client) {
        m_client->Submit(std::span<const EchoRequest>(m_requests.data() + m_next, more));
        m_next += more;
    }
    m_changed.notify_all();
}

void EchoWindow::EchoReceiveOverflow(uint64_t dropped)
{
    std::lock_guard lock(m_mutex);
    m_overflows += dropped;
}

bool EchoWindow::Wait(std::chrono::milliseconds limit)
{
    return WaitFor(m_requests.size(), limit);
}

bool EchoWindow::WaitFor(size_t n, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_done >= n; });
}

void EchoWindow::CancelAll()
{
    std::lock_guard lock(m_mutex);
    m_next = m_requests.size();   // nothing more goes out
    if (m_client)
        m_client->CancelAll();
}

std::vector<EchoResult> EchoWindow::Finals() const
{
    std::lock_guard lock(m_mutex);
    return m_finals;
}

std::vector<EchoResult> EchoWindow::Lates() const
{
    std::lock_guard lock(m_mutex);
    return m_lates;
}

std::vector<int> EchoWindow::FinalCounts() const
{
    std::lock_guard lock(m_mutex);
    return m_finalCounts;
}

uint64_t EchoWindow::Overflows() const
{
    std::lock_guard lock(m_mutex);
    return m_overflows;
}

size_t EchoWindow::Done() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}
