// The ISPinger's alerts across the namespace test network: the link in front of
// the target goes down and comes back while the monitor pings it every second; the
// notices go to a stand-in notification service on a bus of the test's own.
#include "ISPingerFrameTest.h"

#include "support/FakeNotificationServer.h"
#include "support/PrivateSessionBus.h"
#include "support/TestNet.h"

#include <QProcess>

namespace {

// r3's link to the target. Taking it down drops r3's route through it: up again,
// the route is put back.
bool TargetLink(bool up)
{
    const QString r3 = QString::fromStdString(testnet::nsName("r3"));
    if (QProcess::execute("ip", {"-n", r3, "link", "set", "eth-target", up ? "up" : "down"}) != 0)
        return false;
    return !up || QProcess::execute("ip", {"-n", r3, "route", "replace", "198.18.10.0/24", "via", "198.18.4.2"}) == 0;
}

class ISPingerAlertNetTest : public ISPingerFrameTest {
protected:
    void TearDown() override
    {
        if (m_linkDown) {
            EXPECT_TRUE(TargetLink(true));
        }
        ISPingerFrameTest::TearDown();
    }
    bool m_linkDown = false;
};

TEST_F(ISPingerAlertNetTest, AnOutageGivesOneDownAndOneRecoveryNoticeAndLine)
{
    REQUIRE_TESTNET();
    PrivateSessionBus bus;
    if (!bus.Started())
        GTEST_SKIP() << bus.Error().toStdString();
    FakeNotificationServer server;
    ASSERT_TRUE(server.Registered());
    isp().AlertNotices().Notifier().SetBus(&DesktopNotifier::SessionBus);
    Alerts(ISPingerAlertOptions());
    Server(testnet::kTarget3);
    Interval(1);
    MarkNow();
    Toggle();
    ASSERT_TRUE(WaitUntil([&] { return isp().Answered() >= 2; }, 15000));

    m_linkDown = true;
    ASSERT_TRUE(TargetLink(false));
    ASSERT_TRUE(WaitUntil([&] { return isp().AlertState() == ISPingerAlertRules::State::Down; }, 30000));
    EXPECT_TRUE(Status().startsWith("ISPinger: Active, down - ")) << Status().toStdString();

    ASSERT_TRUE(TargetLink(true));
    m_linkDown = false;
    ASSERT_TRUE(WaitUntil([&] { return isp().AlertState() == ISPingerAlertRules::State::Normal; }, 30000));
    Toggle();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitUntil([&] { return isp().AlertNotices().Idle(); }));

    const QList<FakeNotifyCall> calls = server.Notifies();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].summary, "198.18.10.3 is not answering");
    EXPECT_EQ(calls[1].summary, "198.18.10.3 answers again");
    EXPECT_EQ(calls[1].replacesId, calls[0].id);
    EXPECT_EQ(server.Closes(), QList<uint>{calls[0].id}) << "the stop closes it";
    EXPECT_EQ(Count("{ISPinger alert: 198.18.10.3 is not answering (3 requests in a row) - "), 1)
        << Written().toStdString();
    EXPECT_EQ(Count("{ISPinger alert: 198.18.10.3 answers again after "), 1);
    EXPECT_EQ(Count("ISPinger alert"), 2);
}

} // namespace
