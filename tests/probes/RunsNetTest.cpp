// The foreground runs of the real main window across the namespace test network:
// routers that answer, a host that drops silently, the test name server.
#include "RunsFrameTest.h"

#include "platform/InetAddr.h"
#include "support/EchoRequestWatch.h"
#include "support/TestNet.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each constant is a whole fragment, final brace included. Count, At and InOrder strip that brace
// through Piece, because the next fragment overwrites it in the log. An endsWith check keeps it,
// because the last fragment written still has its brace.
const QString kSuccess = "{Ping Successful} \\par }";
const QString kUnsuccessful = "{Ping Unsuccessful} \\par }";
const QString kCanceled = "{Ping canceled} \\par }";

// The loss is passed as text, so a test states the exact rounding and decimals it expects instead
// of repeating the calculation.
QString Loss(int received, int sent, const char* loss)
{
    // The percent sign after %3 is no place marker and stays in the text: Loss(0, 2, "100.0")
    // gives "0 of 2 packets returned successfully : 100.0% PACKET LOSS".
    return QString("{%1 of %2 packets returned successfully : %3% PACKET LOSS} \\par }")
        .arg(received).arg(sent).arg(loss);
}

// The cells of every 5001 row written: packet, address, RTT, TTL, bytes.
QList<QStringList> PingRows(const QString& log)
{
    // Four backslashes here are one literal backslash in the log. The spaces count too: one before
    // the address, two before each number. A TIMED OUT row has its packet number in braces and no
    // further numbers, so it does not match and only answered packets are listed.
    static const QRegularExpression re(
        "\\\\pard\\\\intbl  (\\d+) \\\\cell \\\\pard\\\\intbl (\\S+)  \\\\cell \\\\pard\\\\intbl  (\\d+) "
        "\\\\cell \\\\pard\\\\intbl  (\\d+) \\\\cell \\\\pard\\\\intbl  (\\d+) \\\\cell \\\\row");
    QList<QStringList> rows;
    // The first captured text is the whole match; mid(1) drops it, so index 0 of a row is the
    // packet number and index 4 the byte count.
    for (auto it = re.globalMatch(log); it.hasNext();)
        rows << it.next().capturedTexts().mid(1);
    return rows;
}

// The address of every trace row (5007, 5008, 5009), in order.
QStringList TraceRowAddresses(const QString& log)
{
    // Both the hop number and the address must stand in braces. The status row of an unanswered
    // hop has neither, so such a hop is left out of the list and does not appear as an empty
    // entry.
    static const QRegularExpression re("\\\\pard\\\\intbl \\{ (\\d+)\\}\\\\cell \\{ ([0-9.]+)\\}\\\\cell");
    QStringList hops;
    for (auto it = re.globalMatch(log); it.hasNext();)
        hops << it.next().captured(2);
    return hops;
}

// The hops iputils' peer finds from this namespace.
QStringList PeerTraceHops(const char* destination)
{
    QProcess peer;
    // The -n option keeps names out, so the address directly follows the hop number, as the
    // pattern below needs. One probe per hop gives one address per line.
    peer.start("traceroute", {"-I", "-n", "-q", "1", "-w", "2", "-m", "8", destination});
    // A peer that cannot start or does not finish within a minute gives an empty list, which the
    // caller's comparison with the known routers then reports.
    if (!peer.waitForFinished(60000))
        return {};
    QStringList hops;
    // The heading does not start with a number, and an unanswered hop shows an asterisk where the
    // address would be, so neither line matches.
    static const QRegularExpression line("^\\s*\\d+\\s+([0-9.]+)\\s");
    for (const QString& l : QString::fromLocal8Bit(peer.readAllStandardOutput()).split('\n')) {
        const auto m = line.match(l);
        if (m.hasMatch())
            hops << m.captured(1);
    }
    return hops;
}

// Each test starts from the options the fixture's SetUp sets: three packets, a timeout of 1,
// Verbose and Statistics on, ContPing and the trace's names off. A test states only what it
// changes.
class RunsNetTest : public RunsFrameTest {};

