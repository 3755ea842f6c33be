// The foreground runs of the real main window offscreen against loopback
// (127.0.0.0/8) and the local host name only: dispatch, command states, ping,
// continuous ping, trace, lookup, closing.
#include "RunsFrameTest.h"

#include "support/ModalDriver.h"
#include "support/NoRawSocketsHere.h"

#include <QRgb>
#include <QApplication>
#include <QLabel>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The closing lines of a run with the RTF that follows them, so a match also covers the end of the
// paragraph and group.
const QString kSuccess = "{Ping Successful} \\par }";
const QString kUnsuccessful = "{Ping Unsuccessful} \\par }";
const QString kCanceled = "{Ping canceled} \\par }";

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// Writes the shell setting that decides how an empty host is reported: a balloon if on, a message
// box if off. The sync stores the value at once, so a reader with its own QSettings object finds
// it.
void SetBalloonTips(bool on)
{
    QSettings shell("Microsoft", "Windows");
    shell.setValue("CurrentVersion/Explorer/Advanced/EnableBalloonTips", on ? 1 : 0);
    shell.sync();
}

// The start of a reply's row as RTF. The blanks are part of the text that is compared, including
// the two before the last \\cell.
QString Row(int packet, const char* address)
{
    return QString("\\pard\\intbl  %1 \\cell \\pard\\intbl %2  \\cell").arg(packet).arg(address);
}

class RunControllerTest : public RunsFrameTest {
protected:
    // Balloons go off before the window is built, and again for each test, since the balloon test
    // leaves the setting on.
    void SetUp() override
    {
        SetBalloonTips(false);
        RunsFrameTest::SetUp();
    }
    void ping(const QString& host) { run(ID_PING, host); }
    QComboBox& hostBox() { return *frame->HostBox(); }
    CRunController& controller() { return frame->RunController(); }
};

// --- command states ----------------------------------------------------------

struct StateCase {
    // Sets one run's flags in the state; the rest is the command looked at and what it should then
    // show.
    const char* name;
    std::function<void(RunState&)> set;
    int id;
    bool enabled;
    const char* caption;
};

class CommandStateTest : public RunsFrameTest, public ::testing::WithParamInterface<StateCase> {};

// The flags are set by hand and no worker runs, so nothing would reset them: they are cleared
// before the fixture is torn down.
TEST_P(CommandStateTest, EnabledAndCaption)
{
    GetParam().set(runs());
    ExpectCommandState(GetParam().id, GetParam().enabled, QString::fromUtf8(GetParam().caption));
    ClearRunFlags();
}

using namespace RunFlags;

