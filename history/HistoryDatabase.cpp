/*
 * Stores ping samples and events in SQLite and ages them through raw, minute and hour tables.
 * OpenFile() brings the schema up to date and prepares the statements in m_s, which the other
 * calls share, so it has to come first. WriteBatch() packs samples into one raw row per series and
 * minute, and lowers the series' rollup marks when samples arrive late. Upkeep() then moves those
 * marks forward as it builds rollups, and the marks in turn decide which raw rows retention and
 * the size limit may delete. Changes of several statements run between Begin() and Commit(), with
 * Rollback() on failure, so rows and marks do not drift apart.
 */
#include "history/HistoryDatabase.h"

#include "history/HistoryPacking.h"
#include "settings/HistoryOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Row ids hold the series in the upper 32 bits and the minute or hour number in the lower 32. A
// range scan by id therefore walks one series in time order without another index.
constexpr int64_t kSeriesShift = 32;

// Series 3, minute 5 gives 3 * 4294967296 + 5 = 12884901893. With unit 0 it gives the base of the
// series, to which callers add plain unit numbers.
int64_t RowId(int64_t series, int64_t unit)
{
    return series << kSeriesShift | (unit & 0xffffffffLL);
}

int64_t UnitOf(int64_t rowId)
{
    return rowId & 0xffffffffLL;
}

// Run in order for a file at version 0. Files already at version 1 do not run these again, so a
// later change to the tables belongs in a new kMigrations entry and not here. The minute and hour
// tables have the same columns in the same order, which BindRollup() relies on.
const char* const kSchemaV1[] = {
    "CREATE TABLE series (id INTEGER PRIMARY KEY, source INTEGER NOT NULL, target TEXT NOT NULL,"
    " last_ms INTEGER NOT NULL DEFAULT 0, minute_done INTEGER NOT NULL DEFAULT 0,"
    " hour_done INTEGER NOT NULL DEFAULT 0, UNIQUE (source, target))",
    "CREATE TABLE raw (id INTEGER PRIMARY KEY, data BLOB NOT NULL)",
    "CREATE TABLE minute (id INTEGER PRIMARY KEY, sent INTEGER NOT NULL, lost INTEGER NOT NULL,"
    " min_us INTEGER NOT NULL, max_us INTEGER NOT NULL, sum_us INTEGER NOT NULL, p50_us INTEGER NOT NULL,"
    " p95_us INTEGER NOT NULL, jitter_sum_us INTEGER NOT NULL, jitter_pairs INTEGER NOT NULL)",
    "CREATE TABLE hour (id INTEGER PRIMARY KEY, sent INTEGER NOT NULL, lost INTEGER NOT NULL,"
    " min_us INTEGER NOT NULL, max_us INTEGER NOT NULL, sum_us INTEGER NOT NULL, p50_us INTEGER NOT NULL,"
    " p95_us INTEGER NOT NULL, jitter_sum_us INTEGER NOT NULL, jitter_pairs INTEGER NOT NULL)",
    "CREATE TABLE event (id INTEGER PRIMARY KEY, series INTEGER NOT NULL, time_ms INTEGER NOT NULL,"
    " kind INTEGER NOT NULL, detail TEXT NOT NULL)",
    "CREATE INDEX event_by_time ON event (series, time_ms)",
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID",
};

// Each step takes the schema one version further.
struct Migration
{
    std::span<const char* const> statements;
};
// Entry v takes a file from version v to v + 1. The assertion below keeps the number of entries
// and kHistorySchemaVersion in step.
const Migration kMigrations[] = {
    {kSchemaV1},
};
static_assert(std::size(kMigrations) == kHistorySchemaVersion);

// Errors of our own carry code 1, SQLite's generic error, so a caller does not take them for a
// damaged file, a full disk or a busy store.
SqliteStatus Failed(const char* text)
{
    return {1, QString::fromLatin1(text)};
}

} // namespace

HistoryLimits HistoryLimitsOf(const HistoryOptions& options)
{
    const HistoryOptions clamped = options.Clamped();
    HistoryLimits limits;
    limits.rawMs = clamped.m_rawDays * kDayMs;
    limits.minuteMs = clamped.m_minuteDays * kDayMs;
    limits.hourMs = clamped.m_hourDays * kDayMs;
    // Widened before the shift, because 2048 MB is already 2147483648 bytes, one more than a
    // signed 32-bit number holds. A value of 0 stays 0, which the size steps take as no limit.
    limits.sizeBytes = qint64(clamped.m_sizeLimitMb) << 20;
    return limits;
}

