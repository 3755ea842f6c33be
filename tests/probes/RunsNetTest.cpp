// The foreground runs across the namespace test network: routers that answer,
// a host that drops silently, the test name server.
#include "platform/InetAddr.h"
#include "probes/RunController.h"
#include "support/RunTestWindow.h"
#include "support/TestNet.h"

#include <QProcess>
#include <QTest>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString kSuccess = "{Ping Successful} \\par }";
const QString kUnsuccessful = "{Ping Unsuccessful} \\par }";

class RunsNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.SetOptions([](Options& o) {
            o.m_packets = 3;
            o.m_timeout = 1;
            o.m_verbose = true;
            o.m_statistics = true;
            o.m_contPing = false;
            o.m_traceDns = false;
            o.m_hops = 30;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(w.BadFragments().isEmpty()) << w.BadFragments().join("\n").toStdString();
        EXPECT_TRUE(w.CloseRuns());
    }
    RunState& runs() { return w.Runs(); }
    bool idle() { return !runs().Busy() && !runs().contPingActive && w.Controller().LiveWorkerThreads() == 0; }
    void run(int command, const QString& host)
    {
        w.SetHost(host);
        w.Controller().OnCommand(command);
    }
    int indexOf(const QString& piece, int from = 0)
    {
        const QStringList f = w.Fragments();
        for (int i = from; i < f.size(); ++i)
            if (f[i].contains(piece))
                return i;
        return -1;
    }
    QString dump() { return w.Fragments().join("\n"); }

    CRunTestWindow w;
};

// Cells of a 5001 row: packet, address, RTT, TTL, bytes.
QStringList PingRowCells(const QString& row)
{
    static const QRegularExpression re(
        "\\\\pard\\\\intbl  (\\d+) \\\\cell \\\\pard\\\\intbl (\\S+)  \\\\cell \\\\pard\\\\intbl  (\\d+) "
        "\\\\cell \\\\pard\\\\intbl  (\\d+) \\\\cell \\\\pard\\\\intbl  (\\d+) \\\\cell \\\\row");
    const auto m = re.match(row);
    return m.hasMatch() ? m.capturedTexts().mid(1) : QStringList();
}

// Hop and address of every trace row (5007, 5008, 5009), in order.
QStringList TraceRowAddresses(const QStringList& fragments)
{
    static const QRegularExpression re("\\\\pard\\\\intbl \\{ (\\d+)\\}\\\\cell \\{ ([0-9.]+)\\}\\\\cell");
    QStringList hops;
    for (const QString& f : fragments) {
        const auto m = re.match(f);
        if (m.hasMatch())
            hops << m.captured(2);
    }
    return hops;
}

TEST_F(RunsNetTest, PingOfTheTargetCountsEveryReply)
{
    REQUIRE_TESTNET();
    run(kCmdPing, testnet::kTarget);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 8) << dump().toStdString();
    EXPECT_TRUE(f[0].startsWith(QString(" \\par {Starting ping to %1 - ").arg(testnet::kTarget)));
    EXPECT_TRUE(f[1].contains("{\\b  Bytes Received}"));
    uint32_t maximum = 0, minimum = UINT32_MAX, sum = 0;
    for (int i = 0; i < 3; ++i) {
        const QStringList cells = PingRowCells(f[2 + i]);
        ASSERT_EQ(cells.size(), 5) << f[2 + i].toStdString();
        EXPECT_EQ(cells[0], QString::number(i + 1));
        EXPECT_EQ(cells[1], testnet::kTarget);
        EXPECT_EQ(cells[3], "61") << "64 less three routers";
        EXPECT_EQ(cells[4], QString::number(Options().m_pingString.size()));
        const uint32_t rtt = cells[2].toUInt();
        maximum = std::max(maximum, rtt);
        minimum = std::min(minimum, rtt);
        sum += rtt;
    }
    EXPECT_EQ(f[5], kSuccess);
    EXPECT_EQ(f[6], "{3 of 3 packets returned successfully : 0.0% PACKET LOSS} \\par }");
    EXPECT_EQ(f[7], QString("{Round Trip Time (in milliseconds) Maximum/ Minimum/Average: %1/%2/%3}\\par }")
                        .arg(maximum).arg(minimum).arg(sum / 3));
    EXPECT_EQ(InetNtoa(runs().displayAddress), testnet::kTarget);
}

