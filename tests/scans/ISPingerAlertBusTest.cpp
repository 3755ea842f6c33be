// The ISPinger's alerts on a desktop: the rules' notices through a private session
// bus to a recording notification service.
#include "scans/ISPingerAlertNotices.h"

#include "support/FakeNotificationServer.h"
#include "support/QStringPrinter.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

class ISPingerAlertBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FakeNotificationServer::OnTestBus())
            GTEST_SKIP() << "only on the private bus of tests/desktop/bus-session.sh";
    }

    FakeNotificationServer& StartServer()
    {
        m_server = std::make_unique<FakeNotificationServer>();
        EXPECT_TRUE(m_server->Registered());
        return *m_server;
    }

    void Begin(const ISPingerAlertOptions& options = {}) { Deliver(m_rules.Begin(QStringLiteral("gw.test"), options)); }

    // Plays "." (answered) and "x" (unanswered) requests; false when a notice missed the desktop.
    bool Play(const std::string& script)
    {
        for (const char c : script)
            Deliver(m_rules.OnRequest(m_rules.ElapsedMs(), c == 'x' ? std::nullopt : std::optional<int>(10)));
        return Settled();
    }

    bool Stop()
    {
        Deliver(m_rules.Reset());
        return Settled();
    }

    void Deliver(const std::vector<ISPingerAlert>& alerts)
    {
        for (const ISPingerAlert& alert : alerts)
            m_notices.Deliver(alert);
    }
    // Every notice has had its answer; false when one missed the desktop.
    bool Settled()
    {
        EXPECT_TRUE(WaitUntil([&] { return m_notices.Idle(); }));
        return std::exchange(m_missed, 0) == 0;
    }

    std::unique_ptr<FakeNotificationServer> m_server;
    int m_missed = 0;
    ISPingerAlertNotices m_notices{[this](const ISPingerAlert&) { ++m_missed; }};
    ISPingerAlertRules m_rules;
};

} // namespace

TEST_F(ISPingerAlertBus, AFlappingLineKeepsOneNoticeThatTheStopCloses)
{
    FakeNotificationServer& server = StartServer();
    Begin();
    EXPECT_TRUE(Play("..xxx..xxx..xxx.."));
    const QList<FakeNotifyCall> calls = server.Notifies();
    ASSERT_EQ(calls.size(), 6);
    const uint id = calls[0].id;
    EXPECT_EQ(calls[0].replacesId, 0u);
    for (int i = 0; i < calls.size(); ++i) {
        const bool down = i % 2 == 0;
        EXPECT_EQ(calls[i].summary, down ? "gw.test is not answering" : "gw.test answers again") << i;
        EXPECT_EQ(calls[i].hints.value("urgency").toInt(), down ? 2 : 1) << i;
        EXPECT_EQ(calls[i].id, id) << i;
        if (i > 0) {
            EXPECT_EQ(calls[i].replacesId, id) << "updates the one notice, call " << i;
        }
    }
    EXPECT_EQ(calls[4].body, "Down again, 3rd outage in 5 min.");
    EXPECT_TRUE(server.Closes().isEmpty());

    EXPECT_TRUE(Stop());
    EXPECT_EQ(server.Closes(), QList<uint>{id});
    EXPECT_EQ(server.Notifies().size(), 6);

    // The next run starts afresh: a new notice.
    Begin();
    EXPECT_TRUE(Play("xxx"));
    ASSERT_EQ(server.Notifies().size(), 7);
    EXPECT_EQ(server.Notifies().last().replacesId, 0u);
    EXPECT_NE(server.Notifies().last().id, id);
}

TEST_F(ISPingerAlertBus, NothingReachesTheDesktopWhenDisabled)
{
    FakeNotificationServer& server = StartServer();
    ISPingerAlertOptions options;
    options.m_enabled = false;
    Begin(options);
    Play("xxx..xxxxxx.x.x.x.x.x.x.x");
    Stop();
    EXPECT_FALSE(m_notices.Notifier().BusReached());
    EXPECT_TRUE(server.Notifies().isEmpty());
    EXPECT_TRUE(server.Closes().isEmpty());
}

TEST_F(ISPingerAlertBus, WithoutAServiceThatAnswersTheCallerFallsBack)
{
    for (const bool hung : {false, true}) {
        SCOPED_TRACE(hung ? "a hung service" : "no service");
        const auto silent = hung ? std::make_unique<FakeNotificationServer>(true) : nullptr;
        Begin();
        EXPECT_FALSE(Play("xxx"));
        EXPECT_FALSE(Play("..")) << "the recovery missed the desktop too";
        EXPECT_TRUE(Stop()) << "nothing on the desktop to close";
    }
}
