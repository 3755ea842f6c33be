// korvex-cli as a shell runs it, against loopback: the rows in each format, the exit
// status, a bad line, Ctrl+C and SIGTERM, and no GUI library in the program.
#include "CliProgram.h"

#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

namespace {

struct LoopbackCase {
    QStringList arguments;
    QByteArray input;
    int exitStatus;
    QStringList lines;   // each a regular expression for one line of standard output
};

TEST(CliProgram, RunsAgainstLoopback)
{
    const LoopbackCase cases[] = {
        {{"ping", "127.0.0.1", "-c", "2", "-W", "1", "--format", "csv"},
         {},
         0,
         {"^run_id,run_kind,time,target,address,seq,outcome,rtt_ms,ttl,bytes,dns_name\r$",
          "^1,ping,20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z,127\\.0\\.0\\.1,127\\.0\\.0\\.1,1,answered,"
          "\\d+\\.\\d{3},64,\\d+,\r$",
          "^1,ping,.*,127\\.0\\.0\\.1,127\\.0\\.0\\.1,2,answered,.*\r$"}},
        // A prefix range without its network and broadcast addresses, as fping -g.
        {{"seqscan", "127.1.2.0/30", "--format", "jsonl"},
         {},
         0,
         {"^\\{\"run_id\":1,\"run_kind\":\"seqscan\",.*\"target\":\"127\\.1\\.2\\.1\",\"address\":\"127\\.1\\.2\\.1\","
          "\"seq\":1,\"outcome\":\"answered\",\"rtt_ms\":\\d+\\.\\d{3},.*\\}$",
          "^\\{.*\"target\":\"127\\.1\\.2\\.2\".*\"outcome\":\"answered\".*\\}$"}},
        {{"seqscan", "127.1.2.1-127.1.2.3", "--only-failures"}, {}, 0, {}},
        {{"listscan", "-"},
         "127.0.0.1\n\n# comment\n127.0.0.2\n",
         0,
         {"^Host                      IP Address         RTT\\(ms\\)  Outcome               DNS Name$",
          "^127\\.0\\.0\\.1                 127\\.0\\.0\\.1      +\\d+\\.\\d{3}  answered$",
          "^127\\.0\\.0\\.2                 127\\.0\\.0\\.2      +\\d+\\.\\d{3}  answered$"}},
        {{"ping", "127.0.0.1", "-c", "1", "-W", "1", "-s", "0", "--df"},
         {},
         0,
         {"^Ping #  IP Address         RTT\\(ms\\)  TTL  Bytes  Outcome$",
          "^     1  127\\.0\\.0\\.1      +\\d+\\.\\d{3}   64      0  answered$"}},
        // With an interval: COUNT packets, not one more.
        {{"ping", "127.0.0.1", "-c", "2", "-i", "1", "--format", "csv"},
         {},
         0,
         {"^run_id,", "^1,continuous_ping,.*,1,answered,.*\r$", "^1,continuous_ping,.*,2,answered,.*\r$"}},
        {{"--version"}, {}, 0, {"^korvex-cli \\d+\\.\\d+"}},
    };
    for (const LoopbackCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliResult r = RunCli(c.arguments, c.input);
        EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err.toStdString();
        const QList<QByteArray> lines = r.lines();
        ASSERT_EQ(lines.size(), c.lines.size()) << r.out.toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(QRegularExpression(c.lines[i]).match(QString::fromUtf8(lines[i])).hasMatch())
                << lines[i].toStdString() << "\n  does not match " << c.lines[i].toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

// The parsing table has the messages; this is the program's own path to them.
TEST(CliProgram, BadLineEndsWithThreeAndAMessage)
{
    const CliResult r = RunCli({"seqscan", "127.1.0.0/15"});
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err.toStdString(), "korvex-cli: the range \"127.1.0.0/15\" reaches beyond one A.B.0.0/16, the most "
                                   "a seqscan covers\nSee korvex-cli --help.\n");
}

TEST(CliProgram, SignalEndsTheRunWithWhatItGathered)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // A ping of a packet a second that would run for more than an hour.
        const CliResult r = RunCli({"ping", "127.0.0.1", "-c", "5000", "-i", "1", "--format", "jsonl"}, {},
                                   [&](QProcess& cli) { ::kill(pid_t(cli.processId()), signal); });
        EXPECT_EQ(r.exitStatus, 0) << "the target answered";
        const QList<QJsonObject> rows = r.rows();
        ASSERT_GE(rows.size(), 1);
        ASSERT_LT(rows.size(), 10);
        for (const QJsonObject& row : rows)
            EXPECT_EQ(RowText(row, "outcome"), "answered");
        EXPECT_TRUE(QRegularExpression("^korvex-cli: interrupted: 1 targets, 1 answered, 0 names not found, \\d+ rows\n$")
                        .match(QString::fromUtf8(r.err))
                        .hasMatch())
            << r.err.toStdString();
    }
}

TEST(CliProgram, LinksNoGuiLibrary)
{
    QProcess ldd;
    ldd.start("ldd", {KORVEX_CLI});
    ASSERT_TRUE(ldd.waitForFinished(20000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    ASSERT_TRUE(libraries.contains("libQt6Core")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Gui")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Widgets"));
}

} // namespace
