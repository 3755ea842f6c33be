// The foreground runs through a small real-widget window: dispatch, command states,
// ping, continuous ping, trace and lookup against loopback (127.0.0.0/8) and the
// local host name only.
#include "probes/RunController.h"

#include "support/ModalDriver.h"
#include "support/RunTestWindow.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString kSuccess = "{Ping Successful} \\par }";
const QString kUnsuccessful = "{Ping Unsuccessful} \\par }";
const QString kCanceled = "{Ping canceled} \\par }";

void SetBalloonTips(bool on)
{
    QSettings shell("Microsoft", "Windows");
    shell.setValue("CurrentVersion/Explorer/Advanced/EnableBalloonTips", on ? 1 : 0);
    shell.sync();
}

class RunControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetBalloonTips(false);
        w.SetOptions([](Options& o) {
            o.m_packets = 3;
            o.m_timeout = 1;
            o.m_verbose = true;
            o.m_statistics = true;
            o.m_contPing = false;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(w.BadFragments().isEmpty()) << w.BadFragments().join("\n").toStdString();
        EXPECT_TRUE(w.CloseRuns());
    }
    RunState& runs() { return w.Runs(); }
    bool idle() { return !runs().Busy() && !runs().contPingActive && w.Controller().LiveWorkerThreads() == 0; }
    void ping(const QString& host)
    {
        w.SetHost(host);
        w.Controller().OnCommand(kCmdPing);
    }
    int indexOf(const QString& piece, int from = 0)
    {
        const QStringList f = w.Fragments();
        for (int i = from; i < f.size(); ++i)
            if (f[i].contains(piece))
                return i;
        return -1;
    }

    CRunTestWindow w;
};

// --- command states ----------------------------------------------------------

struct StateCase {
    const char* name;
    std::function<void(RunState&)> set;
    int id;
    bool enabled;
    const char* caption;
};

class CommandStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(CommandStateTest, EnabledAndCaption)
{
    CRunTestWindow w;
    GetParam().set(w.Runs());
    const CRunController::CommandUi ui = w.Controller().CommandState(GetParam().id);
    EXPECT_EQ(ui.enabled, GetParam().enabled);
    EXPECT_EQ(ui.caption, QString::fromUtf8(GetParam().caption));
    RunState& r = w.Runs();   // nothing runs: the window closes at once
    r.pingActive = r.contPingActive = r.traceActive = r.lookupActive = false;
    r.seqScanActive = r.listScanActive = false;
}

const auto kIdle = [](RunState&) {};
const auto kPing = [](RunState& r) { r.pingActive = true; };
const auto kCont = [](RunState& r) { r.contPingActive = true; };
const auto kTrace = [](RunState& r) { r.traceActive = true; };
const auto kLookup = [](RunState& r) { r.lookupActive = true; };
const auto kSeq = [](RunState& r) { r.seqScanActive = true; };
const auto kList = [](RunState& r) { r.listScanActive = true; };

