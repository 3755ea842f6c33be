#pragma once
// One request of the ISPinger on a thread of its own: one echo request of two bytes
// to the server, counted in the run it belongs to.
#include "output/RunRecord.h"
#include "platform/EchoService.h"
#include "probes/LatencySample.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The counts of one run of the monitor, from its start to its stop. Each start
// makes a new one: a request still in flight from the run before counts in that
// run, never in the new one. Written by the run's workers, read by the UI thread.
struct IspSession {
    uint32_t target = 0;   // network byte order; set before the first request
    std::atomic<int64_t> sent{0};
    std::atomic<int64_t> answered{0};
    std::atomic<bool> lastAnswered{false};
    RunStamp records;      // set before the first request
};

// Where the requests go: the echo service, unless a test scripts the answers.
struct IspEchoSource {
    std::function<EchoHandle()> open = [] { return IcmpCreateFile(); };
    std::function<uint32_t(EchoHandle handle, uint32_t destination, const void* data, uint16_t size,
                           void* reply, uint32_t replySize, uint32_t timeoutMs, uint32_t* roundTripMicros)>
        send = [](EchoHandle handle, uint32_t destination, const void* data, uint16_t size, void* reply,
                  uint32_t replySize, uint32_t timeoutMs, uint32_t* roundTripMicros) {
            return IcmpSendEchoTimed(handle, destination, data, size, nullptr, reply, replySize, timeoutMs,
                                     roundTripMicros);
        };
    std::function<bool(EchoHandle)> close = [](EchoHandle handle) { return IcmpCloseHandle(handle); };
};

// The monitor's side of a request: the ISPinger implements it. Each call blocks
// until the UI thread has handled it.
class IIspReporter {
public:
    virtual ~IIspReporter() = default;
    virtual void SendRequestDone(const IspSession& session) = 0;
    // The same, with the request's record and latency handled in the same call.
    virtual void SendRequestDone(const IspSession& session, RunRecord record, PingSample sample)
    {
        (void)record;
        (void)sample;
        SendRequestDone(session);
    }
    // The request could not go.
    virtual void SendEchoHandleFailure() = 0;
};

class ISPingerWorker {
public:
    static constexpr uint32_t kTimeoutMs = 2000;
    // Room for one reply record and the two bytes it echoes.
    static constexpr uint32_t kReplySize = 30;

    ISPingerWorker(IIspReporter& monitor, std::shared_ptr<IspSession> session, IspEchoSource source,
                   std::atomic<bool>& running)
        : m_monitor(monitor), m_session(std::move(session)), m_source(std::move(source)), m_running(running)
    {
    }
    // Opens its own echo handle, sends, reports, closes the handle, then lowers
    // `running` (raised by the UI thread before the thread started).
    void Run();

private:
    IIspReporter& m_monitor;
    std::shared_ptr<IspSession> m_session;
    IspEchoSource m_source;
    std::atomic<bool>& m_running;
};
