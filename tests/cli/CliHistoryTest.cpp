// korvex-cli history against a real history file in the user's data folder (the
// test's own): the targets, samples and rollups in each format, and its errors.
#include "CliProgram.h"

#include "cli/CliHistory.h"
#include "history/HistoryStore.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

constexpr qint64 kDay0 = 1'797'465'600'000;   // 2026-12-17 00:00 UTC

// Must be the path the program finds by itself, because only the case of the missing file passes
// --file.
QString UsersHistoryFile()
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Ostrel Software/Korvex/history.sqlite";
}

// Fills the history once for the whole suite. The tests only read it, so the expected counts and
// times below all follow from the samples written here.
class CliHistory : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Samples left by an earlier run would change the targets and counts.
        QFile::remove(UsersHistoryFile());
        // 04:00 on the same day, later than the last sample. It is declared before the store
        // because the store's clock reads it by reference.
        std::atomic<qint64> now{kDay0 + 4 * 3'600'000};
        HistoryStore::Config config;
        config.path = UsersHistoryFile();
        config.clock = [&] { return now.load(); };
        HistoryStore store(config);
        const HistorySeries isp = store.Series(HistorySource::ISPinger, "198.18.0.1");
        // One sample a second from 00:00:00 to 02:59:59. Every tenth is lost, which makes 360 of
        // 3600 in an hour and 6 of 60 in a minute. Answers cycle through 20,000 to 26,000, shown
        // as 20.000 to 26.000 ms, so the median is 23 and the 95th percentile 26.
        for (int i = 0; i < 3 * 3600; ++i)
            store.Append(isp, i % 10 == 9 ? HistorySample::Lost(kDay0 + i * 1000LL)
                                          : HistorySample::Answer(kDay0 + i * 1000LL, 20'000 + uint32_t(i % 7) * 1000));
        // A name with an equals sign, a comma and quotes, to test CSV output: there it gets an
        // apostrophe in front, doubled quotes and quotes around the field, while the text format
        // shows it as it is.
        const HistorySeries odd = store.Series(HistorySource::ContinuousPing, "=cmd,\"x\"");
        for (int i = 0; i < 10; ++i)
            store.Append(odd, HistorySample::Answer(kDay0 + 60'000 + i * 1000LL, 1500));
        // The store goes out of scope right after this, before the program is run on the file.
        ASSERT_TRUE(store.Settle());
    }
};

struct Case {
    const char* name;
    QStringList arguments;
    int exitStatus;
    QStringList lines;   // regular expressions, one a line; for an error, of standard error
};

} // namespace

TEST_F(CliHistory, ListsSamplesAndRollups)
{
    // The text patterns leave the hour and the day's last digit open, while CSV and JSON Lines are
    // held to exact UTC times. --until is exclusive: 01:00:05 to 01:00:10 gives five samples, the
    // last at :09. That one is second 3609, whose last digit 9 makes it a lost one; second 3605
    // divides by 7, hence 20.000.
    const Case cases[] = {
        {"targets as text", {"history"}, 0,
         {"^Target +Source +First sample +Last sample$",
          "^198\\.18\\.0\\.1 +ispinger +2026-12-1\\d \\d\\d:\\d\\d:00\\.000  2026-12-1\\d \\d\\d:\\d\\d:59\\.000$",
          "^=cmd,\"x\" +continuous_ping +.*:01:00\\.000  .*:01:09\\.000$"}},
        {"targets as csv, the odd name quoted and guarded", {"history", "--format", "csv"}, 0,
         {"^run_kind,target,first,last\r$", "^ispinger,198\\.18\\.0\\.1,2026-12-17T00:00:00\\.000Z,2026-12-17T02:59:59\\.000Z\r$",
          "^continuous_ping,\"'=cmd,\"\"x\"\"\",2026-12-17T00:01:00\\.000Z,2026-12-17T00:01:09\\.000Z\r$"}},
        {"raw samples in a range, as JSON Lines",
         {"history", "198.18.0.1", "--since", "2026-12-17T01:00:05Z", "--until", "2026-12-17T01:00:10Z", "--format", "jsonl"},
         0,
         {"^\\{\"run_id\":0,\"run_kind\":\"ispinger\",\"time\":\"2026-12-17T01:00:05\\.000Z\",\"target\":\"198\\.18\\.0\\.1\","
          "\"address\":null,\"seq\":null,\"outcome\":\"answered\",\"rtt_ms\":20\\.000,\"ttl\":null,\"bytes\":null,\"dns_name\":null\\}$",
          "\"time\":\"2026-12-17T01:00:06\\.000Z\".*\"rtt_ms\":21\\.000", "\"time\":\"2026-12-17T01:00:07\\.000Z\".*\"rtt_ms\":22\\.000",
          "\"time\":\"2026-12-17T01:00:08\\.000Z\".*\"rtt_ms\":23\\.000",
          "\"time\":\"2026-12-17T01:00:09\\.000Z\".*\"outcome\":\"timeout\",\"rtt_ms\":null"}},
        {"hour rollups as csv", {"history", "198.18.0.1", "--tier", "hour", "--until", "2027-01-01", "--format", "csv"}, 0,
         {"^run_kind,target,tier,time,sent,lost,min_ms,mean_ms,max_ms,p50_ms,p95_ms,jitter_ms\r$",
          "^ispinger,198\\.18\\.0\\.1,hour,2026-12-17T00:00:00\\.000Z,3600,360,20\\.000,[0-9.]+,26\\.000,23\\.000,26\\.000,[0-9.]+\r$",
          "^ispinger,198\\.18\\.0\\.1,hour,2026-12-17T01:00:00\\.000Z,3600,360,", "^ispinger,198\\.18\\.0\\.1,hour,2026-12-17T02:00:00\\.000Z,"}},
        {"minute rollups as text",
         {"history", "198.18.0.1", "--tier", "minute", "--since", "2026-12-17T00:00:00Z", "--until", "2026-12-17T00:02:00Z"}, 0,
         {"^Time +Target +Source +Sent +Lost +Min\\(ms\\) +Mean\\(ms\\) +Max\\(ms\\) +p50\\(ms\\) +p95\\(ms\\) +Jitter\\(ms\\)$",
          "^2026-12-1\\d \\d\\d:00:00\\.000  198\\.18\\.0\\.1 +ispinger +60 +6 +20\\.000 +[0-9.]+ +26\\.000 +23\\.000 +26\\.000 +[0-9.]+$",
          "^2026-12-1\\d \\d\\d:01:00\\.000  198\\.18\\.0\\.1 +ispinger +60 +6 "}},
        {"a target it does not hold", {"history", "198.18.0.9"}, 2,
         {"^korvex-cli: the history holds nothing of 198\\.18\\.0\\.9$"}},
        {"a time it cannot read", {"history", "198.18.0.1", "--since", "yesterday"}, 3,
         {"^korvex-cli: --since takes a time \\(2026-12-17T22:00, 2h, 7d, now\\), not \"yesterday\"$",
          "^See korvex-cli history --help\\.$"}},
        {"a tier it does not know", {"history", "198.18.0.1", "--tier", "day"}, 3,
         {"^korvex-cli: --tier is raw, minute or hour, not \"day\"$", "^See"}},
        {"a file that is not there", {"history", "--file", "/nonexistent/history.sqlite"}, 4,
         {"^korvex-cli: there is no history file /nonexistent/history\\.sqlite$"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err.constData();
        // Splitting at the line feed leaves the carriage return of a CSV line in place, which is
        // why those patterns end in \r.
        QList<QByteArray> lines = (c.exitStatus == 0 ? result.out : result.err).split('\n');
        // Output that ends in a line feed splits into one empty piece too many.
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        // Stops the test on a different count, since the loop below indexes both lists together.
        ASSERT_EQ(lines.size(), c.lines.size()) << result.out.constData() << result.err.constData();
        // A pattern matches anywhere in its line unless anchored, so "^See" or a few fields from
        // the middle are enough.
        for (int i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(QRegularExpression(c.lines[i]).match(QString::fromUtf8(lines[i])).hasMatch())
                << "line " << i << ": " << lines[i].constData();
    }
}

TEST(CliHistoryTime, Forms)
{
    // Noon UTC, from which the relative forms count back: "2h" is 10:00.
    const qint64 now = kDay0 + 12 * 3'600'000;
    // A time with Z or an offset is absolute, so 22:00 at +01:00 is 21:00 UTC. A date or time
    // without one is taken in the local zone, so its expected value is computed through Qt instead
    // of from kDay0.
    const struct {
        const char* text;
        std::optional<qint64> ms;
    } cases[] = {
        {"now", now},
        {"90s", now - 90'000},
        {"30m", now - 1'800'000},
        {"2h", now - 7'200'000},
        {"7d", now - 7 * 86'400'000LL},
        {"2w", now - 14 * 86'400'000LL},
        {"2026-12-17T22:00:00Z", kDay0 + 22 * 3'600'000},
        {"2026-12-17 22:00:05Z", kDay0 + 22 * 3'600'000 + 5000},
        {"2026-12-17T22:00:00.250+01:00", kDay0 + 21 * 3'600'000 + 250},
        {"2026-12-17", QDate(2026, 12, 17).startOfDay().toMSecsSinceEpoch()},
        {"2026-12-17T22:00", QDateTime(QDate(2026, 12, 17), QTime(22, 0)).toMSecsSinceEpoch()},
        {"yesterday", std::nullopt},
        {"-2h", std::nullopt},
        {"2h ago", std::nullopt},
        {"", std::nullopt},
    };
    // An empty optional equals only another empty one, so refused text must give no value, not 0.
    for (const auto& c : cases)
        EXPECT_EQ(ParseHistoryTime(c.text, now), c.ms) << c.text;
}

TEST(CliHistoryHelp, NamesTheCommand)
{
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(help.out.contains("korvex-cli history [TARGET] [--since TIME] [--until TIME] [--tier raw|minute|hour]"));
    // After a command, --help prints that command's own usage from the first byte, also with
    // status 0 and on standard output.
    const CliResult own = RunCli({"history", "--help"});
    EXPECT_EQ(own.exitStatus, 0);
    EXPECT_TRUE(own.out.startsWith("Usage: korvex-cli history [TARGET]"));
    EXPECT_TRUE(own.out.contains("--file <PATH>"));
}
