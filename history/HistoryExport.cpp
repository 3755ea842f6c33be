#include "history/HistoryExport.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

RunRecord RecordOfSample(const HistoryTarget& target, const HistorySample& sample)
{
    RunRecord record;
    record.timeMs = sample.timeMs;
    record.kind = RunKindOfSource(target.source);
    record.target = target.target;
    record.outcome = sample.outcome;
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
    if (!ok || !writer.Flush())
        return writer.errorString();
    return std::nullopt;
}

std::optional<QString> SaveHistory(const QString& path, HistoryReader& reader, const std::vector<HistoryTarget>& targets,
                                   qint64 startMs, qint64 endMs, HistoryTier tier, RecordFormat format)
{
    const auto failure = [&](const QString& reason) {
        return QStringLiteral("Could not save \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
    };
    const auto system = [&](int code) {
        return failure(SystemErrorText(code) + QStringLiteral(" (error %1)").arg(code));
    };
    // As the records' save does it: a link is replaced, never written through.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return system(EISDIR);
        if (S_ISLNK(st.st_mode)) {
            if (::unlink(native.constData()) != 0)
                return system(errno);
        } else if (!S_ISREG(st.st_mode)) {
            return failure(QStringLiteral("Not a regular file") + QStringLiteral(" (error %1)").arg(ENODEV));
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    if (const std::optional<QString> why = WriteHistory(reader, targets, startMs, endMs, tier, format, file)) {
        file.cancelWriting();
        return failure(*why);
    }
    if (!file.commit())
        return failure(file.errorString());
    return std::nullopt;
}
