/*
 * Checks how run records become CSV or JSON lines and how those lines reach a file. One table
 * pairs records with their exact bytes; the writer tests send it through RecordWriter into memory,
 * and the fixture loads the same table into RunRecords and saves it with SaveRecords. A new row in
 * the table therefore changes what both groups expect. The failure tests cover a full device, a
 * read-only or missing folder and names that are not regular files, and check both the message and
 * what is left on disk.
 */
#include "output/RecordWriters.h"
#include "output/RunRecords.h"
#include "platform/InetAddr.h"
#include "support/ReadOnlyPath.h"
#include "support/SmallDisk.h"
#include "RecordOf.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Expected once at the start of CSV output, even when there are no records; JSON lines have no
// counterpart.
const QByteArray kCsvHeader = "run_id,run_kind,time,target,address,seq,outcome,rtt_ms,ttl,bytes,dns_name\r\n";

// Each record gets run id 7, one digit, which the save tests rely on when they swap it for another
// id. A null address means the record has none. The default time is 2026-12-15T15:47:23.123Z in
// milliseconds since 1970.
RunRecord Record(RunKind kind, RecordOutcome outcome, const QString& target, const char* address,
                 uint32_t sequence, int64_t rttMicros, int16_t ttl, int32_t bytes, const QString& dns,
                 int64_t timeMs = 1797349643123)
{
    return RecordOf({7, kind, target}, outcome, sequence,
                    address ? InetAddr(QString::fromLatin1(address)) : kRecordNoAddress, rttMicros, ttl, bytes, dns,
                    timeMs);
}

struct WriteCase {
    const char* what;
    RunRecord record;
    QByteArray csv;    // the line after the header
    QByteArray json;   // the whole line
};