// The steps depend on their order: the file must exist with its mode before SQLite opens it,
// auto_vacuum must come before the first table, and the statements can only be prepared once the
// migration has made the tables they name. Failures from the version check onwards close the
// database again, so no half-opened connection is left.
SqliteStatus HistoryDatabase::OpenFile(const QString& path, Open mode)
{
    Close();
    m_path = path;
    const QByteArray native = QFile::encodeName(path);
    if (mode == Open::Create) {
        // Made by us first, so that it and SQLite's -wal and -shm beside it (which
        // take its mode) are the user's alone.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Without O_TRUNC an existing history keeps its contents, and the mode counts only when
        // the file is created. A failure is not reported here; m_db.Open() comes next with the
        // same path.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    SqliteStatus status =
        m_db.Open(path, mode == Open::Create ? SqliteDb::Mode::ReadWriteCreate : SqliteDb::Mode::ReadWrite);
    if (!status.Ok())
        return status;
    // Remembered so that StillAtPath() can later compare the file at the path with the one opened
    // here.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
    m_db.SetBusyTimeout(kBusyTimeoutMs);
    // Reads the header: a file that is no database fails here.
    m_foundVersion = int(m_db.QueryInt("PRAGMA user_version", -1, &status));
    if (!status.Ok()) {
        Close();
        return status;
    }
    // Before the first table and before the log is switched on, or never: lets a
    // file above its size limit give pages back.
    if (m_foundVersion == 0)
        m_db.Exec("PRAGMA auto_vacuum=INCREMENTAL");
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA temp_store=MEMORY",
                              "PRAGMA journal_size_limit=4194304"}) {
        SqliteStatement statement = m_db.Prepare(pragma, &status);
        if (status.Ok() && !statement.Step())
            status = statement.Status();
        if (!status.Ok()) {
            Close();
            return status;
        }
    }
    if (m_foundVersion < kHistorySchemaVersion) {
        status = Migrate();
        if (!status.Ok()) {
            Close();
            return status;
        }
    }
    // m_s stays empty in this case, so WriteBatch() and Upkeep() must test the version before they
    // touch a statement.
    if (m_foundVersion > kHistorySchemaVersion)
        return {};   // read what can be read; WriteBatch refuses
    status = Prepare();
    if (!status.Ok())
        Close();
    return status;
}

// The prepared statements belong to the connection, so they are let go before it closes. The
// series ids go too, since another file may number its series differently.
void HistoryDatabase::Close()
{
    m_s = {};
    m_db.Close();
    m_seriesIds.clear();
}

// Inode numbers are unique only within one device, so both are compared. A path that can't be
// examined, such as a deleted file, counts as no longer ours.
bool HistoryDatabase::StillAtPath() const
{
    struct stat st {};
    return ::stat(QFile::encodeName(m_path).constData(), &st) == 0 && st.st_dev == m_device
           && st.st_ino == m_inode;
}

// Runs all missing steps and the new version number in one transaction. The version is part of the
// database, so a rollback undoes it with the tables and the next open starts again from the old
// state.
SqliteStatus HistoryDatabase::Migrate()
{
    SqliteStatus status = Begin();
    if (!status.Ok())
        return status;
    // Another process may have migrated it meanwhile.
    const int version = int(m_db.QueryInt("PRAGMA user_version", -1, &status));
    if (!status.Ok()) {
        Rollback();
        return status;
    }
    for (int v = version; v < kHistorySchemaVersion; ++v) {
        for (const char* sql : kMigrations[v].statements) {
            status = m_db.Exec(sql);
            if (!status.Ok()) {
                Rollback();
                return status;
            }
        }
    }
    if (version < kHistorySchemaVersion) {
        const QByteArray set = "PRAGMA user_version=" + QByteArray::number(kHistorySchemaVersion);
        status = m_db.Exec(set.constData());
        if (!status.Ok()) {
            Rollback();
            return status;
        }
    }
    status = Commit();
    // The version read under the lock may be newer than ours if another process migrated further.
    // Keeping the larger one makes OpenFile() treat the file as newer and skip Prepare().
    if (status.Ok())
        m_foundVersion = std::max(version, kHistorySchemaVersion);
    return status;
}

