#include "probes/ContinuousPingWorker.h"

#include "output/RecordMakers.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/PingRequest.h"
#include "probes/PingStatistics.h"
#include "probes/RunState.h"
#include "settings/COptionState.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

void ContinuousPingWorker::Run()
{
    RunState& runs = m_reporter.Runs();
    COptionState& optionState = m_reporter.OptionState();
    std::atomic<EchoHandle>& handle = m_reporter.EchoHandleSlot();
    PingTotals& totals = m_reporter.ContinuousTotals();
    runs.SetWorkerRunning(kContPingWorker, true);

    alignas(8) uint8_t data[kPingBufferSize] = {};
    alignas(8) uint8_t replyBuffer[kPingBufferSize] = {};
    const EchoReply& reply = *reinterpret_cast<const EchoReply*>(replyBuffer);

    if (!OpenForegroundEchoHandle(m_reporter)) {
        runs.End(ForegroundRun::ContinuousPing);
        m_reporter.SendStatus(QStringLiteral("Ready"));
        runs.SetWorkerRunning(kContPingWorker, false);
        return;
    }

    Options options = optionState.Snapshot();
    const PingRequest request = PreparePingRequest(options.m_pingString, data);
    if (totals.sent == 0)
        totals.records = m_reporter.BeginRecords(RunKind::ContinuousPing, m_target.hostText);
    if (options.m_verbose && totals.sent == 0)
        m_reporter.Send(RunEvents::TableHeading{RunEvents::TableHeading::Table::Ping});

    for (int i = 0; i < optionState.Snapshot().m_packets; ++i) {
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
        const bool stopping = runs.CancelRequested() || runs.appClosing;
        const PingSample sample = PingSampleOf(replies, reply, rttUs, m_target.destination, stopping);
        RunRecord record = PingRecord(totals.records, totals.sent, m_target.destination, replies, reply,
                                      QDateTime::currentMSecsSinceEpoch(), replies > 0 ? rttUs : kRecordNoRtt);
        if (replies > 0 && reply.address == m_target.destination) {
            totals.CountReply(reply.roundTripTime);
            runs.displayAddress = reply.address;
            m_reporter.Queue({options.m_verbose ? PingReplyEvent(totals.sent, reply) : RunEvent(), std::move(record),
                              sample});
            if (options.m_retData && !stopping)
                m_reporter.Queue(ReturnedDataEvent(reply));
        } else if (replies > 0 && options.m_verbose) {
            runs.displayAddress = reply.address;
            m_reporter.Queue({RunEvents::WrongHost{reply.address, true}, std::move(record), sample});
        } else {
            if (replies == 0 && options.m_verbose && handle.load() != kInvalidEchoHandle && !runs.appClosing)
                m_reporter.Queue(RunEvents::EchoStatus{reply.status, totals.sent, RunEvents::EchoStatus::Table::Ping, {}});
            m_reporter.Queue({RunEvent(), std::move(record), sample});
        }
        if (runs.CancelRequested() || runs.appClosing) {
            m_reporter.Send(RunEvents::EndLine{RunEvents::EndLine::Kind::PingCanceled});
            break;
        }
    }

    if (optionState.Snapshot().m_beep)
        m_reporter.Send(RunSignal::Beep);
    CloseEchoHandleSlot(handle);

    if (runs.CancelRequested()) {
        runs.End(ForegroundRun::ContinuousPing);
        m_reporter.Send(RunSignal::ContinuousPingDone);
    } else {
        // The next cycle's timers, or the completion when ContPing went off or the
        // window is closing: decided on the UI thread.
        m_reporter.Send(RunSignal::ContinuousCycleEnd);
    }
    runs.EndRuns(kRunTrace | kRunLookup | kScanRuns);
    m_reporter.Send(RunSignal::Refresh);
    runs.SetWorkerRunning(kContPingWorker, false);
}
