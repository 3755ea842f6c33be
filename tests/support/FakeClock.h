#pragma once
// A monotonic clock that moves only when a test moves it. It starts well away from
// zero: the transports take 0 for "never".
#include <atomic>
#include <chrono>
#include <cstdint>

class FakeClock {
public:
    int64_t NowUs() const { return m_nowUs.load(); }
    // Never backwards.
    void SetUs(int64_t us)
    {
        if (us > m_nowUs.load())
            m_nowUs.store(us);
    }
    void Advance(std::chrono::microseconds span) { SetUs(NowUs() + span.count()); }

private:
    std::atomic<int64_t> m_nowUs{1'000'000'000};
};
