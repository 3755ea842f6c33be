#pragma once
// One connection to the history file and what is done through it: the schema,
// migrated forward at open; batches of samples and events, one transaction each;
// and the upkeep in small steps: rollups, retention by age and the size limit.
// Every call runs on the thread that owns the object, and returns SQLite's status,
// so that its caller can tell a damaged file, a full disk and a busy store apart.
//
// Tables: series (source, target, the rollup marks), raw (one row a series a
// minute: id = series << 32 | minute, the packed samples), minute and hour (one
// rollup a row, ids the same way), event (alerts), meta.
#include "history/HistoryRollup.h"
#include "history/HistorySample.h"
#include "history/Sqlite.h"

#include <QString>

#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

inline constexpr int kHistorySchemaVersion = 1;

// How long each tier is kept (0: no age limit) and how large the file may grow.
struct HistoryLimits
{
    qint64 rawMs = 30 * kDayMs;
    qint64 minuteMs = 400 * kDayMs;
    qint64 hourMs = 1826 * kDayMs;
    qint64 sizeBytes = qint64(2) << 30;

    bool operator==(const HistoryLimits&) const = default;
};

struct HistoryOptions;
HistoryLimits HistoryLimitsOf(const HistoryOptions& options);

struct HistorySeriesKey
{
    HistorySource source = HistorySource::ISPinger;
    QString target;

    bool operator==(const HistorySeriesKey&) const = default;
};

// A sample on its way in: the series as the process numbers it.
struct PendingSample
{
    qint64 timeMs;
    uint32_t rttUs;
    uint32_t seriesAndOutcome;   // series << 8 | outcome

    HistorySeries Series() const { return seriesAndOutcome >> 8; }
    HistorySample Sample() const { return {timeMs, rttUs, RecordOutcome(seriesAndOutcome & 0xff)}; }
};

struct PendingEvent
{
    HistorySeries series;
    HistoryEvent event;
};

class HistoryDatabase
{
public:
    // Rollups wait this long after their unit ends: a request may be answered up
    // to 99 s after it left, and then waits for its batch.
    static constexpr qint64 kRollupGraceMs = 2 * kMinuteMs;
    static constexpr int kBusyTimeoutMs = 5000;

    enum class Open { Create, Existing };
    SqliteStatus OpenFile(const QString& path, Open mode);
    void Close();
    bool IsOpen() const { return m_db.IsOpen(); }
    // False when the file at the path is no longer the one that is open (moved
    // aside or replaced by another process).
    bool StillAtPath() const;
    // Which file is open (device and inode): the same path may name another later.
    std::pair<unsigned long, unsigned long> FileId() const { return {m_device, m_inode}; }
    const QString& Path() const { return m_path; }
    // The schema version found at open (newer than ours: nothing is written).
    int FoundVersion() const { return m_foundVersion; }
    SqliteDb& Db() { return m_db; }

    SqliteStatus WriteBatch(std::span<const PendingSample> samples, std::span<const PendingEvent> events,
                            std::span<const HistorySeriesKey> keys);

    struct Step
    {
        bool worked = false;       // more may be left to do
        bool sizeLimitHit = false; // samples went to make room, for the first time at this limit
        SqliteStatus status;
    };
    // One small piece of upkeep (a few ms at most): the first of rollups, retention,
    // the size limit and giving pages back that has work.
    Step Upkeep(qint64 nowMs, const HistoryLimits& limits);

    // Rollups written straight, as the upkeep makes them (the benchmark fills a
    // year with them).
    SqliteStatus WriteRollups(HistorySeries dbSeries, HistoryTier tier, std::span<const HistoryRollup> rollups);
    int64_t SeriesId(const HistorySeriesKey& key, SqliteStatus* status);

    // Copies what it can of the log back into the file, waiting for no one.
    void Checkpoint();
    // Pages in use and of the whole file, in bytes.
    qint64 UsedBytes();
    qint64 FileBytes();

    // PRAGMA quick_check: ok, or Damaged() with what it found.
    SqliteStatus QuickCheck();

private:
    SqliteStatus Migrate();
    SqliteStatus Prepare();
    bool RollupStep(qint64 nowMs, SqliteStatus& status);
    bool RetentionStep(qint64 nowMs, const HistoryLimits& limits, SqliteStatus& status);
    bool SizeStep(const HistoryLimits& limits, bool& firstHit, SqliteStatus& status);
    bool VacuumStep(const HistoryLimits& limits, SqliteStatus& status);
    SqliteStatus Begin();
    SqliteStatus Commit();
    void Rollback();

    struct SeriesMarks
    {
        int64_t id;
        int64_t minuteDone;
        int64_t hourDone;
    };
    std::vector<SeriesMarks> AllSeries(SqliteStatus& status);

    SqliteDb m_db;
    QString m_path;
    unsigned long m_device = 0;
    unsigned long m_inode = 0;
    int m_foundVersion = 0;
    std::unordered_map<HistorySeries, int64_t> m_seriesIds;  // the process's number -> row id

    struct Statements
    {
        SqliteStatement findSeries, insertSeries, markSeries;
        SqliteStatement readRaw, writeRaw, insertEvent;
        SqliteStatement rawRange, writeMinute, writeHour, setMinuteDone, setHourDone;
        SqliteStatement firstRaw, firstMinute, firstHour;
        SqliteStatement deleteRaw, deleteMinute, deleteHour, deleteEvents;
    } m_s;
};
