#pragma once
// Which tier shows which part of a time range. A view prefers the finest tier
// whose unit is no wider than a column (raw below a minute a column, minute
// rollups below an hour, hour rollups above); where that tier holds nothing (raw
// samples past their age, the newest minutes not rolled up yet), an older part
// comes from the next coarser tier that holds it, a newer part from the next finer.
#include "history/HistoryRollup.h"

#include <vector>

struct HistoryCoverage
{
    // [fromMs, toMs) of each tier, indexed by HistoryTier; empty when from >= to.
    qint64 fromMs[3] = {0, 0, 0};
    qint64 toMs[3] = {0, 0, 0};

    bool Covers(HistoryTier tier, qint64 t) const { return t >= fromMs[int(tier)] && t < toMs[int(tier)]; }
};

struct HistoryPiece
{
    HistoryTier tier;
    qint64 startMs;
    qint64 endMs;

    bool operator==(const HistoryPiece&) const = default;
};

HistoryTier PreferredTier(double msPerColumn);

// The pieces of [startMs, endMs) in time order; parts no tier holds are left out.
std::vector<HistoryPiece> PlanTiers(qint64 startMs, qint64 endMs, HistoryTier preferred,
                                    const HistoryCoverage& coverage);
