/*
 * Answers questions about the stored history from its SQLite file: which targets it holds and, for
 * one series, its samples, rollups, columns, outages and events. Queries go through Ready(), which
 * clears the status and opens the file when needed. Columns and Outages ask Coverage what each
 * tier holds, let PlanTiers cut the range into pieces, and gather each piece through Samples or
 * Rollups. Raw and rollup rows are keyed by series and time unit in one number, so a range of ids
 * is a range of time.
 */
#include "history/HistoryReader.h"

#include "history/HistoryPacking.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kNever = std::numeric_limits<qint64>::max();
// Samples further apart than this are no stretch of one outage.
constexpr qint64 kOutageGapMs = 2 * kMinuteMs;

// The row of a unit of the series; units beyond those a row id holds are clamped to
// the series' ends.
int64_t RowId(int64_t series, int64_t unit)
{
    // The series sits above the low 32 bits and the unit in them. The upper clamp is one past the
    // last unit and equals the next series' first row, so it works as an exclusive end.
    return (series << 32) + std::clamp<int64_t>(unit, 0, int64_t(1) << 32);
}

// Raw falls to the minute table, in step with the unit Rollups() takes for it.
const char* RollupTable(HistoryTier tier)
{
    return tier == HistoryTier::Hour ? "hour" : "minute";
}

} // namespace

bool HistoryReader::Exists() const
{
    return QFileInfo(m_path).isFile();
}

// Keeps the first failure since Ready() cleared the status, so a later one does not hide the
// cause.
void HistoryReader::Note(const SqliteStatus& status)
{
    if (!status.Ok() && m_status.Ok())
        m_status = status;
}

// An open connection is reused while the file at the path is still the one opened; otherwise it is
// closed and opened anew. Each call resets m_status, so read the status of one query before making
// the next.
bool HistoryReader::Ready()
{
    m_status = {};
    if (m_db.IsOpen() && m_db.StillAtPath())
        return true;
    m_db.Close();
    if (!Exists()) {
        m_status = {14 /* SQLITE_CANTOPEN */, QStringLiteral("there is no history yet")};
        return false;
    }
    m_status = m_db.OpenFile(m_path, HistoryDatabase::Open::Existing);
    return m_status.Ok();
}

std::vector<HistoryTarget> HistoryReader::Targets()
{
    std::vector<HistoryTarget> targets;
    if (!Ready())
        return targets;
    SqliteStatus status;
    SqliteStatement list = m_db.Db().Prepare("SELECT id, source, target, last_ms FROM series ORDER BY target, source",
                                             &status);
    Note(status);
    while (status.Ok() && list.Step()) {
        HistoryTarget t;
        t.id = list.Int(0);
        t.source = HistorySource(list.Int(1));
        t.target = list.Text(2);
        t.lastMs = list.Int(3);
        targets.push_back(t);
    }
    if (list.Valid())
        Note(list.Status());
    std::vector<HistoryTarget> kept;
    for (HistoryTarget& t : targets) {
        const HistoryCoverage c = Coverage(t.id);
        // From the coarsest tier down: a finer one that starts within the coarser
        // one's first unit tells the time more exactly.
        qint64 first = kNever, unit = 0;
        for (const HistoryTier tier : {HistoryTier::Hour, HistoryTier::Minute, HistoryTier::Raw}) {
            const int i = int(tier);
            // Say hours start at 10:00 and minutes at 10:20: that lies inside the first hour, so
            // 10:20 is the better start. Minutes that start at 15:00 say nothing about the first
            // hour, and 10:00 stays.
            if (c.fromMs[i] < c.toMs[i] && (first == kNever || c.fromMs[i] < first + unit)) {
                first = c.fromMs[i];
                unit = tier == HistoryTier::Raw ? kMinuteMs : TierUnitMs(tier);
            }
        }
        if (first == kNever)
            continue;   // nothing of it is kept any more
        // The raw samples know the exact time of the first one.
        if (first == c.fromMs[0] && c.fromMs[0] < c.toMs[0]) {
            qint64 exact = kNever;
            // Reads just the first stored minute; if nothing in it decodes, the minute's start
            // stands.
            Samples(t.id, first, first + kMinuteMs,
                    [&](const HistorySample& s) { exact = std::min(exact, s.timeMs); });
            if (exact != kNever)
                first = exact;
        }
        t.firstMs = first;
        kept.push_back(t);
    }
    return kept;
}

// Goes through Targets(), so a series with nothing kept is not found, and one lookup costs the
// coverage of every listed series.
std::optional<HistoryTarget> HistoryReader::Find(HistorySource source, const QString& target)
{
    for (const HistoryTarget& t : Targets())
        if (t.source == source && t.target == target)
            return t;
    return std::nullopt;
}

