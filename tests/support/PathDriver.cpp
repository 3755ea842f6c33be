/*
 * Drives a path run with a waker thread and collects what the run reports. The run asks for a time
 * through WakeAt, WakeLoop calls Wake once that time has come, and finished rounds wake
 * WaitRounds. m_mutex guards the state shared by the callbacks, the waker and the test.
 */
#include "PathDriver.h"

PathDriver::PathDriver(IEchoTransport& transport, const PathParameters& parameters, uint64_t stamp)
    : m_transport(transport), m_run(transport, parameters, stamp, *this)
{
}

PathDriver::~PathDriver()
{
    Stop();
}

void PathDriver::Start()
{
    m_waker = std::thread([this] { WakeLoop(); });
    m_run.Start();
}

bool PathDriver::WaitRounds(uint64_t rounds, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_rounds.size() >= rounds; });
}

void PathDriver::Stop()
{
    // Called without m_mutex, which the run's callbacks take.
    m_run.Cancel();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    // Not joinable without a Start or after an earlier Stop, so the destructor may call Stop
    // again.
    if (m_waker.joinable())
        m_waker.join();
}

std::vector<PathRoundResult> PathDriver::Rounds() const
{
    std::lock_guard lock(m_mutex);
    return m_rounds;
}

std::vector<PathDriver::Late> PathDriver::LateAnswers() const
{
    std::lock_guard lock(m_mutex);
    return m_late;
}

std::vector<int64_t> PathDriver::FinishedUs() const
{
    std::lock_guard lock(m_mutex);
    return m_finishedUs;
}

void PathDriver::RoundFinished(const PathRoundResult& round)
{
    const int64_t now = m_transport.NowUs();
    {
        std::lock_guard lock(m_mutex);
        m_rounds.push_back(round);
        m_finishedUs.push_back(now);
    }
    m_changed.notify_all();
}

void PathDriver::LateAnswer(uint64_t round, int hop, const IpAddress& from, uint32_t)
{
    std::lock_guard lock(m_mutex);
    m_late.push_back({round, hop, from});
}

void PathDriver::WakeAt(int64_t atUs)
{
    {
        std::lock_guard lock(m_mutex);
        m_wakeAtUs = atUs;
    }
    m_changed.notify_all();
}

void PathDriver::WakeLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        const int64_t at = m_wakeAtUs;
        const int64_t now = m_transport.NowUs();
        // 0 means no wake-up is asked for. One due in 200,000 us is waited for in slices of at
        // most 50,000, with the clock read again after each.
        if (at == 0 || at > now) {
            // Bounded waits: a wake-up asked meanwhile, or the clock, ends them.
            const auto wait = std::chrono::microseconds(at == 0 ? 50'000 : std::min<int64_t>(at - now, 50'000));
            m_changed.wait_for(lock, wait);
            continue;
        }
        // Cleared before Wake, so a new time set during that call is kept. The lock is released
        // because WakeAt takes it too.
        m_wakeAtUs = 0;
        lock.unlock();
        m_run.Wake();
        lock.lock();
    }
}