// Absent values are an empty cell in CSV and null in JSON, and sequence 0 counts as absent. RTTs
// are written in milliseconds with three decimals: 12 microseconds give 0.012, and 1500000 give
// 1500.000. The CSV guard puts an apostrophe before a text that starts with =, @, +, - or a tab.
// The delimiter j is needed where the JSON itself contains a parenthesis followed by a quote,
// which would end a plain raw string. The literal split before "cher" keeps its c from being read
// as part of the hex escape.
const WriteCase kWriteCases[] = {
    {"answered ping, microseconds kept",
     Record(RunKind::Ping, RecordOutcome::Answered, "localhost", "127.0.0.1", 1, 12, 64, 32, {}),
     "7,ping,2026-12-15T15:47:23.123Z,localhost,127.0.0.1,1,answered,0.012,64,32,\r\n",
     R"({"run_id":7,"run_kind":"ping","time":"2026-12-15T15:47:23.123Z","target":"localhost",)"
     R"("address":"127.0.0.1","seq":1,"outcome":"answered","rtt_ms":0.012,"ttl":64,"bytes":32,"dns_name":null})"
     "\n"},
    {"timeout: no RTT, TTL or bytes",
     Record(RunKind::ContinuousPing, RecordOutcome::Timeout, "198.18.0.9", "198.18.0.9", 12, -1, -1, -1, {},
            1709251199999),
     "7,continuous_ping,2024-02-29T23:59:59.999Z,198.18.0.9,198.18.0.9,12,timeout,,,,\r\n",
     R"({"run_id":7,"run_kind":"continuous_ping","time":"2024-02-29T23:59:59.999Z","target":"198.18.0.9",)"
     R"("address":"198.18.0.9","seq":12,"outcome":"timeout","rtt_ms":null,"ttl":null,"bytes":null,"dns_name":null})"
     "\n"},
    {"trace hop of a router, whole seconds",
     Record(RunKind::Trace, RecordOutcome::TtlExpiredTransit, "target.test", "198.18.1.1", 2, 1500000, 254, 0,
            "r1.test", 0),
     "7,trace,1970-01-01T00:00:00.000Z,target.test,198.18.1.1,2,ttl_expired_transit,1500.000,254,0,r1.test\r\n",
     R"({"run_id":7,"run_kind":"trace","time":"1970-01-01T00:00:00.000Z","target":"target.test",)"
     R"("address":"198.18.1.1","seq":2,"outcome":"ttl_expired_transit","rtt_ms":1500.000,"ttl":254,"bytes":0,)"
     R"("dns_name":"r1.test"})"
     "\n"},
    {"quotes and commas are quoted",
     Record(RunKind::ListScan, RecordOutcome::NameNotFound, R"(a,"b")", nullptr, 0, -1, -1, -1, R"(x"y)",
            951868800001),
     "7,listscan,2000-03-01T00:00:00.001Z,\"a,\"\"b\"\"\",,,name_not_found,,,,\"x\"\"y\"\r\n",
     R"({"run_id":7,"run_kind":"listscan","time":"2000-03-01T00:00:00.001Z","target":"a,\"b\"",)"
     R"("address":null,"seq":null,"outcome":"name_not_found","rtt_ms":null,"ttl":null,"bytes":null,)"
     R"("dns_name":"x\"y"})"
     "\n"},
    {"line breaks stay inside a quoted cell; control characters escaped in JSON",
     Record(RunKind::Lookup, RecordOutcome::Alias, "a\r\nb", nullptr, 0, -1, -1, -1,
            QString("c\nd\te\\") + QChar(1)),
     "7,lookup,2026-12-15T15:47:23.123Z,\"a\r\nb\",,,alias,,,,\"c\nd\te\\\x01\"\r\n",
     R"({"run_id":7,"run_kind":"lookup","time":"2026-12-15T15:47:23.123Z","target":"a\r\nb",)"
     R"("address":null,"seq":null,"outcome":"alias","rtt_ms":null,"ttl":null,"bytes":null,)"
     R"("dns_name":"c\nd\te\\\u0001"})"
     "\n"},
    {"formula guard on text cells, not in JSON",
     Record(RunKind::SeqScan, RecordOutcome::Answered, "=HYPERLINK(\"http://x\",\"y\")", "127.0.0.2", 1, 3, 64,
            2, "@SUM(A1)"),
     "7,seqscan,2026-12-15T15:47:23.123Z,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",127.0.0.2,1,answered,"
     "0.003,64,2,'@SUM(A1)\r\n",
     R"({"run_id":7,"run_kind":"seqscan","time":"2026-12-15T15:47:23.123Z",)"
     R"j("target":"=HYPERLINK(\"http://x\",\"y\")","address":"127.0.0.2","seq":1,"outcome":"answered",)j"
     R"j("rtt_ms":0.003,"ttl":64,"bytes":2,"dns_name":"@SUM(A1)"})j"
     "\n"},
    {"formula guard: plus, minus, tab; a sign inside is no formula",
     Record(RunKind::ISPinger, RecordOutcome::HostUnreachable, "+1", "198.18.0.1", 3, -1, -1, -1, "-2+3"),
     "7,ispinger,2026-12-15T15:47:23.123Z,'+1,198.18.0.1,3,host_unreachable,,,,'-2+3\r\n",
     R"({"run_id":7,"run_kind":"ispinger","time":"2026-12-15T15:47:23.123Z","target":"+1",)"
     R"("address":"198.18.0.1","seq":3,"outcome":"host_unreachable","rtt_ms":null,"ttl":null,"bytes":null,)"
     R"("dns_name":"-2+3"})"
     "\n"},
    {"tab at the start is guarded, a-b is not",
     Record(RunKind::ListScan, RecordOutcome::Timeout, "\tx", "127.0.0.1", 1, -1, -1, -1, "a-b"),
     "7,listscan,2026-12-15T15:47:23.123Z,'\tx,127.0.0.1,1,timeout,,,,a-b\r\n",
     R"({"run_id":7,"run_kind":"listscan","time":"2026-12-15T15:47:23.123Z","target":"\tx",)"
     R"("address":"127.0.0.1","seq":1,"outcome":"timeout","rtt_ms":null,"ttl":null,"bytes":null,)"
     R"("dns_name":"a-b"})"
     "\n"},
    {"unicode names in UTF-8, a lone surrogate replaced",
     Record(RunKind::Lookup, RecordOutcome::Resolved, QString::fromUtf8("bücher.例え.jp"), "198.18.0.5", 1, -1,
            -1, -1, QString::fromUtf8("😀ü") + QChar(0xD800)),
     "7,lookup,2026-12-15T15:47:23.123Z,b\xC3\xBC" "cher.\xE4\xBE\x8B\xE3\x81\x88.jp,198.18.0.5,1,resolved,,,,"
     "\xF0\x9F\x98\x80\xC3\xBC\xEF\xBF\xBD\r\n",
     "{\"run_id\":7,\"run_kind\":\"lookup\",\"time\":\"2026-12-15T15:47:23.123Z\","
     "\"target\":\"b\xC3\xBC" "cher.\xE4\xBE\x8B\xE3\x81\x88.jp\",\"address\":\"198.18.0.5\",\"seq\":1,"
     "\"outcome\":\"resolved\",\"rtt_ms\":null,\"ttl\":null,\"bytes\":null,"
     "\"dns_name\":\"\xF0\x9F\x98\x80\xC3\xBC\xEF\xBF\xBD\"}\n"},
};