// Ids 400 to 402 are the buttons, 11000 to 11002 the menu entries. A run turns its own command
// into a cancel and disables the other two. A continuous ping is the odd one: its button says
// Cancel while its menu entry keeps saying Ping. The padding in the button captions is compared
// too.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandStateTest,
    ::testing::Values(
        StateCase{"IdlePing", Idle, 400, true, "         Ping         "},
        StateCase{"IdleMenuPing", Idle, 11000, true, "&Ping"},
        StateCase{"IdleLookup", Idle, 401, true, "      Lookup      "},
        StateCase{"IdleMenuLookup", Idle, 11001, true, "&Lookup"},
        StateCase{"IdleTrace", Idle, 402, true, "       Trace       "},
        StateCase{"IdleMenuTrace", Idle, 11002, true, "&Trace"},
        StateCase{"PingCancel", Ping, 400, true, "       Cancel       "},
        StateCase{"PingMenuCancel", Ping, 11000, true, "Cancel Ping"},
        StateCase{"PingDisablesLookup", Ping, 401, false, "      Lookup      "},
        StateCase{"PingDisablesTrace", Ping, 402, false, "       Trace       "},
        StateCase{"ContCancel", ContPing, 400, true, "       Cancel       "},
        StateCase{"ContMenuSaysPing", ContPing, 11000, true, "&Ping"},
        StateCase{"ContDisablesTrace", ContPing, 402, false, "       Trace       "},
        StateCase{"ContDisablesMenuTrace", ContPing, 11002, false, "&Trace"},
        StateCase{"ContDisablesLookup", ContPing, 11001, false, "&Lookup"},
        StateCase{"TraceCancel", Trace, 402, true, "      Cancel     "},
        StateCase{"TraceMenuCancel", Trace, 11002, true, "Cancel Trace"},
        StateCase{"TraceDisablesPing", Trace, 400, false, "         Ping         "},
        StateCase{"TraceDisablesLookup", Trace, 401, false, "      Lookup      "},
        StateCase{"LookupCancel", Lookup, 401, true, "       Cancel     "},
        StateCase{"LookupMenuCancel", Lookup, 11001, true, "Cancel Lookup"},
        StateCase{"LookupDisablesPing", Lookup, 11000, false, "&Ping"},
        StateCase{"LookupDisablesTrace", Lookup, 402, false, "       Trace       "},
        StateCase{"SeqScanDisablesPing", SeqScan, 400, false, "         Ping         "},
        StateCase{"SeqScanDisablesLookup", SeqScan, 401, false, "      Lookup      "},
        StateCase{"ListScanDisablesTrace", ListScan, 402, false, "       Trace       "},
        StateCase{"ListScanDisablesMenuPing", ListScan, 11000, false, "&Ping"}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// --- dispatch ------------------------------------------------------------------

TEST_F(RunControllerTest, BlanksAndSchemeAreRemovedAndTheNameIsLookedUp)
{
    ping(" http://localhost ");
    // Read before any events are served, while the lookup is still pending; WaitUntil then lets it
    // finish.
    EXPECT_EQ(frame->StatusText(), "Looking up IP Address for 'localhost'....");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(runs().hostText, "localhost");
    ASSERT_EQ(hostBox().count(), 1);
    // The history and hostText get the cleaned name, without blanks and scheme, unlike the edit
    // box.
    EXPECT_EQ(hostBox().itemText(0), "localhost");
    EXPECT_EQ(frame->HostEdit()->text(), " http://localhost ") << "the box keeps what was typed";
    EXPECT_TRUE(Written().startsWith("\\par {Looking up IP Address for 'localhost'....}\\par")) << Written().toStdString();
    EXPECT_TRUE(InOrder({" \\par {Starting ping to localhost - ", Row(1, "127.0.0.1"), kSuccess})) << Written().toStdString();
    EXPECT_EQ(runs().targetWasAName, 1);
}

TEST_F(RunControllerTest, HostOfNinetyNineCharactersIsTakenOneHundredIsTooLong)
{
    // An address literal with a long octal last part: 127.0.0.1 in 99 characters.
    const QString host99 = "127.0.0." + QString(90, '0') + "1";
    // Guards the test's own arithmetic: 8 characters of prefix, 90 zeros and the final 1. The
    // refused host has 91 zeros and so 100 characters.
    ASSERT_EQ(host99.size(), 99);
    options([](Options& o) { o.m_packets = 1; });
    ping(host99);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(Count(" \\par {Starting ping to " + host99 + " - "), 1);
    EXPECT_EQ(Count(kSuccess), 1);

    // In place before the call, as the box opens and is answered inside ping().
    ModalDriver modal;
    MarkNow();
    ping("127.0.0." + QString(91, '0') + "1");
    EXPECT_TRUE(idle());
    ASSERT_EQ(modal.seen().size(), 1);
    EXPECT_EQ(modal.seen()[0].title, "Input Error");
    EXPECT_EQ(modal.seen()[0].text, "The DNS name or IP address is too long.");
    // Written starts at the mark set above, and a lone closing brace is what it gives for an empty
    // stretch.
    EXPECT_EQ(Written(), "}") << "nothing written";
    EXPECT_EQ(hostBox().count(), 1) << "a refused host is not kept";
}

// This address has all bits set, the same value inet_addr returns for a failure. It can't be told
// from an unreadable literal and takes the path of a name.
TEST_F(RunControllerTest, BroadcastAddressIsLookedUpAsAName)
{
    run(ID_LOOKUP, "255.255.255.255");
    EXPECT_EQ(frame->StatusText(), "Performing lookup on 255.255.255.255...");
    // Checked before events are served; a nonzero task means that the lookup has started and its
    // answer is still to be handled.
    EXPECT_NE(runs().lookupTask, 0u) << "a name lookup is pending";
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(Written().startsWith(" \\par {Starting lookup on 255.255.255.255 - "));
    EXPECT_EQ(Count("{ IP address:} \\cell  {  255.255.255.255} \\cell"), 1);
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(RunControllerTest, HistoryKeepsEachHostOnceAndCaseSensitively)
{
    // Address literals in two cases: the same address, two texts.
    for (const char* host : {"0x7f.0.0.1", "0x7f.0.0.1", "0X7F.0.0.1"}) {
        run(ID_LOOKUP, host);
        ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    }
    // Three lookups, two entries: the repeated text is dropped, while the one that differs in case
    // is kept.
    ASSERT_EQ(hostBox().count(), 2);
    EXPECT_EQ(hostBox().itemText(0), "0x7f.0.0.1");
    EXPECT_EQ(hostBox().itemText(1), "0X7F.0.0.1");
    EXPECT_EQ(Count("HYPERLINK http://localhost "), 3) << "reverse lookups of 127.0.0.1";
}

TEST_F(RunControllerTest, SortOptionInsertsAtTheSortedPlace)
{
    options([](Options& o) { o.m_sort = true; });
    // In this order neither appending (3, 1, 2) nor inserting at the top (2, 1, 3) would give the
    // sorted list.
    for (const char* host : {"127.0.0.3", "127.0.0.1", "127.0.0.2"}) {
        run(ID_LOOKUP, host);
        ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    }
    ASSERT_EQ(hostBox().count(), 3);
    EXPECT_EQ(hostBox().itemText(0), "127.0.0.1");
    EXPECT_EQ(hostBox().itemText(1), "127.0.0.2");
    EXPECT_EQ(hostBox().itemText(2), "127.0.0.3");
}

TEST_F(RunControllerTest, EmptyHostWithoutBalloonTipsShowsTheWarningBox)
{
    // Nothing, blanks alone and a bare scheme: the three must count as empty once blanks and
    // scheme are removed.
    for (const char* host : {"", "   ", "http://"}) {
        // A new driver for each host, so the count of one box below belongs to this host alone.
        ModalDriver modal;
        ping(host);
        EXPECT_TRUE(idle()) << host;
        ASSERT_EQ(modal.seen().size(), 1) << host;
        EXPECT_EQ(modal.seen()[0].title, " Warning");
        EXPECT_EQ(modal.seen()[0].text, "Please enter a Host Name or IP Address first.");
    }
    EXPECT_EQ(hostBox().count(), 0);
    EXPECT_EQ(Written(), "}");
}

TEST_F(RunControllerTest, EmptyHostWithBalloonTipsShowsTheBalloon)
{
    // Switched on after the window was built, so the setting has to be read when the warning is
    // due, not at startup.
    SetBalloonTips(true);
    ModalDriver modal;
    ping("");
    EXPECT_TRUE(modal.seen().isEmpty());
    QWidget* balloon = nullptr;
    // The balloon is a top-level window of its own and is found by its object name. The visibility
    // check passes over one that is already closed.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "BalloonTip" && top->isVisible())
            balloon = top;
    ASSERT_NE(balloon, nullptr);
    auto* title = balloon->findChild<QLabel*>("BalloonTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Input Error");
    // Closed here so that it doesn't stay on screen for the tests that follow.
    balloon->close();
    EXPECT_TRUE(idle());
}

// --- ping --------------------------------------------------------------------

TEST_F(RunControllerTest, PingOfLoopbackWritesRowsAndStatistics)
{
    ping("127.0.0.1");
    // No events have been served since the start, so the run can't have ended yet and Lookup must
    // be disabled.
    EXPECT_FALSE(frame->Commands().State(ID_LOOKUP).enabled);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QString log = Written();
    // The table's header comes once, then a row per packet, the verdict and the two statistics
    // lines. The round-trip figures are left out, as they vary from run to run.
    EXPECT_TRUE(InOrder({" \\par {Starting ping to 127.0.0.1 - ", LoadString(5500), Row(1, "127.0.0.1"),
                         Row(2, "127.0.0.1"), Row(3, "127.0.0.1"), kSuccess,
                         "{3 of 3 packets returned successfully : 0.0% PACKET LOSS} \\par }",
                         "{Round Trip Time (in milliseconds) Maximum/ Minimum/Average: "}))
        << log.toStdString();
    // The default Ping String comes back whole: its bytes are counted, the two zeros not.
    EXPECT_EQ(Count(QString("\\pard\\intbl  %1 \\cell \\row").arg(Options().m_pingString.size())), 3);
    const RtfRunFormat success = FormatOf("Ping Successful");
    EXPECT_TRUE(success.bold);
    EXPECT_EQ(success.color, kBlack);
    EXPECT_EQ(frame->StatusText(), "Ready");
    EXPECT_TRUE(frame->Commands().State(ID_LOOKUP).enabled);
    EXPECT_EQ(controller().ForegroundEchoHandle(), kInvalidEchoHandle) << "the worker closed it";
}

TEST_F(RunControllerTest, NoPacketsIsUnsuccessfulWithoutStatistics)
{
    // With no packets to send, the run still writes its heading and table header. Nothing was
    // received, so the verdict is unsuccessful, and nothing was sent, so there is no loss to
    // report.
    options([](Options& o) { o.m_packets = 0; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(InOrder({LoadString(5500), kUnsuccessful})) << Written().toStdString();
    EXPECT_TRUE(Written().endsWith(kUnsuccessful));
    EXPECT_EQ(Count("PACKET LOSS"), 0);
    const RtfRunFormat failed = FormatOf("Ping Unsuccessful");
    EXPECT_TRUE(failed.bold);
    EXPECT_EQ(failed.color, kRed);
}

TEST_F(RunControllerTest, ReturnedDataIsEscapedAndCutAtTheFirstZero)
{
    // The escaped and the counted form differ: ab{c}\\d is 7 bytes on the wire, but its braces and
    // backslash get a backslash each in the RTF. An empty ping string still has its returned-data
    // row, with nothing in it.
    struct Case {
        QString pingString;
        QString returned;   // what row 5002 shows
        QString bytes;      // the last cell of row 5001
    };
    const Case cases[] = {
        {"ab{c}\\d", "ab\\{c\\}\\\\d", " 7 "},
        {QString(QChar(0x0100)) + "xyz", "", " 0 "},   // low byte zero: nothing but the two zeros
        {"", "", " 0 "},
    };
    for (const Case& c : cases) {
        // Moves the start of Written to here, so a row of the previous case can't satisfy this
        // one.
        MarkNow();
        options([&](Options& o) {
            o.m_packets = 1;
            o.m_retData = true;
            o.m_pingString = c.pingString;
        });
        ping("127.0.0.1");
        ASSERT_TRUE(WaitUntil([&] { return idle(); }));
        EXPECT_TRUE(InOrder({"\\pard\\intbl " + c.bytes + "\\cell \\row \\pard }",
                             "{Returned Data:  \\cf1 " + c.returned + "}\\cell"}))
            << Written().toStdString();
    }
    // The first case is still on show, as the mark doesn't clear the results. Rendering has
    // removed the escapes again.
    EXPECT_TRUE(ResultsText(*frame).contains("ab{c}\\d")) << "shown as sent";
}

TEST_F(RunControllerTest, CancelDuringAPingEndsAfterTheRequestInProgress)
{
    // Enough packets for the run to be still going when the third row has been seen and the cancel
    // is given.
    options([](Options& o) { o.m_packets = 5000; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return Count("127.0.0.1  \\cell") >= 3; }));
    EXPECT_EQ(frame->Commands().State(ID_PING).text.value_or(""), "       Cancel       ");
    EXPECT_EQ(frame->Commands().State(ID_MENU_PING).text.value_or(""), "Cancel Ping");
    // While a ping runs, the same command cancels it instead of starting another.
    ASSERT_TRUE(frame->Commands().Execute(ID_MENU_PING));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    // The red notice comes from the click, the canceled line once the worker has noticed it. The
    // verdict is still successful, as replies had come back by then.
    EXPECT_TRUE(InOrder({"{Canceling ping...} \\par }", kCanceled, kSuccess, "packets returned successfully"}))
        << "statistics follow a cancel";
    EXPECT_LT(Count("127.0.0.1  \\cell"), 5000);
    const RtfRunFormat cancelLine = FormatOf("Canceling ping...");
    EXPECT_FALSE(cancelLine.bold);
    EXPECT_EQ(cancelLine.color, kRed);
    EXPECT_TRUE(FormatOf("Ping canceled").bold);
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(RunControllerTest, TickingContPingDuringAPingStartsAContinuousPingAfterIt)
{
    options([](Options& o) { o.m_packets = 2000; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return runs().WorkerRunning(kPingWorker); }));
    // Changed while the single ping is running. The interval of 60 seconds keeps the next cycle
    // from starting during the checks.
    options([](Options& o) { o.m_contPing = true; o.m_packets = 1; o.m_contPingInterval = 60; });
    ASSERT_TRUE(WaitUntil([&] { return controller().NextCycleTimerActive(); }));
    EXPECT_TRUE(InOrder({" \\par {Starting ping to 127.0.0.1 - ", kSuccess, " \\par {Starting continuous ping to 127.0.0.1 - "}));
    // Between cycles no worker is left to wait for, so the run is over as soon as the command
    // returns.
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));   // cancel between cycles
    EXPECT_FALSE(runs().IsActive(ForegroundRun::ContinuousPing));
    EXPECT_TRUE(WaitUntil([&] { return idle(); }));
}

TEST_F(RunControllerTest, EchoHandleThatCannotOpenEndsTheRunWithAMessage)
{
    // The failure can be provoked only where the system refuses ICMP datagram sockets; otherwise
    // the handle opens even without raw sockets.
    if (!NoRawSocketsHere::DatagramSocketsRefused())
        GTEST_SKIP() << "ICMP datagram sockets are allowed here: no handle failure to be had";
    for (const int command : {int(ID_PING), int(ID_TRACE)}) {
        MarkNow();
        ModalDriver modal;
        {
            // Limited to this block, so raw sockets are available again for the checks and for the
            // next command.
            NoRawSocketsHere noRaw;
            ASSERT_TRUE(noRaw.ok());
            run(command, "127.0.0.1");
            ASSERT_TRUE(WaitUntil([&] { return idle(); }));
        }
        ASSERT_EQ(modal.seen().size(), 1);
        EXPECT_EQ(modal.seen()[0].className, "QMessageBox");
        const QStringList lines = modal.seen()[0].text.split('\n');
        ASSERT_EQ(lines.size(), 2) << modal.seen()[0].text.toStdString();
        EXPECT_EQ(lines[0], "Ping - IcmpCreateFile() couldn't create handle m_hICMPHandle for IcmpSendEcho()");
        // The second line gives the reason and names the Linux setting that lists the groups
        // allowed to open ICMP datagram sockets.
        EXPECT_TRUE(lines[1].contains("ping_group_range")) << lines[1].toStdString();
        EXPECT_TRUE(Written().endsWith(" - ") == false);
        EXPECT_EQ(Count("\\par {Starting "), 1) << "only the heading: " << Written().toStdString();
        // \\trowd begins an RTF table row; without a handle not even the table's header is
        // written.
        EXPECT_EQ(Count("\\trowd"), 0);
        EXPECT_EQ(frame->StatusText(), "Ready");
        EXPECT_EQ(controller().ForegroundEchoHandle(), kInvalidEchoHandle);
    }
}

// --- continuous ping ---------------------------------------------------------

TEST_F(RunControllerTest, ContinuousPingCountsAcrossCyclesAndEndsWhenUnticked)
{
    // Two packets a cycle, with a wait of three seconds that leaves time to see the countdown's
    // texts.
    options([](Options& o) { o.m_contPing = true; o.m_packets = 2; o.m_contPingInterval = 3; });
    ping("127.0.0.1");
    // Two cycles, then ContPing off during the second wait: one last cycle at once.
    ASSERT_TRUE(WaitUntil([&] { return Count("127.0.0.1  \\cell") == 4; }));
    ASSERT_TRUE(WaitUntil([&] { return controller().CountdownTimerActive(); }));
    // The first text has three dots and the later ones four, and the last second is in the
    // singular. The texts are compared as they are, so each needs its own literal.
    EXPECT_EQ(frame->StatusText(), " Continuous ping...3 seconds until next ping.");
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == " Continuous ping....2 seconds until next ping."; }));
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == " Continuous ping....1 second until next ping."; }));
    // Unticking isn't a cancel: the wait is cut short and a last cycle runs at once, adding
    // packets 5 and 6.
    options([](Options& o) { o.m_contPing = false; });
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));

    EXPECT_EQ(Count(" \\par {Starting continuous ping to 127.0.0.1 - "), 1);
    EXPECT_EQ(Count(LoadString(5500)), 1);
    // Packet numbers run on across the three cycles, 2 + 2 + 2 = 6, and the cycles share one
    // heading and one table.
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(Count(Row(n, "127.0.0.1")), 1) << n;
    EXPECT_EQ(Count(kCanceled), 0);
    EXPECT_TRUE(InOrder({Row(6, "127.0.0.1"), kSuccess,
                         "{6 of 6 packets returned successfully : 0.0% PACKET LOSS} \\par }"}));
    EXPECT_EQ(frame->StatusText(), "Ready");
    EXPECT_EQ(frame->Workers().LiveThreads(), 0);
}

