#include "scans/ISPingerWorker.h"

#include "output/RecordMakers.h"
#include "probes/EchoWorkerSupport.h"

#include <QDateTime>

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
    const int64_t sequence = m_session->sent.fetch_add(1) + 1;

    // The first two letters of the marker word.
    static constexpr char kPayload[2] = {'Q', 'o'};
    alignas(8) uint8_t replyBuffer[kReplySize] = {};
    uint32_t rttUs = 0;
    const uint32_t replies = m_source.send(handle, m_session->target, kPayload, sizeof kPayload,
                                           replyBuffer, sizeof replyBuffer, kTimeoutMs, &rttUs);
    const auto& reply = *reinterpret_cast<const EchoReply*>(replyBuffer);
    const bool answered = replies > 0 && reply.address == m_session->target;
    if (answered)
        m_session->answered.fetch_add(1);
    m_session->lastAnswered = answered;

    m_monitor.SendRequestDone(*m_session,
                              EchoRecord(m_session->records, uint32_t(sequence), m_session->target, replies, reply,
                                         QDateTime::currentMSecsSinceEpoch(), replies > 0 ? rttUs : kRecordNoRtt),
                              PingSampleOf(replies, reply, rttUs, m_session->target, false));
    m_source.close(handle);
    m_running = false;
}
