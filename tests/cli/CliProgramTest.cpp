// korvex-cli as a shell runs it, against loopback: the rows in each format, the exit
// status, a bad line, Ctrl+C and SIGTERM, and no GUI library in the program.
#include "CliProgram.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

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
         {"^Host                      IP Address         RTT\\(ms\\)  Outcome               From             DNS Name$",
          "^127\\.0\\.0\\.1                 127\\.0\\.0\\.1      +\\d+\\.\\d{3}  answered              -$",
          "^127\\.0\\.0\\.2                 127\\.0\\.0\\.2      +\\d+\\.\\d{3}  answered              -$"}},
        {{"ping", "127.0.0.1", "-c", "1", "-W", "1", "-s", "0", "--df"},
         {},
         0,
         {"^Ping #  IP Address         RTT\\(ms\\)  TTL  Bytes  Outcome               From$",
          "^     1  127\\.0\\.0\\.1      +\\d+\\.\\d{3}   64      0  answered              -$"}},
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

// The child's descriptors as a shell may hand them over; runs in the child after
// its channels are set up, before the program starts.
enum class Descriptors { InputClosed, OutputClosed, ErrorClosed, OutputFull };

CliLaunch LaunchWith(Descriptors descriptors)
{
    return {{}, [descriptors](QProcess& cli) {
                cli.setChildProcessModifier([descriptors] {
                    switch (descriptors) {
                    case Descriptors::InputClosed: close(0); break;
                    case Descriptors::OutputClosed: close(1); break;
                    case Descriptors::ErrorClosed: close(2); break;
                    case Descriptors::OutputFull: {
                        const int full = open("/dev/full", O_WRONLY);
                        dup2(full, 1);
                        close(full);
                        break;
                    }
                    }
                });
            }};
}

// A closed descriptor is never one that Qt's event loop opens (rows went into its
// eventfd, a list was read from it for ever); a closed or full output is exit 4 with
// the system's reason, before anything runs.
TEST(CliProgram, ClosedOrFullStandardDescriptors)
{
    const QByteArray outputClosed = "korvex-cli: cannot write to standard output: Bad file descriptor\n";
    struct Case {
        QStringList arguments;
        Descriptors descriptors;
        int exitStatus;
        QByteArray out, err;
    };
    const Case cases[] = {
        {{"ping", "127.0.0.1", "-c", "1"}, Descriptors::OutputClosed, 4, {}, outputClosed},
        {{"seqscan", "127.1.0.1-127.1.0.9", "--format", "csv"}, Descriptors::OutputClosed, 4, {}, outputClosed},
        {{"ping", "127.0.0.1", "-c", "1"}, Descriptors::ErrorClosed, 4,
         "korvex-cli: cannot write to standard error: Bad file descriptor\n", {}},
        {{"--version"}, Descriptors::OutputClosed, 4, {}, outputClosed},
        {{"--help"}, Descriptors::OutputClosed, 4, {}, outputClosed},
        {{"--version"}, Descriptors::OutputFull, 4, {},
         "korvex-cli: cannot write to standard output: No space left on device\n"},
        {{"--help"}, Descriptors::OutputFull, 4, {},
         "korvex-cli: cannot write to standard output: No space left on device\n"},
        {{"listscan", "-"}, Descriptors::InputClosed, 3, {}, "korvex-cli: - holds no host\n"},
        {{"path", "127.0.0.1", "-c", "1", "--interval", "0.1"}, Descriptors::OutputClosed, 4, {}, outputClosed},
        {{"path", "127.0.0.1", "-c", "1", "--interval", "0.1", "--format", "json"}, Descriptors::OutputFull, 4, {},
         "korvex-cli: cannot write to standard output: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + " " + std::to_string(int(c.descriptors)));
        const CliResult r = RunCli(c.arguments, {}, {}, LaunchWith(c.descriptors));
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.out.toStdString(), c.out.toStdString());
        EXPECT_EQ(r.err.toStdString(), c.err.toStdString());
    }
}