INSTANTIATE_TEST_SUITE_P(
    Table, CommandStateTest,
    ::testing::Values(
        StateCase{"IdlePing", kIdle, 400, true, "         Ping         "},
        StateCase{"IdleMenuPing", kIdle, 11000, true, "&Ping"},
        StateCase{"IdleLookup", kIdle, 401, true, "      Lookup      "},
        StateCase{"IdleMenuLookup", kIdle, 11001, true, "&Lookup"},
        StateCase{"IdleTrace", kIdle, 402, true, "       Trace       "},
        StateCase{"IdleMenuTrace", kIdle, 11002, true, "&Trace"},
        StateCase{"PingCancel", kPing, 400, true, "       Cancel       "},
        StateCase{"PingMenuCancel", kPing, 11000, true, "Cancel Ping"},
        StateCase{"PingDisablesLookup", kPing, 401, false, "      Lookup      "},
        StateCase{"PingDisablesTrace", kPing, 402, false, "       Trace       "},
        StateCase{"ContCancel", kCont, 400, true, "       Cancel       "},
        StateCase{"ContMenuSaysPing", kCont, 11000, true, "&Ping"},
        StateCase{"ContDisablesTrace", kCont, 402, false, "       Trace       "},
        StateCase{"ContDisablesMenuTrace", kCont, 11002, false, "&Trace"},
        StateCase{"ContDisablesLookup", kCont, 11001, false, "&Lookup"},
        StateCase{"TraceCancel", kTrace, 402, true, "      Cancel     "},
        StateCase{"TraceMenuCancel", kTrace, 11002, true, "Cancel Trace"},
        StateCase{"TraceDisablesPing", kTrace, 400, false, "         Ping         "},
        StateCase{"TraceDisablesLookup", kTrace, 401, false, "      Lookup      "},
        StateCase{"LookupCancel", kLookup, 401, true, "       Cancel     "},
        StateCase{"LookupMenuCancel", kLookup, 11001, true, "Cancel Lookup"},
        StateCase{"LookupDisablesPing", kLookup, 11000, false, "&Ping"},
        StateCase{"LookupDisablesTrace", kLookup, 402, false, "       Trace       "},
        StateCase{"SeqScanDisablesPing", kSeq, 400, false, "         Ping         "},
        StateCase{"SeqScanDisablesLookup", kSeq, 401, false, "      Lookup      "},
        StateCase{"ListScanDisablesTrace", kList, 402, false, "       Trace       "},
        StateCase{"ListScanDisablesMenuPing", kList, 11000, false, "&Ping"}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// --- dispatch ------------------------------------------------------------------

TEST_F(RunControllerTest, BlanksAndSchemeAreRemovedAndTheNameIsLookedUp)
{
    ping(" http://localhost ");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(runs().hostText, "localhost");
    EXPECT_EQ(w.HostBox().count(), 1);
    EXPECT_EQ(w.HostBox().itemText(0), "localhost");
    const QStringList f = w.Fragments();
    ASSERT_GE(f.size(), 3);
    EXPECT_EQ(f[0], "\\par {Looking up IP Address for 'localhost'....}\\par}");
    EXPECT_TRUE(f[1].startsWith(" \\par {Starting ping to localhost - ")) << f[1].toStdString();
    EXPECT_TRUE(w.ShownStatus().contains("Looking up IP Address for 'localhost'...."));
    EXPECT_TRUE(w.ShownStatus().contains("Pinging  localhost  [127.0.0.1]...."));
    EXPECT_EQ(runs().targetWasAName, 1);
    EXPECT_EQ(w.CountContaining(kSuccess), 1);
}

TEST_F(RunControllerTest, HostOfNinetyNineCharactersIsTakenOneHundredIsTooLong)
{
    // An address literal with a long octal last part: 127.0.0.1 in 99 characters.
    const QString host99 = "127.0.0." + QString(90, '0') + "1";
    ASSERT_EQ(host99.size(), 99);
    w.SetOptions([](Options& o) { o.m_packets = 1; });
    ping(host99);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(w.CountContaining("Starting ping to " + host99 + " - "), 1);
    EXPECT_EQ(w.CountContaining(kSuccess), 1);

    ModalDriver modal;
    w.ClearWritten();
    ping("127.0.0." + QString(91, '0') + "1");
    EXPECT_TRUE(idle());
    ASSERT_EQ(modal.seen().size(), 1);
    EXPECT_EQ(modal.seen()[0].title, "Input Error");
    EXPECT_EQ(modal.seen()[0].text, "The DNS name or IP address is too long.");
    EXPECT_TRUE(w.Fragments().isEmpty());
    EXPECT_EQ(w.HostBox().count(), 1) << "a refused host is not kept";
}

TEST_F(RunControllerTest, BroadcastAddressIsLookedUpAsAName)
{
    w.SetHost("255.255.255.255");
    w.Controller().OnCommand(kCmdLookup);
    EXPECT_EQ(runs().statusText.isEmpty(), false);
    EXPECT_TRUE(w.ShownStatus().contains("Performing lookup on 255.255.255.255..."));
    EXPECT_NE(runs().lookupTask, 0u) << "a name lookup is pending";
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(w.Fragments().value(0).startsWith(" \\par {Starting lookup on 255.255.255.255 - "));
    EXPECT_EQ(w.CountContaining("{ IP address:} \\cell  {  255.255.255.255}"), 1);
    EXPECT_EQ(runs().statusText, "Ready");
}

TEST_F(RunControllerTest, HistoryKeepsEachHostOnceAndCaseSensitively)
{
    // Address literals in two cases: the same address, two texts.
    for (const char* host : {"0x7f.0.0.1", "0x7f.0.0.1", "0X7F.0.0.1"}) {
        w.SetHost(host);
        w.Controller().OnCommand(kCmdLookup);
        ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    }
    ASSERT_EQ(w.HostBox().count(), 2);
    EXPECT_EQ(w.HostBox().itemText(0), "0x7f.0.0.1");
    EXPECT_EQ(w.HostBox().itemText(1), "0X7F.0.0.1");
    EXPECT_EQ(w.CountContaining("HYPERLINK http://localhost "), 3) << "reverse lookups of 127.0.0.1";
}

TEST_F(RunControllerTest, SortOptionInsertsAtTheSortedPlace)
{
    w.SetOptions([](Options& o) { o.m_sort = true; });
    for (const char* host : {"127.0.0.3", "127.0.0.1", "127.0.0.2"}) {
        w.SetHost(host);
        w.Controller().OnCommand(kCmdLookup);
        ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    }
    ASSERT_EQ(w.HostBox().count(), 3);
    EXPECT_EQ(w.HostBox().itemText(0), "127.0.0.1");
    EXPECT_EQ(w.HostBox().itemText(2), "127.0.0.3");
}

TEST_F(RunControllerTest, EmptyHostWithoutBalloonTipsShowsTheWarningBox)
{
    for (const char* host : {"", "   ", "http://"}) {
        ModalDriver modal;
        ping(host);
        EXPECT_TRUE(idle()) << host;
        ASSERT_EQ(modal.seen().size(), 1) << host;
        EXPECT_EQ(modal.seen()[0].title, " Warning");
        EXPECT_EQ(modal.seen()[0].text, "Please enter a Host Name or IP Address first.");
    }
    EXPECT_EQ(w.HostBox().count(), 0);
}

TEST_F(RunControllerTest, EmptyHostWithBalloonTipsShowsTheBalloon)
{
    SetBalloonTips(true);
    w.show();
    ASSERT_TRUE(WaitUntil([&] { return w.isVisible(); }));
    ModalDriver modal;
    ping("");
    EXPECT_TRUE(modal.seen().isEmpty());
    QWidget* balloon = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "BalloonTip" && top->isVisible())
            balloon = top;
    ASSERT_NE(balloon, nullptr);
    EXPECT_NE(balloon->findChild<QWidget*>("BalloonTitle"), nullptr);
    balloon->close();
    EXPECT_TRUE(idle());
}

// --- ping --------------------------------------------------------------------

TEST_F(RunControllerTest, PingOfLoopbackWritesRowsAndStatistics)
{
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 1 + 1 + 3 + 1 + 2) << f.join("\n").toStdString();
    EXPECT_TRUE(f[0].startsWith(" \\par {Starting ping to 127.0.0.1 - "));
    EXPECT_EQ(w.Written()[0].style, 2);
    EXPECT_TRUE(f[1].contains("{\\b  Ping #}"));
    EXPECT_EQ(w.Written()[1].style, 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(f[2 + i].contains(QString("\\pard\\intbl  %1 \\cell \\pard\\intbl 127.0.0.1  \\cell").arg(i + 1)))
            << f[2 + i].toStdString();
        // The default Ping String is sent back whole: its bytes are counted.
        EXPECT_FALSE(f[2 + i].endsWith("\\pard\\intbl  0 \\cell \\row \\pard }"));
    }
    EXPECT_EQ(f[5], kSuccess);
    EXPECT_EQ(w.Written()[5].style, 2);
    EXPECT_EQ(f[6], "{3 of 3 packets returned successfully : 0.0% PACKET LOSS} \\par }");
    EXPECT_TRUE(f[7].startsWith("{Round Trip Time (in milliseconds) Maximum/ Minimum/Average: "));
    EXPECT_TRUE(w.ShownStatus().contains("Pinging  127.0.0.1...."));
    EXPECT_EQ(runs().statusText, "Ready");
    EXPECT_EQ(w.Controller().ForegroundEchoHandle(), kInvalidEchoHandle) << "the worker closed it";
}

