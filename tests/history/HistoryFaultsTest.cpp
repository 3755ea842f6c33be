// The history under the faults it must survive, on real files: a writer killed
// in the middle of its batches, two processes writing at once, a damaged file
// (found at open, on a write, or by the check after open), a folder that cannot
// be written and a full disk.
#include "HistoryTestSupport.h"

#include "support/ReadOnlyPath.h"
#include "support/SmallDisk.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Puts a HistoryStore into each fault on real files and checks through a separate HistoryReader
// what survived. The samples are a fixed function of their number, so a test can rebuild the exact
// rows it expects. Append hands samples over and Flush says whether they reached the file; the
// messages and counts of the store tell what it did when they could not. The two tests with
// several processes fork before they build a store, since only the calling thread lives on in a
// child. Comparing whole lists in order makes lost, doubled and swapped samples show.
const QString kTarget = QStringLiteral("198.18.0.1");

// Sample n belongs to second n. Numbers that leave 5 when divided by 17 are lost (5, 22, 39); the
// others answer after 20,000 microseconds plus n modulo 4096, so 4097 gives 20,001.
HistorySample Nth(int64_t n)
{
    return n % 17 == 5 ? HistorySample::Lost(kDay0 + n * 1000) : HistorySample::Answer(kDay0 + n * 1000, 20'000 + uint32_t(n % 4096));
}

// Takes from but not to, so Range(0, 500) followed by Range(500, 1000) joins without a gap or a
// double.
std::vector<HistorySample> Range(int64_t from, int64_t to)
{
    std::vector<HistorySample> samples;
    for (int64_t n = from; n < to; ++n)
        samples.push_back(Nth(n));
    return samples;
}

// Opens a new reader for each call, so it sees what is in the file and not what a store still
// holds. A target that is not found gives an empty list, the same as a target without samples.
std::vector<HistorySample> Stored(const QString& path, HistorySource source = HistorySource::ISPinger,
                                  const QString& target = kTarget)
{
    HistoryReader reader(path);
    const std::optional<HistoryTarget> found = reader.Find(source, target);
    return found ? AllSamples(reader, found->id) : std::vector<HistorySample>{};
}

// A store with data, closed (its log copied back into the file).
void MakeStore(const QString& path, int samples)
{
    FakeClock clock;
    clock.nowMs = kDay0;
    Messages messages;
    {
        HistoryStore store(StoreConfig(path, clock, messages));
        store.Append(store.Series(HistorySource::ISPinger, kTarget), Range(0, samples));
        ASSERT_TRUE(store.Flush());
    }
    // Closing copied the log back and removed it, even with upkeep cut short.
    ASSERT_FALSE(QFileInfo::exists(path + "-wal"));
}

// ReadWrite neither truncates the file nor needs it to exist, so the same helper spoils part of a
// database and makes a junk file after the old one was removed. The pattern is fixed: its first
// bytes are 0x5a and 0xd9.
void Scribble(const QString& path, qint64 offset, qint64 bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    QByteArray junk(bytes, '\0');
    for (qint64 i = 0; i < bytes; ++i)
        junk[i] = char(0x5a ^ (i * 131));
    ASSERT_EQ(file.write(junk), bytes);
}

// The files moved aside, without the logs that went with them.
QStringList AsideFiles(const QString& folder)
{
    QStringList files = QDir(folder).entryList({"history.sqlite.damaged-*"}, QDir::Files);
    files.removeIf([](const QString& name) { return name.endsWith("-wal"); });
    return files;
}

} // namespace

