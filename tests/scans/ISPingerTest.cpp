// The ISPinger in the real main window, pinging loopback: its requests, status
// panes, Results lines and commands; a scripted echo source where the counts or
// the timing of an answer have to be chosen.
#include "ISPingerFrameTest.h"

#include "probes/LatencyModel.h"
#include "support/ModalDriver.h"

#include <QSignalSpy>
#include <QTimer>

namespace {

// Drives the ISPinger of a real main window through whole runs and checks what they leave in the
// status panes, the Results text, the command captions and the latency history. A test sets server
// and interval, then Toggle starts or stops the run; most ticks are called by hand, and a
// request's answer shows in the counts once the worker is idle. Where an outcome or its timing
// matters, a scripted echo source holds the request until Release. MarkNow moves the point from
// which Written and Count read the Results text, so later checks see just the newer lines.
const QString kLoopback = "127.0.0.1";

class ISPingerTest : public ISPingerFrameTest {};

TEST_F(ISPingerTest, FirstRequestAtOnceThenOnePerTick)
{
    Server(kLoopback);
    Interval(999);   // no tick of its own: the test ticks
    EXPECT_EQ(Status(), "ISPinger: Inactive");
    EXPECT_EQ(Caption(ID_ISPINGER), "      ISPinger      ");
    EXPECT_EQ(Caption(ID_MENU_ISPINGER), "Start ISPi&nger");
    Toggle();

    EXPECT_TRUE(runs().ispWorkerRunning) << "the first request starts at once";
    EXPECT_EQ(Written(), " \\par {ISPinger activated - pinging 127.0.0.1.} \\par}");
    EXPECT_EQ(FlashText(), "   ISP");
    EXPECT_EQ(FlashColor(), QColor(0, 0, 255));
    EXPECT_TRUE(pane().ServerBox()->isReadOnly());
    EXPECT_EQ(Caption(ID_ISPINGER), "       Cancel       ");
    EXPECT_EQ(Caption(ID_MENU_ISPINGER), "Stop ISPi&nger");
    EXPECT_EQ(Caption(ID_TRAY_ISPINGER), "Stop ISPi&nger");
    EXPECT_TRUE(isp().IntervalTimer().isActive());
    // The interval is set in seconds and the timer runs in milliseconds, so 999 becomes 999,000.
    EXPECT_EQ(isp().IntervalTimer().interval(), 999000);
    EXPECT_EQ(isp().FlashTimer().interval(), 1000);

    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(isp().Sent(), 1);
    EXPECT_EQ(isp().Answered(), 1);
    EXPECT_EQ(Status(), "ISPinger: Active - 100% ping success.");
    // Ends the flash by calling its handler, which spares the test the 1000 ms the timer would
    // take.
    isp().OnFlashEnd();
    EXPECT_EQ(FlashText(), "");
    EXPECT_FALSE(FlashColor().isValid()) << "the theme's background again";

    // The first request came from Toggle, so the loop begins at 2. Waiting for idle inside it
    // keeps one request per tick, which is why Sent can be compared with the loop counter.
    for (int request = 2; request <= 3; ++request) {
        isp().OnIntervalTick();
        EXPECT_TRUE(runs().ispWorkerRunning);
        EXPECT_EQ(FlashText(), "   ISP");
        EXPECT_EQ(FlashColor(), QColor(0, 0, 255)) << "the last request was answered";
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(isp().Sent(), request);
    }
    EXPECT_EQ(Written(), " \\par {ISPinger activated - pinging 127.0.0.1.} \\par}") << "nothing per request";

    // From here Written holds just the stop line, so the next comparison can be exact.
    MarkNow();
    Toggle();
    EXPECT_EQ(Status(), "ISPinger: Inactive.");
    EXPECT_EQ(Written(), StopLine(100, kLoopback));
    EXPECT_FALSE(pane().ServerBox()->isReadOnly());
    EXPECT_EQ(Caption(ID_ISPINGER), "      ISPinger      ");
    EXPECT_EQ(Caption(ID_MENU_ISPINGER), "Start ISPi&nger");
    // The tick timer ends itself at its next tick.
    EXPECT_TRUE(isp().IntervalTimer().isActive());
    // Stopping leaves the timer running; this late tick has to stop it and must not start a
    // worker, since the run is already over.
    isp().OnIntervalTick();
    EXPECT_FALSE(isp().IntervalTimer().isActive());
    EXPECT_FALSE(runs().ispWorkerRunning);
}

TEST_F(ISPingerTest, TheIntervalTimerDrivesTheRequests)
{
    Server(kLoopback);
    Interval(1);
    Toggle();
    EXPECT_EQ(isp().IntervalTimer().interval(), 1000);
    EXPECT_EQ(isp().FlashTimer().interval(), 400) << "a short flash at one-second pings";
    // The spy is attached after Toggle but well before the first flash ends, 400 ms into the run,
    // so no timeout is missed.
    QSignalSpy flashEnds(&isp().FlashTimer(), &QTimer::timeout);
    // The first request goes at once and the others at about one and two seconds. By the third,
    // the 400 ms flashes of the first two have ended, hence at least two timeouts.
    ASSERT_TRUE(WaitUntil([&] { return isp().Sent() >= 3; }, 20000));
    EXPECT_GE(flashEnds.count(), 2);
    Toggle();
    // Sent already includes a request whose answer is still out, so the two counts can be compared
    // only after the worker is idle.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(isp().Answered(), isp().Sent());
}

TEST_F(ISPingerTest, ButtonNeedsAServerAndTheMenuItemsDoNot)
{
    EXPECT_FALSE(frame->Commands().State(ID_ISPINGER).enabled);
    EXPECT_TRUE(frame->Commands().State(ID_MENU_ISPINGER).enabled);
    EXPECT_TRUE(frame->Commands().State(ID_TRAY_ISPINGER).enabled);
    // The address is typed key by key instead of being set, because the button and the stored
    // option have to follow the edit itself, before the box loses focus.
    pane().ServerBox()->setFocus();
    QTest::keyClicks(pane().ServerBox(), "127.0.0.2");
    EXPECT_TRUE(frame->Commands().Elements(ID_ISPINGER).value(0)->isEnabled()) << "at once, as it is typed";
    EXPECT_EQ(frame->OptionState().Snapshot().m_ispAddress, "127.0.0.2");
    // The key sends the toolbar command.
    QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(isp().Active());
    EXPECT_EQ(Written(), " \\par {ISPinger activated - pinging 127.0.0.2.} \\par}");
    ASSERT_TRUE(WaitIdle());
    Toggle();
    EXPECT_FALSE(isp().Active());
}

// --- counts and rates --------------------------------------------------------------

TEST(ISPingerRate, TruncatedAndWithoutOverflow)
{
    // Rates are cut, not rounded: 2 of 3 is 66.67 and gives 66. Nothing sent gives 0 instead of a
    // division by zero. For 29,999,999 answers the product with 100 is 2,999,999,900, above the
    // signed 32-bit limit of 2,147,483,647, so the calculation needs 64 bits.
    const struct {
        int64_t sent, answered, rate;
    } cases[] = {
        {4, 3, 75}, {3, 2, 66}, {7, 0, 0}, {1, 1, 100}, {0, 0, 0},
        // Past what answered x 100 leaves of 32 bits: eight months of one-second pings.
        {30'000'000, 29'999'999, 99},
        {2'147'483'647, 2'147'483'647, 100},
        {4'000'000'000, 1'000'000'000, 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CISPinger::SuccessRate(c.sent, c.answered), c.rate) << c.sent << " " << c.answered;
}

TEST_F(ISPingerTest, StatusAndStopLineFollowTheAnswers)
{
    // statusAfterEach holds the rate over the run so far: for true, false, true it is 1/1 = 100,
    // 1/2 = 50 and 2/3 = 66. A case with three answers leaves the fourth text null, which is not
    // read because the loop below goes by the answers.
    const struct {
        std::vector<bool> answers;
        const char* statusAfterEach[4];
        int rate;
    } cases[] = {
        {{true, true, true, false}, {"100", "100", "100", "75"}, 75},
        {{true, false, true}, {"100", "50", "66"}, 66},
        {{false, false, false}, {"0", "0", "0"}, 0},
    };
    EchoScript& script = Scripted();
    Server(kLoopback);
    Interval(999);
    // The cases share one window and one script. Each is a run of its own, so the expected rates
    // also show that the counts begin again at zero with every start.
    for (const auto& c : cases) {
        script.Answers(c.answers);
        MarkNow();
        Toggle();
        int i = 0;
        for (bool answered : c.answers) {
            // Toggle has already sent request 0; the later ones need a tick. The flash colour is
            // read before the wait, while it still reflects the request before.
            if (i > 0) {
                isp().OnIntervalTick();
                // The flash shows how the request before this one went.
                EXPECT_EQ(FlashColor(), c.answers[i - 1] ? QColor(0, 0, 255) : QColor(255, 99, 71));
            }
            ASSERT_TRUE(WaitIdle());
            EXPECT_EQ(Status(), QString("ISPinger: Active - %1% ping success.").arg(c.statusAfterEach[i]))
                << "request " << i << (answered ? " answered" : " lost");
            ++i;
        }
        Toggle();
        EXPECT_TRUE(Written().endsWith(StopLine(c.rate, kLoopback))) << Written().toStdString();
        // The mark set before this case's start hides the stop lines of earlier cases, so exactly
        // one is expected.
        EXPECT_EQ(Count("ISPinger stopped"), 1);
    }
    EXPECT_EQ(script.OpenHandles(), 0) << "every request closes its handle";
}

TEST_F(ISPingerTest, ARequestInFlightCountsAndOneNeverSentDoesNot)
{
    EchoScript& script = StartWithARequestHeld();
    // The request in flight counts as sent.
    Toggle();
    // One sent and none answered gives a rate of 0. The line appears because something was sent,
    // unlike in the second half of this test.
    EXPECT_TRUE(Written().endsWith(StopLine(0, kLoopback)));
    script.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "ISPinger: Inactive.") << "a request that ends after the stop leaves the status alone";

    // Started and stopped before its first request was sent: no rate line.
    isp().SetEchoSource([] {
        IspEchoSource failing;
        // With no handle the run fails before it can send. The other members stay as a new
        // IspEchoSource has them.
        failing.open = [] { return kInvalidEchoHandle; };
        return failing;
    }());
    // The driver has to exist before Toggle, because the failed open raises a modal message during
    // the wait below.
    ModalDriver driver;
    MarkNow();
    Toggle();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "ICMP.DLL ERROR");
    EXPECT_TRUE(driver.seen()[0].text.startsWith(
        "ISPinger - IcmpCreateFile() couldn't create handle m_hICMPHandle for IcmpSendEcho()."));
    EXPECT_TRUE(isp().Active()) << "the next tick tries again";
    EXPECT_EQ(isp().Sent(), 0) << "not sent, not counted";
    Toggle();
    // Count starts at the mark set before this run, so the stop line of the earlier run does not
    // disturb the zero.
    EXPECT_EQ(Count("ISPinger stopped"), 0);
}