// After the first failure the remaining calls do nothing, so the status returned is that of the
// statement that failed first.
SqliteStatus HistoryDatabase::Prepare()
{
    SqliteStatus status;
    const auto prepare = [&](SqliteStatement& statement, const char* sql) {
        if (status.Ok())
            statement = m_db.Prepare(sql, &status);
    };
    prepare(m_s.findSeries, "SELECT id FROM series WHERE source = ?1 AND target = ?2");
    prepare(m_s.insertSeries, "INSERT OR IGNORE INTO series (source, target) VALUES (?1, ?2)");
    // last_ms can only rise and the two marks can only fall here. Moving the marks forward is left
    // to setMinuteDone and setHourDone.
    prepare(m_s.markSeries, "UPDATE series SET last_ms = MAX(last_ms, ?2), minute_done = MIN(minute_done, ?3),"
                            " hour_done = MIN(hour_done, ?4) WHERE id = ?1");
    prepare(m_s.readRaw, "SELECT data FROM raw WHERE id = ?1");
    prepare(m_s.writeRaw, "INSERT INTO raw (id, data) VALUES (?1, ?2) ON CONFLICT (id) DO UPDATE SET data = excluded.data");
    prepare(m_s.insertEvent, "INSERT INTO event (series, time_ms, kind, detail) VALUES (?1, ?2, ?3, ?4)");
    prepare(m_s.rawRange, "SELECT id, data FROM raw WHERE id >= ?1 AND id < ?2 ORDER BY id");
    prepare(m_s.writeMinute, "INSERT OR REPLACE INTO minute VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    prepare(m_s.writeHour, "INSERT OR REPLACE INTO hour VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    prepare(m_s.setMinuteDone, "UPDATE series SET minute_done = ?2 WHERE id = ?1");
    prepare(m_s.setHourDone, "UPDATE series SET hour_done = ?2 WHERE id = ?1");
    prepare(m_s.firstRaw, "SELECT id FROM raw WHERE id >= ?1 AND id < ?2 ORDER BY id LIMIT 1");
    prepare(m_s.firstMinute, "SELECT id FROM minute WHERE id >= ?1 AND id < ?2 ORDER BY id LIMIT 1");
    prepare(m_s.firstHour, "SELECT id FROM hour WHERE id >= ?1 AND id < ?2 ORDER BY id LIMIT 1");
    prepare(m_s.deleteRaw, "DELETE FROM raw WHERE id >= ?1 AND id < ?2");
    prepare(m_s.deleteMinute, "DELETE FROM minute WHERE id >= ?1 AND id < ?2");
    prepare(m_s.deleteHour, "DELETE FROM hour WHERE id >= ?1 AND id < ?2");
    // The inner SELECT bounds the work of one step, as a plain DELETE accepts LIMIT only in
    // specially built SQLite libraries.
    prepare(m_s.deleteEvents, "DELETE FROM event WHERE id IN (SELECT id FROM event WHERE time_ms < ?1 LIMIT 2000)");
    return status;
}

// IMMEDIATE takes the write lock at once. A transaction that starts by reading and asks for the
// lock later can be refused halfway through its work.
SqliteStatus HistoryDatabase::Begin()
{
    return m_db.Exec("BEGIN IMMEDIATE");
}

// A COMMIT that fails can leave the transaction open, and the next BEGIN would then fail as well,
// hence the rollback.
SqliteStatus HistoryDatabase::Commit()
{
    SqliteStatus status = m_db.Exec("COMMIT");
    if (!status.Ok())
        Rollback();
    return status;
}

void HistoryDatabase::Rollback()
{
    m_db.Exec("ROLLBACK");
    // Rows made in the transaction are gone again.
    m_seriesIds.clear();
}

// Finds the row id of a series, making the row if needed. The insert is ignored when the pair of
// source and target exists, so the id is looked up afterwards in both cases. Returns -1 with a
// failed status when there is none.
int64_t HistoryDatabase::SeriesId(const HistorySeriesKey& key, SqliteStatus* status)
{
    *status = m_s.insertSeries.Bind(1, int64_t(key.source)).Bind(2, key.target).Run();
    if (!status->Ok())
        return -1;
    m_s.findSeries.Bind(1, int64_t(key.source)).Bind(2, key.target);
    const int64_t id = m_s.findSeries.Step() ? m_s.findSeries.Int(0) : -1;
    *status = m_s.findSeries.Status();
    // Only after the id has been read: a reset statement no longer has a current row.
    m_s.findSeries.Reset();
    if (id < 0 && status->Ok())
        *status = Failed("a series could not be made");
    return id;
}

// Writes everything or nothing. Samples are sorted by row id so that each raw row is read,
// extended and written once however many samples fall into it. Samples before time 0, and samples
// or events whose series has no key, are left out without failing the batch.
SqliteStatus HistoryDatabase::WriteBatch(std::span<const PendingSample> samples, std::span<const PendingEvent> events,
                                         std::span<const HistorySeriesKey> keys)
{
    if (m_foundVersion > kHistorySchemaVersion)
        return Failed("the history file was written by a newer Korvex");
    SqliteStatus status = Begin();
    if (!status.Ok())
        return status;
    const auto fail = [&](SqliteStatus why) {
        Rollback();
        return why;
    };
    // Turns the process's series number into a row id. The keys are consulted only for a number
    // not seen since the last open or rollback. -1 with a good status means an unknown series,
    // which the callers skip; a bad status ends the batch.
    const auto dbSeries = [&](HistorySeries series) -> int64_t {
        const auto found = m_seriesIds.find(series);
        if (found != m_seriesIds.end())
            return found->second;
        if (series >= keys.size())
            return -1;
        const int64_t id = SeriesId(keys[series], &status);
        if (id >= 0)
            m_seriesIds.emplace(series, id);
        return id;
    };

    // In row order, keeping the order of arrival inside a row.
    struct Keyed
    {
        int64_t row;
        uint32_t index;
    };
    std::vector<Keyed> order;
    order.reserve(samples.size());
    for (uint32_t i = 0; i < samples.size(); ++i) {
        if (samples[i].timeMs < 0)
            continue;
        const int64_t id = dbSeries(samples[i].Series());
        if (!status.Ok())
            return fail(status);
        if (id >= 0)
            order.push_back({RowId(id, samples[i].timeMs / kMinuteMs), i});
    }
    // Stable, because samples of one minute have to reach the encoder in the order they arrived.
    std::stable_sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.row < b.row; });

    size_t at = 0;
    int64_t seriesFirstMinute = 0;
    qint64 seriesLastMs = 0;
    while (at < order.size()) {
        const int64_t row = order[at].row;
        const int64_t minute = UnitOf(row);
        const int64_t series = row >> kSeriesShift;
        // Rows are sorted by series and then minute, so the first row of a series holds its
        // earliest minute in this batch. That minute is how far back the marks may have to go.
        if (at == 0 || (order[at - 1].row >> kSeriesShift) != series) {
            seriesFirstMinute = minute;
            seriesLastMs = 0;
        }
        m_s.readRaw.Bind(1, row);
        const bool exists = m_s.readRaw.Step();
        RawMinuteEncoder encoder = exists ? RawMinuteEncoder(minute, m_s.readRaw.Blob(0)) : RawMinuteEncoder(minute);
        // A failed read also yields no row and so an empty encoder. Checking before the write
        // keeps the stored minute from being replaced by the new samples alone.
        status = m_s.readRaw.Status();
        m_s.readRaw.Reset();
        if (!status.Ok())
            return fail(status);
        for (; at < order.size() && order[at].row == row; ++at) {
            const HistorySample sample = samples[order[at].index].Sample();
            encoder.Append(sample);
            seriesLastMs = std::max(seriesLastMs, sample.timeMs);
        }
        status = m_s.writeRaw.Bind(1, row).BindBlob(2, encoder.Bytes()).Run();
        if (!status.Ok())
            return fail(status);
        // A sample for a minute that was rolled up already has it made again.
        if (at == order.size() || (order[at].row >> kSeriesShift) != series) {
            // Sent once per series, after its last row. With minute_done 600 and hour_done 10, a
            // late sample in minute 590 sets them to 590 and 590 / 60 = 9, so both rollups are due
            // again. A sample in minute 605 leaves them as they are.
            status = m_s.markSeries.Bind(1, series)
                         .Bind(2, seriesLastMs)
                         .Bind(3, seriesFirstMinute)
                         .Bind(4, seriesFirstMinute / 60)
                         .Run();
            if (!status.Ok())
                return fail(status);
        }
    }
    for (const PendingEvent& pending : events) {
        const int64_t id = dbSeries(pending.series);
        if (!status.Ok())
            return fail(status);
        if (id < 0)
            continue;
        status = m_s.insertEvent.Bind(1, id)
                     .Bind(2, pending.event.timeMs)
                     .Bind(3, int64_t(pending.event.kind))
                     .Bind(4, pending.event.detail)
                     .Run();
        if (!status.Ok())
            return fail(status);
    }
    return Commit();
}

