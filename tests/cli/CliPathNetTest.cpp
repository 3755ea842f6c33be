// korvex-cli path across the namespace test network: its hops are traceroute's,
// an unreachable answer ends the path with its mark and exit 1, and names resolve
// (or give exit 2) as asked.
#include "CliProgram.h"

#include "support/TestNet.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The hops `traceroute -I -n` finds, one address a hop ("*" for a silent one).
QStringList TracerouteHops(const QString& target)
{
    QProcess traceroute;
    traceroute.start("traceroute", {"-I", "-n", "-q", "1", "-w", "1", "-m", "8", target});
    if (!traceroute.waitForFinished(30000) || traceroute.exitCode() != 0)
        return {};
    QStringList hops;
    static const QRegularExpression hop(QStringLiteral(R"(^\s*\d+\s+(\S+))"));
    for (const QString& line : QString::fromUtf8(traceroute.readAllStandardOutput()).split(u'\n'))
        if (const QRegularExpressionMatch m = hop.match(line); m.hasMatch())
            hops << m.captured(1);
    return hops;
}

// hop, address (or ???) and note of each hop line of the text report.
struct HopLine {
    int hop;
    QString address, note;
    bool operator==(const HopLine&) const = default;
};

void PrintTo(const HopLine& h, std::ostream* os)
{
    *os << h.hop << ' ' << h.address.toStdString() << " [" << h.note.toStdString() << ']';
}

std::vector<HopLine> HopLines(const QByteArray& text)
{
    static const QRegularExpression line(QStringLiteral(R"(^ *(\d+)\.\|-- (\S+)(?: \S+%)? +[\d.]+% +\d+ +\d+(?: +(?:[\d.]+|-)){8}(?:  (.+))?$)"));
    std::vector<HopLine> hops;
    for (const QString& l : QString::fromUtf8(text).split(u'\n'))
        if (const QRegularExpressionMatch m = line.match(l); m.hasMatch())
            hops.push_back({m.captured(1).toInt(), m.captured(2), m.captured(3)});
    return hops;
}

TEST(CliPathNet, HopsEqualTraceroutes)
{
    REQUIRE_TESTNET();
    using namespace testnet;
    const QStringList expected = TracerouteHops(kTarget);
    ASSERT_EQ(expected, (QStringList{kRouter1, kRouter2, kRouter3, kTarget}));
    for (const char* flow : {"constant", "classic"}) {
        SCOPED_TRACE(flow);
        const CliResult r =
            RunCli({"path", kTarget, "-c", "2", "--interval", "0.2", "--flow", flow, "--format", "json"});
        EXPECT_EQ(r.exitStatus, 0) << r.err.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(report.value("flow").toString(), flow);
        EXPECT_EQ(report.value("target_hop").toInt(), 4);
        QStringList hops;
        for (const QJsonValue& hop : report.value("hops").toArray()) {
            const QJsonArray hosts = hop.toObject().value("hosts").toArray();
            EXPECT_EQ(hosts.size(), 1);
            hops << (hosts.isEmpty() ? QStringLiteral("*") : hosts[0].toObject().value("address").toString());
            EXPECT_EQ(hop.toObject().value("run").toObject().value("received").toInt(), 2);
        }
        EXPECT_EQ(hops, expected);
    }
}

TEST(CliPathNet, AnUnreachableAnswerEndsThePathWithItsMark)
{
    REQUIRE_TESTNET();
    using namespace testnet;
    const struct {
        const char* target;
        std::vector<HopLine> hops;
    } cases[] = {
        {kHostUnreachable, {{1, kRouter1, ""}, {2, kRouter2, "!H"}}},
        {kNetUnreachable, {{1, kRouter1, "!N"}}},
        {kProhibited, {{1, kRouter1, ""}, {2, kRouter2, "!X"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const CliResult r = RunCli({"path", c.target, "-c", "2", "--interval", "0.2"});
        EXPECT_EQ(r.exitStatus, 1) << r.err.toStdString();
        EXPECT_EQ(HopLines(r.out), c.hops) << r.out.toStdString();
        EXPECT_TRUE(r.out.endsWith("The target did not answer.\n")) << r.out.toStdString();
    }
}

// A name is looked up in the family asked for; one that does not resolve, for
// whatever reason, is exit 2 with the name as the text format escapes it.
TEST(CliPathNet, NamesResolveInTheFamilyAskedFor)
{
    REQUIRE_TESTNET();
    using namespace testnet;
    const CliLaunch noDns{{"ip", "netns", "exec", QString::fromStdString(nsName("nodns"))}, {}};
    const QString huge = QString(300, u'a') + QStringLiteral(".test");
    const struct {
        QStringList arguments;
        CliLaunch launch;
        int exitStatus;
        QString out, err;   // a line of standard output; standard error's start
    } cases[] = {
        {{kNameOne}, {}, 0, "Path to one.kvx.test (198.18.10.1): 1 rounds, interval 0.1 s, flow constant", ""},
        {{kNameOne, "-4"}, {}, 0, "Path to one.kvx.test (198.18.10.1): 1 rounds", ""},
        {{kNameOne, "-6"}, {}, 2, "", "korvex-cli: cannot resolve \"one.kvx.test\": "},
        {{kNameMissing}, {}, 2, "", "korvex-cli: cannot resolve \"missing.kvx.test\": "},
        {{"evil\x1b[2J.kvx.test"}, {}, 2, "", "korvex-cli: cannot resolve \"evil\\x1b[2J.kvx.test\": "},
        {{huge}, {}, 2, "", "korvex-cli: cannot resolve \"" + huge.left(64) + "...\": no name is that long"},
        {{kNameOne}, noDns, 2, "", "korvex-cli: cannot resolve \"one.kvx.test\": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.launch.wrapper + c.arguments).join(' ').toStdString());
        const CliResult r =
            RunCli(QStringList{"path"} + c.arguments + QStringList{"-c", "1", "--interval", "0.1"}, {}, {}, c.launch);
        EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err.toStdString();
        const QList<QByteArray> lines = r.lines();
        if (c.out.isEmpty())
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        else
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const QByteArray& line) { return line.startsWith(c.out.toUtf8()); }))
                << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.err.toUtf8())) << r.err.toStdString();
        if (c.err.isEmpty())
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

} // namespace