// Stop and Start while a request waits for its answer: the old request counts in
// the old run only, and never shares a handle or a turn with the new run's.
TEST_F(ISPingerTest, StopAndStartWhileARequestIsInFlight)
{
    EchoScript& script = StartWithARequestHeld();
    Toggle();
    EXPECT_TRUE(Written().endsWith(StopLine(0, kLoopback)));
    MarkNow();
    Toggle();
    EXPECT_EQ(Status(), "ISPinger: Active.");
    EXPECT_EQ(isp().Sent(), 0);
    // The one live thread is the old run's worker, still held by the script. A second thread here
    // would mean two requests out at the same time.
    EXPECT_EQ(frame->Workers().LiveThreads(), 1) << "the new run's first request waits for the old one";
    isp().OnIntervalTick();
    EXPECT_EQ(frame->Workers().LiveThreads(), 1) << "so does a tick";

    script.Release();   // the old request is answered
    // Entered counts requests over both runs: 1 is the old run's, 2 the new run's first.
    ASSERT_TRUE(WaitUntil([&] { return script.Entered() == 2; })) << "then the new run's first request goes";
    EXPECT_EQ(Status(), "ISPinger: Active.") << "the old answer sets nothing of the new run";
    EXPECT_EQ(isp().Answered(), 0);
    EXPECT_EQ(isp().Sent(), 1);

    // Set while the second request is held, so its outcome is taken at the release. The third
    // finds no entry left and counts as answered: 0 of 1 is 0%, then 1 of 2 is 50%. Had the old
    // answer leaked into this run, both figures would differ.
    script.Answers({false});
    script.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "ISPinger: Active - 0% ping success.");
    isp().OnIntervalTick();
    ASSERT_TRUE(WaitUntil([&] { return script.Entered() == 3; }));
    script.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "ISPinger: Active - 50% ping success.");
    Toggle();
    EXPECT_TRUE(Written().endsWith(StopLine(50, kLoopback)));
    EXPECT_EQ(script.MostAtOnce(), 1);
    EXPECT_FALSE(script.HandleMisused());
    EXPECT_EQ(script.OpenHandles(), 0);
}

