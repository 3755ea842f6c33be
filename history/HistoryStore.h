#pragma once
// The history file as the program writes it: samples and events go in from any
// thread without waiting for the disk, and one worker thread of the store writes
// them in batches (about a second of them, one transaction a batch), and between
// batches does the upkeep in small steps (rollups, retention, the size limit).
// The file is opened, and checked quickly in the background, on the worker, so
// that making a store costs its caller nothing.
//
// Nothing is lost silently: a damaged file is moved aside (name.damaged-<time>)
// and a new one started; while the file cannot be written (a full disk, a folder
// that cannot be written) samples wait in memory up to a bound, and what comes
// beyond it is counted and reported. Each such case gives one message, on the
// worker thread, to the callback of the config (it must not block).
//
// Close() (and the destructor) interrupts upkeep in progress, waits for the write
// in progress and writes what waits (about a second of samples: one transaction);
// what cannot be written then is counted and reported.
#include "history/HistoryDatabase.h"
#include "history/HistoryReader.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

struct HistoryMessage
{
    enum class Kind { Damaged, Unavailable, DiskFull, Dropped, SizeLimit, Newer };
    Kind kind = Kind::Unavailable;
    QString text;
};

class HistoryStore
{
public:
    struct Config
    {
        QString path;
        HistoryLimits limits;
        // The wall clock of retention and rollups, ms since the epoch.
        std::function<qint64()> clock;
        std::function<void(const HistoryMessage&)> onMessage;
        size_t maxWaiting = 2'000'000;   // samples held while the file cannot be written
        int batchMs = 1000;
        int retryMs = 5000;              // after a failed open or write
        bool quickCheck = true;
    };

    explicit HistoryStore(Config config);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // From any thread. The same source and target always give the same number.
    HistorySeries Series(HistorySource source, const QString& target);
    // From any thread; never waits for the disk.
    void Append(HistorySeries series, const HistorySample& sample);
    void Append(HistorySeries series, std::span<const HistorySample> samples);
    void AppendEvent(HistorySeries series, const HistoryEvent& event);
    void SetLimits(const HistoryLimits& limits);
    // From any thread: a reader of this file found it damaged (its Status() says
    // so). The writer moves it aside as it does damage of its own finding, unless
    // it has done so already and the reader's file is an old one.
    void ReportDamaged(const HistoryReader& reader);

    // Not for the UI thread: waits until everything appended before the call is
    // written, or cannot be now (then false).
    bool Flush();
    // Flush, and the upkeep until it has nothing left to do (tests, benchmark).
    bool Settle();
    void Close();

    struct Counts
    {
        uint64_t written = 0;
        uint64_t dropped = 0;
        size_t waiting = 0;
    };
    Counts GetCounts() const;
    const QString& Path() const { return m_config.path; }

    // "2 GB", "512 MB"
    static QString SizeText(qint64 bytes);

private:
    void Run();
    bool OpenDatabase();
    void MoveAside(const QString& why);
    void StartCheck();
    void StopCheck();
    bool WriteTaken(std::vector<PendingSample>& samples, std::vector<PendingEvent>& events);
    void Tell(HistoryMessage::Kind kind, const QString& text);
    qint64 Now() const;

    Config m_config;
    HistoryDatabase m_db;   // the worker's

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<PendingSample> m_pending;
    std::vector<PendingEvent> m_events;
    std::vector<HistorySeriesKey> m_keys;           // by series
    QHash<QString, HistorySeries> m_seriesByName;
    std::chrono::steady_clock::time_point m_oldestPending;
    HistoryLimits m_limits;
    uint64_t m_accepted = 0;      // samples and events taken in
    uint64_t m_settled = 0;       // of those, written or given up
    size_t m_inFlight = 0;        // samples of the batch being written
    uint64_t m_dropped = 0;
    uint64_t m_droppedTold = 0;
    uint64_t m_written = 0;
    bool m_stop = false;
    bool m_failing = false;       // the last open or write failed
    bool m_exited = false;
    uint64_t m_attemptsStarted = 0;
    uint64_t m_attempts = 0;      // batches tried to their end
    std::chrono::steady_clock::time_point m_retryAt;
    int m_flushWaiters = 0;
    int m_settleWanted = 0;
    uint64_t m_settleRequests = 0;
    uint64_t m_settleRounds = 0;
    bool m_inUpkeep = false;
    SqliteDb* m_checkDb = nullptr;
    int m_checkGeneration = -1;
    bool m_checkFoundDamage = false;
    QString m_checkWhy;
    std::pair<unsigned long, unsigned long> m_reportedFile{0, 0};   // {0, 0}: the check's own
    int m_generation = 0;

    bool m_told[6] = {};
    std::thread m_checker;
    std::thread m_worker;
};

// The history file of the user: history.sqlite in Korvex's data folder.
QString HistoryFilePath();