// read() calls the process has made so far.
qint64 ReadCalls(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("syscr: "))
            return line.mid(7).toLongLong();
    return -1;
}

// A list on a non-blocking standard input whose writer pauses: the program waits
// for the rest (a handful of reads, not one after another) and scans all of it.
TEST(CliProgram, NonBlockingInputIsWaitedFor)
{
    QProcess cli;
    cli.setChildProcessModifier([] { fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK); });
    cli.start(QStringLiteral(KORVEX_CLI), {"listscan", "-", "--format", "csv"});
    ASSERT_TRUE(cli.waitForStarted(10000));
    cli.write("127.0.0.1\n");
    ASSERT_TRUE(cli.waitForBytesWritten(10000));
    EXPECT_FALSE(cli.waitForFinished(1000)) << "the list has not ended yet";
    const qint64 before = ReadCalls(cli.processId());
    EXPECT_FALSE(cli.waitForFinished(1000));
    const qint64 after = ReadCalls(cli.processId());
    ASSERT_GE(before, 0);
    EXPECT_LT(after - before, 10) << "reads while no input came";
    cli.write("127.0.0.2\n");
    cli.closeWriteChannel();
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
    ASSERT_EQ(lines.size(), 4);   // the header, two rows, nothing after the last line end
    EXPECT_TRUE(lines[1].startsWith("1,listscan,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(",127.0.0.1,127.0.0.1,1,answered,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(",127.0.0.2,127.0.0.2,1,answered,")) << lines[2].toStdString();
}

// A non-blocking standard output whose reader falls behind: the program waits for
// room instead of failing on EAGAIN, and loses nothing.
TEST(CliProgram, NonBlockingOutputIsWaitedFor)
{
    QProcess cli;
    cli.setChildProcessModifier([] { fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK); });
    cli.start(QStringLiteral(KORVEX_CLI), {"seqscan", "127.1.0.0/16", "--format", "csv"});
    ASSERT_TRUE(cli.waitForStarted(10000));
    // Nothing is read meanwhile: the pipe fills long before the scan ends.
    sleep(1);
    ASSERT_TRUE(cli.waitForFinished(60000));
    const QByteArray out = cli.readAllStandardOutput();
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(out.count('\n'), 1 + 65534);
}

// Output that stops taking bytes part-way (a disk full, a file size limit) gives the
// system's reason, in every format.
TEST(CliProgram, AFailedWriteSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* format : {"text", "csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("rows.") + QLatin1String(format));
        const CliResult r = RunCli({"seqscan", "127.1.0.1-127.1.0.200", "--format", format}, {}, {},
                                   {{}, [&](QProcess& cli) {
                                        cli.setStandardOutputFile(path);
                                        cli.setChildProcessModifier([] {
                                            // A write across the limit is cut short; the next one fails.
                                            signal(SIGXFSZ, SIG_IGN);
                                            const rlimit limit{4096, 4096};
                                            setrlimit(RLIMIT_FSIZE, &limit);
                                        });
                                    }});
        EXPECT_EQ(r.exitStatus, 4);
        EXPECT_EQ(r.err.toStdString(), "korvex-cli: cannot write to standard output: File too large\n");
        EXPECT_EQ(QFileInfo(path).size(), 4096);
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

// A program for scripts watches nothing: its runs leave no history behind.
TEST(CliProgram, KeepsNoHistory)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    CliLaunch launch;
    launch.prepare = [&](QProcess& process) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", data.path());
        process.setProcessEnvironment(environment);
    };
    const CliResult result = RunCli({"ping", "127.0.0.1", "-c", "2", "-W", "1"}, {}, {}, launch);
    ASSERT_EQ(result.exitStatus, 0) << result.err.toStdString();
    QStringList files;
    QDirIterator it(data.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
}