TEST_F(RunControllerTest, NoPacketsIsUnsuccessfulWithoutStatistics)
{
    w.SetOptions([](Options& o) { o.m_packets = 0; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 3) << f.join("\n").toStdString();
    EXPECT_EQ(f[2], kUnsuccessful);
    EXPECT_EQ(w.Written()[2].style, 3);
}

TEST_F(RunControllerTest, ReturnedDataIsEscapedAndCutAtTheFirstZero)
{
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
        w.ClearWritten();
        w.SetOptions([&](Options& o) {
            o.m_packets = 1;
            o.m_retData = true;
            o.m_pingString = c.pingString;
        });
        ping("127.0.0.1");
        ASSERT_TRUE(WaitUntil([&] { return idle(); }));
        const int row = indexOf("Returned Data:");
        ASSERT_GE(row, 1);
        EXPECT_TRUE(w.Fragments()[row].contains("{Returned Data:  \\cf1 " + c.returned + "}\\cell"))
            << w.Fragments()[row].toStdString();
        EXPECT_TRUE(w.Fragments()[row - 1].endsWith("\\pard\\intbl " + c.bytes + "\\cell \\row \\pard }"))
            << w.Fragments()[row - 1].toStdString();
    }
}

TEST_F(RunControllerTest, CancelDuringAPingEndsAfterTheRequestInProgress)
{
    w.SetOptions([](Options& o) { o.m_packets = 5000; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return w.CountContaining("127.0.0.1  \\cell") >= 3; }));
    EXPECT_EQ(w.Controller().CommandState(kCmdPing).caption, "       Cancel       ");
    w.Controller().OnCommand(kCmdMenuPing);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const int cancelLine = indexOf("{Canceling ping...} \\par }");
    const int canceled = indexOf(kCanceled);
    ASSERT_GT(cancelLine, 0);
    EXPECT_EQ(w.Written()[cancelLine].style, 1);
    ASSERT_GT(canceled, cancelLine);
    EXPECT_EQ(w.Written()[canceled].style, 3);
    const QStringList f = w.Fragments();
    EXPECT_EQ(f.value(canceled + 1), kSuccess);
    EXPECT_TRUE(f.value(canceled + 2).contains("packets returned successfully")) << "statistics after a cancel";
    EXPECT_LT(w.CountContaining("127.0.0.1  \\cell"), 5000);
    EXPECT_TRUE(w.ShownStatus().contains("Canceling ping..."));
    EXPECT_EQ(runs().statusText, "Ready");
}

