/*
 * Turns stored history into output records and writes them to a device or a file. SaveHistory
 * prepares the path, opens the file and hands it to WriteHistory, which walks the targets and
 * converts what the reader delivers through RecordOfSample or RecordOfRollup. A failure travels
 * back as its text, and nullopt means success.
 */
#include "history/HistoryExport.h"

#include <QSaveFile>

#include <cmath>

RunRecord RecordOfSample(const HistoryTarget& target, const HistorySample& sample)
{
    RunRecord record;
    record.timeMs = sample.timeMs;
    record.kind = RunKindOfSource(target.source);
    record.target = target.target;
    record.outcome = sample.outcome;
    // A lost sample has no round trip to report, so the field then keeps its default.
    if (sample.Answered())
        record.rttMicros = sample.rttUs;
    return record;
}

RollupRecord RecordOfRollup(const HistoryTarget& target, HistoryTier tier, const HistoryRollup& rollup)
{
    RollupRecord record;
    record.timeMs = rollup.startMs;
    record.kind = RunKindOfSource(target.source);
    record.hour = tier == HistoryTier::Hour;
    record.target = target.target;
    record.sent = rollup.sent;
    record.lost = rollup.lost;
    if (rollup.Answered()) {
        record.minMicros = rollup.minUs;
        record.meanMicros = std::llround(rollup.MeanUs());
        record.maxMicros = rollup.maxUs;
        record.p50Micros = rollup.p50Us;
        record.p95Micros = rollup.p95Us;
    }
    // Jitter needs two answers: a unit with a single one has a mean but no pair, so this test is
    // separate from the one above.
    if (rollup.jitterPairs)
        record.jitterMicros = std::llround(rollup.JitterUs());
    return record;
}

std::optional<QString> WriteHistory(HistoryReader& reader, const std::vector<HistoryTarget>& targets, qint64 startMs,
                                    qint64 endMs, HistoryTier tier, RecordFormat format, QIODevice& device)
{
    bool ok = true;
    QString why;
    if (tier == HistoryTier::Raw) {
        RecordWriter writer(device, format);
        for (const HistoryTarget& target : targets) {
            if (!reader.Samples(target.id, startMs, endMs, [&](const HistorySample& sample) {
                    // The callback cannot stop the reader, so ok latches the first failed write
                    // and the remaining samples are read but not written.
                    ok = ok && writer.Write(RecordOfSample(target, sample));
                }))
                return reader.Status().text;
        }
        if (!ok || !writer.Flush())
            return writer.errorString();
        return std::nullopt;
    }
    RollupWriter writer(device, format);
    for (const HistoryTarget& target : targets) {
        if (!reader.Rollups(target.id, tier, startMs, endMs, [&](const HistoryRollup& rollup) {
                ok = ok && writer.Write(RecordOfRollup(target, tier, rollup));
            }))
            return reader.Status().text;
    }
    // After a failed write the flush is skipped and the writer's error is the reason given.
    if (!ok || !writer.Flush())
        return writer.errorString();
    return std::nullopt;
}

std::optional<QString> SaveHistory(const QString& path, HistoryReader& reader, const std::vector<HistoryTarget>& targets,
                                   qint64 startMs, qint64 endMs, HistoryTier tier, RecordFormat format)
{
    const auto failure = [&](const QString& reason) { return SaveFailureText(path, 0, reason); };
    // As the records' save does it: a link is replaced, never written through.
    if (std::optional<QString> refused = ClearSavePath(path))
        return refused;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    if (const std::optional<QString> why = WriteHistory(reader, targets, startMs, endMs, tier, format, file)) {
        file.cancelWriting();
        return failure(*why);
    }
    // QSaveFile writes to a temporary file until commit() puts it in place, so an error found this
    // late still counts as a failed save.
    if (!file.commit())
        return failure(file.errorString());
    return std::nullopt;
}