// --- ping --------------------------------------------------------------------------

TEST_F(RunsNetTest, PingOfTheTargetCountsEveryReply)
{
    REQUIRE_TESTNET();
    run(ID_PING, testnet::kTarget);
    // Read before any wait, so the command must have put the run under way by the time it returns.
    // The caption and the disabled trace both follow from the run state.
    EXPECT_EQ(frame->Commands().State(ID_PING).text.value_or(""), "       Cancel       ");
    EXPECT_FALSE(frame->Commands().State(ID_TRACE).enabled);
    // Idle also asks for no live worker threads, so the last fragments are in the log before it is
    // read.
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QString log = Written();
    // The mark lies on the brace that closed the log before the run, and the run's first fragment
    // replaces it. What was written since therefore begins exactly with that fragment.
    EXPECT_TRUE(log.startsWith(QString(" \\par {Starting ping to %1 - ").arg(testnet::kTarget))) << log.toStdString();
    EXPECT_EQ(Count(LoadString(5500)), 1);
    const QList<QStringList> rows = PingRows(log);
    ASSERT_EQ(rows.size(), 3) << log.toStdString();
    // The times differ from run to run, so the expected summary is worked out from the rows
    // themselves. The minimum starts at the largest value so that the first row replaces it.
    uint32_t maximum = 0, minimum = UINT32_MAX, sum = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][0], QString::number(i + 1));
        EXPECT_EQ(rows[i][1], testnet::kTarget);
        EXPECT_EQ(rows[i][3], "61") << "the target's 64, less three routers";
        EXPECT_EQ(rows[i][4], QString::number(Options().m_pingString.size()));
        const uint32_t rtt = rows[i][2].toUInt();
        maximum = std::max(maximum, rtt);
        minimum = std::min(minimum, rtt);
        sum += rtt;
    }
    // The average is a whole-number division that drops the remainder: times of 1, 1 and 2 add up
    // to 4 and give an average of 1.
    const QString roundTrip = QString("{Round Trip Time (in milliseconds) Maximum/ Minimum/Average: %1/%2/%3}\\par }")
                                  .arg(maximum).arg(minimum).arg(sum / 3);
    EXPECT_TRUE(InOrder({kSuccess, Loss(3, 3, "0.0"), roundTrip})) << log.toStdString();
    EXPECT_EQ(frame->StatusText(), "Ready");
    EXPECT_EQ(frame->Commands().State(ID_PING).text.value_or(""), "         Ping         ");
    EXPECT_TRUE(frame->Commands().State(ID_TRACE).enabled);
    EXPECT_EQ(frame->HostBox()->itemText(0), testnet::kTarget) << "kept in the history";
}