TEST(HistoryFaults, KilledWriterLosesAtMostTheBatchInProgress)
{
    constexpr int kBatch = 1000;
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        FakeClock clock;
        clock.nowMs = kDay0;
        Messages messages;
        HistoryStore store(StoreConfig(path, clock, messages));
        const HistorySeries series = store.Series(HistorySource::ISPinger, kTarget);
        // Runs until the parent kills it. A total goes down the pipe only after Flush has returned
        // true, so each number read is a promise about the file.
        for (int64_t batch = 0;; ++batch) {
            store.Append(series, Range(batch * kBatch, (batch + 1) * kBatch));
            if (!store.Flush())
                _exit(1);
            const int64_t written = (batch + 1) * kBatch;
            if (write(pipeFds[1], &written, sizeof written) != sizeof written)
                _exit(2);
        }
    }
    // The parent has to drop its own write end: otherwise the pipe would never report its end once
    // the child is dead, and the draining loop below would hang.
    close(pipeFds[1]);
    int64_t reported = 0;
    for (int reports = 0; reports < 20; ++reports)
        ASSERT_EQ(read(pipeFds[0], &reported, sizeof reported), ssize_t(sizeof reported));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // What it said it had written before it died.
    while (read(pipeFds[0], &reported, sizeof reported) == ssize_t(sizeof reported)) {
    }
    close(pipeFds[0]);

    // Every batch it reported is there, whole; of the one after it, all or nothing.
    const std::vector<HistorySample> stored = Stored(path);
    // The child may die after a flush but before reporting it. With 23,000 reported, the file may
    // hold 23,000 or 24,000 samples and nothing between.
    ASSERT_GE(int64_t(stored.size()), reported);
    ASSERT_LE(int64_t(stored.size()), reported + kBatch);
    EXPECT_EQ(stored.size() % kBatch, 0u);
    EXPECT_EQ(stored, Range(0, int64_t(stored.size())));

    // And the file takes more.
    FakeClock clock;
    clock.nowMs = kDay0;
    Messages messages;
    {
        HistoryStore store(StoreConfig(path, clock, messages));
        store.Append(store.Series(HistorySource::ISPinger, kTarget), Range(int64_t(stored.size()), int64_t(stored.size()) + 10));
        ASSERT_TRUE(store.Flush());
        HistoryDatabase check;
        ASSERT_TRUE(check.OpenFile(path, HistoryDatabase::Open::Existing).Ok());
        EXPECT_TRUE(check.QuickCheck().Ok());
    }
    EXPECT_TRUE(messages.All().empty());
    EXPECT_EQ(Stored(path).size(), stored.size() + 10);
}

TEST(HistoryFaults, TwoProcessesWriteOneSeriesAtOnce)
{
    constexpr int kBatches = 40, kBatch = 150;
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite");
    // A starting gate: both children block reading it until the parent writes two bytes, one for
    // each, so they begin together.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 1)
                _exit(2);
            FakeClock clock;
            clock.nowMs = kDay0;
            Messages messages;
            HistoryStore::Config config = StoreConfig(path, clock, messages);
            config.batchMs = 5;
            HistoryStore store(config);
            const HistorySeries shared = store.Series(HistorySource::ISPinger, kTarget);
            const HistorySeries own = store.Series(HistorySource::ContinuousPing, QString("own %1").arg(w));
            // The one writes the even seconds, the other the odd ones.
            for (int b = 0; b < kBatches; ++b) {
                for (int i = 0; i < kBatch; ++i) {
                    // Writer 1 in batch 1 at i = 2 gets 2 * (150 + 2) + 1 = 305. The two writers
                    // never share a number, so each sample of the shared series has one source.
                    const int64_t n = 2 * (int64_t(b) * kBatch + i) + w;
                    store.Append(shared, Nth(n));
                    store.Append(own, Nth(n));
                }
                if (b % 4 == 0 && !store.Flush())
                    _exit(3);
            }
            // Any message at all, even one about a fault the store got over, makes the child fail
            // with 4.
            const bool written = store.Flush() && messages.All().empty();
            store.Close();   // its thread ends before the process does
            _exit(written ? 0 : 4);
        }
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "go", 2), 2);
    close(go[1]);
    for (const pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    constexpr int64_t kEach = int64_t(kBatches) * kBatch;
    EXPECT_EQ(Stored(path), Range(0, 2 * kEach));
    for (int w = 0; w < 2; ++w) {
        std::vector<HistorySample> expected;
        for (int64_t k = 0; k < kEach; ++k)
            expected.push_back(Nth(2 * k + w));
        EXPECT_EQ(Stored(path, HistorySource::ContinuousPing, QString("own %1").arg(w)), expected) << w;
    }

    // Their rows, woven of both, roll up whole.
    FakeClock clock;
    clock.nowMs = kDay0 + 2 * kEach * 1000 + kHourMs;
    Messages messages;
    HistoryStore store(StoreConfig(path, clock, messages));
    ASSERT_TRUE(store.Settle());
    HistoryReader reader(path);
    const std::vector<HistoryRollup> minutes = AllRollups(reader, reader.Find(HistorySource::ISPinger, kTarget)->id,
                                                          HistoryTier::Minute);
    // Two times 6,000 samples are 12,000 seconds, exactly 200 minutes, each with 30 from either
    // writer.
    ASSERT_EQ(minutes.size(), size_t(2 * kEach / 60));
    for (const HistoryRollup& minute : minutes)
        EXPECT_EQ(minute.sent, 60u);
}