TEST_F(RunsNetTest, SilentDropGivesTimedOutRows)
{
    REQUIRE_TESTNET();
    w.SetOptions([](Options& o) { o.m_packets = 2; });
    run(kCmdPing, testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 6) << dump().toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(f[2 + i].contains(QString("\\pard\\intbl  {%1} \\cell  {TIMED OUT} \\cell \\row").arg(i + 1)))
            << f[2 + i].toStdString();
        EXPECT_TRUE(f[2 + i].contains("\\cellx7000"));
        EXPECT_EQ(w.Written()[2 + i].style, 9);
    }
    EXPECT_EQ(f[4], kUnsuccessful);
    EXPECT_EQ(w.Written()[4].style, 3);
    EXPECT_EQ(f[5], "{0 of 2 packets returned successfully : 100.0% PACKET LOSS} \\par }");
}

TEST_F(RunsNetTest, RouterAnswerIsReportedAndNotCounted)
{
    REQUIRE_TESTNET();
    w.SetOptions([](Options& o) { o.m_packets = 2; });
    run(kCmdPing, testnet::kHostUnreachable);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 6) << dump().toStdString();
    for (int i : {2, 3}) {
        EXPECT_EQ(f[i], QString("{ERROR - HOST %1 RESPONDED} \\par }").arg(testnet::kRouter2));
        EXPECT_EQ(w.Written()[i].style, 1);
    }
    EXPECT_EQ(f[4], kUnsuccessful);
    EXPECT_EQ(f[5], "{0 of 2 packets returned successfully : 100.0% PACKET LOSS} \\par }");

    // Without Verbose the router's answer leaves no trace.
    w.ClearWritten();
    w.SetOptions([](Options& o) { o.m_verbose = false; o.m_statistics = false; });
    run(kCmdPing, testnet::kHostUnreachable);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    ASSERT_EQ(w.Fragments().size(), 2) << dump().toStdString();
    EXPECT_EQ(w.Fragments()[1], kUnsuccessful);
}

TEST_F(RunsNetTest, CancelDuringAnOutstandingRequest)
{
    REQUIRE_TESTNET();
    w.SetOptions([](Options& o) { o.m_packets = 5; o.m_timeout = 3; });
    run(kCmdPing, testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return w.ShownStatus().contains(QString("Pinging  %1....").arg(testnet::kSilentDrop)); }));
    w.Controller().OnCommand(kCmdPing);
    EXPECT_TRUE(runs().pingWorkerRunning) << "the request in progress is not interrupted";
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 7) << dump().toStdString();
    EXPECT_EQ(f[2], "{Canceling ping...} \\par }");
    EXPECT_TRUE(f[3].contains("{1} \\cell  {TIMED OUT}")) << "the outstanding request is still reported";
    EXPECT_EQ(f[4], "{Ping canceled} \\par }");
    EXPECT_EQ(f[5], kUnsuccessful);
    EXPECT_EQ(f[6], "{0 of 1 packets returned successfully : 100.0% PACKET LOSS} \\par }");
    EXPECT_EQ(runs().statusText, "Ready");
}

TEST_F(RunsNetTest, ContinuousPingByNameCancelledDuringACycle)
{
    REQUIRE_TESTNET();
    w.SetOptions([](Options& o) { o.m_contPing = true; o.m_packets = 1; });
    w.SetIntervalBox(1);
    run(kCmdPing, testnet::kNameOne);
    ASSERT_TRUE(WaitUntil([&] { return w.Controller().NextCycleTimerActive(); }));
    // The next cycle goes to a host that does not answer; cancel while it waits.
    w.SetOptions([](Options& o) { o.m_timeout = 3; });
    w.SetHost(testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return w.ShownStatus().contains(QString("Pinging  %1....").arg(testnet::kSilentDrop)); }));
    w.Controller().OnCommand(kCmdPing);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    EXPECT_EQ(w.CountContaining("Starting continuous ping to one.kvx.test - "), 1);
    EXPECT_EQ(w.CountContaining("Looking up IP Address"), 0);
    EXPECT_EQ(w.CountContaining(QString("\\pard\\intbl  1 \\cell \\pard\\intbl %1  \\cell").arg(testnet::kTarget)), 1);
    EXPECT_EQ(w.CountContaining("{2} \\cell  {TIMED OUT}"), 1) << dump().toStdString();
    ASSERT_GE(f.size(), 3);
    EXPECT_EQ(f[f.size() - 4], "{Ping canceled} \\par }");
    EXPECT_EQ(f[f.size() - 3], kSuccess);
    EXPECT_EQ(f[f.size() - 2], "{1 of 2 packets returned successfully : 50.0% PACKET LOSS} \\par }");
}

