/*
 * Sends a scan's single echo requests and closes a scan down in a fixed order. A worker calls
 * PingScanTarget while the reporter's handle slot is open, then WriteScanEndLine if the scan ran,
 * and EndScan last, which closes that slot.
 */
#include "scans/ScanWorkerSupport.h"

#include "platform/EchoService.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/RunState.h"

#include <algorithm>

std::optional<uint32_t> PingScanTarget(IRunReporter& reporter, uint32_t target,
                                       const std::array<uint8_t, 2>& payload, int timeoutSeconds,
                                       ScanAnswer* answer)
{
    constexpr uint32_t kReplySize = 30;
    alignas(8) uint8_t replyBuffer[kReplySize] = {};
    const EchoReply& reply = *reinterpret_cast<const EchoReply*>(replyBuffer);
    uint32_t roundTripMicros = 0;
    // The timeout goes out in milliseconds: 2 seconds become 2000, and a negative value counts as
    // 0.
    const uint32_t replies =
        IcmpSendEchoTimed(reporter.EchoHandleSlot().load(), target, payload.data(), uint16_t(payload.size()),
                          nullptr, replyBuffer, kReplySize, uint32_t(std::max(0, timeoutSeconds)) * 1000u,
                          &roundTripMicros);
    // Filled before the answer is judged, so a reply from another address still reaches the run's
    // record although the caller gets nullopt.
    if (answer) {
        answer->reply = reply;
        answer->replies = replies;
        answer->roundTripMicros = roundTripMicros;
    }
    if (replies > 0 && reply.address == target)
        return reply.roundTripTime;
    return std::nullopt;
}

void WriteScanEndLine(IRunReporter& reporter, RunEvents::ScanEnd::Scan scan)
{
    // Waits: the run is over on screen too before its flags go down.
    reporter.Send(RunEvents::ScanEnd{scan, reporter.Runs().CancelRequested()});
}

void EndScan(IRunReporter& reporter, ForegroundRun scan, bool ran)
{
    RunState& runs = reporter.Runs();
    // The handle is closed while the run still counts as active; the run's flag goes down after
    // it.
    CloseEchoHandleSlot(reporter.EchoHandleSlot());
    runs.End(scan);
    if (!ran)
        reporter.Send(RunSignal::Refresh);
    else if (!runs.appClosing)
        reporter.SendStatus(QStringLiteral("Ready"));
}
