// The history store on real files in a temporary folder, which is removed at the
// end. No packet is sent.
//
// - append: 200 targets of 10,000 samples each, appended 100 at a time, until the
//   last one is written (Flush); samples a second.
// - a month of one 1 s target (18 ms, a few ms of noise, spikes, 0.5 % lost, the
//   timer off by up to 2 ms), written in 60 s batches as a monitor's would grow
//   its rows, then rolled up: the rollups' time a day, and the file's bytes per raw
//   sample (rollups included); and a day of it written one sample a batch.
// - a week of it into 1,600 columns (the tier that fits: minute rollups, the newest
//   part raw), and the same from raw samples alone; median of 5.
// - a year into 1,600 columns from the rollups (a year of hour and 400 days of
//   minute rollups written straight into a store); median of 5.
// - open: the month's store copied into itself until it holds 2 GB (whole rows,
//   as more targets), closed, its pages dropped from the page cache
//   (posix_fadvise), then opened as the writer opens it at start; median of 5.
// - close: the 200 targets' store closed while its upkeep rolls their hours up,
//   with a second of samples waiting (one batch).
// --loaded keeps every core busy with a spinning process each meanwhile.
// Last line:
//   history_bench: append_per_s=<n> bytes_per_sample=<b> bytes_per_sample_1s_batches=<c> week_ms=<w> week_raw_ms=<r>
//     year_ms=<y> rollup_ms_per_day=<d> open_ms=<o> open_store_mb=<m> close_ms=<c>
#include "BenchSupport.h"

#include "history/HistoryReader.h"
#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kStart = 1'797'465'600'000;   // 2026-12-17 00:00 UTC
constexpr int kMonthSeconds = 30 * 86'400;

double Ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

std::vector<HistorySample> Month()
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> noise(0, 2000), jitter(-2, 2), percent(0, 999);
    std::vector<HistorySample> samples;
    samples.reserve(kMonthSeconds);
    for (int i = 0; i < kMonthSeconds; ++i) {
        const qint64 t = kStart + qint64(i) * 1000 + jitter(random);
        const int p = percent(random);
        if (p < 5)
            samples.push_back(HistorySample::Lost(t));
        else
            samples.push_back(HistorySample::Answer(t, uint32_t(18'000 + noise(random) + noise(random) + (p > 989 ? 50'000 : 0))));
    }
    return samples;
}