std::vector<HistoryDatabase::SeriesMarks> HistoryDatabase::AllSeries(SqliteStatus& status)
{
    std::vector<SeriesMarks> all;
    SqliteStatement statement = m_db.Prepare("SELECT id, minute_done, hour_done FROM series ORDER BY id", &status);
    if (!status.Ok())
        return all;
    while (statement.Step())
        all.push_back({statement.Int(0), statement.Int(1), statement.Int(2)});
    status = statement.Status();
    return all;
}

namespace {

// The numbers follow the column order of the minute and hour tables, because their INSERT
// statements name no columns. A column added or moved there has to be followed here.
void BindRollup(SqliteStatement& statement, int64_t id, const HistoryRollup& r)
{
    statement.Bind(1, id)
        .Bind(2, r.sent)
        .Bind(3, r.lost)
        .Bind(4, r.minUs)
        .Bind(5, r.maxUs)
        .Bind(6, int64_t(r.sumUs))
        .Bind(7, r.p50Us)
        .Bind(8, r.p95Us)
        .Bind(9, int64_t(r.jitterSumUs))
        .Bind(10, r.jitterPairs);
}

// The first row id in [from, to) of a statement "id >= ?1 AND id < ?2 LIMIT 1", or -1.
int64_t FirstId(SqliteStatement& statement, int64_t from, int64_t to, SqliteStatus& status)
{
    // -1 stands for an empty range and for a failed read alike, so callers look at the status
    // before the id.
    statement.Bind(1, from).Bind(2, to);
    const int64_t id = statement.Step() ? statement.Int(0) : -1;
    status = statement.Status();
    statement.Reset();
    return id;
}

} // namespace

