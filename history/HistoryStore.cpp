/*
 * Queues samples and events in memory and has one worker thread carry them into a SQLite file. The
 * append calls fill m_pending and m_events under m_mutex; Run() decides under that lock what is
 * due, then writes or does upkeep with the lock released. Results come back as counters, on which
 * Flush() and Settle() wait through m_done. m_db needs no lock because the worker alone uses it,
 * apart from the Interrupt() in Close(). The quick check has its own thread and connection, and
 * m_generation tells it when its file is no longer the current one.
 */
#include "history/HistoryStore.h"

#include "settings/ExportFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A batch is written early when this many samples wait.
constexpr size_t kBigBatch = 1 << 19;
// How long upkeep rests after a step that found nothing to do or failed. A write or a Settle()
// ends the rest early.
constexpr auto kUpkeepPause = std::chrono::seconds(5);

} // namespace

QString HistoryFilePath()
{
    return ExportDirectory() + QStringLiteral("history.sqlite");
}

QString HistoryStore::SizeText(qint64 bytes)
{
    constexpr qint64 kMb = 1 << 20;
    // Only whole gigabytes are shown as GB; the rest is rounded to the nearest MB. 2147483648
    // bytes give "2 GB", 1610612736 give "1536 MB".
    if (bytes >= 1024 * kMb && bytes % (1024 * kMb) == 0)
        return QStringLiteral("%1 GB").arg(bytes / (1024 * kMb));
    return QStringLiteral("%1 MB").arg((bytes + kMb / 2) / kMb);
}

HistoryStore::HistoryStore(Config config) : m_config(std::move(config)), m_limits(m_config.limits)
{
    // Set before the thread starts, since the worker reads the config without a lock.
    if (!m_config.clock)
        m_config.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_worker = std::thread([this] { Run(); });
}

HistoryStore::~HistoryStore()
{
    Close();
}

qint64 HistoryStore::Now() const
{
    return m_config.clock();
}

HistorySeries HistoryStore::Series(HistorySource source, const QString& target)
{
    // The source number comes before the first space, so a target that itself holds spaces cannot
    // collide with one of another source. The number handed out is the index into m_keys, which
    // only grows, so it stays valid as long as the store.
    const QString name = QString::number(int(source)) + u' ' + target;
    std::lock_guard lock(m_mutex);
    const auto found = m_seriesByName.constFind(name);
    if (found != m_seriesByName.cend())
        return *found;
    m_keys.push_back({source, target});
    const HistorySeries series = HistorySeries(m_keys.size() - 1);
    m_seriesByName.insert(name, series);
    return series;
}

void HistoryStore::Append(HistorySeries series, const HistorySample& sample)
{
    Append(series, std::span<const HistorySample>(&sample, 1));
}

void HistoryStore::Append(HistorySeries series, std::span<const HistorySample> samples)
{
    std::lock_guard lock(m_mutex);
    // After Close() has begun, samples are ignored: they count neither as accepted nor as dropped.
    if (m_stop)
        return;
    const bool wasEmpty = m_pending.empty() && m_events.empty();
    for (const HistorySample& sample : samples) {
        ++m_accepted;
        // The batch being written counts too, because it returns to m_pending if the write fails.
        // A dropped sample is settled at once; otherwise a Flush() would wait for something that
        // is not going to be written.
        if (m_pending.size() + m_inFlight >= m_config.maxWaiting) {
            ++m_dropped;
            ++m_settled;
            continue;
        }
        // The series goes above the low 8 bits, which hold the outcome: series 3 with an outcome
        // of value 1 becomes 769. That leaves 24 bits for the series.
        m_pending.push_back({sample.timeMs, sample.rttUs, series << 8 | uint32_t(sample.outcome)});
    }
    // The batch's time runs from its first entry and later ones do not extend it. With batchMs
    // 1000, a sample at 0 ms and a stream after it are due at 1000 ms. The worker is woken to
    // learn of this deadline, and again only when the batch has grown big.
    if (wasEmpty && !m_pending.empty())
        m_oldestPending = Clock::now();
    if ((wasEmpty && !m_pending.empty()) || m_pending.size() >= kBigBatch)
        m_wake.notify_one();
}

void HistoryStore::AppendEvent(HistorySeries series, const HistoryEvent& event)
{
    std::lock_guard lock(m_mutex);
    if (m_stop)
        return;
    if (m_pending.empty() && m_events.empty()) {
        m_oldestPending = Clock::now();
        m_wake.notify_one();
    }
    // Events share the accepted and settled counts with samples, so Flush() waits for them as
    // well, but maxWaiting does not bound them.
    ++m_accepted;
    m_events.push_back({series, event});
}

