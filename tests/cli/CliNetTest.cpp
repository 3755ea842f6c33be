// korvex-cli across the namespace test network: answered, silent, unreachable and a
// name the namespace's name server does not know, each with its rows and exit
// status; and the alive set of a range equals fping's.
#include "CliProgram.h"

#include "support/TestNet.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One expected row: target, address, outcome.
struct Row {
    QString target, address, outcome;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os)
{
    *os << '{' << r.target.toStdString() << ' ' << r.address.toStdString() << ' ' << r.outcome.toStdString() << '}';
}

struct NetCase {
    QStringList arguments;
    QByteArray input;
    int exitStatus;
    std::vector<Row> rows;
};

TEST(CliNet, RowsAndExitStatus)
{
    REQUIRE_TESTNET();
    using namespace testnet;
    const QString list = QStringList{kTarget, kSilentDrop, kNameMissing, kHostUnreachable, kNameOne}.join('\n');
    const NetCase cases[] = {
        {{"ping", kTarget, "-c", "2", "-W", "1"}, {}, 0, {{kTarget, kTarget, "answered"}, {kTarget, kTarget, "answered"}}},
        {{"ping", kSilentDrop, "-c", "1", "-W", "1"}, {}, 1, {{kSilentDrop, kSilentDrop, "timeout"}}},
        {{"ping", kHostUnreachable, "-c", "1", "-W", "1"}, {}, 1,
         {{kHostUnreachable, kRouter2, "host_unreachable"}}},
        {{"ping", kNameMissing, "-c", "1", "-W", "1"}, {}, 2, {{kNameMissing, "", "name_not_found"}}},
        {{"ping", kNameOne, "-c", "1", "-W", "1"}, {}, 0, {{kNameOne, kTarget, "answered"}}},
        {{"lookup", kNameOne}, {}, 0, {{kNameOne, kTarget, "resolved"}}},
        {{"lookup", kNameMissing}, {}, 2, {{kNameMissing, "", "name_not_found"}}},
        {{"trace", kTarget, "--hops", "6", "-W", "1"}, {}, 0,
         {{kTarget, kRouter1, "ttl_expired_transit"},
          {kTarget, kRouter2, "ttl_expired_transit"},
          {kTarget, kRouter3, "ttl_expired_transit"},
          {kTarget, kTarget, "answered"}}},
        {{"listscan", "-", "-W", "1"}, list.toUtf8(), 2,
         {{kTarget, kTarget, "answered"},
          {kSilentDrop, kSilentDrop, "timeout"},
          {kNameMissing, "", "name_not_found"},
          {kHostUnreachable, kRouter2, "host_unreachable"},
          {kNameOne, kTarget, "answered"}}},
        // A silent target's failed first attempt is not its row yet.
        {{"listscan", "-", "-W", "1", "-c", "2", "--only-failures"}, QByteArray(kSilentDrop) + "\n" + kTarget, 1,
         {{kSilentDrop, kSilentDrop, "timeout"}}},
        {{"seqscan", "198.18.10.1-198.18.10.2", "--only-failures"}, {}, 0, {}},
    };
    for (const NetCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliResult r = RunCli(c.arguments + QStringList{"--format", "jsonl"}, c.input);
        EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err.toStdString();
        std::vector<Row> rows;
        for (const QJsonObject& row : r.rows())
            rows.push_back({RowText(row, "target"), RowText(row, "address"), RowText(row, "outcome")});
        EXPECT_EQ(rows, c.rows) << r.out.toStdString();
    }
}