TEST_F(RunsNetTest, SilentDropGivesTimedOutRows)
{
    REQUIRE_TESTNET();
    options([](Options& o) { o.m_packets = 2; });
    run(ID_PING, testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    // The row is compared to the letter, with its own red colour table and cell borders. The only
    // place marker is the packet number, so row.arg(1) and row.arg(2) are the complete rows of the
    // two packets.
    const QString row = "{\\colortbl;\\red255\\green0\\blue0;}\\trowd \\clcbpat1\\clbrdrl\\brdrw10\\brdrs "
                        "\\clbrdrt\\brdrw10\\brdrs \\clbrdrb\\brdrw10\\brdrs\\cellx1000 \\clcbpat1\\clbrdrt"
                        "\\brdrw10\\brdrs \\clbrdrb\\brdrw10\\brdrs\\clbrdrr\\brdrw10\\brdrs\\cellx7000 "
                        "\\pard\\intbl  {%1} \\cell  {TIMED OUT} \\cell \\row \\pard }";
    EXPECT_TRUE(InOrder({LoadString(5500), row.arg(1), row.arg(2), kUnsuccessful, Loss(0, 2, "100.0")}))
        << Written().toStdString();
    // Statistics are on, yet without a single reply there are no times to sum up, so only the loss
    // line is written.
    EXPECT_EQ(Count("Round Trip Time"), 0);
    // The log shows what was written; this shows that the Results control also took the row in as
    // readable text.
    EXPECT_TRUE(ResultsText(*frame).contains("TIMED OUT"));
}

TEST_F(RunsNetTest, RouterAnswerIsReportedAndNotCounted)
{
    REQUIRE_TESTNET();
    options([](Options& o) { o.m_packets = 2; });
    run(ID_PING, testnet::kHostUnreachable);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QString wrongHost = QString("{ERROR - HOST %1 RESPONDED} \\par }").arg(testnet::kRouter2);
    EXPECT_EQ(Count(wrongHost), 2) << Written().toStdString();
    // InOrder looks for each fragment from one character past the start of the one before, so
    // naming the same line twice asks for two separate occurrences. The router's answers leave the
    // count at 0 of 2.
    EXPECT_TRUE(InOrder({wrongHost, wrongHost, kUnsuccessful, Loss(0, 2, "100.0")}));
    EXPECT_TRUE(PingRows(Written()).isEmpty());

    // Without Verbose the router's answer leaves no trace.
    MarkNow();
    // Options last for the whole test, so this second run still sends two packets. The result line
    // does not depend on either switch and is still written once.
    options([](Options& o) { o.m_verbose = false; o.m_statistics = false; });
    run(ID_PING, testnet::kHostUnreachable);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(Count("RESPONDED"), 0);
    EXPECT_EQ(Count(kUnsuccessful), 1);
}

TEST_F(RunsNetTest, CancelDuringAnOutstandingRequest)
{
    REQUIRE_TESTNET();
    // The long timeout leaves time to cancel while the first request is out. The five packets show
    // that the cancel stops the rest: only one is counted as sent.
    options([](Options& o) { o.m_packets = 5; o.m_timeout = 3; });
    run(ID_PING, testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == QString("Pinging  %1....").arg(testnet::kSilentDrop); }));
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));   // its caption says Cancel now
    EXPECT_EQ(frame->StatusText(), "Canceling ping...");
    EXPECT_TRUE(runs().WorkerRunning(kPingWorker)) << "the request in progress is not interrupted";
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    // The first line comes from the cancel command itself. The others follow when the worker
    // returns from its request: the row of the packet that timed out, then the cancel line, then
    // the result and 0 of 1 received.
    EXPECT_TRUE(InOrder({"{Canceling ping...} \\par }", "{1} \\cell  {TIMED OUT}", kCanceled, kUnsuccessful,
                         Loss(0, 1, "100.0")}))
        << Written().toStdString();
    EXPECT_EQ(Count("TIMED OUT"), 1);
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(RunsNetTest, ContinuousPingByNameFollowsTheHostBoxAndCancelsDuringACycle)
{
    REQUIRE_TESTNET();
    options([](Options& o) { o.m_contPing = true; o.m_packets = 1; o.m_contPingInterval = 1; });
    run(ID_PING, testnet::kNameOne);
    EXPECT_TRUE(frame->StatusText().startsWith("Looking up IP Address for 'one.kvx.test'"));
    // The timer runs only once the first cycle is over, so the changes below reach the second
    // cycle and leave the first one's reply alone.
    ASSERT_TRUE(WaitUntil([&] { return frame->RunController().NextCycleTimerActive(); }));
    EXPECT_FALSE(frame->Commands().State(ID_TRACE).enabled) << "between cycles too";
    // The next cycle goes to a host that does not answer; cancel while it waits.
    options([](Options& o) { o.m_timeout = 3; });
    // The command is not given again: the next cycle reads the host box by itself. The run stays
    // the same one, so the start line and the table heading checked below appear only once.
    frame->HostEdit()->setText(testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == QString("Pinging  %1....").arg(testnet::kSilentDrop); }));
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(Count("Starting continuous ping to one.kvx.test - "), 1);
    EXPECT_EQ(Count("Looking up IP Address"), 0) << "no lookup line while ContPing is on";
    EXPECT_EQ(Count(LoadString(5500)), 1);
    const QList<QStringList> rows = PingRows(Written());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[0][1], testnet::kTarget);
    // Packet numbers and totals carry on across cycles and hosts. Packet 1 was answered by the
    // first host and packet 2 timed out at the second, which gives 1 of 2 and 50.0. One reply is
    // enough for the successful result, even in a canceled run.
    EXPECT_TRUE(InOrder({"{2} \\cell  {TIMED OUT}", kCanceled, kSuccess, Loss(1, 2, "50.0")}))
        << Written().toStdString();
    EXPECT_EQ(frame->StatusText(), "Ready");
}