TEST_F(RunControllerTest, TickingContPingDuringAPingStartsAContinuousPingAfterIt)
{
    w.SetOptions([](Options& o) { o.m_packets = 2000; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return runs().pingWorkerRunning.load(); }));
    w.SetIntervalBox(60);
    w.SetOptions([](Options& o) { o.m_contPing = true; o.m_packets = 1; });
    ASSERT_TRUE(WaitUntil([&] { return w.Controller().NextCycleTimerActive(); }));
    EXPECT_EQ(w.CountContaining("Starting continuous ping to 127.0.0.1 - "), 1);
    EXPECT_EQ(w.CountContaining(kSuccess), 1) << "the single ping ended first";
    w.Controller().OnCommand(kCmdPing);   // cancel between cycles
    EXPECT_FALSE(runs().contPingActive);
    EXPECT_TRUE(WaitUntil([&] { return idle(); }));
}

// Takes CAP_NET_RAW out of this thread's effective set (threads started from here
// inherit that) and puts it back at the end. Permitted stays, so it can come back.
class NoRawSockets {
public:
    NoRawSockets() { m_ok = Set(false); }
    ~NoRawSockets() { Set(true); }
    bool ok() const { return m_ok; }

private:
    static bool Set(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return false;
        if (on)
            data[0].effective |= 1u << CAP_NET_RAW;
        else
            data[0].effective &= ~(1u << CAP_NET_RAW);
        return syscall(SYS_capset, &header, data) == 0;
    }
    bool m_ok = false;
};