TEST_F(RunControllerTest, ContinuousPingCancelledBetweenCyclesCompletesAtOnce)
{
    options([](Options& o) { o.m_contPing = true; o.m_packets = 1; o.m_contPingInterval = 30; });
    ping("127.0.0.1");
    // The active timer means that the cycle's request is done and the next one up to 30 seconds
    // away, so the cancel falls between cycles.
    ASSERT_TRUE(WaitUntil([&] { return controller().NextCycleTimerActive(); }));
    EXPECT_FALSE(frame->Commands().State(ID_TRACE).enabled) << "between cycles too";
    EXPECT_EQ(frame->Commands().State(ID_PING).text.value_or(""), "       Cancel       ");
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));
    EXPECT_FALSE(runs().IsActive(ForegroundRun::ContinuousPing)) << "completed at once";
    EXPECT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_FALSE(controller().NextCycleTimerActive());
    EXPECT_FALSE(controller().CountdownTimerActive());
    // No request was cut off, so there is no canceled line, but the verdict and the statistics of
    // the one cycle are written.
    EXPECT_EQ(Count(kCanceled), 0);
    EXPECT_TRUE(InOrder({Row(1, "127.0.0.1"), kSuccess, "{1 of 1 packets returned successfully"}));
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(RunControllerTest, ContinuousPingCancelledDuringACycleWritesTheCancelLine)
{
    // One very long cycle, so that the cancel meets a worker that is still sending and writes the
    // canceled line itself.
    options([](Options& o) { o.m_contPing = true; o.m_packets = 5000; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return Count("127.0.0.1  \\cell") >= 2; }));
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(InOrder({kCanceled, kSuccess}));
    EXPECT_EQ(Count("{Canceling ping...}"), 0) << "only a single ping writes it";
}