// Data may wait in the writer's buffer, so the bytes are read only after Flush. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value.
QByteArray Written(const QList<RunRecord>& records, RecordFormat format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RecordWriter writer(buffer, format);
    for (const RunRecord& r : records)
        EXPECT_TRUE(writer.Write(r));
    EXPECT_TRUE(writer.Flush());
    return buffer.data();
}

TEST(RecordWriters, EachRecordToExactBytes)
{
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written({c.record}, RecordFormat::Csv), kCsvHeader + c.csv);
        EXPECT_EQ(Written({c.record}, RecordFormat::JsonLines), c.json);
        // And a JSON reader reads the outside texts back as they were.
        QJsonParseError error;
        // The expected text is parsed, not the writer's output; the comparison above ties the two
        // together.
        const QJsonObject object = QJsonDocument::fromJson(c.json, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_EQ(object.value("target").toString(), c.record.target);
        // An empty name must be null and not an empty string. The name's text is not compared,
        // since a lone surrogate is replaced on writing and cannot come back.
        EXPECT_EQ(object.value("dns_name").isNull(), c.record.dnsName.isEmpty());
    }
}

TEST(RecordWriters, AStreamIsItsLinesInOrderAcrossFlushes)
{
    // Enough rows to pass the writer's buffer several times.
    QList<RunRecord> records;
    QByteArray csv = kCsvHeader, json;
    // The nine cases repeat in order, so lines of different lengths meet the buffer's end at
    // varying places. A line lost, doubled or cut there would break the comparison, as would a
    // second header.
    for (int i = 0; i < 12000; ++i) {
        const WriteCase& c = kWriteCases[i % std::size(kWriteCases)];
        records.append(c.record);
        csv += c.csv;
        json += c.json;
    }
    EXPECT_EQ(Written(records, RecordFormat::Csv), csv);
    EXPECT_EQ(Written(records, RecordFormat::JsonLines), json);
    // With no records, Flush still has to leave the CSV header, while JSON lines stay empty.
    EXPECT_EQ(Written({}, RecordFormat::Csv), kCsvHeader);
    EXPECT_EQ(Written({}, RecordFormat::JsonLines), QByteArray());
}