TEST(HistoryFaults, DamagedFileIsMovedAsideWithAMessageAndANewOneStarts)
{
    // Who meets the damage first. It decides whether the check after open is switched on, whether
    // a reader reports to the store, and whether the test waits for the message before it writes.
    enum Found { AtOpenOrWrite, ByTheCheck, ByReading };
    // The last two cases spoil one block of 4096 bytes in the middle: a file of 40,960 bytes has
    // ten, so the one at 20,480 is hit. The start of the file stays whole, so it still opens as a
    // database.
    const struct {
        const char* name;
        Found found;
        // Damages the file of a store with data (or puts something else there).
        std::function<void(const QString&)> damage;
    } cases[] = {
        {"no database at all", AtOpenOrWrite,
         [](const QString& path) {
             QFile::remove(path);
             Scribble(path, 0, 8192);
         }},
        {"a damaged page, found by writing", AtOpenOrWrite,
         [](const QString& path) { Scribble(path, 4096, QFileInfo(path).size() - 4096); }},
        {"a damaged page, found by the check after open", ByTheCheck,
         [](const QString& path) { Scribble(path, QFileInfo(path).size() / 4096 / 2 * 4096, 4096); }},
        {"a damaged page, found by a reader", ByReading,
         [](const QString& path) { Scribble(path, QFileInfo(path).size() / 4096 / 2 * 4096, 4096); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("history.sqlite");
        MakeStore(path, 200'000);
        c.damage(path);
        const QByteArray damaged = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        FakeClock clock;
        clock.nowMs = kDay0;
        Messages messages;
        HistoryStore::Config config = StoreConfig(path, clock, messages);
        // Off in the other cases, so that the check cannot find the damage before the write or the
        // reader does.
        config.quickCheck = c.found == ByTheCheck;
        HistoryStore store(config);
        const HistorySeries series = store.Series(HistorySource::ISPinger, kTarget);
        if (c.found == ByReading) {
            HistoryReader reader(path);
            const std::optional<HistoryTarget> target = reader.Find(HistorySource::ISPinger, kTarget);
            ASSERT_TRUE(target.has_value());
            // AllSamples just comes back short; it is Status() that tells damage from the end of
            // the data.
            EXPECT_LT(AllSamples(reader, target->id).size(), 200'000u);
            ASSERT_TRUE(reader.Status().Damaged()) << reader.Status().text.toStdString();
            store.ReportDamaged(reader);
        }
        if (c.found != AtOpenOrWrite) {
            // The check and the report take effect in their own time. Without this wait the batch
            // below could still go into the old file.
            ASSERT_TRUE(WaitUntil([&] { return messages.Count(HistoryMessage::Kind::Damaged) > 0; }, 30'000));
        }
        // Numbers far from the old 0 to 199,999, so a sample carried over from the damaged file
        // would show in the comparison.
        store.Append(series, Range(300'000, 300'100));
        ASSERT_TRUE(store.Flush());

        ASSERT_EQ(messages.All().size(), 1u);
        const HistoryMessage message = messages.All().front();
        EXPECT_EQ(message.kind, HistoryMessage::Kind::Damaged);
        const QStringList aside = AsideFiles(dir.path());
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(message.text.contains(dir.filePath(aside.front()))) << message.text.toStdString();
        EXPECT_TRUE(message.text.startsWith("The history file was damaged (")) << message.text.toStdString();
        QFile kept(dir.filePath(aside.front()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // (Found later, it may have been written to meanwhile.)
        if (c.found == AtOpenOrWrite) {
            EXPECT_EQ(kept.readAll(), damaged) << "moved aside as it was";
        }
        // The batch that met the damage is in the new file.
        EXPECT_EQ(Stored(path), Range(300'000, 300'100));
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
    }
}

TEST(HistoryFaults, FolderThatCannotBeWrittenKeepsSamplesWaitingUntilItCan)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Held in an optional so that the folder can be made writable again in the middle of the test,
    // with the store still alive.
    std::optional<ReadOnlyPath> readOnly(std::in_place, folder);
    if (!readOnly->ok())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    const QString path = folder + "/history.sqlite";
    FakeClock clock;
    clock.nowMs = kDay0;
    Messages messages;
    HistoryStore store(StoreConfig(path, clock, messages));
    const HistorySeries series = store.Series(HistorySource::ISPinger, kTarget);
    store.Append(series, Range(0, 500));
    EXPECT_FALSE(store.Flush());
    store.Append(series, Range(500, 1000));
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(store.GetCounts().waiting, 1000u);
    ASSERT_EQ(messages.Count(HistoryMessage::Kind::Unavailable), 1) << "said once";
    EXPECT_TRUE(messages.All().front().text.startsWith("History cannot be kept in " + path + ": "))
        << messages.All().front().text.toStdString();

    readOnly.reset();
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(Stored(path), Range(0, 1000));
    // Nothing was dropped, so there is no second message.
    EXPECT_EQ(messages.All().size(), 1u);
}

TEST(HistoryFaults, FullDiskKeepsSamplesWaitingUpToABoundAndCountsTheRest)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("disk");
    const SmallDisk disk(folder, 1024);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = folder + "/history.sqlite";
    FakeClock clock;
    clock.nowMs = kDay0;
    Messages messages;
    HistoryStore::Config config = StoreConfig(path, clock, messages);
    config.maxWaiting = 60'000;
    HistoryStore store(config);
    const HistorySeries series = store.Series(HistorySource::ISPinger, kTarget);
    store.Append(series, Range(0, 1000));
    // The file must exist and work first, so that the next failure comes from the full disk and
    // not from opening.
    ASSERT_TRUE(store.Flush());

    disk.Fill();
    // 50,000 wait after this and 70,000 would after the next append; with the bound at 60,000,
    // 10,000 are dropped.
    store.Append(series, Range(1000, 51'000));
    EXPECT_FALSE(store.Flush());
    store.Append(series, Range(51'000, 71'000));   // 10,000 beyond the bound
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(store.GetCounts().waiting, 60'000u);
    EXPECT_EQ(store.GetCounts().dropped, 10'000u);
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All().front().kind, HistoryMessage::Kind::DiskFull);
    EXPECT_EQ(messages.All().front().text, "The disk of the history file is full. Samples wait in memory.");

    ASSERT_TRUE(QFile::remove(folder + "/filler"));
    ASSERT_TRUE(store.Flush());
    // The 1,000 written before and the 60,000 that waited: the bound drops the newest samples and
    // keeps the oldest, so the history has no hole before its end.
    EXPECT_EQ(Stored(path), Range(0, 61'000));
    ASSERT_EQ(messages.All().size(), 2u);
    // The loss is told only after writing works again, in one line with the total.
    EXPECT_EQ(messages.All().back().text, "10000 samples of the history were dropped while it could not be written.");
}

TEST(HistoryFaults, FileOfANewerKorvexIsReadButNotWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite");
    MakeStore(path, 100);
    {
        HistoryDatabase db;
        ASSERT_TRUE(db.OpenFile(path, HistoryDatabase::Open::Existing).Ok());
        // A format number above the one this store knows, as a later program would write it.
        ASSERT_TRUE(db.Db().Exec("PRAGMA user_version = 99").Ok());
    }
    FakeClock clock;
    clock.nowMs = kDay0;
    Messages messages;
    {
        HistoryStore store(StoreConfig(path, clock, messages));
        store.Append(store.Series(HistorySource::ISPinger, kTarget), Range(100, 110));
        EXPECT_FALSE(store.Flush());
    }
    // Leaving the block closes the store, which gives up its waiting samples and reports them;
    // that is the second message.
    ASSERT_EQ(messages.All().size(), 2u);
    EXPECT_EQ(messages.All()[0].kind, HistoryMessage::Kind::Newer);
    EXPECT_EQ(messages.All()[0].text,
              "The history file " + path + " was written by a newer Korvex: nothing is added to it.");
    EXPECT_EQ(messages.All().back().text, "10 samples of the history were dropped while it could not be written.");
    EXPECT_EQ(Stored(path), Range(0, 100)) << "what it holds can still be read";
}