// A tier starts at its lowest row. The rollup tiers end at the series' done marks, which are unit
// numbers taken as exclusive ends, while raw is left open-ended. A tier without rows keeps its
// default range.
HistoryCoverage HistoryReader::Coverage(int64_t series)
{
    HistoryCoverage c;
    if (!Ready())
        return c;
    SqliteStatus status;
    SqliteStatement marks = m_db.Db().Prepare("SELECT minute_done, hour_done FROM series WHERE id = ?1", &status);
    Note(status);
    int64_t minuteDone = 0, hourDone = 0;
    if (status.Ok() && marks.Bind(1, series).Step()) {
        minuteDone = marks.Int(0);
        hourDone = marks.Int(1);
    }
    const auto first = [&](const char* sql) -> int64_t {
        SqliteStatement statement = m_db.Db().Prepare(sql, &status);
        Note(status);
        // The bounds are the first possible rows of this series and of the next. The result is -1
        // both for no row and for a failure, which the noted status tells apart.
        if (!status.Ok() || !statement.Bind(1, RowId(series, 0)).Bind(2, RowId(series + 1, 0)).Step()) {
            if (statement.Valid())
                Note(statement.Status());
            return -1;
        }
        return statement.Int(0) & 0xffffffffLL;
    };
    const int64_t raw = first("SELECT id FROM raw WHERE id >= ?1 AND id < ?2 ORDER BY id LIMIT 1");
    const int64_t minute = first("SELECT id FROM minute WHERE id >= ?1 AND id < ?2 ORDER BY id LIMIT 1");
    const int64_t hour = first("SELECT id FROM hour WHERE id >= ?1 AND id < ?2 ORDER BY id LIMIT 1");
    if (raw >= 0) {
        c.fromMs[0] = raw * kMinuteMs;
        c.toMs[0] = kNever;
    }
    if (minute >= 0) {
        c.fromMs[1] = minute * kMinuteMs;
        // A mark behind the first row would put the end before the start; this makes the range
        // empty instead.
        c.toMs[1] = std::max(c.fromMs[1], minuteDone * kMinuteMs);
    }
    if (hour >= 0) {
        c.fromMs[2] = hour * kHourMs;
        c.toMs[2] = std::max(c.fromMs[2], hourDone * kHourMs);
    }
    return c;
}

bool HistoryReader::Samples(int64_t series, qint64 startMs, qint64 endMs,
                            const std::function<void(const HistorySample&)>& each)
{
    if (!Ready())
        return false;
    if (endMs <= startMs)
        return true;
    SqliteStatus status;
    SqliteStatement rows = m_db.Db().Prepare("SELECT id, data FROM raw WHERE id >= ?1 AND id < ?2 ORDER BY id", &status);
    Note(status);
    if (!status.Ok())
        return false;
    // The end is exclusive: when the range ends exactly on a minute, endMs - 1 lies in the minute
    // before, so the one that starts there is not read.
    rows.Bind(1, RowId(series, FloorDiv(std::max<qint64>(startMs, 0), kMinuteMs)))
        .Bind(2, RowId(series, FloorDiv(std::max<qint64>(endMs - 1, 0), kMinuteMs) + 1));
    while (rows.Step()) {
        // A row holds a whole minute, so the first and last may reach beyond the range and are
        // filtered by sample. Row order and the sorted decoding together give time order.
        for (const HistorySample& sample : DecodeRawMinute(rows.Int(0) & 0xffffffffLL, rows.Blob(1)))
            if (sample.timeMs >= startMs && sample.timeMs < endMs)
                each(sample);
    }
    Note(rows.Status());
    return m_status.Ok();
}

bool HistoryReader::Rollups(int64_t series, HistoryTier tier, qint64 startMs, qint64 endMs,
                            const std::function<void(const HistoryRollup&)>& each)
{
    if (!Ready())
        return false;
    const qint64 unit = TierUnitMs(tier == HistoryTier::Raw ? HistoryTier::Minute : tier);
    // A table name cannot be a bound parameter, so it is joined in from RollupTable's fixed names.
    const QByteArray sql = QByteArray("SELECT id, sent, lost, min_us, max_us, sum_us, p50_us, p95_us, jitter_sum_us, "
                                      "jitter_pairs FROM ")
                           + RollupTable(tier) + " WHERE id >= ?1 AND id < ?2 ORDER BY id";
    SqliteStatus status;
    SqliteStatement rows = m_db.Db().Prepare(sql.constData(), &status);
    Note(status);
    if (!status.Ok())
        return false;
    // Units that reach into the range.
    rows.Bind(1, RowId(series, FloorDiv(std::max<qint64>(startMs, 0), unit)))
        .Bind(2, RowId(series, FloorDiv(std::max<qint64>(endMs - 1, 0), unit) + 1));
    while (rows.Step()) {
        HistoryRollup r;
        r.startMs = (rows.Int(0) & 0xffffffffLL) * unit;
        r.sent = uint32_t(rows.Int(1));
        r.lost = uint32_t(rows.Int(2));
        r.minUs = uint32_t(rows.Int(3));
        r.maxUs = uint32_t(rows.Int(4));
        r.sumUs = uint64_t(rows.Int(5));
        r.p50Us = uint32_t(rows.Int(6));
        r.p95Us = uint32_t(rows.Int(7));
        r.jitterSumUs = uint64_t(rows.Int(8));
        r.jitterPairs = uint32_t(rows.Int(9));
        // Rollups are handed out whole, even when the unit reaches beyond the range; cutting them
        // is up to the caller.
        if (r.startMs + unit > startMs && r.startMs < endMs)
            each(r);
    }
    Note(rows.Status());
    return m_status.Ok();
}

