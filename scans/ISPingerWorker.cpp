#include "scans/ISPingerWorker.h"

static_assert(EchoReplyBufferMinimum(2) <= ISPingerWorker::kReplySize);

void ISPingerWorker::Run()
{
    // Every request has its handle to itself: a request of a stopped run that is
    // still waiting can never share one with the next run's requests.
    const EchoHandle handle = m_source.open();
    if (handle == kInvalidEchoHandle) {
        // Not sent, not counted: the next tick tries again.
        m_monitor.SendEchoHandleFailure();
        m_running = false;
        return;
    }
    m_session->sent.fetch_add(1);

    // The first two letters of the marker word.
    static constexpr char kPayload[2] = {'Q', 'o'};
    alignas(8) uint8_t replyBuffer[kReplySize] = {};
    const uint32_t replies = m_source.send(handle, m_session->target, kPayload, sizeof kPayload,
                                           replyBuffer, sizeof replyBuffer, kTimeoutMs);
    const auto& reply = *reinterpret_cast<const EchoReply*>(replyBuffer);
    const bool answered = replies > 0 && reply.address == m_session->target;
    if (answered)
        m_session->answered.fetch_add(1);
    m_session->lastAnswered = answered;

    m_monitor.SendRequestDone(*m_session, answered ? std::optional<int>(int(reply.roundTripTime)) : std::nullopt);
    m_source.close(handle);
    m_running = false;
}
