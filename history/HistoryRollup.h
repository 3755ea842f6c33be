#pragma once
// The figures of a minute or an hour, made from its raw samples: sent, lost, the
// range and mean of the answers, their exact p50 and p95 (nearest rank, as the
// latency window counts them) and the jitter (mean |difference| of consecutive
// answers inside the unit).
#include "history/HistorySample.h"
#include "history/RttRankCounts.h"

#include <cstdint>
#include <span>

enum class HistoryTier : uint8_t { Raw = 0, Minute = 1, Hour = 2 };
QStringView HistoryTierName(HistoryTier tier);
qint64 TierUnitMs(HistoryTier tier);

struct HistoryRollup
{
    qint64 startMs = 0;   // of its minute or hour
    uint32_t sent = 0;
    uint32_t lost = 0;
    uint32_t minUs = 0;   // these with answers only
    uint32_t maxUs = 0;
    uint64_t sumUs = 0;
    uint32_t p50Us = 0;
    uint32_t p95Us = 0;
    uint64_t jitterSumUs = 0;
    uint32_t jitterPairs = 0;

    uint32_t Answered() const { return sent - lost; }
    double MeanUs() const { return Answered() ? double(sumUs) / Answered() : 0.0; }
    double JitterUs() const { return jitterPairs ? double(jitterSumUs) / jitterPairs : 0.0; }
    bool operator==(const HistoryRollup&) const = default;
};

// Folds samples in time order into a rollup; Finish() gives it and starts afresh.
class RollupMaker
{
public:
    void Add(const HistorySample& sample);
    HistoryRollup Finish(qint64 startMs);
    uint32_t Sent() const { return m_rollup.sent; }

private:
    HistoryRollup m_rollup;
    RttRankCounts m_ranks;
    bool m_hasLast = false;
    uint32_t m_lastUs = 0;
};

HistoryRollup RollupOf(qint64 startMs, std::span<const HistorySample> samples);
