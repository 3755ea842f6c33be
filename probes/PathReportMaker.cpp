/*
 * Copies the state of a path run into plain report structures, with addresses as text and enums as
 * names. MakePathReport reads the whole model: the run's options and totals, then each hop twice,
 * for the run and for the window, then the route changes. ProbeOutcomes turns one round into a
 * record per hop and needs no model, and MakeReportChange converts one route change, for the full
 * report or by itself. Nothing here changes the model.
 */
#include "probes/PathReportMaker.h"

namespace {

PathReportFigures ReportFigures(const PathHopFigures& hop)
{
    const LatencyFigures& f = hop.latency;
    PathReportFigures r;
    r.sent = f.Completed();
    r.received = f.answered;
    r.lost = f.lost;
    r.lossPercent = hop.LossPercent();
    r.hasLast = f.hasLast;
    r.lastUs = f.lastUs;
    r.bestUs = f.minUs;
    r.worstUs = f.maxUs;
    r.p50Us = f.p50Us;
    r.p95Us = f.p95Us;
    r.meanUs = f.meanUs;
    r.stdDevUs = f.stdDevUs;
    // Jitter needs at least one pair of answers; the flag tells a jitter of 0 from none measured.
    r.hasJitter = f.jitterPairs > 0;
    r.jitterUs = f.jitterUs;
    return r;
}

std::vector<PathReportHost> ReportHosts(const PathHopFigures& hop)
{
    std::vector<PathReportHost> hosts;
    // Keeps the order of the figures, most answers first. The share is of the answers in the same
    // scope, run or window.
    for (const HopHost& h : hop.hosts)
        hosts.push_back({h.address.ToString(), h.name, h.answers, hop.SharePercent(h)});
    return hosts;
}

} // namespace

PathReport MakePathReport(const PathModel& model, qint64 endMs)
{
    const PathParameters& p = model.Parameters();
    PathReport r;
    r.target = p.target;
    r.address = p.address.ToString();
    r.startMs = model.FirstRoundMs();
    // Comes from the caller, since the model knows only when its newest round was sent.
    r.endMs = endMs;
    r.intervalMs = p.options.intervalMs;
    r.mostHops = p.options.mostHops;
    r.silentHops = p.options.silentHops;
    r.flow = PathFlowName(p.options.flow);
    r.windowKind = model.Window().kind == LatencyWindow::Kind::Seconds ? QStringLiteral("seconds")
                                                                       : QStringLiteral("requests");
    r.windowSize = model.Window().size;
    r.rounds = model.Rounds();
    r.late = model.Late();
    r.reached = model.TargetHop() > 0;
    r.targetHop = model.TargetHop();
    // Fetched once for all hops, because a hop's mark depends on the loss of those after it. The
    // flag of hop n is at n - 1.
    const std::vector<bool> limiting = model.AnswerLimiting(PathModel::Scope::Run);
    const std::vector<bool> windowLimiting = model.AnswerLimiting(PathModel::Scope::Window);
    for (int n = 1; n <= model.HopCount(); ++n) {
        const PathHopFigures run = model.Figures(n, PathModel::Scope::Run);
        const PathHopFigures window = model.Figures(n, PathModel::Scope::Window);
        PathReportHop hop;
        hop.hop = n;
        hop.hosts = ReportHosts(run);
        hop.windowHosts = ReportHosts(window);
        hop.run = ReportFigures(run);
        hop.window = ReportFigures(window);
        // Late answers are counted for the whole run only, so there is no window figure beside
        // this one.
        hop.late = model.Hop(n).Late();
        hop.answerLimiting = limiting[size_t(n - 1)];
        hop.windowAnswerLimiting = windowLimiting[size_t(n - 1)];
        hop.mark = model.Hop(n).Mark();
        // TargetHop() is 0 until the target has answered, and n starts at 1, so no hop is flagged
        // before that.
        hop.target = n == model.TargetHop();
        r.hops.push_back(std::move(hop));
    }
    // Holds at most the newest 1,000 changes, as the model drops older ones.
    for (const RouteChange& c : model.RouteChanges())
        r.changes.push_back(MakeReportChange(c));
    return r;
}

std::vector<PathProbeOutcome> ProbeOutcomes(const PathRoundResult& round)
{
    std::vector<PathProbeOutcome> probes;
    probes.reserve(round.hops.size());
    // Stops at the round's end, even when round.hops has more entries.
    for (int hop = 1; hop <= round.EndHop(); ++hop) {
        const auto& a = round.hops[size_t(hop - 1)];
        PathProbeOutcome p;
        p.timeMs = round.sentMs;
        p.round = round.round;
        p.hop = hop;
        // A silent hop still gets its record, with time, round and hop set and the other fields at
        // their defaults.
        if (a) {
            // Any kind other than these two is reported as TimeExceeded.
            p.kind = a->kind == HopAnswerKind::EchoReply     ? PathProbeOutcome::Kind::Reply
                     : a->kind == HopAnswerKind::Unreachable ? PathProbeOutcome::Kind::Unreachable
                                                             : PathProbeOutcome::Kind::TimeExceeded;
            p.address = a->from.ToString();
            p.rttUs = a->rttUs;
            if (a->kind == HopAnswerKind::Unreachable)
                p.mark = UnreachableMark(a->from.family(), a->icmpCode);
        }
        probes.push_back(std::move(p));
    }
    return probes;
}

PathReportChange MakeReportChange(const RouteChange& change)
{
    // Filled by position, so the order must match the fields of PathReportChange. The time is that
    // of the round that confirmed the change, not of the first answer from the new host.
    return {change.timeMs, change.round, change.hop, change.from.ToString(), change.to.ToString()};
}
