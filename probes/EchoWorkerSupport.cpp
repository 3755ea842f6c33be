/*
 * Manages the echo handle that workers share through one atomic slot, and turns a reply into the
 * status text, latency sample and rows of a run. The slot is filled by the open call and emptied
 * by the close call; the other functions keep no state and only convert their arguments.
 */
#include "probes/EchoWorkerSupport.h"

#include "output/TextFormat.h"
#include "platform/InetAddr.h"

#include <cstring>

// The slot is written only after a successful open, so a failure leaves it none and the next call
// tries again.
bool OpenForegroundEchoHandle(IRunReporter& reporter, const QString& failureText)
{
    std::atomic<EchoHandle>& slot = reporter.EchoHandleSlot();
    if (slot.load() != kInvalidEchoHandle)
        return true;
    const EchoHandle handle = IcmpCreateFile();
    if (handle == kInvalidEchoHandle) {
        reporter.SendProblem(failureText + QLatin1Char('\n') + EchoHandleFailureHint());
        return false;
    }
    slot = handle;
    return true;
}

void CloseEchoHandleSlot(std::atomic<EchoHandle>& handle)
{
    const EchoHandle h = handle.load();
    if (h != kInvalidEchoHandle && IcmpCloseHandle(h))
        handle = kInvalidEchoHandle;
}

QString PingingStatusText(const RunTarget& target, uint32_t displayAddress)
{
    if (target.targetWasAName)
        return FormatText(QStringLiteral("Pinging  %s  [%s]...."),
                          {target.hostText, InetNtoa(displayAddress)});
    return FormatText(QStringLiteral("Pinging  %s...."), {target.hostText});
}

// The reply count is tested first: the status matters only when nothing was counted. Only an
// answer from the target itself keeps its round trip.
PingSample PingSampleOf(uint32_t replies, const EchoReply& reply, uint32_t rttUs, uint32_t target, bool stopping)
{
    if (replies > 0)
        return reply.address == target ? PingSample{LatencyOutcome::Answered, rttUs}
                                       : PingSample{LatencyOutcome::RouterError, 0};
    if (reply.status == kIpRequestTimedOut)
        return {LatencyOutcome::TimedOut, 0};
    // Without stopping, the same status falls through and counts as lost.
    if (reply.status == kIpGeneralFailure && stopping)
        return {};
    // Nothing sent (no route, no handle) is lost as well.
    return {LatencyOutcome::RouterError, 0};
}

RunEvent PingReplyEvent(uint32_t packet, const EchoReply& reply)
{
    // The two zero bytes after the Ping String are not counted as received data.
    const uint32_t bytes = reply.dataSize >= 2 ? uint32_t(reply.dataSize) - 2 : 0;
    // With 34 data bytes the row says 32; with 0 or 1 it says 0, as the unsigned subtraction would
    // wrap.
    return RunEvents::PingReply{packet, reply.address, reply.roundTripTime, uint32_t(reply.options.ttl), bytes};
}

RunEvent ReturnedDataEvent(const EchoReply& reply)
{
    const char* data = reinterpret_cast<const char*>(reply.data());
    // The length is bounded by dataSize because the data need not contain a zero.
    const qsizetype length = qsizetype(strnlen(data, reply.dataSize));
    return RunEvents::ReturnedData{QString::fromLocal8Bit(data, length)};
}