// Each request is in the monitor's latency from the moment it goes, in the order
// sent, with its outcome once it comes; a new run starts after a pause, and a
// request that could not go is taken back.
TEST_F(ISPingerTest, EveryRequestFeedsTheLatencyInOrder)
{
    EchoScript& script = StartWithARequestHeld();
    LatencyModel& latency = frame->Session().ISPingerLatency();
    // One reference serves the whole test because the server stays the same; a change of server
    // would make the session use another model.
    const LatencyHistory& history = latency.History();
    ASSERT_EQ(history.Size(), 1u);
    EXPECT_EQ(history.At(history.FirstIndex()).outcome, LatencyOutcome::InFlight);
    EXPECT_EQ(latency.SessionFigures().lost, 0u) << "a request still waiting is not lost";

    Toggle();
    Toggle();   // the new run's first request waits for the old one
    // The three outcomes go to the held request, to the new run's first one and to its second, in
    // that order.
    script.Answers({true, false, true});
    script.Release();
    // Waiting until the next request has entered makes sure that the release below is meant for
    // it.
    ASSERT_TRUE(WaitUntil([&] { return script.Entered() == 2; }));
    script.Release();
    ASSERT_TRUE(WaitIdle());
    isp().OnIntervalTick();
    ASSERT_TRUE(WaitUntil([&] { return script.Entered() == 3; }));
    script.Release();
    ASSERT_TRUE(WaitIdle());

    // The first sample of a run has a gap before it, so the first two entries, from two different
    // runs, both do. The third follows within the second run and has none.
    const struct {
        LatencyOutcome outcome;
        bool gapBefore;
    } expected[] = {
        {LatencyOutcome::Answered, true},
        {LatencyOutcome::TimedOut, true},
        {LatencyOutcome::Answered, false},
    };
    ASSERT_EQ(history.Size(), std::size(expected));
    // Positions in the history count from FirstIndex, so the loop adds its own index to that.
    for (size_t i = 0; i < std::size(expected); ++i) {
        const LatencySample s = history.At(history.FirstIndex() + i);
        EXPECT_EQ(s.outcome, expected[i].outcome) << i;
        EXPECT_EQ(s.gapBefore, expected[i].gapBefore) << i;
    }

    isp().SetEchoSource([] {
        IspEchoSource failing;
        failing.open = [] { return kInvalidEchoHandle; };
        return failing;
    }());
    ModalDriver driver;
    // The source was replaced in the middle of the run, so this tick tries to send and fails. The
    // history must stay at three samples and sent at 3.
    isp().OnIntervalTick();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(history.Size(), std::size(expected)) << "not sent, not kept";
    EXPECT_EQ(latency.SessionFigures().sent, std::size(expected));
    Toggle();
}