TEST(RecordWriters, TextsInTheirLongestFormsWhole)
{
    // JSON's \u0001 is six bytes for one unit, a quote doubled in CSV two.
    RunRecord r;
    // The other fields keep their defaults, which the expected text shows as a ping at time 0
    // without an address.
    r.runId = 1;
    r.target = QString(5000, QChar(1));
    r.dnsName = QString(5000, QChar(u'"'));
    const QByteArray json = Written({r}, RecordFormat::JsonLines);
    EXPECT_TRUE(json.startsWith("{\"run_id\":1,\"run_kind\":\"ping\",\"time\":\"1970-01-01T00:00:00.000Z\",\"target\":\""
                                + QByteArray("\\u0001").repeated(5000) + "\",\"address\":null,"));
    EXPECT_TRUE(json.endsWith(",\"dns_name\":\"" + QByteArray("\\\"").repeated(5000) + "\"}\n"));
    const QByteArray csv = Written({r}, RecordFormat::Csv);
    EXPECT_TRUE(csv.endsWith(",,,,\"" + QByteArray("\"\"").repeated(5000) + "\"\r\n"));
    // 47 is what surrounds the two long texts: 32 bytes up to the target ("1,ping," is 7, the time
    // 24, its comma 1), seven commas and an outcome of eight letters. The control characters take
    // one byte each and need no quotes. The 5000 quotes double to 10000 and gain an enclosing
    // pair; the last 2 are the line break.
    EXPECT_EQ(csv.size(), kCsvHeader.size() + 5000 + 47 + 10002 + 2);
}

// Writing to /dev/full fails with ENOSPC, which stands in for a full disk without needing one. The
// error has to stick: once Flush has failed, Write refuses even a record that would fit in the
// buffer.
TEST(RecordWriters, AFullDeviceStopsTheWriterWithItsReason)
{
    QFile full("/dev/full");
    // Without Unbuffered, QFile could accept the bytes into its own buffer and the failure would
    // not show in the writer's Flush.
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        GTEST_SKIP() << "no /dev/full here";
    RecordWriter writer(full, RecordFormat::Csv);
    EXPECT_TRUE(writer.Write(kWriteCases[0].record));   // still in the buffer
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(writer.errorCode(), ENOSPC);
    EXPECT_EQ(writer.errorString(), "No space left on device");
    EXPECT_FALSE(writer.Write(kWriteCases[0].record));
    EXPECT_FALSE(writer.Flush());
}

// The extension decides, whatever its case. A file named just "jsonl" has no extension and gets
// CSV.
TEST(RecordWriters, FormatByFileName)
{
    EXPECT_EQ(RecordFormatForPath("/tmp/a.jsonl"), RecordFormat::JsonLines);
    EXPECT_EQ(RecordFormatForPath("/tmp/a.JSON"), RecordFormat::JsonLines);
    EXPECT_EQ(RecordFormatForPath("/tmp/a.ndjson"), RecordFormat::JsonLines);
    EXPECT_EQ(RecordFormatForPath("/tmp/a.csv"), RecordFormat::Csv);
    EXPECT_EQ(RecordFormatForPath("/tmp/jsonl"), RecordFormat::Csv);
}

// Gives each test a fresh folder and the case table spread over two runs. Nothing is written at
// m_path during setup, so a test that needs an old file there creates it.
class SaveRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const RunStamp first = m_records.BeginRun(RunKind::Ping, "localhost", 0);
        const RunStamp second = m_records.BeginRun(RunKind::SeqScan, "127.0.0.1-127.0.0.2", 0);
        for (const WriteCase& c : kWriteCases) {
            RunRecord r = c.record;
            // The position in the table picks the run: even indexes go to the first, odd ones to
            // the second, so run 1 holds five of the nine records and run 2 four. The record keeps
            // its own kind and target, whatever the run was begun with.
            r.runId = (&c - kWriteCases) % 2 ? second.runId : first.runId;
            m_records.Append(r);
        }
        m_path = m_dir.filePath("results.csv");
    }
    // The marker keeps a file that cannot be opened from passing for an empty one.
    static QByteArray Contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
    RunRecords m_records;
    QString m_path;
};