TEST_F(RunControllerTest, ContinuousPingCancelledPastTheWorkersLastCheckEndsTheRun)
{
    // Verbose and beep off: from the second cycle on, the first call of a cycle that
    // waits for this thread is its end.
    options([](Options& o) {
        o.m_contPing = true; o.m_packets = 1; o.m_contPingInterval = 30; o.m_verbose = false; o.m_beep = false;
    });
    ping("127.0.0.1");
    // The first cycle's worker gone too: its last calls come after the timer starts.
    ASSERT_TRUE(WaitUntil([&] { return controller().NextCycleTimerActive() && frame->Workers().LiveThreads() == 0; }));
    // Starts the second cycle now instead of after the 30 seconds of the interval.
    controller().StartNextCycleNow();
    // No events served meanwhile: a worker waiting in a call is past every cancel check.
    bool waiting = false;
    // Sleeps instead of serving events, for 10 seconds at most. The worker's call can't be
    // answered meanwhile and stays waiting, which holds the worker at the end of its cycle.
    for (int i = 0; i < 1000 && !(waiting = frame->Workers().WaitingCalls() > 0); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(waiting);
    // Given before the waiting call is served. When WaitUntil then serves it, the end of the cycle
    // has to see the cancel and finish the run, not start the timer again.
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }, 10000)) << "no next cycle after the cancel";
    EXPECT_FALSE(controller().NextCycleTimerActive());
    EXPECT_FALSE(controller().CountdownTimerActive());
    EXPECT_EQ(Count(kCanceled), 0) << "the cancel came after the cycle's request";
    EXPECT_EQ(Count(kSuccess), 1);
    // The second cycle's request had been answered before the cancel, so it counts.
    EXPECT_TRUE(InOrder({kSuccess, "{2 of 2 packets returned successfully"}));
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(RunControllerTest, ContinuousPingPingsAChangedHostFromTheNextCycle)
{
    options([](Options& o) { o.m_contPing = true; o.m_packets = 1; o.m_contPingInterval = 1; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return controller().NextCycleTimerActive(); }));
    // Just the text in the box changes, without a new command; the next cycle has to read the host
    // again.
    frame->HostEdit()->setText("127.0.0.2");
    // Cycles go on every second: a later one may have added its row by the time we look.
    ASSERT_TRUE(WaitUntil([&] { return Count("127.0.0.2  \\cell") >= 1; }));
    // Packet 2 went to the new host: the change took effect with the very next cycle, and the
    // numbering didn't restart.
    EXPECT_EQ(Count(Row(2, "127.0.0.2")), 1) << "the totals keep counting";
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(Count("Starting continuous ping"), 1);
}