// dbSeries is the row id in the series table, not the process's number, and is not looked up. The
// rollup marks stay untouched. A rollup for a unit that already has one replaces it.
SqliteStatus HistoryDatabase::WriteRollups(HistorySeries dbSeries, HistoryTier tier,
                                           std::span<const HistoryRollup> rollups)
{
    SqliteStatus status = Begin();
    if (!status.Ok())
        return status;
    SqliteStatement& write = tier == HistoryTier::Hour ? m_s.writeHour : m_s.writeMinute;
    const qint64 unit = TierUnitMs(tier);
    for (const HistoryRollup& rollup : rollups) {
        BindRollup(write, RowId(dbSeries, FloorDiv(rollup.startMs, unit)), rollup);
        status = write.Run();
        if (!status.Ok()) {
            Rollback();
            return status;
        }
    }
    return Commit();
}

// Does one transaction of work for the first series that is behind, and returns true if it was
// committed. A mark is the first unit not yet rolled up: minuteDone 600 means minutes up to 599
// are done.
bool HistoryDatabase::RollupStep(qint64 nowMs, SqliteStatus& status)
{
    // Half way through minute 602, the grace of two minutes gives 600, so minute 599 is the last
    // one taken; closedHour is then 10.
    const int64_t closedMinute = FloorDiv(nowMs - kRollupGraceMs, kMinuteMs);   // minutes before it are complete
    const int64_t closedHour = FloorDiv(nowMs - kRollupGraceMs, kHourMs);
    if (closedMinute <= 0)
        return false;
    for (const SeriesMarks& s : AllSeries(status)) {
        if (!status.Ok())
            return false;
        const int64_t base = RowId(s.id, 0);
        // Minutes: the complete ones of the first hour that has raw rows not rolled up.
        if (s.minuteDone < closedMinute) {
            const int64_t first = FirstId(m_s.firstRaw, base + s.minuteDone, base + closedMinute, status);
            if (!status.Ok())
                return false;
            status = Begin();
            if (!status.Ok())
                return false;
            // With no raw rows in the range the mark jumps straight to the present, so a long
            // pause costs one step and not one per hour.
            int64_t done = closedMinute;
            if (first >= 0) {
                // Stops at the end of the hour that holds the first row: from 545 it is (545 / 60
                // + 1) * 60 = 600. If only the minutes before 570 are complete, it stops at 570
                // and the rest follows later.
                const int64_t end = std::min(closedMinute, (UnitOf(first) / 60 + 1) * 60);
                done = end;
                m_s.rawRange.Bind(1, first).Bind(2, base + end);
                while (m_s.rawRange.Step()) {
                    const int64_t minute = UnitOf(m_s.rawRange.Int(0));
                    const std::vector<HistorySample> samples = DecodeRawMinute(minute, m_s.rawRange.Blob(1));
                    BindRollup(m_s.writeMinute, base + minute, RollupOf(minute * kMinuteMs, samples));
                    status = m_s.writeMinute.Run();
                    if (!status.Ok())
                        break;
                }
                // Step() ends the loop both at the last row and on an error, so the read's own
                // status is asked for. An earlier write error is kept.
                if (status.Ok())
                    status = m_s.rawRange.Status();
                m_s.rawRange.Reset();
            }
            if (status.Ok())
                status = m_s.setMinuteDone.Bind(1, s.id).Bind(2, done).Run();
            // The mark is stored in the same transaction as the rollups. Saved without them, it
            // would let raw samples be deleted that were never summed up.
            if (!status.Ok()) {
                Rollback();
                return false;
            }
            status = Commit();
            return status.Ok();
        }
        // Hours: the first complete one with raw rows not rolled up, from its raw
        // samples (exact percentiles, jitter across its minutes).
        if (s.hourDone < closedHour) {
            // Reached only when this series' minutes are done up to closedMinute, which is never
            // before closedHour * 60. Hours without raw rows are skipped, as the search goes
            // directly to the next row.
            const int64_t first = FirstId(m_s.firstRaw, base + s.hourDone * 60, base + closedHour * 60, status);
            if (!status.Ok())
                return false;
            status = Begin();
            if (!status.Ok())
                return false;
            int64_t done = closedHour;
            if (first >= 0) {
                const int64_t hour = UnitOf(first) / 60;
                done = hour + 1;
                RollupMaker maker;
                // The 60 minute rows of the hour: hour 9 covers 540 to 599, and the mark then
                // becomes 10.
                m_s.rawRange.Bind(1, base + hour * 60).Bind(2, base + hour * 60 + 60);
                while (m_s.rawRange.Step())
                    for (const HistorySample& sample :
                         DecodeRawMinute(UnitOf(m_s.rawRange.Int(0)), m_s.rawRange.Blob(1)))
                        maker.Add(sample);
                status = m_s.rawRange.Status();
                m_s.rawRange.Reset();
                if (status.Ok()) {
                    BindRollup(m_s.writeHour, base + hour, maker.Finish(hour * kHourMs));
                    status = m_s.writeHour.Run();
                }
            }
            if (status.Ok())
                status = m_s.setHourDone.Bind(1, s.id).Bind(2, done).Run();
            if (!status.Ok()) {
                Rollback();
                return false;
            }
            status = Commit();
            return status.Ok();
        }
    }
    return false;
}

