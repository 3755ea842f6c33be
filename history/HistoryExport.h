#pragma once
// A range of the history as records, through the record writers: raw samples as
// run records (run_id 0, the series' run kind, no address), rollups as rollup
// records. For "Save History As" and korvex-cli.
#include "history/HistoryReader.h"
#include "output/RecordWriters.h"

#include <optional>
#include <vector>

class QIODevice;

RunRecord RecordOfSample(const HistoryTarget& target, const HistorySample& sample);
RollupRecord RecordOfRollup(const HistoryTarget& target, HistoryTier tier, const HistoryRollup& rollup);

// Target after target, each in time order. nullopt, or the reason it failed.
std::optional<QString> WriteHistory(HistoryReader& reader, const std::vector<HistoryTarget>& targets, qint64 startMs,
                                    qint64 endMs, HistoryTier tier, RecordFormat format, QIODevice& device);
// The same into a file, replaced only when complete; on failure the text to show.
std::optional<QString> SaveHistory(const QString& path, HistoryReader& reader, const std::vector<HistoryTarget>& targets,
                                   qint64 startMs, qint64 endMs, HistoryTier tier, RecordFormat format);