std::vector<HistoryColumn> HistoryReader::Columns(int64_t series, qint64 startMs, qint64 endMs, int columns,
                                                  std::optional<HistoryTier> tier)
{
    std::vector<HistoryColumn> result(size_t(std::max(columns, 0)));
    if (columns <= 0 || endMs <= startMs)
        return result;
    const double width = double(endMs - startMs) / columns;
    std::vector<uint64_t> sums(result.size(), 0);
    // Rounding in the division could land one column past the end; the clamp keeps the index
    // valid.
    const auto columnOf = [&](qint64 t) { return std::clamp(int(std::floor(double(t - startMs) / width)), 0, columns - 1); };
    const auto add = [&](int c, uint32_t answered, uint32_t lost, uint32_t minUs, uint32_t maxUs, uint64_t sumUs,
                         HistoryTier from) {
        HistoryColumn& column = result[size_t(c)];
        if (answered) {
            column.minUs = column.answered ? std::min(column.minUs, minUs) : minUs;
            column.maxUs = column.answered ? std::max(column.maxUs, maxUs) : maxUs;
        }
        column.hasData = true;
        column.answered += answered;
        column.lost += lost;
        column.tier = std::max(column.tier, from);
        sums[size_t(c)] += sumUs;
    };
    const HistoryCoverage coverage = Coverage(series);
    // The result already has its full size, so a failure here gives empty columns, not fewer.
    if (!m_status.Ok())
        return result;
    for (const HistoryPiece& piece : PlanTiers(startMs, endMs, tier.value_or(PreferredTier(width)), coverage)) {
        if (piece.tier == HistoryTier::Raw) {
            Samples(series, piece.startMs, piece.endMs, [&](const HistorySample& s) {
                if (s.Answered())
                    add(columnOf(s.timeMs), 1, 0, s.rttUs, s.rttUs, s.rttUs, HistoryTier::Raw);
                else
                    add(columnOf(s.timeMs), 0, 1, 0, 0, 0, HistoryTier::Raw);
            });
            continue;
        }
        const qint64 unit = TierUnitMs(piece.tier);
        Rollups(series, piece.tier, piece.startMs, piece.endMs, [&](const HistoryRollup& r) {
            // A unit wider than a column shows in each column it spans.
            const int from = columnOf(std::max(r.startMs, piece.startMs));
            // The end is exclusive, hence the - 1. With columns of 30 s aligned to the minute, a
            // minute's rollup fills two and its full counts go to both, so adding up columns
            // counts it twice.
            const int to = columnOf(std::min(r.startMs + unit, piece.endMs) - 1);
            for (int c = from; c <= to; ++c)
                add(c, r.Answered(), r.lost, r.minUs, r.maxUs, r.sumUs, piece.tier);
        });
    }
    for (size_t c = 0; c < result.size(); ++c)
        if (result[c].answered)
            result[c].meanUs = double(sums[c]) / result[c].answered;
    return result;
}

