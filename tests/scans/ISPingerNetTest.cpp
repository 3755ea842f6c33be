// The ISPinger in the real main window across the namespace test network: a server
// by name through the test name server, a name that does not exist, a server that
// never answers, and the monitor beside the foreground runs.
#include "ISPingerFrameTest.h"

#include "support/TestNet.h"

#include <QRgb>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

class ISPingerNetTest : public ISPingerFrameTest {};

TEST_F(ISPingerNetTest, ServerByName)
{
    REQUIRE_TESTNET();
    Server(testnet::kNameOne);
    Interval(999);
    Toggle();
    EXPECT_EQ(Status(), "Finding IP Address for one.kvx.test....");
    EXPECT_TRUE(isp().LookupPending());
    EXPECT_TRUE(pane().ServerBox()->isReadOnly());
    ASSERT_TRUE(WaitUntil([&] { return !isp().LookupPending() && isp().Sent() == 1 && Idle(); }));
    EXPECT_EQ(Written(), Piece(" \\par {ISPinger is finding IP address for one.kvx.test...} \\par}") +
                             "{ISPinger activated - pinging one.kvx.test [198.18.10.1].} \\par}");
    EXPECT_EQ(isp().Answered(), 1);
    EXPECT_EQ(Status(), "ISPinger: Active - 100% ping success.");
    EXPECT_EQ(FlashColor(), QColor(0, 0, 255));
    MarkNow();
    Toggle();
    EXPECT_EQ(Written(), StopLine(100, testnet::kNameOne));
}

TEST_F(ISPingerNetTest, MissingName)
{
    REQUIRE_TESTNET();
    Server(testnet::kNameMissing);
    Toggle();
    ASSERT_TRUE(WaitUntil([&] { return !isp().LookupPending(); }));
    EXPECT_TRUE(Written().endsWith(Piece(" \\par {ISPinger server lookup failed.} \\par}") +
                                   "{WinSock error 11001: Host not found} \\par }"))
        << Written().toStdString();
    EXPECT_EQ(FormatOf("ISPinger server lookup failed.").color, qRgb(255, 0, 0));
    EXPECT_EQ(FormatOf("WinSock error 11001: Host not found").color, qRgb(255, 0, 0));
    EXPECT_EQ(Status(), "ISPinger server lookup failed: Inactive");
    EXPECT_FALSE(isp().Active());
    EXPECT_FALSE(pane().ServerBox()->isReadOnly()) << "editable again after a failed start";
    EXPECT_EQ(Caption(ID_ISPINGER), "      ISPinger      ");
    EXPECT_EQ(frame->Workers().LiveThreads(), 0) << "no request without an address";
}

TEST_F(ISPingerNetTest, StopWhileLookingUpTheName)
{
    REQUIRE_TESTNET();
    Server(testnet::kNameOne);
    Toggle();
    // The completion is an event: it cannot arrive before we return to the loop.
    Toggle();
    EXPECT_FALSE(isp().LookupPending());
    EXPECT_EQ(Status(), "ISPinger: Inactive.");
    ASSERT_TRUE(WaitUntil([&] { return frame->Lookups()->runningCount() == 0; }));
    QTest::qWait(50);
    EXPECT_EQ(Written(), Piece(" \\par {ISPinger is finding IP address for one.kvx.test...} \\par}") +
                             " \\par {ISPinger host lookup canceled - ISPinger inactive.} \\par }")
        << "no rate line, and nothing is delivered afterwards";
    EXPECT_EQ(FormatOf("ISPinger host lookup canceled - ISPinger inactive.").color, qRgb(255, 0, 0));
    EXPECT_EQ(isp().Sent(), 0);
    EXPECT_EQ(frame->Workers().LiveThreads(), 0);
}

TEST_F(ISPingerNetTest, NameIsEscapedInTheResults)
{
    REQUIRE_TESTNET();
    Server("x{y}\\z.kvx.test");
    Toggle();
    ASSERT_TRUE(WaitUntil([&] { return !isp().LookupPending(); }));
    EXPECT_TRUE(Written().startsWith(" \\par {ISPinger is finding IP address for x\\{y\\}\\\\z.kvx.test...} \\par"))
        << Written().toStdString();
    EXPECT_TRUE(ResultsText(*frame).contains("ISPinger is finding IP address for x{y}\\z.kvx.test..."));
    EXPECT_EQ(Status(), "ISPinger server lookup failed: Inactive");
}

// At one-second ticks a request that waits two seconds for no answer makes the
// ticks in between skip: never a second request beside it.
TEST_F(ISPingerNetTest, SilentServerAtIntervalOne)
{
    REQUIRE_TESTNET();
    Server(testnet::kSilentDrop);
    Interval(1);
    Toggle();
    QSignalSpy ticks(&isp().IntervalTimer(), &QTimer::timeout);
    int mostThreads = 0;
    ASSERT_TRUE(WaitUntil([&] {
        mostThreads = std::max(mostThreads, frame->Workers().LiveThreads());
        return ticks.count() >= 4;
    }, 30000));
    // Requests at 0 s, then at the first tick after each two-second wait: by the
    // fourth tick two or three, where a request per tick would make five.
    EXPECT_GE(isp().Sent(), 2);
    EXPECT_LE(isp().Sent(), 3);
    EXPECT_EQ(mostThreads, 1);
    EXPECT_EQ(isp().Answered(), 0);
    EXPECT_EQ(Status(), "ISPinger: Active - 0% ping success.");
    Toggle();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Written().endsWith(StopLine(0, testnet::kSilentDrop)));
}

// The monitor's replies and a foreground run's never cross: each socket gets its own.
TEST_F(ISPingerNetTest, BesideAPingAndAContinuousPing)
{
    REQUIRE_TESTNET();
    Server(testnet::kTarget2);
    Interval(1);
    Toggle();
    options([](Options& o) { o.m_packets = 4; });
    run(ID_PING, testnet::kTarget);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    static const QRegularExpression row("\\\\pard\\\\intbl (\\S+)  \\\\cell");
    QStringList addresses;
    for (auto it = row.globalMatch(Written()); it.hasNext();)
        addresses << it.next().captured(1);
    EXPECT_EQ(addresses, QStringList(4, testnet::kTarget)) << Written().toStdString();
    EXPECT_EQ(Count("{4 of 4 packets returned successfully : 0.0% PACKET LOSS} \\par }"), 1);
    EXPECT_TRUE(isp().Active()) << "the ping's end is not the monitor's";

    // A continuous ping, cancelled between its cycles.
    options([](Options& o) { o.m_contPing = true; o.m_packets = 2; o.m_contPingInterval = 1; });
    run(ID_PING, testnet::kTarget3);
    ASSERT_TRUE(WaitUntil([&] { return frame->RunController().NextCycleTimerActive(); }));
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(Count("{Ping Successful} \\par }"), 2);
    EXPECT_EQ(Count("RESPONDED"), 0) << "no answer reached the wrong socket";
    EXPECT_TRUE(isp().Active());

    ASSERT_TRUE(WaitUntil([&] { return isp().Sent() >= 3 && Idle(); }, 20000));
    EXPECT_EQ(isp().Answered(), isp().Sent());
    MarkNow();
    Toggle();
    EXPECT_EQ(Written(), StopLine(100, testnet::kTarget2));
}

} // namespace
