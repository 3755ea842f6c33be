// A range of the history saved as a file, the way "Save History As" will save it:
// every sample or rollup of the range, or the reason it could not.
#include "HistoryTestSupport.h"

#include "history/HistoryExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// Fills a history file with two hours of one-second samples, closes the store, and lets
// SaveHistory export parts of it through a HistoryReader. The CSV file and the first JSON line are
// compared as exact text, so a change of column, line ending or number format fails here. The
// later steps aim at the target path itself: a missing folder and a folder in the file's place
// give a reason, while a link is replaced by the new file.
TEST(HistoryExport, SavesARangeOrSaysWhy)
{
    QTemporaryDir dir;
    FakeClock clock;
    // An hour past the last sample, so both hours are over and Settle can make their rollups.
    clock.nowMs = kDay0 + 3 * kHourMs;
    Messages messages;
    {
        HistoryStore store(StoreConfig(dir.filePath("history.sqlite"), clock, messages));
        const HistorySeries series = store.Series(HistorySource::ContinuousPing, "::1");
        // Every third sample from the first is lost: seconds 10 and 11 are answered and 12 is not,
        // and each hour of 3600 holds 1200 losses. The 250 is in microseconds, 0.250 ms in the
        // files.
        for (int i = 0; i < 7200; ++i)
            store.Append(series, i % 3 ? HistorySample::Answer(kDay0 + i * 1000LL, 250) : HistorySample::Lost(kDay0 + i * 1000LL));
        ASSERT_TRUE(store.Settle());
    }
    HistoryReader reader(dir.filePath("history.sqlite"));
    const std::vector<HistoryTarget> targets = reader.Targets();
    ASSERT_EQ(targets.size(), 1u);

    const QString csv = dir.filePath("range.csv");
    // The end of the range is left out: from second 10 to second 13 gives the three rows 10, 11
    // and 12.
    ASSERT_EQ(SaveHistory(csv, reader, targets, kDay0 + 10'000, kDay0 + 13'000, HistoryTier::Raw, RecordFormatForPath(csv)),
              std::nullopt);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("run_id,run_kind,time,target,address,seq,outcome,rtt_ms,ttl,bytes,dns_name\r\n"
                                         "0,continuous_ping,2026-12-17T00:00:10.000Z,::1,,,answered,0.250,,,\r\n"
                                         "0,continuous_ping,2026-12-17T00:00:11.000Z,::1,,,answered,0.250,,,\r\n"
                                         "0,continuous_ping,2026-12-17T00:00:12.000Z,::1,,,timeout,,,,\r\n"));
    file.close();

    const QString jsonl = dir.filePath("hours.jsonl");
    ASSERT_EQ(SaveHistory(jsonl, reader, targets, kDay0, kDay0 + 2 * kHourMs, HistoryTier::Hour, RecordFormatForPath(jsonl)),
              std::nullopt);
    QFile hours(jsonl);
    ASSERT_TRUE(hours.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = hours.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);   // two hours and the end of the last line
    EXPECT_EQ(lines[0], "{\"run_kind\":\"continuous_ping\",\"target\":\"::1\",\"tier\":\"hour\",\"time\":"
                        "\"2026-12-17T00:00:00.000Z\",\"sent\":3600,\"lost\":1200,\"min_ms\":0.250,\"mean_ms\":0.250,"
                        "\"max_ms\":0.250,\"p50_ms\":0.250,\"p95_ms\":0.250,\"jitter_ms\":0.000}");

    // Into a folder that is not there: the reason, naming the path; nothing is left.
    const QString nowhere = dir.filePath("missing/range.csv");
    const std::optional<QString> failed =
        SaveHistory(nowhere, reader, targets, kDay0, kDay0 + kHourMs, HistoryTier::Minute, RecordFormat::Csv);
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(failed->startsWith("Could not save \"" + QDir::toNativeSeparators(nowhere) + "\": ")) << failed->toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));

    // A link in the way is replaced, never written through; a folder is refused.
    const QString other = dir.filePath("other.txt");
    {
        QFile keep(other);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("keep\n");
    }
    const QString link = dir.filePath("link.csv");
    ASSERT_TRUE(QFile::link(other, link));
    // If the save followed the link, other.txt would lose its "keep"; the check below reads it
    // back.
    ASSERT_EQ(SaveHistory(link, reader, targets, kDay0 + 10'000, kDay0 + 11'000, HistoryTier::Raw, RecordFormat::Csv),
              std::nullopt);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    QFile kept(other);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep\n");
    const QString folder = dir.filePath("folder.csv");
    ASSERT_TRUE(QDir().mkdir(folder));
    const std::optional<QString> refused =
        SaveHistory(folder, reader, targets, kDay0, kDay0 + kHourMs, HistoryTier::Raw, RecordFormat::Csv);
    // Success gives nullopt, so a value here is the refusal.
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains("(error 21)")) << refused->toStdString();
}
