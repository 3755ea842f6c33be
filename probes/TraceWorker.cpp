/*
 * Carries one trace from its first cancel check to the lowering of its worker bit, passing
 * everything it finds to the UI thread through the reporter. The contact phase and the hop loop
 * each open the echo handle in the reporter's shared slot and send from the same two stack
 * buffers. Options are read afresh during the loop, so changes made meanwhile count from the next
 * reading. Cancel and closing are polled between blocking calls, so a request in flight always
 * completes first.
 */
#include "probes/TraceWorker.h"

#include "output/RecordMakers.h"
#include "output/TextFormat.h"
#include "platform/HostLookup.h"
#include "platform/InetAddr.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/PingRequest.h"
#include "probes/RunState.h"
#include "settings/COptionState.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

namespace {

// In milliseconds for each attempt, so a silent host holds the contact phase for about 3 seconds
// (2 x 1500).
constexpr uint32_t kContactTimeoutMs = 1500;
constexpr int kContactAttempts = 2;
constexpr int kTraceBufferSize = 64;

} // namespace

// Runs on the worker's own thread and returns when the trace is over. The sending is done inside a
// lambda, so that each early return there still reaches the closing steps at the end.
void TraceWorker::Run()
{
    RunState& runs = m_reporter.Runs();
    COptionState& optionState = m_reporter.OptionState();
    std::atomic<EchoHandle>& handle = m_reporter.EchoHandleSlot();
    const auto canceled = [&] {
        m_reporter.Send(RunEvents::EndLine{RunEvents::EndLine::Kind::TraceCanceled});
    };

    // A cancel can arrive between the start of the thread and this point. The run is then ended
    // and the worker bit lowered before any handle is opened or text sent.
    if (runs.CancelRequested() || runs.appClosing) {
        runs.End(ForegroundRun::Trace);
        runs.SetWorkerRunning(kTraceWorker, false);
        return;
    }
    runs.SetWorkerRunning(kTraceWorker, true);

    alignas(8) uint8_t data[kTraceBufferSize] = {};
    alignas(8) uint8_t replyBuffer[kTraceBufferSize] = {};
    // A view onto replyBuffer, not a copy: each request changes what it shows, and clearing the
    // buffer clears it too. The buffer's 8-byte alignment is there for this cast.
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
            if (runs.CancelRequested()) {
                canceled();
                return;
            }
            if (runs.appClosing)
                break;
            // Cleared so that nothing of an earlier attempt's reply is left to read.
            std::memset(replyBuffer, 0, sizeof replyBuffer);
            const uint32_t replies = IcmpSendEcho(handle.load(), destination, data, request.requestSize,
                                                  nullptr, replyBuffer, request.replySize,
                                                  kContactTimeoutMs);
            runs.replies = replies;
            // An answer from another address, such as a router reporting the host unreachable,
            // does not count as contact.
            if (replies > 0 && reply.address == destination) {
                m_reporter.SendStatus(QStringLiteral("Host contacted"));
                contacted = true;
                break;
            }
        }
        // Closing only breaks out of the loop above, so it is caught here; so is a cancel that
        // came during the last request, even if the host answered it.
        if (runs.CancelRequested() || runs.appClosing) {
            canceled();
            return;
        }
        CloseEchoHandleSlot(handle);
        // A silent host does not end the trace: the routers on the way may still answer, so the
        // hops follow in either case.
        if (!contacted) {
            m_reporter.Send(RunEvents::NotContacted{m_target.hostText});
            m_reporter.SendStatus(
                FormatText(QStringLiteral("%s could not be contacted."), {m_target.hostText}));
            m_reporter.Send(RunEvents::EndLine{RunEvents::EndLine::Kind::Blank});
        }
        if (!OpenForegroundEchoHandle(m_reporter))
            return;

        // The hops.
        Options options = optionState.Snapshot();
        const bool dnsHeading = options.m_traceDns;
        m_reporter.Send(RunEvents::TableHeading{dnsHeading ? RunEvents::TableHeading::Table::TraceDns
                                                           : RunEvents::TableHeading::Table::Trace});
        const RunStamp stamp = m_reporter.BeginRecords(RunKind::Trace, m_target.hostText);
        bool reached = false;
        uint32_t hop = 0;
        // The loop tests its limit only after a hop, so a limit of zero or less has to be stopped
        // here to send no request. The limit is compared as a signed 64-bit number, so a negative
        // one cannot turn into a huge count.
        if (optionState.Snapshot().m_hops > 0) {
            do {
                ++hop;
                EchoRequestOptions requestOptions;
                // A router that counts the time-to-live down to zero answers with its own address:
                // with hop 3, the third router on the path replies, unless the destination is
                // nearer.
                requestOptions.ttl = uint8_t(hop);
                requestOptions.flags = 0;
                // The no-reply branch below still reads the reply's status, which would otherwise
                // be the previous hop's.
                std::memset(replyBuffer, 0, sizeof replyBuffer);
                m_reporter.SendStatus(QStringLiteral("Tracing: Pinging hop ") +
                                        FormatText(QStringLiteral("%u"), {uint32_t(hop & 0xFF)}) +
                                        QStringLiteral("..."));
                runs.displayAddress = destination;
                if (runs.CancelRequested() || runs.appClosing || handle.load() == kInvalidEchoHandle)
                    break;
                options = optionState.Snapshot();
                // The row shows whole ms; the record keeps the microseconds.
                uint32_t rttUs = 0;
                // The timeout option is in milliseconds and is passed in microseconds: 1500
                // becomes 1500000, and a negative setting counts as 0.
                const uint32_t replies =
                    IcmpSendEchoTimed(handle.load(), destination, data, request.requestSize, &requestOptions,
                                      replyBuffer, request.replySize,
                                      uint32_t(std::max(0, options.m_timeout)) * 1000u, &rttUs);
                runs.replies = replies;
                // Read again because the request may have waited long enough for the DNS or
                // verbose option to change.
                options = optionState.Snapshot();
                if (replies > 0) {
                    const uint32_t address = reply.address;
                    const QString dotted = InetNtoa(address);
                    runs.displayAddress = address;
                    // Stays empty when no name is looked up, and the record then carries an empty
                    // name.
                    HostEntry entry;
                    RunEvents::TraceHop row{hop, address, reply.roundTripTime, RunEvents::TraceHop::Dns::None, {}};
                    if (options.m_traceDns) {
                        m_reporter.SendStatus(QStringLiteral("Looking up DNS name for hop ") +
                                                FormatText(QStringLiteral("%u"), {hop}) +
                                                QStringLiteral(" [") + dotted + QStringLiteral(" ]..."));
                        const bool named = LookupHostByAddr(address, &entry) == 0;
                        row.dns = named ? RunEvents::TraceHop::Dns::Name : RunEvents::TraceHop::Dns::NoName;
                        row.name = entry.name;
                    }
                    // Row and record travel in one output, so the two cannot be separated on the
                    // way.
                    m_reporter.Send({row, TraceHopRecord(stamp, hop, destination, replies, reply, entry.name,
                                                         QDateTime::currentMSecsSinceEpoch(), rttUs),
                                     std::nullopt});
                    if (address == destination) {
                        m_reporter.Send(RunEvents::EndLine{RunEvents::EndLine::Kind::HostReached});
                        reached = true;
                        break;
                    }
                } else {
                    // A hop without an answer is recorded too, so the records have no gap in their
                    // hop numbers.
                    auto record = TraceHopRecord(stamp, hop, destination, replies, reply, QString(),
                                                 QDateTime::currentMSecsSinceEpoch());
                    if (options.m_verbose && !runs.CancelRequested() && !runs.appClosing) {
                        // With its status row, so that a save keeps it while that row is shown.
                        m_reporter.Send({RunEvents::EchoStatus{reply.status, hop,
                                                               options.m_traceDns ? RunEvents::EchoStatus::Table::TraceDns
                                                                                  : RunEvents::EchoStatus::Table::Trace,
                                                               {}},
                                         std::move(record), std::nullopt});
                    } else {
                        // No row to show, so the record goes with an empty event and the worker
                        // does not wait for the UI thread.
                        m_reporter.Queue({RunEvent(), std::move(record), std::nullopt});
                        if (options.m_verbose && runs.CancelRequested()) {
                            // Leaves the loop at once, as the check below would send the canceled
                            // line a second time.
                            canceled();
                            break;
                        }
                    }
                }
                if (runs.CancelRequested() || runs.appClosing) {
                    canceled();
                    break;
                }
            } while (int64_t(hop) < int64_t(optionState.Snapshot().m_hops));
        }
        if (optionState.Snapshot().m_beep)
            m_reporter.Send(RunSignal::Beep);
        if (!reached)
            m_reporter.Send(RunEvents::EndLine{RunEvents::EndLine::Kind::HostNotReached});
    }();

    // The order matters: the worker bit goes down last, because RunState::Busy() holds while it is
    // set and closing waits for that. Until then the reporter can still be used. While closing,
    // the status text is left out.
    CloseEchoHandleSlot(handle);
    runs.End(ForegroundRun::Trace);
    if (!runs.appClosing)
        m_reporter.SendStatus(QStringLiteral("Ready"));
    runs.SetWorkerRunning(kTraceWorker, false);
}
