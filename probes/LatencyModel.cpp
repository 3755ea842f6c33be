/*
 * Keeps a request history and its running figures in step. A new request or outcome goes into the
 * history first, the figures then read the newest sample back from it, and changed() comes last,
 * so a directly connected view finds both up to date. Only the expiry in Push() runs ahead of the
 * history, as it must still read the samples about to be dropped.
 */
#include "probes/LatencyModel.h"

LatencyModel::LatencyModel(const QString& title, uint64_t cap, QObject* parent)
    : QObject(parent), m_title(title), m_history(cap)
{
}

void LatencyModel::Push(qint64 timeMs, LatencyOutcome outcome, uint32_t rttUs)
{
    // The window lets go of what the history is about to drop.
    if (m_history.FirstIndexAfterPush() != m_history.FirstIndex())
        m_stats.ExpireBefore(m_history, m_history.FirstIndexAfterPush());
    m_history.Push({timeMs, outcome, rttUs, m_gapPending});
    m_gapPending = false;
    m_stats.OnPushed(m_history);
    emit changed();
}

void LatencyModel::Sent(qint64 timeMs)
{
    Push(timeMs, LatencyOutcome::InFlight, 0);
}

void LatencyModel::Add(qint64 timeMs, LatencyOutcome outcome, uint32_t rttUs)
{
    Push(timeMs, outcome, rttUs);
}

bool LatencyModel::Resolve(LatencyOutcome outcome, uint32_t rttUs)
{
    // Emptiness is tested first: without a stored sample, EndIndex() - 1 names nothing that
    // Packed() could read.
    if (m_history.Empty() || outcome == LatencyOutcome::InFlight
        || LatencyPacking::Outcome(m_history.Packed(m_history.EndIndex() - 1)) != LatencyOutcome::InFlight)
        return false;
    m_history.ResolveNewest(outcome, rttUs);
    m_stats.OnResolved(m_history);
    emit changed();
    return true;
}

void LatencyModel::CancelNewest()
{
    if (m_history.Empty()
        || LatencyPacking::Outcome(m_history.Packed(m_history.EndIndex() - 1)) != LatencyOutcome::InFlight)
        return;
    const uint64_t popped = m_history.Packed(m_history.EndIndex() - 1);
    // The next request inherits the cancelled one's gap; otherwise the answers on both sides of
    // the pause would form a jitter pair.
    m_gapPending = m_gapPending || LatencyPacking::GapBefore(popped);
    m_history.PopNewest();
    m_stats.OnPopped(m_history, popped);
    emit changed();
}

void LatencyModel::Clear()
{
    m_history.Clear();
    m_stats.Clear();
    m_gapPending = false;
    emit changed();
}

void LatencyModel::SetWindow(const LatencyWindow& window)
{
    if (window == m_stats.Window())
        return;
    m_stats.SetWindow(window, m_history);
    emit changed();
}
