#pragma once
// A path run over a real transport, as its owner drives it: a thread of its own
// wakes the run when it asked, the rounds and late answers are kept in order.
#include "probes/PathRun.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class PathDriver : public IPathRunListener
{
public:
    struct Late
    {
        uint64_t round;
        int hop;
        IpAddress from;
    };

    PathDriver(IEchoTransport& transport, const PathParameters& parameters,
               uint64_t stamp = 0x4b56585054455354ull);
    // Cancels the run if it still goes.
    ~PathDriver() override;

    void Start();
    // True once `rounds` rounds finished; false when the limit came first.
    bool WaitRounds(uint64_t rounds, std::chrono::milliseconds limit);
    // Cancels, then waits for the wake thread.
    void Stop();

    std::vector<PathRoundResult> Rounds() const;
    std::vector<Late> LateAnswers() const;
    // When the run finished each round, on the transport's clock.
    std::vector<int64_t> FinishedUs() const;

    void RoundFinished(const PathRoundResult& round) override;
    void LateAnswer(uint64_t round, int hop, const IpAddress& from, uint32_t rttUs) override;
    void WakeAt(int64_t atUs) override;

private:
    void WakeLoop();

    IEchoTransport& m_transport;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PathRoundResult> m_rounds;
    std::vector<int64_t> m_finishedUs;
    std::vector<Late> m_late;
    int64_t m_wakeAtUs = 0;
    bool m_stop = false;
    std::thread m_waker;
    // Last, so that it goes first: its end waits for a delivery under way, which
    // still reaches the members above.
    PathRun m_run;
};