TEST_F(SaveRecordsTest, WritesAllOrTheSelectedRunsAndReplacesTheOldFile)
{
    QFile old(m_path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents, longer than nothing\n");
    old.close();

    // An empty result means success; a failure returns the message. With no run ids given, all
    // runs are saved.
    ASSERT_EQ(SaveRecords(m_path, RecordFormat::Csv, m_records), std::nullopt);
    // The cases' run id 7 is their first byte in CSV.
    QByteArray all = kCsvHeader;
    // Dropping the first byte and putting the run's number in its place turns "7,ping,..." into
    // "1,ping,...".
    for (size_t i = 0; i < std::size(kWriteCases); ++i)
        all += (i % 2 ? "2" : "1") + QByteArray(kWriteCases[i].csv).mid(1);
    EXPECT_EQ(Contents(m_path), all);

    const QString jsonPath = m_dir.filePath("second.jsonl");
    // Only run 2 is selected, so the odd cases are expected, in their original order.
    ASSERT_EQ(SaveRecords(jsonPath, RecordFormat::JsonLines, m_records, {2}), std::nullopt);
    QByteArray second;
    // The replaced text includes the brace and the key, so a 7 elsewhere in the line is left
    // alone.
    for (size_t i = 1; i < std::size(kWriteCases); i += 2)
        second += QByteArray(kWriteCases[i].json).replace("{\"run_id\":7,", "{\"run_id\":2,");
    EXPECT_EQ(Contents(jsonPath), second);
}

TEST_F(SaveRecordsTest, AFailureNamesPathAndReasonAndLeavesTheOldFile)
{
    const QByteArray before = "run_id,old\r\n1,kept\r\n";
    QFile old(m_path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(before);
    old.close();

    {
        // The guard lives only to the end of this block, so the missing-folder check runs after it
        // is gone.
        ReadOnlyPath readOnly(m_dir.path());
        if (!readOnly.ok())
            GTEST_SKIP() << "cannot make a folder read-only here";
        const std::optional<QString> error = SaveRecords(m_path, RecordFormat::Csv, m_records);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains(m_path)) << error->toStdString();
        // The reason depends on how the folder was made read-only. First letters are left out so
        // that either case matches.
        EXPECT_TRUE(error->contains("ermission denied") || error->contains("ead-only file system") ||
                    error->contains("peration not permitted"))
            << error->toStdString();
        EXPECT_EQ(Contents(m_path), before);
        // The old file must be the only one listed, so a partly written file under another visible
        // name fails here.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"results.csv"});
    }

    const QString missingFolder = m_dir.filePath("no/such/folder/r.csv");
    const std::optional<QString> error = SaveRecords(missingFolder, RecordFormat::JsonLines, m_records);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(missingFolder)) << error->toStdString();
    // The missing folders are not created on the way to the file.
    EXPECT_FALSE(QFile::exists(missingFolder));
}

// A record file of a given size, in both formats: whether the disk fills up while
// the writer's buffer is written or only when the file is closed, the reason is the
// system's, and nothing of the new file stays.
TEST_F(SaveRecordsTest, AFullDiskSaysSo)
{
    const QString disk = m_dir.filePath("disk");
    const SmallDisk small(disk, 64);
    if (!small.ok())
        GTEST_SKIP() << small.why().toStdString();
    // The disk is full before the first save, so even the nine short records cannot be stored.
    small.Fill();
    RunRecords many;
    const RunStamp run = many.BeginRun(RunKind::SeqScan, "127.0.0.1-127.0.255.255", 0);
    // Each CSV line is 77 bytes with a one-digit run id, about 1.5 MB in all, against a few
    // hundred bytes for the small set.
    for (int i = 0; i < 20000; ++i) {
        RunRecord r = kWriteCases[0].record;
        r.runId = run.runId;
        many.Append(r);
    }
    const struct { const char* name; RecordFormat format; const RunRecords* records; } cases[] = {
        {"few.csv", RecordFormat::Csv, &m_records},
        {"few.jsonl", RecordFormat::JsonLines, &m_records},
        {"many.csv", RecordFormat::Csv, &many},
        {"many.jsonl", RecordFormat::JsonLines, &many},
    };
    for (const auto& c : cases) {
        const QString path = disk + "/" + c.name;
        const std::optional<QString> error = SaveRecords(path, c.format, *c.records);
        ASSERT_TRUE(error.has_value()) << c.name;
        // Error 28 is ENOSPC on Linux. The whole message is compared, so a later, vaguer error
        // from closing or renaming must not take the place of the first reason.
        EXPECT_EQ(*error, QStringLiteral("Could not save \"%1\": No space left on device (error 28)").arg(path))
            << c.name;
        // Hidden files are listed too, so a leftover temporary file would show beside the filler.
        // A leftover would also change the conditions for the next case.
        EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"}) << c.name;
    }
}