// --- trace -----------------------------------------------------------------------

QStringList PeerTraceHops(const char* destination)
{
    QProcess peer;
    peer.start("traceroute", {"-I", "-n", "-q", "1", "-w", "2", "-m", "8", destination});
    if (!peer.waitForFinished(60000))
        return {};
    QStringList hops;
    static const QRegularExpression line("^\\s*\\d+\\s+([0-9.]+)\\s");
    for (const QString& l : QString::fromLocal8Bit(peer.readAllStandardOutput()).split('\n')) {
        const auto m = line.match(l);
        if (m.hasMatch())
            hops << m.captured(1);
    }
    return hops;
}

TEST_F(RunsNetTest, TraceFindsTheSameHopsAsTraceroute)
{
    REQUIRE_TESTNET();
    const QStringList peer = PeerTraceHops(testnet::kTarget);
    ASSERT_EQ(peer, QStringList({testnet::kRouter1, testnet::kRouter2, testnet::kRouter3, testnet::kTarget}));
    run(kCmdTrace, testnet::kTarget);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(TraceRowAddresses(w.Fragments()), peer) << dump().toStdString();
    EXPECT_EQ(w.Fragments().last(), "{Host reached} \\par }");
    EXPECT_EQ(w.CountContaining("Host not reached"), 0);
}

TEST_F(RunsNetTest, TraceWithNamesOfTheRouters)
{
    REQUIRE_TESTNET();
    w.SetOptions([](Options& o) { o.m_traceDns = true; });
    run(kCmdTrace, testnet::kNameOne);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 8) << dump().toStdString();
    EXPECT_EQ(f[0], "\\par {Looking up IP Address for 'one.kvx.test'....}\\par}");
    EXPECT_TRUE(f[2].contains("{\\b  DNS Name}"));
    EXPECT_TRUE(f[3].contains(QString("{ %1}\\cell { 0}\\cell { r1.kvx.test}").arg(testnet::kRouter1)) ||
                f[3].contains("{ r1.kvx.test}\\cell \\row"))
        << f[3].toStdString();
    EXPECT_TRUE(f[4].contains("\\cell { r2.kvx.test}\\cell \\row")) << f[4].toStdString();
    EXPECT_TRUE(f[5].contains("{\\cf1  No DNS Name Found}\\cell \\row")) << f[5].toStdString();
    EXPECT_TRUE(f[6].contains("\\cell { one.kvx.test}\\cell \\row")) << f[6].toStdString();
    EXPECT_EQ(f[7], "{Host reached} \\par }");
    EXPECT_TRUE(w.ShownStatus().contains(QString("Contacting host one.kvx.test [%1]....").arg(testnet::kTarget)));
    EXPECT_TRUE(w.ShownStatus().contains(QString("Looking up DNS name for hop 2 [%1 ]...").arg(testnet::kRouter2)));
}

TEST_F(RunsNetTest, TraceWithTooFewHopsDoesNotReachTheHost)
{
    REQUIRE_TESTNET();
    w.SetOptions([](Options& o) { o.m_hops = 2; });
    run(kCmdTrace, testnet::kTarget);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(TraceRowAddresses(w.Fragments()), QStringList({testnet::kRouter1, testnet::kRouter2}));
    EXPECT_EQ(w.Fragments().last(), "{Host not reached.} \\par }");
    EXPECT_EQ(w.Written().last().style, 2);
}