bool DatagramSocketsRefused()
{
    QFile range("/proc/sys/net/ipv4/ping_group_range");
    if (!range.open(QIODevice::ReadOnly))
        return false;
    const QStringList parts = QString::fromLatin1(range.readAll()).simplified().split(' ');
    return parts.size() == 2 && (parts[0].toLong() > long(getgid()) || parts[1].toLong() < long(getgid()));
}

TEST_F(RunControllerTest, EchoHandleThatCannotOpenEndsTheRunWithAMessage)
{
    if (!DatagramSocketsRefused())
        GTEST_SKIP() << "ICMP datagram sockets are allowed here: no handle failure to be had";
    for (const int command : {int(kCmdPing), int(kCmdTrace)}) {
        w.ClearWritten();
        ModalDriver modal;
        {
            NoRawSockets noRaw;
            ASSERT_TRUE(noRaw.ok());
            w.SetHost("127.0.0.1");
            w.Controller().OnCommand(command);
            ASSERT_TRUE(WaitUntil([&] { return idle(); }));
        }
        ASSERT_EQ(modal.seen().size(), 1);
        EXPECT_EQ(modal.seen()[0].className, "QMessageBox");
        const QStringList lines = modal.seen()[0].text.split('\n');
        ASSERT_EQ(lines.size(), 2) << modal.seen()[0].text.toStdString();
        EXPECT_EQ(lines[0], "Ping - IcmpCreateFile() couldn't create handle m_hICMPHandle for IcmpSendEcho()");
        EXPECT_TRUE(lines[1].contains("ping_group_range")) << lines[1].toStdString();
        EXPECT_EQ(w.Fragments().size(), 1) << "only the heading: " << w.Fragments().join("\n").toStdString();
        EXPECT_EQ(runs().statusText, "Ready");
        EXPECT_EQ(w.Controller().ForegroundEchoHandle(), kInvalidEchoHandle);
    }
}

// --- continuous ping ---------------------------------------------------------

TEST_F(RunControllerTest, ContinuousPingCountsAcrossCyclesAndEndsWhenUnticked)
{
    w.SetOptions([](Options& o) { o.m_contPing = true; o.m_packets = 2; });
    w.SetIntervalBox(3);
    ping("127.0.0.1");
    // Two cycles, then ContPing off during the second wait: one last cycle at once.
    ASSERT_TRUE(WaitUntil([&] { return w.CountContaining("127.0.0.1  \\cell") == 4; }));
    ASSERT_TRUE(WaitUntil([&] { return w.Controller().CountdownTimerActive(); }));
    ASSERT_TRUE(WaitUntil([&] { return w.ShownStatus().contains(" Continuous ping....2 seconds until next ping."); }));
    w.SetOptions([](Options& o) { o.m_contPing = false; });
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));

    EXPECT_EQ(w.CountContaining("Starting continuous ping to 127.0.0.1 - "), 1);
    EXPECT_EQ(w.CountContaining("{\\b  Ping #}"), 1);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(w.CountContaining(QString("\\pard\\intbl  %1 \\cell \\pard\\intbl 127.0.0.1  \\cell").arg(n)), 1) << n;
    EXPECT_EQ(w.CountContaining(kCanceled), 0);
    const QStringList f = w.Fragments();
    ASSERT_GE(f.size(), 3);
    EXPECT_EQ(f[f.size() - 3], kSuccess);
    EXPECT_EQ(f[f.size() - 2], "{6 of 6 packets returned successfully : 0.0% PACKET LOSS} \\par }");
    EXPECT_TRUE(w.ShownStatus().contains(" Continuous ping...3 seconds until next ping."));
    EXPECT_TRUE(w.ShownStatus().contains(" Continuous ping....1 second until next ping."));
    EXPECT_EQ(runs().statusText, "Ready");
    EXPECT_EQ(w.Controller().LiveWorkerThreads(), 0);
}

