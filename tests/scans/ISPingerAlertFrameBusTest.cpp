// The ISPinger's alerts from the real main window to a recording notification
// service on a private session bus; the requests scripted on loopback, so that
// the outage comes exactly where the test puts it.
#include "ISPingerFrameTest.h"

#include "support/FakeNotificationServer.h"

namespace {

// Runs the whole path from the main window: the base class supplies the window, the scripted
// requests and the written results, and this one connects the notifier to the test's bus.
class ISPingerAlertFrameBus : public ISPingerFrameTest {
protected:
    void SetUp() override
    {
        // Skipping returns before the base's SetUp(), so no window is made. GoogleTest still calls
        // TearDown() after that.
        if (!FakeNotificationServer::OnTestBus())
            GTEST_SKIP() << "only on the private bus of tests/desktop/bus-session.sh";
        ISPingerFrameTest::SetUp();
        // Has to follow the base's SetUp(), which makes the window that isp() belongs to.
        isp().AlertNotices().Notifier().SetBus(&DesktopNotifier::SessionBus);
    }
};

TEST_F(ISPingerAlertFrameBus, OneOutageGivesOneDownAndOneRecoveryNoticeAndTheStopClosesIt)
{
    // Both rounds use the same window, each with a service of its own. MarkNow() keeps the lines
    // of the first round out of the counts of the second, and m_played starts the script over.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        FakeNotificationServer server;
        ASSERT_TRUE(server.Registered());
        ISPingerAlertOptions options;
        options.m_enabled = enabled;
        Alerts(options);
        Scripted();
        Server("127.0.0.1");
        Interval(999);
        MarkNow();
        m_played = 0;
        Play(".xxxx...");
        Toggle();
        // The calls to the service are asynchronous; read earlier, the lists could still be short.
        ASSERT_TRUE(WaitUntil([&] { return isp().AlertNotices().Idle(); }));
        const QList<FakeNotifyCall> calls = server.Notifies();
        if (!enabled) {
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_TRUE(server.Closes().isEmpty());
            EXPECT_EQ(Count("ISPinger alert"), 0);
            continue;
        }
        // Of ".xxxx..." the third miss, request 4, raises the outage and the second answer,
        // request 7, ends it. The fourth miss and the third answer add nothing.
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[0].appName, "Korvex");
        EXPECT_EQ(calls[0].replacesId, 0u);
        EXPECT_EQ(calls[0].hints.value("urgency").toInt(), 2) << "down is critical";
        EXPECT_TRUE(calls[0].summary.contains("127.0.0.1")) << calls[0].summary.toStdString();
        EXPECT_EQ(calls[1].replacesId, calls[0].id) << "the recovery updates the down notice";
        EXPECT_EQ(calls[1].hints.value("urgency").toInt(), 1);
        EXPECT_EQ(server.Closes(), QList<uint>{calls[0].id}) << "the stop closes it";
        EXPECT_EQ(Count("{ISPinger alert: 127.0.0.1 is not answering (3 requests in a row) - "), 1);
        EXPECT_EQ(Count("{ISPinger alert: 127.0.0.1 answers again after "), 1);
    }
}

TEST_F(ISPingerAlertFrameBus, TheProgramsCloseTakesTheCriticalNoticeAway)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.Registered());
    Alerts(ISPingerAlertOptions());
    Scripted();
    Server("127.0.0.1");
    Interval(999);
    // Stops in the middle of an outage, with a critical notice showing. By the desktop
    // notification standard such a notice does not expire by itself, so the program has to take it
    // away.
    Play(".xxx");
    ASSERT_TRUE(WaitUntil([&] { return isp().AlertNotices().Idle(); }));
    const QList<FakeNotifyCall> calls = server.Notifies();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].hints.value("urgency").toInt(), 2);
    EXPECT_TRUE(server.Closes().isEmpty());

    // The monitor still runs as the window closes.
    frame->close();
    ASSERT_TRUE(frame->isHidden());
    // There is no wait before this check: the close call must have reached the service by the time
    // close() returns.
    EXPECT_EQ(server.Closes(), QList<uint>{calls[0].id}) << "gone before the window";
    EXPECT_EQ(server.Notifies().size(), 1);
}

} // namespace
