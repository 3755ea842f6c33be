/*
 * Folds the samples of a minute or an hour into one set of figures. RollupMaker takes them through
 * Add() in time order; Finish() then stamps the start, reads the percentiles from the rank counts
 * and empties the maker for the next unit. RollupOf does both for a ready span.
 */
#include "history/HistoryRollup.h"

#include <algorithm>

QStringView HistoryTierName(HistoryTier tier)
{
    switch (tier) {
    case HistoryTier::Raw: return u"raw";
    case HistoryTier::Minute: return u"minute";
    case HistoryTier::Hour: return u"hour";
    }
    return u"raw";
}

qint64 TierUnitMs(HistoryTier tier)
{
    switch (tier) {
    case HistoryTier::Raw: return 0;
    case HistoryTier::Minute: return kMinuteMs;
    case HistoryTier::Hour: return kHourMs;
    }
    return 0;
}

void RollupMaker::Add(const HistorySample& sample)
{
    ++m_rollup.sent;
    if (!sample.Answered()) {
        ++m_rollup.lost;
        return;
    }
    const uint32_t rtt = sample.rttUs;
    if (m_ranks.Count() == 0) {
        m_rollup.minUs = rtt;
        m_rollup.maxUs = rtt;
    } else {
        m_rollup.minUs = std::min(m_rollup.minUs, rtt);
        m_rollup.maxUs = std::max(m_rollup.maxUs, rtt);
    }
    m_rollup.sumUs += rtt;
    m_ranks.Add(rtt);
    // A loss leaves m_lastUs alone, so answers of 20 ms and 26 ms with a loss between them still
    // form one pair of 6 ms.
    if (m_hasLast) {
        m_rollup.jitterSumUs += rtt > m_lastUs ? rtt - m_lastUs : m_lastUs - rtt;
        ++m_rollup.jitterPairs;
    }
    m_hasLast = true;
    m_lastUs = rtt;
}

HistoryRollup RollupMaker::Finish(qint64 startMs)
{
    HistoryRollup rollup = m_rollup;
    rollup.startMs = startMs;
    rollup.p50Us = m_ranks.Percentile(50);
    rollup.p95Us = m_ranks.Percentile(95);
    m_rollup = {};
    if (m_ranks.Count())
        m_ranks.Clear();
    // Without this the next unit's first answer would pair with this one's last.
    m_hasLast = false;
    return rollup;
}

HistoryRollup RollupOf(qint64 startMs, std::span<const HistorySample> samples)
{
    RollupMaker maker;
    for (const HistorySample& sample : samples)
        maker.Add(sample);
    return maker.Finish(startMs);
}