TEST_F(RunsNetTest, UnansweredHopGivesAnEchoStatusRowOfTheTableWidth)
{
    REQUIRE_TESTNET();
    // r3 drops this network silently: the third hop never answers.
    for (const bool dns : {false, true}) {
        w.ClearWritten();
        w.SetOptions([dns](Options& o) { o.m_hops = 3; o.m_traceDns = dns; });
        run(kCmdTrace, testnet::kSilentDrop);
        ASSERT_TRUE(WaitUntil([&] { return idle(); }));
        const QStringList f = w.Fragments();
        ASSERT_EQ(f.size(), 8) << dump().toStdString();
        EXPECT_EQ(f[1], QString("{%1 could not be contacted.} \\par }").arg(testnet::kSilentDrop));
        EXPECT_EQ(w.Written()[1].style, 1);
        EXPECT_EQ(f[2], " \\par }");
        EXPECT_EQ(TraceRowAddresses(f), QStringList({testnet::kRouter1, testnet::kRouter2}));
        EXPECT_TRUE(f[6].contains("\\pard\\intbl  3 \\cell  TIMED OUT \\cell \\row")) << f[6].toStdString();
        EXPECT_TRUE(f[6].contains(dns ? "\\cellx9000" : "\\cellx4000")) << f[6].toStdString();
        EXPECT_EQ(w.Written()[6].style, 9);
        EXPECT_EQ(f[7], "{Host not reached.} \\par }");
        EXPECT_TRUE(w.ShownStatus().contains(QString("%1 could not be contacted.").arg(testnet::kSilentDrop)));
    }
}

TEST_F(RunsNetTest, TraceCancelledWhileContactingTheHost)
{
    REQUIRE_TESTNET();
    run(kCmdTrace, testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return w.ShownStatus().contains(QString("Contacting host %1....").arg(testnet::kSilentDrop)); }));
    w.Controller().OnCommand(kCmdMenuTrace);
    EXPECT_EQ(runs().statusText, "Cancelling trace...");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 3) << dump().toStdString();
    EXPECT_EQ(f[1], "{Canceling trace...} \\par }");
    EXPECT_EQ(f[2], "{Trace canceled} \\par }");
    EXPECT_EQ(w.Written()[2].style, 3);
    EXPECT_EQ(runs().statusText, "Ready");
}

TEST_F(RunsNetTest, TraceCancelledDuringAnUnansweredHop)
{
    REQUIRE_TESTNET();
    w.SetOptions([](Options& o) { o.m_hops = 8; o.m_timeout = 3; });
    run(kCmdTrace, testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return w.ShownStatus().contains("Tracing: Pinging hop 3..."); }, 120000));
    w.Controller().OnCommand(kCmdTrace);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_GE(f.size(), 3);
    EXPECT_EQ(f[f.size() - 2], "{Trace canceled} \\par }") << dump().toStdString();
    EXPECT_EQ(f.last(), "{Host not reached.} \\par }");
    EXPECT_EQ(w.CountContaining("TIMED OUT"), 0) << "a cancelled hop writes no status row";
    EXPECT_EQ(TraceRowAddresses(f), QStringList({testnet::kRouter1, testnet::kRouter2}));
}

// --- lookup ------------------------------------------------------------------------

TEST_F(RunsNetTest, LookupReports)
{
    REQUIRE_TESTNET();
    struct Case {
        const char* host;
        QStringList pieces;   // in order, one per row after the heading
    };
    const Case cases[] = {
        {testnet::kNameOne,
         {"{ Official Name:} \\cell  {\\cf1  {\\field{\\*\\fldinst{HYPERLINK http://one.kvx.test }}",
          "{ IP address:} \\cell  {  198.18.10.1}"}},
        {testnet::kNameThree,
         {"HYPERLINK http://three.kvx.test ", "{ IP addresses:} \\cell  {  198.18.10.1}",
          "\\trowd \\clbrdrb\\brdrw10\\brdrs\\clbrdrl\\brdrw10\\brdrs \\cellx1500", 
          "\\trowd \\clbrdrb\\brdrw10\\brdrs\\clbrdrl\\brdrw10\\brdrs \\cellx1500"}},
        {testnet::kNameAlias,
         {"HYPERLINK http://one.kvx.test ", "{ IP address:} \\cell  {  198.18.10.1}", "{ Alias:}", "{ Alias:}"}},
        {testnet::kRouter1,
         {"{\\fldrslt{\\cf1\\ul r1.kvx.test}}", "{ IP address:} \\cell  {  198.18.1.2}"}},
    };
    for (const Case& c : cases) {
        w.ClearWritten();
        run(kCmdLookup, c.host);
        ASSERT_TRUE(WaitUntil([&] { return idle(); }));
        const QStringList f = w.Fragments();
        ASSERT_EQ(f.size(), c.pieces.size() + 1) << c.host << "\n" << dump().toStdString();
        EXPECT_TRUE(f[0].startsWith(QString(" \\par {Starting lookup on %1 - ").arg(c.host)));
        for (int i = 0; i < c.pieces.size(); ++i)
            EXPECT_TRUE(f[1 + i].contains(c.pieces[i])) << c.host << ": " << f[1 + i].toStdString();
        EXPECT_EQ(runs().statusText, "Ready");
    }
}