TEST_F(ISPingerTest, ClosingWhileActiveWaitsForTheRequestAndStartsNoOther)
{
    EchoScript& script = StartWithARequestHeld(1);
    bool checked = false;
    // Queued now, but run only when close() processes events while it waits for the held request.
    // The checked flag proves that it did run inside that wait.
    QTimer::singleShot(0, frame, [&] {
        // Inside the closing wait.
        EXPECT_TRUE(runs().appClosing);
        EXPECT_FALSE(isp().IntervalTimer().isActive());
        EXPECT_FALSE(isp().FlashTimer().isActive());
        // A tick that arrives during the closing must be ignored, even though the handler is
        // called directly.
        isp().OnIntervalTick();
        // The held request has to be let go from in here, as close() is waiting for it to end.
        script.Release();
        checked = true;
    });
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(checked);
    EXPECT_TRUE(frame->isHidden());
    EXPECT_FALSE(runs().ispWorkerRunning);
    EXPECT_EQ(script.Entered(), 1) << "no request starts once closing has begun";
    // Gives events that might still be queued 50 ms to start a request after the window has
    // closed.
    QTest::qWait(50);
    EXPECT_EQ(script.Entered(), 1);
}

TEST_F(ISPingerTest, ClosingWhileActiveOnLoopback)
{
    Server(kLoopback);
    Interval(1);
    Toggle();
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(frame->Workers().LiveThreads(), 0);
}

TEST_F(ISPingerTest, ServerTextIsEscapedInEveryLine)
{
    // Trailing blanks still make an address; the tab is RTF's to escape.
    const QString server = "127.0.0.1\t";
    Server(server);
    Interval(999);
    Toggle();
    ASSERT_TRUE(WaitIdle());
    Toggle();
    // A tab is character 9, which RTF writes as \'09. Both lines are compared as a whole, so an
    // unescaped tab in either would show.
    EXPECT_EQ(Written(), Piece(" \\par {ISPinger activated - pinging 127.0.0.1\\'09.} \\par}") +
                             StopLine(100, "127.0.0.1\\'09"))
        << Written().toStdString();
    EXPECT_EQ(Status(), "ISPinger: Inactive.");
}

TEST_F(ISPingerTest, ForegroundRunsDoNotTouchTheMonitor)
{
    Server(kLoopback);
    Interval(999);
    Toggle();
    run(ID_PING, "127.0.0.3");
    EXPECT_TRUE(isp().Active());
    // Two separate conditions: idle() covers the foreground run, Idle() the ISPinger's request,
    // and the checks below need both finished.
    ASSERT_TRUE(WaitUntil([&] { return idle() && Idle(); }));
    EXPECT_EQ(Count("{Ping Successful} \\par }"), 1);
    EXPECT_TRUE(isp().Active());
    EXPECT_EQ(frame->StatusText(), "Ready");
    EXPECT_EQ(Status(), "ISPinger: Active - 100% ping success.") << "each status in its own pane";
    Toggle();
}

} // namespace
