/*
 * Sends the echo requests of one cycle one after another, waiting for each answer, then signals
 * how the cycle ended. Totals and records are reached through the reporter, so a cycle adds to
 * what the earlier ones left there. The worker-running flag is set first and cleared last, on the
 * path without an echo handle too.
 */
#include "probes/ContinuousPingWorker.h"

#include "probes/EchoWorkerSupport.h"
#include "probes/PingCourse.h"
#include "probes/PingRequest.h"
#include "probes/PingStatistics.h"
#include "probes/RunState.h"
#include "settings/COptionState.h"

#include <QDateTime>

void ContinuousPingWorker::Run()
{
    RunState& runs = m_reporter.Runs();
    COptionState& optionState = m_reporter.OptionState();
    std::atomic<EchoHandle>& handle = m_reporter.EchoHandleSlot();
    PingTotals& totals = m_reporter.ContinuousTotals();
    runs.SetWorkerRunning(kContPingWorker, true);

    alignas(8) uint8_t data[kPingBufferSize] = {};
    PingAnswer answer;

    if (!OpenForegroundEchoHandle(m_reporter)) {
        runs.End(ForegroundRun::ContinuousPing);
        m_reporter.SendStatus(QStringLiteral("Ready"));
        runs.SetWorkerRunning(kContPingWorker, false);
        return;
    }

    Options options = optionState.Snapshot();
    // The request is prepared once, from the ping string as it is when the cycle starts; the
    // options are read again before each packet.
    const PingRequest request = PreparePingRequest(options.m_pingString, data);
    // Nothing sent yet means the first cycle. Later cycles go on with the records begun here and
    // print no second heading.
    if (totals.sent == 0)
        totals.records = m_reporter.BeginRecords(RunKind::ContinuousPing, m_target.hostText);
    if (options.m_verbose && totals.sent == 0)
        m_reporter.Send(RunEvents::TableHeading{RunEvents::TableHeading::Table::Ping});

    PingCourse course(PingCourse::Kind::ContinuousCycle, m_target, totals.records, totals);
    while (course.Next(optionState.Snapshot().m_packets)) {
        m_reporter.PostStatus(PingingStatusText(m_target, runs.displayAddress));
        options = optionState.Snapshot();
        m_reporter.QueueRequestSent(QDateTime::currentMSecsSinceEpoch());
        BlockingPingAnswer(handle.load(), m_target.destination, data, request, options, answer);
        runs.replies = answer.replies;
        if (!ReportAnswer(m_reporter, course, answer, optionState.Snapshot()))
            break;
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
    m_reporter.Send(RunSignal::Refresh);
    runs.SetWorkerRunning(kContPingWorker, false);
}