void HistoryStore::SetLimits(const HistoryLimits& limits)
{
    // The worker copies the limits under the lock as it begins an upkeep step, so a step in
    // progress keeps the old ones.
    std::lock_guard lock(m_mutex);
    m_limits = limits;
    m_wake.notify_one();
}

void HistoryStore::ReportDamaged(const HistoryReader& reader)
{
    std::lock_guard lock(m_mutex);
    m_checkFoundDamage = true;
    m_checkWhy = reader.Status().text;
    // The file's identity is kept with the report, so that the worker can tell whether the file it
    // has open is still the one the reader saw.
    m_reportedFile = reader.FileId();
    m_wake.notify_one();
}

HistoryStore::Counts HistoryStore::GetCounts() const
{
    std::lock_guard lock(m_mutex);
    return {m_written, m_dropped, m_pending.size() + m_inFlight};
}

bool HistoryStore::Flush()
{
    std::unique_lock lock(m_mutex);
    // The goal is fixed here, so samples that other threads append later do not move it.
    const uint64_t target = m_accepted;
    // Only an attempt that begins after this call may tell that it failed.
    const uint64_t attempts = m_attemptsStarted;
    // While this is above zero the worker writes without waiting for the batch time or the retry
    // time.
    ++m_flushWaiters;
    m_wake.notify_one();
    // Suppose attempt 5 is running at the call: m_attemptsStarted is 5 and m_attempts 4. Its end
    // brings m_attempts to 5, which is not enough; a failure of attempt 6 ends the wait.
    m_done.wait(lock, [&] { return m_settled >= target || m_exited || (m_failing && m_attempts > attempts); });
    --m_flushWaiters;
    return m_settled >= target;
}

bool HistoryStore::Settle()
{
    if (!Flush())
        return false;
    std::unique_lock lock(m_mutex);
    // The request makes the worker take up upkeep even during its pause. The worker notes it
    // before it judges whether upkeep is due, so a round cannot end on the state from before the
    // request.
    const uint64_t round = m_settleRounds;
    ++m_settleWanted;
    ++m_settleRequests;
    m_wake.notify_one();
    m_done.wait(lock, [&] { return m_settleRounds > round || m_exited; });
    --m_settleWanted;
    return !m_exited && !m_failing;
}

void HistoryStore::Close()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stop) {
            m_stop = true;
            // Only upkeep and the check are interrupted. A batch being written is left to finish,
            // since its samples would otherwise have to be written again.
            if (m_inUpkeep)
                m_db.Db().Interrupt();
            if (m_checkDb)
                m_checkDb->Interrupt();
            m_wake.notify_one();
        }
    }
    // The message callback runs on the worker, and a thread cannot join itself. A Close() from
    // there only asks for the stop, and a later one from another thread, or the destructor, joins.
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
}

void HistoryStore::Tell(HistoryMessage::Kind kind, const QString& text)
{
    // Runs on the worker alone, so m_told needs no lock. Call it without holding m_mutex: the
    // callback may call back into the store, for example GetCounts(), and the mutex is not
    // recursive.
    bool& told = m_told[int(kind)];
    if (told)
        return;
    // A damaged file and the size limit are told each time they happen.
    told = kind != HistoryMessage::Kind::Damaged && kind != HistoryMessage::Kind::SizeLimit
           && kind != HistoryMessage::Kind::Dropped;
    if (m_config.onMessage)
        m_config.onMessage({kind, text});
}

bool HistoryStore::OpenDatabase()
{
    const SqliteStatus status = m_db.OpenFile(m_config.path, HistoryDatabase::Open::Create);
    if (status.Ok()) {
        if (m_db.FoundVersion() > kHistorySchemaVersion)
            Tell(HistoryMessage::Kind::Newer,
                 QStringLiteral("The history file %1 was written by a newer Korvex: nothing is added to it.")
                     .arg(QDir::toNativeSeparators(m_config.path)));
        {
            std::lock_guard lock(m_mutex);
            ++m_generation;
        }
        StartCheck();
        return true;
    }
    if (status.Damaged()) {
        // MoveAside() opens the successor through this method again, so whether a file is open now
        // is read from m_db.
        MoveAside(status.text);
        return m_db.IsOpen();
    }
    Tell(HistoryMessage::Kind::Unavailable, QStringLiteral("History cannot be kept in %1: %2. Samples wait in memory.")
                                                .arg(QDir::toNativeSeparators(m_config.path), status.text));
    return false;
}