// Deletes one bounded range from the first series and tier that has something too old, and returns
// true so that it is called again. An age of 0 or less keeps that tier for good.
bool HistoryDatabase::RetentionStep(qint64 nowMs, const HistoryLimits& limits, SqliteStatus& status)
{
    struct Tier
    {
        qint64 ageMs;
        qint64 unitMs;
        SqliteStatement* first;
        SqliteStatement* remove;
        int64_t stepUnits;   // the most a step deletes
    };
    const Tier tiers[] = {
        {limits.rawMs, kMinuteMs, &m_s.firstRaw, &m_s.deleteRaw, 24 * 60},
        {limits.minuteMs, kMinuteMs, &m_s.firstMinute, &m_s.deleteMinute, 24 * 60},
        {limits.hourMs, kHourMs, &m_s.firstHour, &m_s.deleteHour, 24 * 30},
    };
    for (const SeriesMarks& s : AllSeries(status)) {
        if (!status.Ok())
            return false;
        const int64_t base = RowId(s.id, 0);
        for (const Tier& tier : tiers) {
            if (tier.ageMs <= 0)
                continue;
            // A unit goes once all of it is older than the age.
            int64_t cutoff = FloorDiv(nowMs - tier.ageMs, tier.unitMs);
            // Raw samples stay until both of their rollups are made.
            if (tier.first == &m_s.firstRaw)
                cutoff = std::min({cutoff, s.minuteDone, s.hourDone * 60});
            if (cutoff <= 0)
                continue;
            const int64_t first = FirstId(*tier.first, base, base + cutoff, status);
            if (!status.Ok())
                return false;
            if (first < 0)
                continue;
            // Counted from the first existing row and not from the base, so a step removes at
            // least one row even after a long gap. One DELETE is a transaction by itself and needs
            // no Begin().
            const int64_t end = std::min(base + cutoff, first + tier.stepUnits);
            status = tier.remove->Bind(1, first).Bind(2, end).Run();
            return status.Ok();
        }
    }
    if (limits.hourMs > 0) {
        // With the hour they fall in.
        status = m_s.deleteEvents.Bind(1, FloorDiv(nowMs - limits.hourMs, kHourMs) * kHourMs).Run();
        if (!status.Ok())
            return false;
        // Up to 2000 events went and more may be waiting. When none matched, the step reports no
        // work and Upkeep() can move on to the size limit.
        if (m_db.Changes() > 0)
            return true;
    }
    return false;
}