// What stands at the name is replaced, never written into: a link goes and a file
// takes its place, the file it pointed to stays as it was; a pipe, a device or a
// folder is refused with the reason.
TEST_F(SaveRecordsTest, ALinkIsReplacedAndNoPipeDeviceOrFolderIsWrittenInto)
{
    const QByteArray secret = "root:x:0:0\n";
    const QString target = m_dir.filePath("passwd");
    {
        // The block closes the file, so its contents are on disk before the link is saved over.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(secret);
    }
    const QString link = m_dir.filePath("link.csv");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_EQ(SaveRecords(link, RecordFormat::Csv, m_records), std::nullopt);
    EXPECT_EQ(Contents(target), secret);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(Contents(link).startsWith(kCsvHeader));
    // A link to nowhere is a name like any other.
    const QString dangling = m_dir.filePath("dangling.csv");
    // The link's target lies in a folder that does not exist, so following the link could not
    // succeed; a save that works has replaced the link itself.
    ASSERT_TRUE(QFile::link(m_dir.filePath("nowhere/at/all"), dangling));
    ASSERT_EQ(SaveRecords(dangling, RecordFormat::Csv, m_records), std::nullopt);
    EXPECT_FALSE(QFileInfo(dangling).isSymLink());
    EXPECT_FALSE(QFile::exists(m_dir.filePath("nowhere")));

    const QString fifo = m_dir.filePath("fifo.csv");
    // Opening a pipe for writing blocks until a reader comes, and there is none here, so a save
    // that simply opened the name would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = m_dir.filePath("folder.csv");
    ASSERT_TRUE(QDir().mkdir(folder));
    // On Linux 19 is ENODEV and 21 is EISDIR. The wording for 19 is the program's own, as the
    // system's text for it speaks of a missing device.
    const struct { QString path; mode_t kind; QString reason; } refused[] = {
        {fifo, S_IFIFO, "Not a regular file (error 19)"},
        {"/dev/null", S_IFCHR, "Not a regular file (error 19)"},
        {folder, S_IFDIR, "Is a directory (error 21)"},
    };
    for (const auto& c : refused) {
        const std::optional<QString> error = SaveRecords(c.path, RecordFormat::Csv, m_records);
        ASSERT_TRUE(error.has_value()) << c.path.toStdString();
        // Both texts are filled in by one arg call, so a percent sign in the path is not taken for
        // the next placeholder.
        EXPECT_EQ(*error, QStringLiteral("Could not save \"%1\": %2").arg(c.path, c.reason));
        struct stat st {};
        // lstat looks at the name itself, so a link put in its place would be seen. The mask
        // strips the permission bits and leaves the file type, which must be what it was before
        // the refused save.
        ASSERT_EQ(::lstat(QFile::encodeName(c.path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.path.toStdString();
    }
    // Without the System flag QDir leaves out pipes, and without Hidden a leftover dot file would
    // go unnoticed. The list comes sorted by name, and results.csv is absent because this test
    // never saves to m_path.
    const QStringList names = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                           QDir::NoDotAndDotDot);
    EXPECT_EQ(names, (QStringList{"dangling.csv", "fifo.csv", "folder.csv", "link.csv", "passwd"}));
}

} // namespace
