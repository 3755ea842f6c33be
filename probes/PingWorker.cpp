#include "probes/PingWorker.h"

#include "output/RecordMakers.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/PingRequest.h"
#include "probes/PingStatistics.h"
#include "probes/RunState.h"
#include "settings/COptionState.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

void PingWorker::Run()
{
    RunState& runs = m_reporter.Runs();
    COptionState& optionState = m_reporter.OptionState();
    std::atomic<EchoHandle>& handle = m_reporter.EchoHandleSlot();
    runs.SetWorkerRunning(kPingWorker, true);

    alignas(8) uint8_t data[kPingBufferSize] = {};
    alignas(8) uint8_t replyBuffer[kPingBufferSize] = {};
    const EchoReply& reply = *reinterpret_cast<const EchoReply*>(replyBuffer);
    PingTotals totals;

    if (OpenForegroundEchoHandle(m_reporter)) {
        Options options = optionState.Snapshot();
        const PingRequest request = PreparePingRequest(options.m_pingString, data);
        const RunStamp stamp = m_reporter.BeginRecords(RunKind::Ping, m_target.hostText);
        if (options.m_verbose)
            m_reporter.Send(RunEvents::TableHeading{RunEvents::TableHeading::Table::Ping});

        for (uint32_t packet = 1; int64_t(packet) <= int64_t(optionState.Snapshot().m_packets);
             ++packet) {
            ++totals.sent;
            std::memset(replyBuffer, 0, sizeof replyBuffer);
            m_reporter.PostStatus(PingingStatusText(m_target, runs.displayAddress));

            options = optionState.Snapshot();
            m_reporter.QueueRequestSent(QDateTime::currentMSecsSinceEpoch());
            uint32_t rttUs = 0;
            const uint32_t replies =
                SendPingRequest(handle.load(), m_target.destination, data, request, options, replyBuffer, &rttUs);
            runs.replies = replies;

            options = optionState.Snapshot();
            const PingSample sample = PingSampleOf(replies, reply, rttUs, m_target.destination,
                                                   runs.CancelRequested() || runs.appClosing);
            RunRecord record = PingRecord(stamp, packet, m_target.destination, replies, reply,
                                          QDateTime::currentMSecsSinceEpoch(), replies > 0 ? rttUs : kRecordNoRtt);
            if (replies > 0 && reply.address == m_target.destination) {
                totals.CountReply(reply.roundTripTime);
                runs.displayAddress = reply.address;
                m_reporter.Queue({options.m_verbose ? PingReplyEvent(packet, reply) : RunEvent(), std::move(record),
                                  sample});
                if (options.m_retData)
                    m_reporter.Queue(ReturnedDataEvent(reply));
            } else if (replies > 0 && options.m_verbose) {
                runs.displayAddress = reply.address;
                m_reporter.Queue({RunEvents::WrongHost{reply.address, false}, std::move(record), sample});
            } else {
                if (replies == 0 && options.m_verbose && handle.load() != kInvalidEchoHandle)
                    m_reporter.Queue(RunEvents::EchoStatus{reply.status, packet, RunEvents::EchoStatus::Table::Ping, {}});
                m_reporter.Queue({RunEvent(), std::move(record), sample});
            }
            if (runs.CancelRequested() || runs.appClosing) {
                m_reporter.Send(RunEvents::EndLine{RunEvents::EndLine::Kind::PingCanceled});
                break;
            }
        }

        m_reporter.Send(RunEvents::EndLine{totals.received > 0 ? RunEvents::EndLine::Kind::PingSuccessful
                                                               : RunEvents::EndLine::Kind::PingUnsuccessful});
        if (optionState.Snapshot().m_statistics && !runs.appClosing)
            for (RunEvent& line : StatisticsEvents(totals))
                m_reporter.Send(std::move(line));
        if (optionState.Snapshot().m_beep)
            m_reporter.Send(RunSignal::Beep);
    }

    CloseEchoHandleSlot(handle);
    runs.EndRuns(kRunsButContPing);
    if (!runs.appClosing)
        m_reporter.SendStatus(QStringLiteral("Ready"));
    runs.SetWorkerRunning(kPingWorker, false);
    // Ticking ContPing during a single ping turns it into a continuous one now.
    if (optionState.Snapshot().m_contPing && !runs.appClosing)
        m_reporter.Send(RunSignal::PingAgain);
}