// --- trace -----------------------------------------------------------------------

TEST_F(RunsNetTest, TraceFindsTheSameHopsAsTraceroute)
{
    REQUIRE_TESTNET();
    const QStringList peer = PeerTraceHops(testnet::kTarget);
    // The peer's path is checked against the known routers first, so a network set up differently
    // fails here and is not mistaken for a wrong trace.
    ASSERT_EQ(peer, QStringList({testnet::kRouter1, testnet::kRouter2, testnet::kRouter3, testnet::kTarget}));
    run(ID_TRACE, testnet::kTarget);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(TraceRowAddresses(Written()), peer) << Written().toStdString();
    // The closing brace is part of the comparison, so this also proves that nothing was written
    // after the summary.
    EXPECT_TRUE(Written().endsWith("{Host reached} \\par }"));
    EXPECT_EQ(Count("Host not reached"), 0);
    EXPECT_EQ(Count(LoadString(5005)), 1);
}

TEST_F(RunsNetTest, TraceWithNamesOfTheRouters)
{
    REQUIRE_TESTNET();
    options([](Options& o) { o.m_traceDns = true; });
    run(ID_MENU_TRACE, testnet::kNameOne);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QString log = Written();
    EXPECT_TRUE(log.startsWith("\\par {Looking up IP Address for 'one.kvx.test'....}\\par")) << log.toStdString();
    EXPECT_EQ(Count(" \\par {Starting trace to one.kvx.test - "), 1);
    // Every row: hop, address, RTT, then the name (5008) or the grey text (5007).
    static const QRegularExpression re("\\{ (\\d+)\\}\\\\cell \\{ ([0-9.]+)\\}\\\\cell \\{ \\d+\\}\\\\cell \\{([^}]*)\\}\\\\cell \\\\row");
    QStringList names;
    for (auto it = re.globalMatch(log); it.hasNext();)
        names << it.next().captured(3);
    // The pattern takes everything between the braces, so the leading spaces and the colour switch
    // belong to the expected text. The third router has no name and gets the substitute text.
    EXPECT_EQ(names, QStringList({" r1.kvx.test", " r2.kvx.test", "\\cf1  No DNS Name Found", " one.kvx.test"}))
        << log.toStdString();
    EXPECT_TRUE(log.endsWith("{Host reached} \\par }"));
}

TEST_F(RunsNetTest, TraceWithTooFewHopsDoesNotReachTheHost)
{
    REQUIRE_TESTNET();
    // The target is the fourth hop, so a limit of two ends the trace at the second router.
    options([](Options& o) { o.m_hops = 2; });
    run(ID_TRACE, testnet::kTarget);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(TraceRowAddresses(Written()), QStringList({testnet::kRouter1, testnet::kRouter2}));
    EXPECT_TRUE(Written().endsWith("{Host not reached.} \\par }"));
}

