/*
 * Spreads each round over its hops and keeps the totals, the route changes and the newest end of
 * the run. AddRound creates missing hops, feeds hops 1 to the round's end, and announces each
 * confirmed route change before the single changed() for the round. Figures are computed on
 * request from the hops, for the run or the window. Answer limiting compares hops with each other,
 * so it is worked out here and not in PathHop.
 */
#include "probes/PathModel.h"

#include <algorithm>
#include <cmath>

PathModel::PathModel(const PathParameters& parameters, const LatencyWindow& window, QObject* parent)
    : QObject(parent), m_parameters(parameters), m_window(window)
{
}

PathModel::~PathModel() = default;

uint64_t PathModel::HopHistoryCap(int mostHops)
{
    // For 30 hops each keeps 8,388,608 / 30 = 279,620 probes. The share never falls below two
    // chunks, and a hop count of 0 does not divide by zero.
    return std::max(2 * LatencyHistory::kChunkSize, kKeptProbes / uint64_t(std::max(mostHops, 1)));
}

void PathModel::AddRound(const PathRoundResult& round)
{
    if (m_rounds == 0)
        m_firstMs = round.sentMs;
    ++m_rounds;
    m_lastMs = round.sentMs;
    while (HopCount() < round.EndHop())
        m_hops.push_back(
            std::make_unique<PathHop>(HopCount() + 1, m_window, HopHistoryCap(m_parameters.options.mostHops)));
    // Hops past this round's end get no probe, neither sent nor lost.
    for (int hop = 1; hop <= round.EndHop(); ++hop) {
        const auto change = m_hops[size_t(hop - 1)]->Add(round.sentMs, round.hops[size_t(hop - 1)]);
        if (!change)
            continue;
        m_changes.push_back({round.sentMs, round.round, hop, change->from, change->to});
        if (m_changes.size() > kKeptRouteChanges)
            m_changes.pop_front();
        // Sent in the middle of the round: later hops and the last end still show the state before
        // it.
        emit routeChanged(m_changes.back());
    }
    m_lastEnd = round.end;
    m_lastEndHop = round.EndHop();
    m_lastMark = round.mark;
    if (round.end == PathRoundResult::End::Target)
        m_targetHop = round.EndHop();
    m_knownEnd = round.KnownEndAfter(m_knownEnd);
    emit changed();
}

void PathModel::AddLate(int hop)
{
    ++m_late;
    // A late answer from a hop without a row counts in the total alone.
    if (hop >= 1 && hop <= HopCount())
        m_hops[size_t(hop - 1)]->AddLate();
    emit changed();
}

void PathModel::SetHostName(const IpAddress& address, const QString& name)
{
    bool any = false;
    // The call stands before the ||, or naming would stop at the first hop that knows the address.
    for (auto& hop : m_hops)
        any = hop->SetHostName(address, name) || any;
    if (any)
        emit changed();
}

void PathModel::SetWindow(const LatencyWindow& window)
{
    if (window == m_window)
        return;
    m_window = window;
    for (auto& hop : m_hops)
        hop->SetWindow(window);
    emit changed();
}

PathHopFigures PathModel::Figures(int hop, Scope scope) const
{
    return scope == Scope::Run ? Hop(hop).RunFigures() : Hop(hop).WindowFigures();
}

std::vector<bool> PathModel::AnswerLimiting(Scope scope) const
{
    std::vector<double> loss;
    loss.reserve(m_hops.size());
    for (const auto& hop : m_hops) {
        const LatencyFigures f =
            scope == Scope::Run ? hop->Latency().SessionFigures() : hop->Latency().WindowFigures();
        loss.push_back(f.Completed() ? 100.0 * f.LossFraction() : std::nan(""));
    }
    double target = 100.0;
    if (m_targetHop > 0 && m_targetHop <= HopCount() && !std::isnan(loss[size_t(m_targetHop - 1)]))
        target = loss[size_t(m_targetHop - 1)];
    return AnswerLimitingMarks(loss, target);
}

std::vector<bool> AnswerLimitingMarks(const std::vector<double>& lossPercent, double targetLossPercent,
                                      double points)
{
    std::vector<bool> marks(lossPercent.size(), false);
    // Walking back, the highest loss of everything after a hop.
    double after = targetLossPercent;
    // With losses of 50, 0, 20 and 0, a target at 0 and 10 points, the third hop is marked (20
    // over 0) and the first (50 over 20). A hop without figures is skipped and leaves the highest
    // loss as it was.
    for (size_t i = lossPercent.size(); i-- > 0;) {
        const double loss = lossPercent[i];
        if (std::isnan(loss))
            continue;
        marks[i] = loss - after >= points;
        after = std::max(after, loss);
    }
    return marks;
}
