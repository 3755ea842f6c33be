#include "probes/TraceWorker.h"

#include "output/RecordMakers.h"
#include "output/RtfEscape.h"
#include "output/TextFormat.h"
#include "platform/HostLookup.h"
#include "platform/InetAddr.h"
#include "probes/EchoStatusText.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/PingRequest.h"
#include "probes/RunState.h"
#include "resources/StringTable.h"
#include "settings/COptionState.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kContactTimeoutMs = 1500;
constexpr int kContactAttempts = 2;
constexpr int kTraceBufferSize = 64;

} // namespace

void TraceWorker::Run()
{
    RunState& runs = m_reporter.Runs();
    COptionState& optionState = m_reporter.OptionState();
    std::atomic<EchoHandle>& handle = m_reporter.EchoHandleSlot();
    const auto canceled = [&] {
        m_reporter.SendResult(QStringLiteral("{Trace canceled} \\par }"), QString(), ResultStyle::BoldRed);
    };

    if (runs.cancelRequested || runs.appClosing) {
        runs.traceActive = false;
        runs.traceWorkerRunning = false;
        return;
    }
    runs.traceWorkerRunning = true;

    alignas(8) uint8_t data[kTraceBufferSize] = {};
    alignas(8) uint8_t replyBuffer[kTraceBufferSize] = {};
    const EchoReply& reply = *reinterpret_cast<const EchoReply*>(replyBuffer);
    const PingRequest request = PrepareMarkerRequest(data);
    const uint32_t destination = m_target.destination;

    [&] {
        if (!OpenForegroundEchoHandle(m_reporter))
            return;

        // Contact phase: does the host answer at all?
        m_reporter.SendStatus(
            m_target.targetWasAName
                ? FormatText(QStringLiteral("Contacting host %s [%s]...."),
                             {m_target.hostText, InetNtoa(runs.displayAddress)})
                : FormatText(QStringLiteral("Contacting host %s...."), {m_target.hostText}));
        bool contacted = false;
        for (int attempt = 0; attempt < kContactAttempts; ++attempt) {
            if (runs.cancelRequested) {
                canceled();
                return;
            }
            if (runs.appClosing)
                break;
            std::memset(replyBuffer, 0, sizeof replyBuffer);
            const uint32_t replies = IcmpSendEcho(handle.load(), destination, data, request.requestSize,
                                                  nullptr, replyBuffer, request.replySize,
                                                  kContactTimeoutMs);
            runs.replies = replies;
            if (replies > 0 && reply.address == destination) {
                m_reporter.SendStatus(QStringLiteral("Host contacted"));
                contacted = true;
                break;
            }
        }
        if (runs.cancelRequested || runs.appClosing) {
            canceled();
            return;
        }
        CloseEchoHandleSlot(handle);
        if (!contacted) {
            const QString hostRtf = RtfEscape(m_target.hostText);
            m_reporter.SendResult(QStringLiteral("{%s could not be contacted.} \\par }"), hostRtf, ResultStyle::Red);
            m_reporter.SendStatus(
                FormatText(QStringLiteral("%s could not be contacted."), {m_target.hostText}));
            m_reporter.SendResult(QStringLiteral(" \\par }"), QString(), ResultStyle::Unchanged);
        }
        if (!OpenForegroundEchoHandle(m_reporter))
            return;

        // The hops.
        Options options = optionState.Snapshot();
        const bool dnsHeading = options.m_traceDns;
        m_reporter.SendResult(LoadString(dnsHeading ? kTplTraceHeadingDns : kTplTraceHeading),
                              QString(), ResultStyle::Heading);
        const RunStamp stamp = m_reporter.BeginRecords(RunKind::Trace, m_target.hostText);
        bool reached = false;
        uint32_t hop = 0;
        if (optionState.Snapshot().m_hops > 0) {
            do {
                ++hop;
                EchoRequestOptions requestOptions;
                requestOptions.ttl = uint8_t(hop);
                requestOptions.flags = 0;
                std::memset(replyBuffer, 0, sizeof replyBuffer);
                m_reporter.SendStatus(QStringLiteral("Tracing: Pinging hop ") +
                                        FormatText(QStringLiteral("%u"), {uint32_t(hop & 0xFF)}) +
                                        QStringLiteral("..."));
                runs.displayAddress = destination;
                if (runs.cancelRequested || runs.appClosing || handle.load() == kInvalidEchoHandle)
                    break;
                options = optionState.Snapshot();
                // The row shows whole ms; the record keeps the microseconds.
                uint32_t rttUs = 0;
                const uint32_t replies =
                    IcmpSendEchoTimed(handle.load(), destination, data, request.requestSize, &requestOptions,
                                      replyBuffer, request.replySize,
                                      uint32_t(std::max(0, options.m_timeout)) * 1000u, &rttUs);
                runs.replies = replies;
                options = optionState.Snapshot();
                if (replies > 0) {
                    const uint32_t address = reply.address;
                    const QString dotted = InetNtoa(address);
                    runs.displayAddress = address;
                    QString row;
                    HostEntry entry;
                    if (options.m_traceDns) {
                        m_reporter.SendStatus(QStringLiteral("Looking up DNS name for hop ") +
                                                FormatText(QStringLiteral("%u"), {hop}) +
                                                QStringLiteral(" [") + dotted + QStringLiteral(" ]..."));
                        if (LookupHostByAddr(address, &entry) == 0)
                            row = FillTemplate(kTplTraceRowDns,
                                               {hop, dotted, reply.roundTripTime, RtfEscape(entry.name)});
                        else
                            row = FillTemplate(kTplTraceRowNoName, {hop, dotted, reply.roundTripTime,
                                                                    QStringLiteral("No DNS Name Found")});
                    } else {
                        row = FillTemplate(kTplTraceRow, {hop, dotted, reply.roundTripTime});
                    }
                    m_reporter.SendResultAndRecord(row, QString(), ResultStyle::Unchanged,
                                                   TraceHopRecord(stamp, hop, destination, replies, reply, entry.name,
                                                                  QDateTime::currentMSecsSinceEpoch(), rttUs));
                    if (address == destination) {
                        m_reporter.SendResult(QStringLiteral("{Host reached} \\par }"), QString(), ResultStyle::Bold);
                        reached = true;
                        break;
                    }
                } else {
                    m_reporter.QueueResultAndRecord(QString(), ResultStyle::Unchanged,
                                                    TraceHopRecord(stamp, hop, destination, replies, reply, QString(),
                                                                   QDateTime::currentMSecsSinceEpoch()));
                }
                if (replies == 0 && options.m_verbose) {
                    if (runs.cancelRequested) {
                        canceled();
                        break;
                    }
                    if (!runs.appClosing)
                        m_reporter.SendEchoStatus(
                            {reply.status, 0, hop,
                             options.m_traceDns ? uint32_t(kEchoLayoutTraceDns) : uint32_t(kEchoLayoutTrace)});
                }
                if (runs.cancelRequested || runs.appClosing) {
                    canceled();
                    break;
                }
            } while (int64_t(hop) < int64_t(optionState.Snapshot().m_hops));
        }
        if (optionState.Snapshot().m_beep)
            m_reporter.SendBeep();
        if (!reached)
            m_reporter.SendResult(QStringLiteral("{Host not reached.} \\par }"), QString(), ResultStyle::Bold);
    }();

    CloseEchoHandleSlot(handle);
    runs.EndRuns(kRunSeqScan | kRunLookup | kRunTrace | kRunPing);
    if (!runs.appClosing)
        m_reporter.SendStatus(QStringLiteral("Ready"));
    runs.traceWorkerRunning = false;
}