TEST_F(RunsNetTest, UnansweredHopGivesAnEchoStatusRowOfTheTableWidth)
{
    REQUIRE_TESTNET();
    // r3 drops this network silently: the host never answers, nor does the third hop.
    for (const bool dns : {false, true}) {
        // A new mark for each round keeps the first round's rows out of the second round's checks.
        MarkNow();
        options([dns](Options& o) { o.m_hops = 3; o.m_traceDns = dns; });
        run(ID_TRACE, testnet::kSilentDrop);
        ASSERT_TRUE(WaitUntil([&] { return idle(); }));
        // The row must be as wide as the table above it: with names the last cell ends at 9000,
        // without them at 4000. The space before the right border occurs only in the narrow form
        // and is part of the exact text.
        const QString statusRow =
            QString("{\\colortbl;\\red255\\green0\\blue0;}\\trowd \\clcbpat1\\clbrdrl\\brdrw10\\brdrs "
                    "\\clbrdrt\\brdrw10\\brdrs \\clbrdrb\\brdrw10\\brdrs\\cellx1000 \\clcbpat1\\clbrdrt"
                    "\\brdrw10\\brdrs \\clbrdrb\\brdrw10\\brdrs") +
            (dns ? "\\clbrdrr\\brdrw10\\brdrs\\cellx9000" : " \\clbrdrr\\brdrw10\\brdrs\\cellx4000") +
            " \\pard\\intbl  3 \\cell  TIMED OUT \\cell \\row \\pard }";
        // A host that does not answer the first contact does not end the trace. The table still
        // follows, with fragment 5006 when names are wanted and 5005 otherwise.
        EXPECT_TRUE(InOrder({QString("{%1 could not be contacted.} \\par }").arg(testnet::kSilentDrop), " \\par }",
                             LoadString(dns ? 5006 : 5005), statusRow, "{Host not reached.} \\par }"}))
            << Written().toStdString();
        EXPECT_EQ(TraceRowAddresses(Written()), QStringList({testnet::kRouter1, testnet::kRouter2}));
    }
}

TEST_F(RunsNetTest, TraceCancelledWhileContactingTheHost)
{
    REQUIRE_TESTNET();
    run(ID_TRACE, testnet::kSilentDrop);
    // The trace contacts the host itself before it tries the hops. The status text shows that this
    // step has begun, and the timeout leaves time to cancel within it.
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == QString("Contacting host %1....").arg(testnet::kSilentDrop); }));
    ASSERT_TRUE(frame->Commands().Execute(ID_TRACE));
    EXPECT_EQ(frame->StatusText(), "Cancelling trace...");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(InOrder({"{Canceling trace...} \\par }", "{Trace canceled} \\par }"})) << Written().toStdString();
    EXPECT_TRUE(Written().endsWith("{Trace canceled} \\par }")) << "no table, no summary";
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(RunsNetTest, TraceCancelledDuringAnUnansweredHop)
{
    REQUIRE_TESTNET();
    // Opened before the run starts, so that the third hop's request cannot go out unseen.
    EchoRequestWatch wire;
    ASSERT_TRUE(wire.ok());
    // The limit of eight lies well past the hop that is canceled, so it is the cancel and not the
    // limit that ends the trace.
    options([](Options& o) { o.m_hops = 8; o.m_timeout = 3; });
    run(ID_TRACE, testnet::kSilentDrop);
    // The hop's status comes before the worker's last look at the cancel flag; its
    // request on the wire comes after. Cancelled then, the trace must write the
    // cancel line once the request has timed out.
    ASSERT_TRUE(WaitUntil([&] { return wire.Seen(testnet::kSilentDrop, 3); }));
    EXPECT_EQ(frame->StatusText(), "Tracing: Pinging hop 3...");
    ASSERT_TRUE(frame->Commands().Execute(ID_MENU_TRACE));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(InOrder({"{Canceling trace...} \\par }", "{Trace canceled} \\par }", "{Host not reached.} \\par }"}))
        << Written().toStdString();
    // Unlike a cancel during the first contact, one during the hops still ends with the summary
    // line, because the table has already begun.
    EXPECT_TRUE(Written().endsWith("{Host not reached.} \\par }"));
    EXPECT_EQ(Count("TIMED OUT"), 0) << "a cancelled hop writes no status row";
    EXPECT_EQ(TraceRowAddresses(Written()), QStringList({testnet::kRouter1, testnet::kRouter2}));
}