bool HistoryDatabase::SizeStep(const HistoryLimits& limits, bool& firstHit, SqliteStatus& status)
{
    // Measured by pages in use, since deleted rows free pages without shrinking the file. By file
    // size, this would go on deleting after enough room had been made.
    if (limits.sizeBytes <= 0 || UsedBytes() <= limits.sizeBytes)
        return false;
    const std::vector<SeriesMarks> series = AllSeries(status);
    if (!status.Ok())
        return false;
    // The oldest raw samples of all series go first (those already rolled up), then
    // the oldest minute rollups, then the oldest hour rollups.
    struct Tier
    {
        SqliteStatement* first;
        SqliteStatement* remove;
        int64_t stepUnits;
        bool raw;
    };
    const Tier tiers[] = {
        {&m_s.firstRaw, &m_s.deleteRaw, 60, true},
        {&m_s.firstMinute, &m_s.deleteMinute, 24 * 60, false},
        {&m_s.firstHour, &m_s.deleteHour, 24 * 7, false},
    };
    for (const Tier& tier : tiers) {
        int64_t oldest = -1;
        for (const SeriesMarks& s : series) {
            const int64_t base = RowId(s.id, 0);
            // Raw rows count only up to the point where both rollups exist. The other tiers take
            // the whole range of unit numbers.
            const int64_t limit = tier.raw ? std::min(s.minuteDone, s.hourDone * 60) : 0xffffffffLL;
            const int64_t first = FirstId(*tier.first, base, base + limit, status);
            if (!status.Ok())
                return false;
            // Compared by unit, because a whole row id would rank by series number before time.
            if (first >= 0 && (oldest < 0 || UnitOf(first) < oldest))
                oldest = UnitOf(first);
        }
        // Nothing left to delete in this tier, so the next one gives up its oldest rows.
        if (oldest < 0)
            continue;
        status = Begin();
        if (!status.Ok())
            return false;
        for (const SeriesMarks& s : series) {
            const int64_t base = RowId(s.id, 0);
            const int64_t limit = tier.raw ? std::min(s.minuteDone, s.hourDone * 60) : 0xffffffffLL;
            // The same span of time goes from all series: with the oldest raw minute at 1000, rows
            // below 1060 are deleted, or below a series' own limit if that is lower.
            status = tier.remove->Bind(1, base).Bind(2, base + std::min(limit, oldest + tier.stepUnits)).Run();
            if (!status.Ok())
                break;
        }
        // Said once for a limit: the mark remembers which.
        if (status.Ok()) {
            const int64_t noted = m_db.QueryInt("SELECT value FROM meta WHERE key = 'size_limit_noted'", 0, &status);
            // With no mark yet the value is 0, which can't equal a limit, as limits of 0 or less
            // returned at the top. Only the last limit is kept, so going back to an earlier one is
            // reported again.
            if (status.Ok() && noted != limits.sizeBytes) {
                SqliteStatement mark = m_db.Prepare(
                    "INSERT OR REPLACE INTO meta (key, value) VALUES ('size_limit_noted', ?1)", &status);
                if (status.Ok())
                    status = mark.Bind(1, limits.sizeBytes).Run();
                firstHit = status.Ok();
            }
        }
        if (!status.Ok()) {
            Rollback();
            firstHit = false;
            return false;
        }
        status = Commit();
        // The mark was rolled back with the deletions, so the notice is withdrawn and comes with a
        // later step that succeeds.
        if (!status.Ok())
            firstHit = false;
        return status.Ok();
    }
    return false;
}