std::vector<HistoryOutage> HistoryReader::Outages(int64_t series, qint64 startMs, qint64 endMs,
                                                  const HistoryOutageRule& rule)
{
    std::vector<HistoryOutage> found;
    const HistoryCoverage coverage = Coverage(series);
    if (!m_status.Ok())
        return found;
    const auto lossy = [&](uint32_t lost, uint32_t sent) {
        // Strictly more than the percentage: at 30 percent of 60 requests, 18 lost compares 1800
        // with 1800 and is not lossy, while 19 is. Multiplying in 64 bits avoids rounding and
        // overflow.
        return sent > 0 && uint64_t(lost) * 100 > uint64_t(rule.lossPercent) * sent;
    };
    for (const HistoryPiece& piece : PlanTiers(startMs, endMs, HistoryTier::Raw, coverage)) {
        if (piece.tier != HistoryTier::Raw) {
            const qint64 unit = TierUnitMs(piece.tier);
            Rollups(series, piece.tier, piece.startMs, piece.endMs, [&](const HistoryRollup& r) {
                // A rollup does not tell the order of its losses, so lostInARow plays no part: a
                // unit whose single request was lost counts as an outage.
                if (r.sent > 0 && r.lost == r.sent)
                    found.push_back({r.startMs, r.startMs + unit, true});
                else if (lossy(r.lost, r.sent))
                    found.push_back({r.startMs, r.startMs + unit, false});
            });
            continue;
        }
        // Runs of losses first; then the minutes that lost too much besides them.
        std::vector<HistoryOutage> runs;
        qint64 runStart = 0, lastLost = 0, lastTime = 0;
        int inRun = 0;
        const auto endRun = [&](qint64 end) {
            // The floor of 1 keeps a rule of 0 from recording a run without losses.
            if (inRun >= std::max(rule.lostInARow, 1))
                runs.push_back({runStart, end, true});
            inRun = 0;
        };
        Samples(series, piece.startMs, piece.endMs, [&](const HistorySample& s) {
            // A silence this long breaks the run, which then ends at its last loss and not at the
            // sample after the gap.
            if (inRun > 0 && s.timeMs - lastTime > kOutageGapMs)
                endRun(lastLost);
            lastTime = s.timeMs;
            if (s.Answered()) {
                endRun(s.timeMs);
                return;
            }
            if (inRun++ == 0)
                runStart = s.timeMs;
            lastLost = s.timeMs;
        });
        endRun(lastLost);
        size_t run = 0;
        qint64 minute = -1;
        uint32_t sent = 0, lostBeside = 0;
        const auto endMinute = [&] {
            if (minute >= 0 && lossy(lostBeside, sent))
                found.push_back({minute * kMinuteMs, (minute + 1) * kMinuteMs, false});
            sent = lostBeside = 0;
        };
        // A second pass, now that the runs are known; both are in time order, so the run index
        // just moves forward. All requests of the minute count as sent, but losses inside a run
        // are left out: with 60 sent, 10 lost in a run and 19 elsewhere, 19 is weighed against 60.
        Samples(series, piece.startMs, piece.endMs, [&](const HistorySample& s) {
            const qint64 m = FloorDiv(s.timeMs, kMinuteMs);
            if (m != minute) {
                endMinute();
                minute = m;
            }
            ++sent;
            while (run < runs.size() && runs[run].endMs < s.timeMs)
                ++run;
            // The end is inclusive because it may be the time of the run's last loss.
            const bool inOutage = run < runs.size() && s.timeMs >= runs[run].startMs && s.timeMs <= runs[run].endMs;
            if (!s.Answered() && !inOutage)
                ++lostBeside;
        });
        endMinute();
        found.insert(found.end(), runs.begin(), runs.end());
    }
    // Joining compares with the last entry alone, which needs the order by start.
    std::sort(found.begin(), found.end(),
              [](const HistoryOutage& a, const HistoryOutage& b) { return a.startMs < b.startMs; });
    std::vector<HistoryOutage> joined;
    for (const HistoryOutage& o : found) {
        // Touching spans join too, so two fully lost minutes side by side become one. A run from
        // 10:00:10 to 10:00:20 within a lossy minute gives 10:00 to 10:01 with allLost false.
        if (!joined.empty() && o.startMs <= joined.back().endMs) {
            joined.back().endMs = std::max(joined.back().endMs, o.endMs);
            joined.back().allLost = joined.back().allLost && o.allLost;
        } else {
            joined.push_back(o);
        }
    }
    return joined;
}

std::vector<HistoryStoredEvent> HistoryReader::Events(int64_t series, qint64 startMs, qint64 endMs)
{
    std::vector<HistoryStoredEvent> events;
    if (!Ready())
        return events;
    SqliteStatus status;
    SqliteStatement rows = m_db.Db().Prepare(
        "SELECT series, time_ms, kind, detail FROM event WHERE series = ?1 AND time_ms >= ?2 AND time_ms < ?3"
        " ORDER BY time_ms, id",
        &status);
    Note(status);
    if (!status.Ok())
        return events;
    rows.Bind(1, series).Bind(2, startMs).Bind(3, endMs);
    // A failure midway leaves the events read so far in the result; the status tells this from a
    // complete list.
    while (rows.Step())
        events.push_back({rows.Int(0), {rows.Int(1), HistoryEventKind(rows.Int(2)), rows.Text(3)}});
    Note(rows.Status());
    return events;
}

qint64 HistoryReader::UsedBytes()
{
    return Ready() ? m_db.UsedBytes() : 0;
}