// --- lookup ------------------------------------------------------------------------

TEST_F(RunsNetTest, LookupReports)
{
    REQUIRE_TESTNET();
    const QString closedRow = "\\trowd \\clbrdrb\\brdrw10\\brdrs\\clbrdrl\\brdrw10\\brdrs \\cellx1500";
    struct Case {
        const char* host;
        QStringList pieces;   // in order
    };
    // Several addresses share one label in the plural, and the later ones stand in rows with an
    // empty label. An alias is reported under its official name, and a router's address is turned
    // back into its name. The space after a link's host makes sure the whole name was matched.
    const Case cases[] = {
        {testnet::kNameOne,
         {"{ Official Name:} \\cell  {\\cf1  {\\field{\\*\\fldinst{HYPERLINK http://one.kvx.test }}{\\fldrslt{\\cf1\\ul one.kvx.test}}}} \\cell",
          "{ IP address:} \\cell  {  198.18.10.1} \\cell"}},
        {testnet::kNameThree,
         {"HYPERLINK http://three.kvx.test ", "{ IP addresses:} \\cell  {  198.18.10.1}",
          closedRow, "{ } \\cell  {  198.18.10.2}", closedRow, "{ } \\cell  {  198.18.10.3}"}},
        {testnet::kNameAlias,
         {"HYPERLINK http://one.kvx.test ", "{ IP address:} \\cell  {  198.18.10.1}",
          "{ Alias:} \\cell  {\\cf1  {\\field{\\*\\fldinst{HYPERLINK http://", "{ Alias:}"}},
        {testnet::kRouter1, {"{\\fldrslt{\\cf1\\ul r1.kvx.test}}", "{ IP address:} \\cell  {  198.18.1.2}"}},
    };
    for (const Case& c : cases) {
        MarkNow();
        run(ID_LOOKUP, c.host);
        EXPECT_EQ(frame->Commands().State(ID_LOOKUP).text.value_or(""), "       Cancel     ");
        ASSERT_TRUE(WaitUntil([&] { return idle(); }));
        EXPECT_TRUE(Written().startsWith(QString(" \\par {Starting lookup on %1 - ").arg(c.host))) << c.host;
        EXPECT_TRUE(InOrder(c.pieces)) << c.host << "\n" << Written().toStdString();
        EXPECT_EQ(frame->StatusText(), "Ready");
        EXPECT_EQ(frame->Commands().State(ID_LOOKUP).text.value_or(""), "      Lookup      ");
    }
    // Counted over the whole log, because the mark moved with each case: two aliases in all means
    // that only the alias case wrote any. The two names are counted separately below because their
    // order is not fixed.
    EXPECT_EQ(Log().count("{ Alias:}"), 2);
    EXPECT_EQ(Log().count("HYPERLINK http://www.kvx.test }}{\\fldrslt{\\cf1\\ul www.kvx.test}"), 1);
    EXPECT_EQ(Log().count("HYPERLINK http://web.kvx.test }}{\\fldrslt{\\cf1\\ul web.kvx.test}"), 1);
}