TEST_F(RunsNetTest, LookupOfTheAliasListsBothAliasesAsLinks)
{
    REQUIRE_TESTNET();
    run(kCmdLookup, testnet::kNameAlias);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(w.CountContaining("{ Alias:} \\cell  {\\cf1  {\\field{\\*\\fldinst{HYPERLINK http://www.kvx.test }}{\\fldrslt{\\cf1\\ul www.kvx.test}}}}"), 1)
        << dump().toStdString();
    EXPECT_EQ(w.CountContaining("HYPERLINK http://web.kvx.test }}{\\fldrslt{\\cf1\\ul web.kvx.test}"), 1);
}

TEST_F(RunsNetTest, LookupOfAMissingNameFails)
{
    REQUIRE_TESTNET();
    run(kCmdLookup, testnet::kNameMissing);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 2) << dump().toStdString();
    EXPECT_EQ(f[1], "{Host lookup failed (WinSock error 11001: Host not found)} \\par }");
    EXPECT_EQ(w.Written()[1].style, 1);
    EXPECT_EQ(runs().statusText, "Ready");
    EXPECT_EQ(w.Controller().CommandState(kCmdLookup).caption, "      Lookup      ");
}

TEST_F(RunsNetTest, LookupCancelledWhilePending)
{
    REQUIRE_TESTNET();
    run(kCmdLookup, testnet::kNameOne);
    ASSERT_NE(runs().lookupTask, 0u);
    // The completion is an event: it cannot arrive before we return to the loop.
    w.Controller().OnCommand(kCmdLookup);
    EXPECT_EQ(runs().lookupTask, 0u);
    EXPECT_EQ(w.Fragments().last(), "{Host lookup canceled.} \\par }");
    EXPECT_EQ(runs().statusText, "Ready");
    EXPECT_EQ(w.Controller().CommandState(kCmdLookup).caption, "      Lookup      ");
    ASSERT_TRUE(WaitUntil([&] { return w.Lookups()->runningCount() == 0; }));
    QTest::qWait(50);
    EXPECT_EQ(w.Fragments().size(), 2) << "nothing is delivered for a cancelled lookup";
}

TEST_F(RunsNetTest, PingCancelledWhileItsTargetIsLookedUp)
{
    REQUIRE_TESTNET();
    run(kCmdPing, testnet::kNameOne);
    ASSERT_NE(runs().lookupTask, 0u);
    w.Controller().OnCommand(kCmdPing);
    ASSERT_TRUE(WaitUntil([&] { return w.Lookups()->runningCount() == 0; }));
    QTest::qWait(50);
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 3) << dump().toStdString();
    EXPECT_EQ(f[1], "{Host lookup canceled.} \\par }");
    EXPECT_EQ(f[2], "{Canceling ping...} \\par }");
    EXPECT_TRUE(idle());
}

// --- closing -----------------------------------------------------------------------

TEST_F(RunsNetTest, ClosingDuringAnOutstandingRequest)
{
    REQUIRE_TESTNET();
    w.SetOptions([](Options& o) { o.m_packets = 5; o.m_timeout = 2; });
    run(kCmdPing, testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return w.ShownStatus().contains(QString("Pinging  %1....").arg(testnet::kSilentDrop)); }));
    ASSERT_TRUE(w.CloseRuns());
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 6) << dump().toStdString();
    EXPECT_EQ(f[2], "Exiting...Shutting down ping operation first...\\par }");
    EXPECT_EQ(w.Written()[2].style, 1);
    EXPECT_TRUE(f[3].contains("{1} \\cell  {TIMED OUT}")) << "the last request finishes first";
    EXPECT_EQ(f[4], "{Ping canceled} \\par }");
    EXPECT_EQ(f[5], kUnsuccessful);
    EXPECT_EQ(w.CountContaining("PACKET LOSS"), 0) << "no statistics while closing";
    EXPECT_EQ(w.Controller().ForegroundEchoHandle(), kInvalidEchoHandle);
}

} // namespace
