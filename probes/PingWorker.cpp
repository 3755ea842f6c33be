/*
 * Carries one ping from start to end on the thread that calls Run. It marks the worker as running,
 * opens the echo handle, sends one blocking request per step of the course, and then reports from
 * the totals that the course was given. Rows, lines and signals go to the window through the
 * reporter.
 */
#include "probes/PingWorker.h"

#include "probes/EchoWorkerSupport.h"
#include "probes/PingCourse.h"
#include "probes/PingRequest.h"
#include "probes/PingStatistics.h"
#include "probes/RunState.h"
#include "settings/COptionState.h"

#include <QDateTime>

void PingWorker::Run()
{
    RunState& runs = m_reporter.Runs();
    COptionState& optionState = m_reporter.OptionState();
    std::atomic<EchoHandle>& handle = m_reporter.EchoHandleSlot();
    runs.SetWorkerRunning(kPingWorker, true);

    alignas(8) uint8_t data[kPingBufferSize] = {};
    PingAnswer answer;
    PingTotals totals;

    if (OpenForegroundEchoHandle(m_reporter)) {
        Options options = optionState.Snapshot();
        const PingRequest request = PreparePingRequest(options.m_pingString, data);
        const RunStamp stamp = m_reporter.BeginRecords(RunKind::Ping, m_target.hostText);
        if (options.m_verbose)
            m_reporter.Send(RunEvents::TableHeading{RunEvents::TableHeading::Table::Ping});

        PingCourse course(PingCourse::Kind::Ping, m_target, stamp, totals);
        // The options are read again on each pass, so a changed packet count or timeout reaches a
        // run already under way. The request bytes were built once before the loop and stay as
        // they are.
        while (course.Next(optionState.Snapshot().m_packets)) {
            m_reporter.PostStatus(PingingStatusText(m_target, runs.displayAddress));
            options = optionState.Snapshot();
            // Queued before the blocking call, so that the latency sample is open by the time an
            // answer settles it.
            m_reporter.QueueRequestSent(QDateTime::currentMSecsSinceEpoch());
            BlockingPingAnswer(handle.load(), m_target.destination, data, request, options, answer);
            runs.replies = answer.replies;
            if (!ReportAnswer(m_reporter, course, answer, optionState.Snapshot()))
                break;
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
    // The run must end before PingAgain goes out below: that signal acts as the ping command,
    // which would cancel a ping that is still active.
    runs.End(ForegroundRun::Ping);
    if (!runs.appClosing)
        m_reporter.SendStatus(QStringLiteral("Ready"));
    runs.SetWorkerRunning(kPingWorker, false);
    // Ticking ContPing during a single ping turns it into a continuous one now.
    if (optionState.Snapshot().m_contPing && !runs.appClosing)
        m_reporter.Send(RunSignal::PingAgain);
}