void HistoryStore::MoveAside(const QString& why)
{
    // The order matters: the check holds its own connection to the file, so it is stopped and
    // joined before the rename, and m_db is closed too. Call this without m_mutex, which
    // StopCheck() takes, as does the thread it joins.
    StopCheck();
    {
        // What the check or a reader found is about this file, which goes now.
        std::lock_guard lock(m_mutex);
        m_checkFoundDamage = false;
    }
    m_db.Close();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_config.path + QStringLiteral(".damaged-") + stamp;
    // A second damaged file within the same second gets "-2" after the time, so an earlier one is
    // not overwritten.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_config.path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    const QByteArray from = QFile::encodeName(m_config.path);
    if (::rename(from.constData(), QFile::encodeName(aside).constData()) != 0) {
        if (errno == ENOENT) {
            // Another Korvex moved it aside first and has started the new one.
            OpenDatabase();
            return;
        }
        Tell(HistoryMessage::Kind::Unavailable,
             QStringLiteral("The history file %1 is damaged (%2) and cannot be moved aside: %3. Samples wait in memory.")
                 .arg(QDir::toNativeSeparators(m_config.path), why, QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    // Its log goes with it (it holds the newest part); the index is made again.
    ::rename((from + "-wal").constData(), QFile::encodeName(aside + QStringLiteral("-wal")).constData());
    ::unlink((from + "-shm").constData());
    Tell(HistoryMessage::Kind::Damaged,
         QStringLiteral("The history file was damaged (%1). It was moved aside as %2 and a new one was started.")
             .arg(why, QDir::toNativeSeparators(aside)));
    // The path is free now, so this creates an empty file there.
    OpenDatabase();
}

void HistoryStore::StartCheck()
{
    if (!m_config.quickCheck)
        return;
    StopCheck();
    int generation;
    {
        std::lock_guard lock(m_mutex);
        // Read after StopCheck(), which raises the number; an earlier value would make the new
        // check take itself for an outdated one.
        generation = m_generation;
        m_checkFoundDamage = false;
    }
    m_checker = std::thread([this, generation] {
        HistoryDatabase check;
        SqliteStatus status = check.OpenFile(m_config.path, HistoryDatabase::Open::Existing);
        if (status.Ok()) {
            {
                std::lock_guard lock(m_mutex);
                // Testing the generation and publishing m_checkDb under one lock leaves no gap:
                // StopCheck() either came first and is noticed here, or finds the connection and
                // interrupts it.
                if (m_stop || generation != m_generation)
                    return;
                m_checkDb = &check.Db();
            }
            status = check.QuickCheck();
            std::lock_guard lock(m_mutex);
            // Withdrawn under the lock before the local database is destroyed, so that no
            // Interrupt() reaches a connection that is gone.
            m_checkDb = nullptr;
        }
        if (status.Damaged()) {
            std::lock_guard lock(m_mutex);
            if (generation == m_generation) {
                m_checkFoundDamage = true;
                m_checkWhy = status.text;
                m_reportedFile = {0, 0};
                m_wake.notify_one();
            }
        }
    });
}

void HistoryStore::StopCheck()
{
    {
        std::lock_guard lock(m_mutex);
        // A check that has not begun yet sees that it is not wanted any more.
        ++m_generation;
        if (m_checkDb)
            m_checkDb->Interrupt();
    }
    // Needed before m_checker is assigned again as well: assigning to a thread that is still
    // joinable ends the program.
    if (m_checker.joinable())
        m_checker.join();
}

bool HistoryStore::WriteTaken(std::vector<PendingSample>& samples, std::vector<PendingEvent>& events)
{
    std::vector<HistorySeriesKey> keys;
    {
        std::lock_guard lock(m_mutex);
        // A copy, because Series() may add keys while the batch is written unlocked. The batch was
        // taken earlier, so the series numbers handed out for it are already in the copy.
        keys = m_keys;
        ++m_attemptsStarted;
    }
    if (m_db.IsOpen() && !m_db.StillAtPath()) {
        // Moved aside or replaced by another process: its successor is the store.
        StopCheck();
        m_db.Close();
    }
    // Stands when the file cannot be opened, so that the batch takes the same way back into the
    // queue as after a failed write.
    SqliteStatus status{1, QStringLiteral("not open")};
    if (m_db.IsOpen() || OpenDatabase()) {
        status = m_db.WriteBatch(samples, events, keys);
        if (status.Damaged()) {
            // The batch is tried once more on the fresh file. If none could be opened, the damaged
            // status stays and the batch is queued again.
            MoveAside(status.text);
            if (m_db.IsOpen())
                status = m_db.WriteBatch(samples, events, keys);
        }
    }
    std::vector<HistoryMessage> tell;
    {
        std::lock_guard lock(m_mutex);
        // Cleared under the same lock that puts a failed batch back, so GetCounts() does not see
        // its samples twice or miss them.
        m_inFlight = 0;
        if (status.Ok()) {
            m_written += samples.size();
            const bool wasFailing = m_failing;
            m_failing = false;
            if (wasFailing && m_dropped > m_droppedTold) {
                tell.push_back({HistoryMessage::Kind::Dropped,
                                QStringLiteral("%1 samples of the history were dropped while it could not be written.")
                                    .arg(m_dropped - m_droppedTold)});
                m_droppedTold = m_dropped;
            }
        } else {
            // Back to the front, to be tried again.
            m_pending.insert(m_pending.begin(), samples.begin(), samples.end());
            // Older entries go before those that arrived during the write, which keeps the order
            // of arrival.
            m_events.insert(m_events.begin(), std::make_move_iterator(events.begin()),
                            std::make_move_iterator(events.end()));
            m_failing = true;
            m_retryAt = Clock::now() + std::chrono::milliseconds(m_config.retryMs);
        }
    }
    if (status.Ok()) {
        // A write that succeeds ends the trouble, so the next failure is told anew.
        m_told[int(HistoryMessage::Kind::Unavailable)] = false;
        m_told[int(HistoryMessage::Kind::DiskFull)] = false;
    } else if (m_db.IsOpen() && m_db.FoundVersion() <= kHistorySchemaVersion) {
        // Reached only with an open file of a known version. In the other cases OpenDatabase() or
        // MoveAside() has already told the reason.
        if (status.Full())
            tell.push_back({HistoryMessage::Kind::DiskFull,
                            QStringLiteral("The disk of the history file is full. Samples wait in memory.")});
        else
            tell.push_back({HistoryMessage::Kind::Unavailable,
                            QStringLiteral("History cannot be written to %1: %2. Samples wait in memory.")
                                .arg(QDir::toNativeSeparators(m_config.path), status.text)});
    }
    for (const HistoryMessage& message : tell)
        Tell(message.kind, message.text);
    {
        // Only now: a Flush() that returns has seen the messages of its batch.
        std::lock_guard lock(m_mutex);
        if (status.Ok())
            m_settled += samples.size() + events.size();
        ++m_attempts;
        m_done.notify_all();
    }
    // Run() swaps these vectors with the queues for the next batch. Left filled, they would put
    // this batch back into the queue.
    samples.clear();
    events.clear();
    return status.Ok();
}

// Each pass picks its work under the lock and does it after letting go, so threads that append do
// not wait for the disk.
void HistoryStore::Run()
{
    OpenDatabase();
    bool upkeepMore = true;
    uint64_t settleSeen = 0;
    Clock::time_point nextUpkeep = Clock::now();
    std::vector<PendingSample> samples;
    std::vector<PendingEvent> events;
    for (;;) {
        bool stopping = false, write = false, upkeep = false, damaged = false;
        QString why;
        HistoryLimits limits;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                const Clock::time_point now = Clock::now();
                stopping = m_stop;
                const bool waiting = !m_pending.empty() || !m_events.empty();
                // After a failure the worker holds back until m_retryAt, unless a Flush() wants an
                // answer now. Stopping overrides this, which gives the waiting samples a last try.
                const bool mayWrite = !m_failing || now >= m_retryAt || m_flushWaiters > 0;
                write = waiting && (stopping || (mayWrite && (m_flushWaiters > 0 || m_settleWanted > 0
                                                              || m_pending.size() >= kBigBatch
                                                              || now >= m_oldestPending
                                                                            + std::chrono::milliseconds(m_config.batchMs))));
                damaged = m_checkFoundDamage;
                if (m_settleRequests > settleSeen) {
                    settleSeen = m_settleRequests;
                    upkeepMore = true;
                }
                // Between batches, also while samples gather for the next one.
                upkeep = !stopping && !write && m_db.IsOpen() && !m_failing && (upkeepMore || now >= nextUpkeep);
                // A settle round ends when nothing waits and upkeep has nothing due or cannot run;
                // without the latter, Settle() would hang on a file that cannot be written.
                if (m_settleWanted > 0 && !waiting && (!upkeep || m_failing || !m_db.IsOpen())) {
                    ++m_settleRounds;
                    m_done.notify_all();
                }
                if (stopping || write || damaged || upkeep)
                    break;
                if (!m_db.IsOpen() && now >= m_retryAt) {
                    write = true;   // opens it again
                    break;
                }
                // Sleeps until the earliest of the next upkeep, the batch's due time and the
                // retry. A deadline already past still gives a wait of 1 ms, in which the lock is
                // free for others.
                Clock::time_point until = nextUpkeep;
                if (waiting)
                    until = std::min(until, m_oldestPending + std::chrono::milliseconds(m_config.batchMs));
                if (m_failing || !m_db.IsOpen())
                    until = std::min(until, m_retryAt);
                m_wake.wait_until(lock, std::max(until, now + std::chrono::milliseconds(1)));
            }
            if (damaged) {
                m_checkFoundDamage = false;
                why = m_checkWhy;
                // A reader's report of a file moved aside since is done with.
                if (m_reportedFile != std::pair<unsigned long, unsigned long>{0, 0} && m_reportedFile != m_db.FileId())
                    damaged = false;
                m_reportedFile = {0, 0};
            }
            if (write) {
                // A backlog goes in batches of a bounded size.
                if (m_pending.size() > kBigBatch) {
                    // kBigBatch is 524288, so 1200000 waiting samples go as 524288, 524288 and
                    // 151424 if no more arrive. The events all go with the first of these.
                    samples.assign(m_pending.begin(), m_pending.begin() + kBigBatch);
                    m_pending.erase(m_pending.begin(), m_pending.begin() + kBigBatch);
                } else {
                    samples.swap(m_pending);
                }
                events.swap(m_events);
                // Set under the lock that empties the queue, so the bound in Append() keeps
                // counting these samples.
                m_inFlight = samples.size();
            }
            if (upkeep) {
                // Set under the lock under which m_stop was read: a Close() either came before and
                // no upkeep starts, or it sees this flag and interrupts.
                m_inUpkeep = true;
                limits = m_limits;
            }
        }
        // Comes before the write, so that the batch just taken goes into the new file.
        if (damaged)
            MoveAside(why);
        bool written = false;
        if (write) {
            written = WriteTaken(samples, events);
            // New samples can mean new rollups or removals, so upkeep does not wait out its pause.
            upkeepMore = true;
        }
        if (upkeep) {
            // One step a pass, so that a batch falling due waits for a single step and not for the
            // whole upkeep.
            const HistoryDatabase::Step step = m_db.Upkeep(Now(), limits);
            {
                std::lock_guard lock(m_mutex);
                m_inUpkeep = false;
            }
            if (step.sizeLimitHit)
                Tell(HistoryMessage::Kind::SizeLimit,
                     QStringLiteral("The history reached its size limit of %1: its oldest samples are removed to "
                                    "make room.")
                         .arg(SizeText(limits.sizeBytes)));
            upkeepMore = step.worked && step.status.Ok();
            if (!upkeepMore) {
                nextUpkeep = Clock::now() + kUpkeepPause;
                // Idle: the log goes back into the file now, not when closing.
                m_db.Checkpoint();
            }
            if (step.status.Damaged())
                MoveAside(step.status.text);
        }
        if (stopping) {
            std::lock_guard lock(m_mutex);
            // What still waits goes too, unless the file cannot take it now.
            if (!written || m_pending.empty())
                break;
        }
    }
    StopCheck();
    // An interrupt meant for the upkeep may still be pending; a statement clears it,
    // so that closing copies the log back into the file and removes it.
    if (m_db.IsOpen())
        m_db.Db().Exec("SELECT 1");
    m_db.Close();
    uint64_t lost;
    {
        std::lock_guard lock(m_mutex);
        // Drops not told yet plus what is still queued: 700 dropped, 500 of them told and 40
        // waiting give 240.
        lost = m_dropped - m_droppedTold + m_pending.size();
        m_droppedTold = m_dropped;
    }
    if (lost > 0)
        Tell(HistoryMessage::Kind::Dropped,
             QStringLiteral("%1 samples of the history were dropped while it could not be written.").arg(lost));
    std::lock_guard lock(m_mutex);
    // Comes last, after the final message, and releases the callers still waiting in Flush() or
    // Settle().
    m_exited = true;
    m_done.notify_all();
}