TEST_F(RunControllerTest, ContinuousPingCancelledBetweenCyclesCompletesAtOnce)
{
    w.SetOptions([](Options& o) { o.m_contPing = true; o.m_packets = 1; });
    w.SetIntervalBox(30);
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return w.Controller().NextCycleTimerActive(); }));
    EXPECT_FALSE(w.Controller().CommandState(kCmdTrace).enabled) << "between cycles too";
    w.Controller().OnCommand(kCmdPing);
    EXPECT_FALSE(runs().contPingActive) << "completed at once";
    EXPECT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_FALSE(w.Controller().NextCycleTimerActive());
    EXPECT_FALSE(w.Controller().CountdownTimerActive());
    EXPECT_EQ(w.CountContaining(kCanceled), 0);
    EXPECT_EQ(w.Fragments().value(w.Fragments().size() - 3), kSuccess);
    EXPECT_EQ(runs().statusText, "Ready");
}

TEST_F(RunControllerTest, ContinuousPingCancelledDuringACycleWritesTheCancelLine)
{
    w.SetOptions([](Options& o) { o.m_contPing = true; o.m_packets = 5000; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return w.CountContaining("127.0.0.1  \\cell") >= 2; }));
    w.Controller().OnCommand(kCmdPing);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const int canceled = indexOf(kCanceled);
    ASSERT_GT(canceled, 0);
    EXPECT_EQ(w.Fragments().value(canceled + 1), kSuccess);
    EXPECT_EQ(w.CountContaining("{Canceling ping...}"), 0) << "only a single ping writes it";
}

TEST_F(RunControllerTest, ContinuousPingPingsAChangedHostFromTheNextCycle)
{
    w.SetOptions([](Options& o) { o.m_contPing = true; o.m_packets = 1; });
    w.SetIntervalBox(1);
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return w.Controller().NextCycleTimerActive(); }));
    w.SetHost("127.0.0.2");
    ASSERT_TRUE(WaitUntil([&] { return w.CountContaining("127.0.0.2  \\cell") == 1; }));
    EXPECT_EQ(w.CountContaining("\\pard\\intbl  2 \\cell \\pard\\intbl 127.0.0.2  \\cell"), 1)
        << "the totals keep counting";
    w.Controller().OnCommand(kCmdPing);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(w.CountContaining("Starting continuous ping"), 1);
}

TEST_F(RunControllerTest, ContinuousPingByNameWritesNoLookupLine)
{
    w.SetOptions([](Options& o) { o.m_contPing = true; o.m_packets = 1; });
    w.SetIntervalBox(30);
    ping("localhost");
    ASSERT_TRUE(WaitUntil([&] { return w.Controller().NextCycleTimerActive(); }));
    EXPECT_EQ(w.CountContaining("Looking up IP Address"), 0);
    EXPECT_TRUE(w.ShownStatus().contains("Looking up IP Address for 'localhost'...."));
    EXPECT_TRUE(w.ShownStatus().contains("Pinging  localhost  [127.0.0.1]...."));
    w.Controller().OnCommand(kCmdPing);
    EXPECT_TRUE(WaitUntil([&] { return idle(); }));
}

// --- trace and lookup ----------------------------------------------------------

TEST_F(RunControllerTest, TraceOfLoopbackReachesTheHostAtHopOne)
{
    w.SetOptions([](Options& o) { o.m_traceDns = true; });
    w.SetHost("127.0.0.1");
    w.Controller().OnCommand(kCmdTrace);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 4) << f.join("\n").toStdString();
    EXPECT_TRUE(f[0].startsWith(" \\par {Starting trace to 127.0.0.1 - "));
    EXPECT_TRUE(f[1].contains("{\\b  DNS Name}"));
    EXPECT_TRUE(f[2].contains("{ 1}\\cell { 127.0.0.1}\\cell")) << f[2].toStdString();
    EXPECT_TRUE(f[2].contains("\\cell { localhost}\\cell \\row")) << "5008 with the name";
    EXPECT_EQ(f[3], "{Host reached} \\par }");
    EXPECT_TRUE(w.ShownStatus().contains("Contacting host 127.0.0.1...."));
    EXPECT_TRUE(w.ShownStatus().contains("Host contacted"));
    EXPECT_TRUE(w.ShownStatus().contains("Tracing: Pinging hop 1..."));
    EXPECT_TRUE(w.ShownStatus().contains("Looking up DNS name for hop 1 [127.0.0.1 ]..."));
    EXPECT_EQ(w.Controller().ForegroundEchoHandle(), kInvalidEchoHandle);
}