void DropCache(const QString& path)
{
    for (const QString& file : {path, path + "-wal"}) {
        const int fd = open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            fdatasync(fd);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
}

struct Busy {
    std::vector<pid_t> children;
    explicit Busy(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                alarm(3600);
                for (unsigned long n = 0;; ++n)
                    asm volatile("" : "+r"(n));
            }
            children.push_back(child);
        }
    }
    ~Busy()
    {
        for (const pid_t child : children) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool loaded = app.arguments().contains("--loaded");
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::unique_ptr<Busy> busy;
    if (loaded)
        busy = std::make_unique<Busy>(int(sysconf(_SC_NPROCESSORS_ONLN)));
    std::atomic<qint64> now{kStart};
    HistoryStore::Config config;
    config.clock = [&] { return now.load(); };

    // Appending.
    double appendPerS = 0, closeMs = 0;
    {
        config.path = dir.filePath("append.sqlite");
        HistoryStore store(config);
        std::vector<HistorySeries> series;
        for (int t = 0; t < 200; ++t)
            series.push_back(store.Series(HistorySource::ContinuousPing, QString("198.18.%1.%2").arg(t / 250).arg(t % 250 + 1)));
        std::vector<HistorySample> chunk(100);
        QElapsedTimer timer;
        timer.start();
        for (int block = 0; block < 100; ++block)
            for (const HistorySeries s : series) {
                for (int i = 0; i < 100; ++i)
                    chunk[size_t(i)] = HistorySample::Answer(kStart + qint64(block * 100 + i) * 1000, 20'000 + uint32_t(i * 37));
                store.Append(s, chunk);
            }
        store.Flush();
        appendPerS = 200.0 * 10'000 / (Ms(timer) / 1000);
        // Closing while the upkeep rolls their hours up, with a second of samples
        // waiting.
        now = kStart + 4 * kHourMs;
        store.SetLimits(config.limits);
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 50) {
        }
        for (const HistorySeries s : series)
            store.Append(s, HistorySample::Answer(kStart + 10'000'000, 20'000));
        timer.restart();
        store.Close();
        closeMs = Ms(timer);
    }

    // A month of one target.
    const QString monthPath = dir.filePath("month.sqlite");
    const std::vector<HistorySample> month = Month();
    double rollupMsPerDay = 0, bytesPerSample = 0;
    int64_t series = 0;
    {
        config.path = monthPath;
        config.quickCheck = false;
        HistoryStore store(config);
        const HistorySeries s = store.Series(HistorySource::ISPinger, "198.18.0.1");
        for (size_t at = 0; at < month.size(); at += 60) {
            store.Append(s, std::span(month).subspan(at, std::min<size_t>(60, month.size() - at)));
            if (at % 600 == 0)
                store.Flush();
        }
        store.Flush();
        now = kStart + qint64(kMonthSeconds) * 1000 + 3 * kHourMs;
        QElapsedTimer timer;
        timer.start();
        store.Settle();
        rollupMsPerDay = Ms(timer) / 30;
    }
    bytesPerSample = double(QFileInfo(monthPath).size()) / double(month.size());
    // A day of it as a 1 s monitor writes it: one sample a batch, its row growing
    // by one sample a transaction.
    double bytesPerSampleDay1s = 0;
    {
        config.path = dir.filePath("day.sqlite");
        now = kStart;
        HistoryStore store(config);
        const HistorySeries s = store.Series(HistorySource::ISPinger, "198.18.0.1");
        for (int i = 0; i < 86'400; ++i) {
            store.Append(s, month[size_t(i)]);
            store.Flush();
        }
        now = kStart + kDayMs + 3 * kHourMs;
        store.Settle();
        store.Close();
        bytesPerSampleDay1s = double(QFileInfo(config.path).size()) / 86'400;
    }
    HistoryReader reader(monthPath);
    series = reader.Find(HistorySource::ISPinger, "198.18.0.1")->id;
    const qint64 end = kStart + qint64(kMonthSeconds) * 1000;
    std::vector<double> week, weekRaw;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto columns = reader.Columns(series, end - 7 * kDayMs, end, 1600);
        week.push_back(Ms(timer));
        timer.restart();
        const auto raw = reader.Columns(series, end - 7 * kDayMs, end, 1600, HistoryTier::Raw);
        weekRaw.push_back(Ms(timer));
        if (columns.size() != 1600 || raw.size() != 1600)
            return 1;
    }

    // A year of rollups.
    std::vector<double> year;
    {
        const QString yearPath = dir.filePath("year.sqlite");
        HistoryDatabase db;
        if (!db.OpenFile(yearPath, HistoryDatabase::Open::Create).Ok())
            return 1;
        SqliteStatus status;
        const int64_t id = db.SeriesId({HistorySource::ISPinger, "198.18.0.1"}, &status);
        const qint64 yearStart = end - 365 * kDayMs;
        std::vector<HistoryRollup> hours, minutes;
        for (qint64 t = yearStart / kHourMs * kHourMs; t < end; t += kHourMs)
            hours.push_back({t, 3600, 18, 18'000, 70'000, 3582ull * 20'000, 20'000, 22'000, 3581ull * 900, 3581});
        for (qint64 t = (end - 400 * kDayMs) / kMinuteMs * kMinuteMs; t < end; t += kMinuteMs)
            minutes.push_back({t, 60, 0, 18'000, 70'000, 60ull * 20'000, 20'000, 22'000, 59ull * 900, 59});
        if (!db.WriteRollups(HistorySeries(id), HistoryTier::Hour, hours).Ok()
            || !db.WriteRollups(HistorySeries(id), HistoryTier::Minute, minutes).Ok())
            return 1;
        SqliteStatement marks = db.Db().Prepare("UPDATE series SET minute_done = ?1, hour_done = ?2 WHERE id = ?3");
        marks.Bind(1, end / kMinuteMs).Bind(2, end / kHourMs).Bind(3, id).Run();
        db.Close();
        HistoryReader years(yearPath);
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer timer;
            timer.start();
            const auto columns = years.Columns(id, yearStart, end, 1600);
            year.push_back(Ms(timer));
            if (columns.size() != 1600 || columns[800].tier != HistoryTier::Hour)
                return 1;
        }
    }

    // Opening a 2 GB store.
    std::vector<double> opens;
    double storeMb = 0;
    {
        HistoryDatabase db;
        if (!db.OpenFile(monthPath, HistoryDatabase::Open::Existing).Ok())
            return 1;
        db.Db().Exec("PRAGMA journal_mode=DELETE");
        while (QFileInfo(monthPath).size() < (qint64(2) << 30)) {
            const int64_t n = db.Db().QueryInt("SELECT max(id) FROM series");
            const QByteArray copy = "BEGIN; INSERT INTO series (id, source, target, last_ms, minute_done, hour_done)"
                                    " SELECT id + " + QByteArray::number(n) + ", source, target || '#' || (id + "
                                    + QByteArray::number(n) + "), last_ms, minute_done, hour_done FROM series;"
                                    " INSERT INTO raw SELECT id + (" + QByteArray::number(n) + " << 32), data FROM raw;"
                                    " INSERT INTO minute SELECT id + (" + QByteArray::number(n) + " << 32), sent, lost,"
                                    " min_us, max_us, sum_us, p50_us, p95_us, jitter_sum_us, jitter_pairs FROM minute; COMMIT;";
            if (!db.Db().Exec(copy.constData()).Ok())
                return 1;
        }
        db.Db().Exec("PRAGMA journal_mode=WAL");
        db.Close();
        storeMb = double(QFileInfo(monthPath).size()) / (1 << 20);
        for (int round = 0; round < 5; ++round) {
            DropCache(monthPath);
            QElapsedTimer timer;
            timer.start();
            HistoryDatabase opened;
            const bool ok = opened.OpenFile(monthPath, HistoryDatabase::Open::Create).Ok();
            opens.push_back(Ms(timer));
            if (!ok)
                return 1;
        }
    }
    busy.reset();

    std::printf("history_bench: append_per_s=%.0f bytes_per_sample=%.2f bytes_per_sample_1s_batches=%.2f week_ms=%.2f week_raw_ms=%.2f year_ms=%.2f "
                "rollup_ms_per_day=%.1f open_ms=%.2f open_store_mb=%.0f close_ms=%.2f%s\n",
                appendPerS, bytesPerSample, bytesPerSampleDay1s, Median(week), Median(weekRaw), Median(year), rollupMsPerDay, Median(opens),
                storeMb, closeMs, loaded ? " loaded=1" : "");
    return 0;
}