// Gives back at most 512 pages a step, 2 MiB with pages of 4096 bytes.
bool HistoryDatabase::VacuumStep(const HistoryLimits& limits, SqliteStatus& status)
{
    // Free pages are used again by new rows; only a file above its limit (a limit
    // made smaller) gives them back to the disk.
    if (limits.sizeBytes <= 0 || FileBytes() <= limits.sizeBytes)
        return false;
    const int64_t free = m_db.QueryInt("PRAGMA freelist_count", 0, &status);
    if (!status.Ok() || free <= 0)
        return false;
    const qint64 before = FileBytes();
    SqliteStatement vacuum = m_db.Prepare("PRAGMA incremental_vacuum(512)", &status);
    if (status.Ok())
        status = vacuum.Run();
    // A file made without auto_vacuum does not shrink here. Reporting no work then keeps the
    // caller from repeating a step that achieves nothing.
    if (!status.Ok() || FileBytes() >= before)
        return false;
    // The file itself shrinks when the log is copied back.
    SqliteStatement checkpoint = m_db.Prepare("PRAGMA wal_checkpoint(PASSIVE)", &status);
    if (status.Ok())
        status = checkpoint.Run();
    return status.Ok();
}

// The order matters: rollups advance the marks that allow raw rows to be deleted, and age limits
// get their turn before the size limit takes rows that are still wanted. The first step that works
// or fails ends the call.
HistoryDatabase::Step HistoryDatabase::Upkeep(qint64 nowMs, const HistoryLimits& limits)
{
    Step step;
    if (m_foundVersion > kHistorySchemaVersion)
        return step;
    step.worked = RollupStep(nowMs, step.status);
    if (!step.worked && step.status.Ok())
        step.worked = RetentionStep(nowMs, limits, step.status);
    if (!step.worked && step.status.Ok())
        step.worked = SizeStep(limits, step.sizeLimitHit, step.status);
    if (!step.worked && step.status.Ok())
        step.worked = VacuumStep(limits, step.status);
    return step;
}

// The outcome is dropped: what was not copied stays in the log, where it is still read, and a
// later checkpoint can take it.
void HistoryDatabase::Checkpoint()
{
    SqliteStatus status;
    SqliteStatement checkpoint = m_db.Prepare("PRAGMA wal_checkpoint(PASSIVE)", &status);
    if (status.Ok())
        checkpoint.Run();
}

qint64 HistoryDatabase::UsedBytes()
{
    const int64_t pageSize = m_db.QueryInt("PRAGMA page_size", 4096);
    return (m_db.QueryInt("PRAGMA page_count", 0) - m_db.QueryInt("PRAGMA freelist_count", 0)) * pageSize;
}

// Counts pages as the database sees them, including changes still in the log, so it can drop
// before the file on disk does.
qint64 HistoryDatabase::FileBytes()
{
    return m_db.QueryInt("PRAGMA page_count", 0) * m_db.QueryInt("PRAGMA page_size", 4096);
}

SqliteStatus HistoryDatabase::QuickCheck()
{
    SqliteStatus status;
    SqliteStatement check = m_db.Prepare("PRAGMA quick_check(1)", &status);
    if (!status.Ok())
        return status;
    if (!check.Step())
        return check.Status();
    const QString result = check.Text(0);
    if (result == u"ok")
        return {};
    return {11 /* SQLITE_CORRUPT */, result};
}