// The text a terminal shows: every row names its target's address first, the router
// that answered for it after (in CSV and JSON Lines: target, then address).
TEST(CliNet, TextRowsNameTheTargetThenWhoAnswered)
{
    REQUIRE_TESTNET();
    using namespace testnet;
    const struct {
        QStringList arguments;
        QByteArray input;
        QStringList lines;
    } cases[] = {
        {{"seqscan", "198.18.20.1-198.18.20.3", "--only-failures"},
         {},
         {"^IP Address         RTT\\(ms\\)  Outcome               From             DNS Name$",
          "^198\\.18\\.20\\.1 +\\d+\\.\\d{3}  host_unreachable      198\\.18\\.2\\.2$",
          "^198\\.18\\.20\\.2 +\\d+\\.\\d{3}  host_unreachable      198\\.18\\.2\\.2$",
          "^198\\.18\\.20\\.3 +\\d+\\.\\d{3}  host_unreachable      198\\.18\\.2\\.2$"}},
        {{"ping", kHostUnreachable, "-c", "1"},
         {},
         {"^Ping #  IP Address ", "^     1  198\\.18\\.20\\.1 +\\d+\\.\\d{3} +\\d+ +\\d+  host_unreachable      198\\.18\\.2\\.2$"}},
        {{"listscan", "-"},
         QByteArray(kTarget) + "\n" + kHostUnreachable + "\n" + kSilentDrop + "\n",
         {"^Host ",
          "^198\\.18\\.10\\.1 +198\\.18\\.10\\.1 +\\d+\\.\\d{3}  answered              -$",
          "^198\\.18\\.20\\.1 +198\\.18\\.20\\.1 +\\d+\\.\\d{3}  host_unreachable      198\\.18\\.2\\.2$",
          "^198\\.18\\.40\\.1 +198\\.18\\.40\\.1 +----  timeout               -$"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliResult r = RunCli(c.arguments + QStringList{"-W", "1"}, c.input);
        const QList<QByteArray> lines = r.lines();
        ASSERT_EQ(lines.size(), c.lines.size()) << r.out.toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(QRegularExpression(c.lines[i]).match(QString::fromUtf8(lines[i])).hasMatch())
                << lines[i].toStdString() << "\n  does not match " << c.lines[i].toStdString();
    }
}

// Exit 2 for every name that does not resolve, whatever the reason: a name of a
// megabyte, a name whose server cannot be reached ("nodns" has only loopback).
TEST(CliNet, ANameThatCannotBeResolvedIsTwo)
{
    REQUIRE_TESTNET();
    using namespace testnet;
    const CliLaunch noDns{{"ip", "netns", "exec", QString::fromStdString(nsName("nodns"))}, {}};
    QByteArray huge;
    for (int i = 0; i < 16 * 1024; ++i)
        huge += QByteArray(63, 'a') + '.';
    huge += "test";
    ASSERT_GT(huge.size(), 1000000);
    struct Case {
        QStringList arguments;
        QByteArray input;
        CliLaunch launch;
        QStringList outcomes;
    };
    const Case cases[] = {
        // Too long for a query: the resolver gives up on it ("no recovery").
        {{"listscan", "-"}, huge + "\n127.0.0.1\n", {}, {"lookup_failed", "answered"}},
        {{"ping", kNameOne, "-c", "1"}, {}, noDns, {"lookup_failed"}},
        {{"listscan", "-"}, huge + "\n" + kNameOne + "\n127.0.0.1\n", noDns,
         {"lookup_failed", "lookup_failed", "answered"}},
        {{"listscan", "-"}, kNameMissing + QByteArray("\n"), noDns, {"lookup_failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.launch.wrapper + c.arguments).join(' ').toStdString());
        const CliResult r = RunCli(c.arguments + QStringList{"-W", "1", "--format", "jsonl"}, c.input, {}, c.launch);
        EXPECT_EQ(r.exitStatus, 2) << r.err.toStdString();
        QStringList outcomes;
        for (const QJsonObject& row : r.rows())
            outcomes << RowText(row, "outcome");
        EXPECT_EQ(outcomes.join(' ').toStdString(), c.outcomes.join(' ').toStdString());
    }
}

// Name queries that came to a name server that never answers, on 127.0.0.1:53 of
// this namespace; the program runs with a resolver configuration naming it, and a
// host name that its hosts file does not hold.
class SilentNameServer {
public:
    SilentNameServer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        QFile resolv(m_dir.filePath("resolv.conf"));
        QFile hosts(m_dir.filePath("hosts"));
        m_bound = m_bound && resolv.open(QIODevice::WriteOnly) && hosts.open(QIODevice::WriteOnly) &&
                  resolv.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n") > 0 &&
                  hosts.write("127.0.0.1 localhost\n") > 0;
    }
    ~SilentNameServer()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool bound() const { return m_bound; }
    CliLaunch launch() const
    {
        // The tests' own host name is "localhost": here it is one that no file lists.
        return {{"unshare", "--mount", "--uts", "sh", "-c",
                 "hostname kvx-unlisted && mount --bind \"$1\" /etc/resolv.conf && mount --bind \"$2\" /etc/hosts && "
                 "shift 2 && exec \"$@\"",
                 "sh", m_dir.filePath("resolv.conf"), m_dir.filePath("hosts")},
                {}};
    }
    int queriesSoFar() const
    {
        int queries = 0;
        char datagram[1500];
        while (recv(m_fd, datagram, sizeof datagram, 0) > 0)
            ++queries;
        return queries;
    }

private:
    QTemporaryDir m_dir;
    int m_fd = -1;
    bool m_bound = false;
};

// Nothing is looked up but what the command asks for: no name of the machine at
// start (it waited for a silent server, and asked servers off the machine).
TEST(CliNet, LooksUpOnlyWhatItIsAskedTo)
{
    REQUIRE_TESTNET();
    const SilentNameServer server;
    ASSERT_TRUE(server.bound());
    for (const QStringList& arguments : {QStringList{"ping", "127.0.0.1", "-c", "1"},
                                         QStringList{"seqscan", "127.0.0.1-127.0.0.2"},
                                         QStringList{"listscan", "-"},
                                         QStringList{"path", "127.0.0.1", "-c", "1", "--interval", "0.1"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliResult r = RunCli(arguments + QStringList{"--format", "jsonl"}, "127.0.0.1\n", {}, server.launch());
        EXPECT_EQ(r.exitStatus, 0) << r.err.toStdString();
        EXPECT_FALSE(r.rows().isEmpty());
        EXPECT_EQ(server.queriesSoFar(), 0);
    }
    // The server would have seen one: a lookup asked for reaches it.
    const CliResult asked = RunCli({"lookup", "asked.kvx.test", "--format", "jsonl"}, {}, {}, server.launch());
    EXPECT_EQ(asked.exitStatus, 2) << asked.err.toStdString();
    EXPECT_GE(server.queriesSoFar(), 1);
}

TEST(CliNet, AliveSetEqualsFpings)
{
    REQUIRE_TESTNET();
    // .1 to .3 answer, .4 to .6 are routed to the target, which does not hold them.
    const QString range = "198.18.10.0/29";
    const CliResult ours = RunCli({"seqscan", range, "-W", "1", "--format", "jsonl"});
    EXPECT_EQ(ours.exitStatus, 1) << ours.err.toStdString();
    QSet<QString> alive;
    for (const QJsonObject& row : ours.rows())
        if (RowText(row, "outcome") == "answered")
            alive << RowText(row, "address");

    QProcess fping;
    fping.start("fping", {"-a", "-q", "-r", "0", "-t", "1000", "-g", range});
    ASSERT_TRUE(fping.waitForFinished(60000));
    QSet<QString> theirs;
    for (const QByteArray& line : fping.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            theirs << QString::fromLatin1(line.trimmed());
    EXPECT_EQ(fping.exitCode(), 1) << "fping also finds some silent";
    EXPECT_EQ(alive, theirs);
    EXPECT_EQ(alive, (QSet<QString>{testnet::kTarget, testnet::kTarget2, testnet::kTarget3}));
}

} // namespace
