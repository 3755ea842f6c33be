/*
 * Chooses the tier for each part of a time range. PlanTiers() cuts the range at the edges of what
 * the tiers hold, picks a tier for each slice and joins neighbours of the same tier.
 */
#include "history/HistoryTierPlan.h"

#include <algorithm>

HistoryTier PreferredTier(double msPerColumn)
{
    // The bounds belong to the coarser tier: exactly 60000 ms a column already gives minutes.
    if (msPerColumn < double(kMinuteMs))
        return HistoryTier::Raw;
    if (msPerColumn < double(kHourMs))
        return HistoryTier::Minute;
    return HistoryTier::Hour;
}

std::vector<HistoryPiece> PlanTiers(qint64 startMs, qint64 endMs, HistoryTier preferred,
                                    const HistoryCoverage& coverage)
{
    std::vector<HistoryPiece> pieces;
    if (endMs <= startMs)
        return pieces;
    std::vector<qint64> cuts{startMs, endMs};
    for (int t = 0; t < 3; ++t)
        for (const qint64 cut : {coverage.fromMs[t], coverage.toMs[t]})
            if (cut > startMs && cut < endMs)
                cuts.push_back(cut);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    const int p = int(preferred);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        // No edge lies inside a slice, so its start speaks for all of it.
        const qint64 at = cuts[i];
        // Older than the preferred tier holds: coarser first; newer: finer first.
        const bool older = at < coverage.fromMs[p] || coverage.fromMs[p] >= coverage.toMs[p];
        // With p = 1, an older slice tries 1, 2, 0 and a newer one 1, 0, 2.
        int order[3] = {p, -1, -1};
        int n = 1;
        for (int step = 1; step < 3; ++step) {
            for (const int t : {older ? p + step : p - step, older ? p - step : p + step})
                if (t >= 0 && t < 3 && std::find(order, order + n, t) == order + n)
                    order[n++] = t;
        }
        for (int k = 0; k < n; ++k) {
            const HistoryTier tier = HistoryTier(order[k]);
            if (!coverage.Covers(tier, at))
                continue;
            // Joined only when they touch, so a gap that no tier holds stays a gap.
            if (!pieces.empty() && pieces.back().tier == tier && pieces.back().endMs == at)
                pieces.back().endMs = cuts[i + 1];
            else
                pieces.push_back({tier, at, cuts[i + 1]});
            break;
        }
    }
    return pieces;
}