TEST_F(RunsNetTest, LookupOfAMissingNameFails)
{
    REQUIRE_TESTNET();
    run(ID_MENU_LOOKUP, testnet::kNameMissing);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(Written().endsWith("{Host lookup failed (WinSock error 11001: Host not found)} \\par }"))
        << Written().toStdString();
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(RunsNetTest, HostTextIsEscapedInEveryLine)
{
    REQUIRE_TESTNET();
    // Braces and backslashes steer RTF, so text from the host box needs a backslash before each of
    // them; a bare brace would open or close a group. The log must show the escaped form, and the
    // Results control the host as typed.
    const QString host = "x{y}\\z.kvx.test";
    run(ID_PING, host);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(Written().startsWith("\\par {Looking up IP Address for 'x\\{y\\}\\\\z.kvx.test'....}\\par"))
        << Written().toStdString();
    EXPECT_TRUE(Written().endsWith("{Host lookup failed (WinSock error 11001: Host not found)} \\par }"));
    EXPECT_TRUE(ResultsText(*frame).contains("Looking up IP Address for 'x{y}\\z.kvx.test'...."));
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(RunsNetTest, LookupCancelledWhilePending)
{
    REQUIRE_TESTNET();
    run(ID_LOOKUP, testnet::kNameOne);
    // A task number other than 0 means that a lookup is pending. Cancelling sets it back to 0 at
    // once and ends the run, without waiting for the resolver.
    ASSERT_NE(runs().lookupTask, 0u);
    // The completion is an event: it cannot arrive before we return to the loop.
    ASSERT_TRUE(frame->Commands().Execute(ID_LOOKUP));
    EXPECT_EQ(runs().lookupTask, 0u);
    EXPECT_EQ(frame->StatusText(), "Ready");
    EXPECT_EQ(frame->Commands().State(ID_LOOKUP).text.value_or(""), "      Lookup      ");
    // The lookup itself still runs to its end in the background. The short wait after it lets the
    // event loop deliver a late completion, which would then show up behind the cancel line.
    ASSERT_TRUE(WaitUntil([&] { return frame->Lookups()->runningCount() == 0; }));
    QTest::qWait(50);
    EXPECT_TRUE(Written().endsWith("{Host lookup canceled.} \\par }")) << "nothing is delivered afterwards";
}

TEST_F(RunsNetTest, PingCancelledWhileItsTargetIsLookedUp)
{
    REQUIRE_TESTNET();
    run(ID_PING, testnet::kNameOne);
    ASSERT_NE(runs().lookupTask, 0u);
    ASSERT_TRUE(frame->Commands().Execute(ID_MENU_PING));
    // No ping worker exists while the name is being looked up, so the run ends within the command
    // and never passes through a wait, unlike a cancel during a request.
    EXPECT_FALSE(runs().IsActive(ForegroundRun::Ping));
    EXPECT_EQ(runs().lookupTask, 0u);
    ASSERT_TRUE(WaitUntil([&] { return frame->Lookups()->runningCount() == 0; }));
    QTest::qWait(50);
    // The pending lookup is canceled first and reports it, then the ping writes its own line.
    EXPECT_TRUE(InOrder({"\\par {Looking up IP Address for 'one.kvx.test'....}\\par}",
                         "{Host lookup canceled.} \\par }", "{Canceling ping...} \\par }"}))
        << Written().toStdString();
    EXPECT_TRUE(Written().endsWith("{Canceling ping...} \\par }")) << "no ping follows";
    EXPECT_TRUE(idle());
}

// --- closing -----------------------------------------------------------------------

TEST_F(RunsNetTest, ClosingDuringAnOutstandingRequest)
{
    REQUIRE_TESTNET();
    options([](Options& o) { o.m_packets = 5; o.m_timeout = 2; });
    run(ID_PING, testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == QString("Pinging  %1....").arg(testnet::kSilentDrop); }));
    // The checks after this one do not wait for anything: close must return only when the
    // outstanding request has timed out and the worker has written its last lines.
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(frame->isHidden());
    EXPECT_FALSE(runs().Busy());
    // The handle used for the echo requests must be given up by the time the window has closed.
    EXPECT_EQ(frame->RunController().ForegroundEchoHandle(), kInvalidEchoHandle);
    EXPECT_TRUE(InOrder({"Exiting...Shutting down ping operation first...\\par }", "{1} \\cell  {TIMED OUT}",
                         kCanceled, kUnsuccessful}))
        << Written().toStdString();
    // Statistics are still switched on here, and a ping canceled by its command does write its
    // loss line, so the line is missing only because of the closing.
    EXPECT_EQ(Count("PACKET LOSS"), 0) << "no statistics while closing";
}

} // namespace