TEST_F(RunControllerTest, TraceWithNoHopsDoesNotReachTheHost)
{
    w.SetOptions([](Options& o) { o.m_hops = 0; });
    w.SetHost("127.0.0.1");
    w.Controller().OnCommand(kCmdTrace);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 3) << f.join("\n").toStdString();
    EXPECT_TRUE(f[1].contains("{\\b  Hops}"));
    EXPECT_FALSE(f[1].contains("DNS Name"));
    EXPECT_EQ(f[2], "{Host not reached.} \\par }");
    EXPECT_EQ(w.Written()[2].style, 2);
}

TEST_F(RunControllerTest, LookupOfTheLocalHostName)
{
    w.SetHost("localhost");
    w.Controller().OnCommand(kCmdLookup);
    EXPECT_EQ(w.Controller().CommandState(kCmdLookup).caption, "       Cancel     ");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    const QStringList f = w.Fragments();
    ASSERT_EQ(f.size(), 3) << f.join("\n").toStdString();
    EXPECT_TRUE(f[0].startsWith(" \\par {Starting lookup on localhost - "));
    EXPECT_TRUE(f[1].contains("{ Official Name:}"));
    EXPECT_TRUE(f[1].contains("{\\fldrslt{\\cf1\\ul localhost}}"));
    EXPECT_TRUE(f[2].contains("{ IP address:} \\cell  {  127.0.0.1}"));
    EXPECT_EQ(runs().statusText, "Ready");
    EXPECT_EQ(w.Controller().CommandState(kCmdLookup).caption, "      Lookup      ");
    EXPECT_EQ(runs().lookupTask, 0u);
}

TEST_F(RunControllerTest, HeadingCarriesTheHostEscapedAndTheTime)
{
    w.Controller().WriteRunHeading("Starting ping to x - ");
    ASSERT_EQ(w.Fragments().size(), 1);
    const QString line = w.Fragments()[0];
    static const QRegularExpression form(
        "^ \\\\par \\{Starting ping to x - [A-Z][a-z]{2} \\d\\d, \\d{4}  \\d\\d:\\d\\d:\\d\\d\\} \\\\par \\}$");
    EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(w.Written()[0].style, 2);
}

// --- closing -----------------------------------------------------------------

TEST_F(RunControllerTest, ClosingDuringAPingWritesTheNoticeAndWaitsForTheWorker)
{
    w.SetOptions([](Options& o) { o.m_packets = 5000; });
    ping("127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return w.CountContaining("127.0.0.1  \\cell") >= 2; }));
    ASSERT_TRUE(w.CloseRuns());
    const int notice = indexOf("Exiting...Shutting down ping operation first...\\par }");
    ASSERT_GT(notice, 0);
    EXPECT_EQ(w.Written()[notice].style, 1);
    EXPECT_GT(indexOf(kCanceled), notice);
    EXPECT_EQ(w.CountContaining("packets returned successfully"), 0) << "no statistics while closing";
    EXPECT_TRUE(w.ShownStatus().contains("Exiting...Shutting down ping operation first..."));
    EXPECT_EQ(w.Controller().ForegroundEchoHandle(), kInvalidEchoHandle);
    EXPECT_TRUE(WaitUntil([&] { return w.Controller().LiveWorkerThreads() == 0; }));
}

TEST_F(RunControllerTest, ClosingWithNoRunWritesNothing)
{
    ASSERT_TRUE(w.CloseRuns());
    EXPECT_TRUE(w.Fragments().isEmpty());
}

} // namespace
