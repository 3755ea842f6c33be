/*
 * Turns the commands for ListScan and SeqScan into worker runs, and cancels a scan when its
 * command comes again while it is active. A start passes through MayStart, and for SeqScan through
 * the range check, before anything shared with other runs is touched. Then the echo handle is
 * released, the heading written, and the scan's input and options packed into a job that a worker
 * consumes. The RunState reached through the window links the two sides: the worker's mark begins
 * and ends the run there, and the commands read it.
 */
#include "scans/CScanController.h"

#include "probes/CWorkerChannel.h"
#include "probes/IRunWindow.h"
#include "probes/RunState.h"
#include "scans/IScanWindow.h"
#include "scans/ListScanWorker.h"
#include "scans/SeqScanWorker.h"
#include "settings/COptionState.h"

CScanController::CScanController(IRunWindow& window, IScanWindow& scans, CRunController& runs,
                                 QObject* parent)
    : QObject(parent), m_window(window), m_scans(scans), m_runs(runs)
{
}

namespace {

// A scan's run is its worker: it is under way from before its thread starts until
// the worker ends it.
std::function<void(bool)> ScanMark(RunState& runs, ForegroundRun scan)
{
    // RunState is captured by reference and must outlive the worker that holds this function; the
    // scan's kind is copied.
    return [&runs, scan](bool up) {
        if (up)
            runs.Begin(scan);
        else
            runs.End(scan);
    };
}

} // namespace

void CScanController::OnCommand(int id)
{
    if (id == ID_SEQSCAN || id == ID_MENU_SEQSCAN)
        OnSeqScanCommand();
    else if (id == ID_LISTSCAN || id == ID_MENU_LISTSCAN)
        OnListScanCommand();
}

CommandUi CScanController::CommandState(int id) const
{
    // Any need other than the SeqScan range is answered from the ListScan entries, so a rule with
    // a new kind of need has to be told apart here.
    return CommandRuleState(id, m_window.Runs().ActiveRuns(), [this](CommandNeed need) {
        return need == kNeedSeqScanRange ? !m_scans.SeqScanFields().AnyEmpty() : !m_scans.ListScanEntries().isEmpty();
    });
}

void CScanController::SetStatus(const QString& text)
{
    m_window.Runs().statusText = text;
    m_window.RefreshCommandStates();
}

bool CScanController::MayStart() const
{
    // A continuous ping between its cycles counts as running too.
    const RunState& runs = m_window.Runs();
    return !runs.AnyForegroundActive() && !runs.appClosing && !m_window.Workers().ShuttingDown();
}

void CScanController::OnListScanCommand()
{
    RunState& runs = m_window.Runs();
    // Cancelling only asks: the run stays active until its mark ends it, so this test must come
    // before MayStart, which would refuse an active scan's own command.
    if (runs.IsActive(ForegroundRun::ListScan)) {
        runs.RequestCancel(kRunListScan);
        SetStatus(QStringLiteral("Cancelling ListScan..."));
        return;
    }
    if (!MayStart())
        return;
    runs.targetWasAName = 0;
    m_runs.ReleaseEchoHandle();
    m_runs.WriteRunHeading({RunEvents::Heading::Kind::ListScan, {}});
    const Options options = m_window.OptionState().Snapshot();
    ListScanJob job{m_scans.ListScanEntries(), options.m_listScanPackets, options.m_listScanTimeout,
                    options.m_listScanShowFail};
    // The lambda is mutable so that the job can be moved on into the worker, which makes it good
    // for one run only. It also reads m_runs through this, so the controller must outlive the
    // worker.
    const bool started = m_window.Workers().Start(ScanMark(runs, ForegroundRun::ListScan), [this, job = std::move(job)]() mutable {
        ListScanWorker(m_runs, std::move(job)).Run();
    });
    if (!started)
        m_window.AppMessage(QStringLiteral("ListScan AfxBeginThread failed"));
    m_window.RefreshCommandStates();
}

void CScanController::OnSeqScanCommand()
{
    RunState& runs = m_window.Runs();
    if (runs.IsActive(ForegroundRun::SeqScan)) {
        SetStatus(QStringLiteral("Cancelling Sequential Scan..."));
        runs.RequestCancel(kRunSeqScan);
        return;
    }
    if (!MayStart())
        return;
    // Checked after MayStart, so a busy program shows no field error, and before the shared state
    // is reset, so a refused range writes no heading.
    const std::optional<SeqScanRange> range = SeqScanStartCheck();
    if (!range)
        return;
    runs.targetWasAName = 0;
    m_runs.ReleaseEchoHandle();
    m_runs.WriteRunHeading({RunEvents::Heading::Kind::SeqScan, {}});
    const Options options = m_window.OptionState().Snapshot();
    SeqScanJob job{*range, options.m_seqScanPackets, options.m_seqScanTimeout, options.m_seqScanShowFail,
                   options.m_seqDns};
    const bool started = m_window.Workers().Start(ScanMark(runs, ForegroundRun::SeqScan), [this, job = std::move(job)]() mutable {
        SeqScanWorker(m_runs, std::move(job)).Run();
    });
    if (!started)
        m_window.AppMessage(QStringLiteral("SeqScan AfxBeginThread failed"));
    m_window.RefreshCommandStates();
}

std::optional<SeqScanRange> CScanController::SeqScanStartCheck()
{
    SetStatus(QStringLiteral("Checking SeqScan IP Addresses..."));
    // The range is taken here, once: later edits of the fields do not reach a run.
    const SeqScanRange range = m_scans.SeqScanFields();
    if (const std::optional<SeqScanCheckFailure> failure = CheckSeqScanRange(range)) {
        m_scans.ShowSeqScanCheckFailure(*failure);
        SetStatus(QStringLiteral("SeqScan IP address octet error..."));
        return std::nullopt;
    }
    SetStatus(QStringLiteral("Ready"));
    return range;
}