// --- trace and lookup ----------------------------------------------------------

TEST_F(RunControllerTest, TraceOfLoopbackReachesTheHostAtHopOne)
{
    // With names asked for, the table uses header 5006 and has a further cell, which holds the
    // reverse lookup of the hop.
    options([](Options& o) { o.m_traceDns = true; });
    run(ID_TRACE, "127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(InOrder({" \\par {Starting trace to 127.0.0.1 - ", LoadString(5006),
                         "{ 1}\\cell { 127.0.0.1}\\cell", "\\cell { localhost}\\cell \\row",
                         "{Host reached} \\par }"}))
        << Written().toStdString();
    EXPECT_TRUE(Written().endsWith("{Host reached} \\par }"));
    EXPECT_TRUE(FormatOf("Host reached").bold);
    EXPECT_EQ(frame->StatusText(), "Ready");
    EXPECT_EQ(controller().ForegroundEchoHandle(), kInvalidEchoHandle);
}

TEST_F(RunControllerTest, TraceWithNoHopsDoesNotReachTheHost)
{
    // With no hops allowed, no request can reach even loopback. The header and the verdict are
    // still written, without a row between them.
    options([](Options& o) { o.m_hops = 0; });
    run(ID_TRACE, "127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(InOrder({LoadString(5005), "{Host not reached.} \\par }"})) << Written().toStdString();
    EXPECT_TRUE(Written().endsWith("{Host not reached.} \\par }"));
}

