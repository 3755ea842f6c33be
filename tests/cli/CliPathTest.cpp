// korvex-cli path against loopback: its report in every format against golden
// outputs (times and round trips masked), the report at SIGINT or SIGTERM, the
// live table on a terminal, and the family named when no ICMP socket opens.
#include "CliProgram.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

namespace {

const QRegularExpression kIsoTime(QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"));

// A cell's text replaced by RTT, right-aligned in the same width.
QString MaskedCell(const QString& cell)
{
    return cell.size() > 3 ? QString(cell.size() - 3, u' ') + QStringLiteral("RTT") : QStringLiteral("RTT");
}

// Times and round trips vary from run to run; nothing else of a loopback run does.
QString Masked(const QString& format, const QByteArray& out)
{
    QString text = QString::fromUtf8(out).replace(kIsoTime, QStringLiteral("TIME"));
    QStringList lines = text.split(u'\n');
    if (format == u"json" || format == u"jsonl") {
        static const QRegularExpression ms(QStringLiteral(R"(("\w+_ms": ?)-?\d+(\.\d+)?(e-?\d+)?)"));
        return text.replace(ms, QStringLiteral("\\1RTT"));
    }
    if (format == u"text") {
        static const QRegularExpression hop(QStringLiteral(R"(^\s*\d+\.\|-- )"));
        static const QRegularExpression time(QStringLiteral(R"( +\d+\.\d(?=\s|$))"));
        for (QString& line : lines) {
            if (!hop.match(line).hasMatch())
                continue;
            for (QRegularExpressionMatch m = time.match(line); m.hasMatch(); m = time.match(line, m.capturedEnd()))
                line.replace(m.capturedStart(), m.capturedLength(), MaskedCell(m.captured()));
        }
    } else if (format == u"csv") {
        const QStringList heads = lines.value(0).trimmed().split(u',');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QStringList cells = lines[i].split(u',');
            for (qsizetype c = 0; c < cells.size() && c < heads.size(); ++c)
                if (heads[c].endsWith(QStringLiteral("_ms")) && !cells[c].trimmed().isEmpty())
                    cells[c] = QStringLiteral("RTT");
            lines[i] = cells.join(u',');
        }
    } else if (format == u"markdown") {
        static const QRegularExpression row(QStringLiteral(R"(^\| \d+ \|)"));
        for (QString& line : lines) {
            if (!row.match(line).hasMatch())
                continue;
            QStringList cells = line.split(QStringLiteral(" | "));
            // | Hop | Host | Loss% | Sent | Recv | Last ... Jitter | Note |
            for (qsizetype c = 5; c <= 12 && c < cells.size(); ++c)
                cells[c] = QStringLiteral("RTT");
            line = cells.join(QStringLiteral(" | "));
        }
    }
    return lines.join(u'\n');
}

// The golden files sit in golden/ beside this source; KORVEX_WRITE_GOLDEN=1 writes
// them anew from what the program gives now (to be read over before committing).
TEST(CliPath, ReportsToLoopbackInEveryFormat)
{
    const QStringList formats{"text", "csv", "json", "jsonl", "markdown"};
    const QStringList files{"path-loopback.txt", "path-loopback.csv", "path-loopback.json", "path-loopback.jsonl",
                            "path-loopback.md"};
    // At once: each run takes its interval between its two rounds.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QString& format : formats) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral(KORVEX_CLI),
                           {"path", "127.0.0.1", "-c", "2", "--interval", "0.5", "--format", format});
    }
    const QDir golden(QStringLiteral(KORVEX_TEST_SOURCE_DIR "/cli/golden"));
    for (qsizetype i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(formats[i].toStdString());
        QProcess& run = *runs[size_t(i)];
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0);
        EXPECT_EQ(run.readAllStandardError().toStdString(), "");
        const QString got = Masked(formats[i], run.readAllStandardOutput());
        QFile file(golden.filePath(files[i]));
        if (qEnvironmentVariableIsSet("KORVEX_WRITE_GOLDEN")) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(got.toUtf8());
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << files[i].toStdString();
        EXPECT_EQ(got.toStdString(), file.readAll().toStdString());
    }
}

// Whether the program reads its signals from a descriptor by now: from then on a
// signal ends the run with its report instead of the process.
bool ReadsSignals(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System)) {
        char target[64] = {};
        if (readlink(fds.filePath(fd).toLocal8Bit().constData(), target, sizeof target - 1) > 0 &&
            QByteArray(target).contains("signalfd"))
            return true;
    }
    return false;
}

