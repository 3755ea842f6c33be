#pragma once
// Reads the history file: the targets kept, a range of one of them as the columns
// of a view, its outages, its samples and rollups. One thread uses a reader (not
// the UI thread: a query of a long range reads much); it has a connection of its
// own, which reads beside the writer, and opens the file again when it was
// replaced (moved aside as damaged) since.
#include "history/HistoryDatabase.h"
#include "history/HistoryTierPlan.h"

#include <functional>
#include <optional>
#include <vector>

struct HistoryTarget
{
    int64_t id = 0;   // the series in the file
    HistorySource source = HistorySource::ISPinger;
    QString target;
    qint64 firstMs = 0;
    qint64 lastMs = 0;
};

// One column of a view, in the manner of the latency pane's.
struct HistoryColumn
{
    bool hasData = false;
    uint32_t answered = 0;
    uint32_t lost = 0;
    uint32_t minUs = 0;
    uint32_t maxUs = 0;
    double meanUs = 0;
    HistoryTier tier = HistoryTier::Raw;

    double LostFraction() const { return answered + lost ? double(lost) / double(answered + lost) : 0.0; }
    bool AllLost() const { return lost > 0 && answered == 0; }
};

struct HistoryOutageRule
{
    int lostInARow = 3;     // requests lost one after the other
    int lossPercent = 30;   // of a minute's requests, beyond those
};

struct HistoryOutage
{
    qint64 startMs = 0;
    qint64 endMs = 0;       // the first answer after it, or its last loss
    bool allLost = false;   // nothing answered all along

    qint64 LengthMs() const { return endMs - startMs; }
    bool operator==(const HistoryOutage&) const = default;
};

struct HistoryStoredEvent
{
    int64_t series = 0;
    HistoryEvent event;
};

class HistoryReader
{
public:
    explicit HistoryReader(QString path) : m_path(std::move(path)) {}

    // The status of the last query: a file that cannot be read, or is damaged.
    const SqliteStatus& Status() const { return m_status; }
    bool Exists() const;
    // The file the last query read (see HistoryStore::ReportDamaged).
    std::pair<unsigned long, unsigned long> FileId() const { return m_db.FileId(); }

    std::vector<HistoryTarget> Targets();
    std::optional<HistoryTarget> Find(HistorySource source, const QString& target);

    HistoryCoverage Coverage(int64_t series);
    // [startMs, endMs) in columns of equal width, each from the tier that fits
    // (or the one given), as PlanTiers says.
    std::vector<HistoryColumn> Columns(int64_t series, qint64 startMs, qint64 endMs, int columns,
                                       std::optional<HistoryTier> tier = std::nullopt);
    // Every stretch in [startMs, endMs) that lost everything (lostInARow or more
    // requests in a row, up to the next answer) or, within a minute, more than
    // lossPercent of the requests besides those; overlapping ones joined. From raw
    // samples where they are kept, else at the bounds of the rollups.
    std::vector<HistoryOutage> Outages(int64_t series, qint64 startMs, qint64 endMs,
                                       const HistoryOutageRule& rule = {});

    // In time order; false when the file could not be read (Status()).
    bool Samples(int64_t series, qint64 startMs, qint64 endMs, const std::function<void(const HistorySample&)>& each);
    bool Rollups(int64_t series, HistoryTier tier, qint64 startMs, qint64 endMs,
                 const std::function<void(const HistoryRollup&)>& each);
    std::vector<HistoryStoredEvent> Events(int64_t series, qint64 startMs, qint64 endMs);
    // The bytes its pages in use take (the file itself may hold free pages too).
    qint64 UsedBytes();

private:
    bool Ready();
    void Note(const SqliteStatus& status);

    QString m_path;
    HistoryDatabase m_db;
    SqliteStatus m_status;
};