TEST_F(RunControllerTest, LookupOfTheLocalHostName)
{
    run(ID_LOOKUP, "localhost");
    // Read straight after the start, while the lookup is pending. This caption has its own
    // padding, different from that of the ping button.
    EXPECT_EQ(frame->Commands().State(ID_LOOKUP).text.value_or(""), "       Cancel     ");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    // The official name is a hyperlink field, so its visible text is looked for in the field's
    // result group.
    EXPECT_TRUE(InOrder({" \\par {Starting lookup on localhost - ", "{ Official Name:}",
                         "{\\fldrslt{\\cf1\\ul localhost}}", "{ IP address:} \\cell  {  127.0.0.1}"}))
        << Written().toStdString();
    EXPECT_EQ(frame->StatusText(), "Ready");
    EXPECT_EQ(frame->Commands().State(ID_LOOKUP).text.value_or(""), "      Lookup      ");
    // Back to zero once the answer has been handled, so no finished task is taken for a pending
    // one.
    EXPECT_EQ(runs().lookupTask, 0u);
}

TEST_F(RunControllerTest, HeadingCarriesTheTime)
{
    // Calls the writer directly, without a run, so the heading is the only thing in the log.
    controller().WriteRunHeading({RunEvents::Heading::Kind::Ping, "x"});
    // Anchored at both ends, so nothing may stand around the heading. The time varies and is
    // matched by its form: a month of three letters, a two-digit day, the year, two blanks and the
    // time of day.
    static const QRegularExpression heading(
        "^ \\\\par \\{Starting ping to x - [A-Z][a-z]{2} \\d\\d, \\d{4}  \\d\\d:\\d\\d:\\d\\d\\} \\\\par \\}$");
    EXPECT_TRUE(heading.match(Written()).hasMatch()) << Written().toStdString();
    EXPECT_TRUE(FormatOf("Starting ping to x").bold);
}

// --- closing -----------------------------------------------------------------

TEST_F(RunControllerTest, ClosingDuringAPingWritesTheNoticeAndWaitsForTheWorker)
{
    options([](Options& o) { o.m_packets = 5000; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return Count("127.0.0.1  \\cell") >= 2; }));
    // No WaitUntil follows: close itself must wait for the worker, including the calls it makes to
    // this thread, or the checks below would find the run still active.
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(frame->isHidden());
    EXPECT_FALSE(runs().Busy());
    // The notice comes first, then the worker's canceled line, so the worker could still write its
    // last row while the window was closing.
    EXPECT_TRUE(InOrder({"Exiting...Shutting down ping operation first...\\par }", kCanceled}));
    EXPECT_EQ(Count("packets returned successfully"), 0) << "no statistics while closing";
    EXPECT_EQ(controller().ForegroundEchoHandle(), kInvalidEchoHandle);
}

TEST_F(RunControllerTest, ClosingWithNoRunWritesNothing)
{
    // Without a run there is nothing to shut down, so closing must not leave a notice in the log.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(Count("Exiting..."), 0);
}

} // namespace
