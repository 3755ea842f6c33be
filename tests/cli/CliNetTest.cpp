// korvex-cli across the namespace test network: answered, silent, unreachable and a
// name the namespace's name server does not know, each with its rows and exit
// status; and the alive set of a range equals fping's.
#include "CliProgram.h"

#include "support/TestNet.h"

#include <QSet>
#include <gtest/gtest.h>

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