// Off a terminal and without -c the run goes on until a signal, and then writes
// its report: in jsonl the lines of every round that ended, in text the table.
TEST(CliPath, ASignalEndsTheRunWithItsReport)
{
    // jsonl: once the first round's line is out, at least that round counts.
    const CliResult lines = RunCli({"path", "127.0.0.1", "--interval", "0.1", "--format", "jsonl"}, {},
                                   [](QProcess& cli) { ::kill(pid_t(cli.processId()), SIGINT); });
    EXPECT_EQ(lines.exitStatus, 0) << lines.err.toStdString();
    const QList<QJsonObject> rows = lines.rows();
    ASSERT_GE(rows.size(), 1);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(RowText(rows[i], "outcome"), "reply");
        EXPECT_EQ(RowText(rows[i], "round"), QString::number(i + 1));
    }
    EXPECT_EQ(lines.err.toStdString(), QStringLiteral("korvex-cli: interrupted: %1 rounds\n").arg(rows.size()).toStdString());

    // text: nothing is written before the end, so the signal may come before the
    // first round has ended; both outcomes are whole reports.
    QProcess cli;
    cli.start(QStringLiteral(KORVEX_CLI), {"path", "127.0.0.1", "--interval", "0.1"});
    ASSERT_TRUE(cli.waitForStarted(10000));
    for (int i = 0; i < 500 && !ReadsSignals(cli.processId()); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(ReadsSignals(cli.processId()));
    QThread::msleep(300);
    ::kill(pid_t(cli.processId()), SIGTERM);
    ASSERT_TRUE(cli.waitForFinished(20000));
    ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    const QRegularExpressionMatch rounds =
        QRegularExpression(QStringLiteral("^Path to 127.0.0.1 \\(127.0.0.1\\): (\\d+) rounds, interval 0.1 s, "
                                          "flow constant$"),
                           QRegularExpression::MultilineOption)
            .match(out);
    ASSERT_TRUE(rounds.hasMatch()) << out.toStdString();
    EXPECT_EQ(err, QStringLiteral("korvex-cli: interrupted: %1 rounds\n").arg(rounds.captured(1)));
    if (rounds.captured(1) == u"0") {
        EXPECT_EQ(cli.exitCode(), 1);
        EXPECT_TRUE(out.endsWith(QStringLiteral("The target did not answer.\n"))) << out.toStdString();
    } else {
        EXPECT_EQ(cli.exitCode(), 0);
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\n  1\\.\\|-- 127\\.0\\.0\\.1 +0\\.0% +%1 +%1 ")
                                                        .arg(rounds.captured(1)))))
            << out.toStdString();
        EXPECT_TRUE(out.endsWith(QStringLiteral("The target answered at hop 1.\n"))) << out.toStdString();
    }
}

// On a terminal without -c: the table drawn at once and again after each round,
// each time from the top of the screen.
TEST(CliPath, DrawsALiveTableOnATerminal)
{
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(KORVEX_CLI, KORVEX_CLI, "path", "127.0.0.1", "--interval", "0.1", static_cast<char*>(nullptr));
        _exit(127);
    }
    QByteArray screen;
    // Until the third round's table, or ten seconds.
    for (int i = 0; i < 1000 && !screen.contains("3 rounds"); ++i) {
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buffer[4096];
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                break;
            screen.append(buffer, n);
        }
    }
    ::kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(screen.startsWith("\033[H\033[2JStart: ")) << screen.toStdString();
    for (const char* frame : {"\033[HStart: ", ": 0 rounds, interval 0.1 s", ": 1 rounds, interval 0.1 s",
                              ": 2 rounds, interval 0.1 s", ": 3 rounds, interval 0.1 s"})
        EXPECT_TRUE(screen.contains(frame)) << frame;
    // Each line of a frame clears what a longer one before it left.
    EXPECT_TRUE(screen.contains("The target answered at hop 1.\033[K\r\n\033[J")) << screen.toStdString();
}

// No ICMP socket of the family: exit 4, with the family and how to allow one.
TEST(CliPath, WithoutAnIcmpSocketItNamesTheFamily)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to take raw sockets away from the program";
    for (const char* target : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(target);
        // A network namespace of its own allows no datagram ICMP socket (its ping
        // group range is empty), and without CAP_NET_RAW in its bounding set the
        // program gets no raw one either; nothing there reaches any network.
        const CliResult r = RunCli({"path", target, "-c", "1"}, {}, {}, {{}, [](QProcess& cli) {
                                       cli.setChildProcessModifier([] {
                                           if (unshare(CLONE_NEWNET) != 0 ||
                                               prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0)
                                               _exit(77);
                                       });
                                   }});
        if (r.exitStatus == 77)
            GTEST_SKIP() << "cannot make a network namespace here";
        EXPECT_EQ(r.exitStatus, 4);
        EXPECT_TRUE(r.out.isEmpty());
        const QString family = QString::fromLatin1(target).contains(u':') ? "IPv6" : "IPv4";
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("korvex-cli: no %1 ICMP echo socket opens for this user.\n"
                                                    "To allow ICMP sockets, ")
                                         .arg(family)
                                         .toUtf8()))
            << r.err.toStdString();
    }
}

} // namespace
