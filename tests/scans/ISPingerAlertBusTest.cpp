// The ISPinger's alerts on a desktop: the rules' notices through a private session
// bus to a recording notification service.
#include "scans/ISPingerAlertNotices.h"

#include "support/FakeNotificationServer.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// Plays "." (answered) and "x" (unanswered) requests; false when a notice missed the desktop.
bool Play(ISPingerAlertRules& rules, ISPingerAlertNotices& notices, const std::string& script)
{
    bool delivered = true;
    for (const char c : script)
        for (const ISPingerAlert& alert : rules.OnRequest(c == 'x' ? std::nullopt : std::optional<int>(10)))
            delivered = notices.Deliver(alert) && delivered;
    return delivered;
}

bool Stop(ISPingerAlertRules& rules, ISPingerAlertNotices& notices)
{
    bool delivered = true;
    for (const ISPingerAlert& alert : rules.Reset())
        delivered = notices.Deliver(alert) && delivered;
    return delivered;
}

} // namespace

TEST(ISPingerAlertBus, AFlappingLineKeepsOneNoticeThatTheStopCloses)
{
    if (!FakeNotificationServer::OnTestBus())
        GTEST_SKIP() << "only on the private bus of tests/desktop/bus-session.sh";
    FakeNotificationServer server;
    ASSERT_TRUE(server.Registered());
    DesktopNotifier notifier;
    ISPingerAlertNotices notices(notifier);
    ISPingerAlertRules rules;
    rules.Begin(QStringLiteral("gw.test"), ISPingerAlertOptions{});

    EXPECT_TRUE(Play(rules, notices, "..xxx..xxx..xxx.."));
    const QList<FakeNotifyCall> calls = server.Notifies();
    ASSERT_EQ(calls.size(), 6);
    const uint id = calls[0].id;
    EXPECT_EQ(calls[0].replacesId, 0u);
    for (int i = 0; i < calls.size(); ++i) {
        const bool down = i % 2 == 0;
        EXPECT_EQ(calls[i].summary, down ? "gw.test is not answering" : "gw.test answers again") << i;
        EXPECT_EQ(calls[i].hints.value("urgency").toInt(), down ? 2 : 1) << i;
        EXPECT_EQ(calls[i].id, id) << i;
        if (i > 0)
            EXPECT_EQ(calls[i].replacesId, id) << "updates the one notice, call " << i;
    }
    EXPECT_EQ(calls[4].body, "Down again, 3rd outage in 5 min.");
    EXPECT_TRUE(server.Closes().isEmpty());

    EXPECT_TRUE(Stop(rules, notices));
    EXPECT_EQ(server.Closes(), QList<uint>{id});
    EXPECT_EQ(server.Notifies().size(), 6);

    // The next run starts afresh: a new notice.
    rules.Begin(QStringLiteral("gw.test"), ISPingerAlertOptions{});
    EXPECT_TRUE(Play(rules, notices, "xxx"));
    ASSERT_EQ(server.Notifies().size(), 7);
    EXPECT_EQ(server.Notifies().last().replacesId, 0u);
    EXPECT_NE(server.Notifies().last().id, id);
}

TEST(ISPingerAlertBus, NothingReachesTheDesktopWhenDisabled)
{
    if (!FakeNotificationServer::OnTestBus())
        GTEST_SKIP() << "only on the private bus of tests/desktop/bus-session.sh";
    FakeNotificationServer server;
    ASSERT_TRUE(server.Registered());
    DesktopNotifier notifier;
    ISPingerAlertNotices notices(notifier);
    ISPingerAlertRules rules;
    ISPingerAlertOptions options;
    options.m_enabled = false;
    rules.Begin(QStringLiteral("gw.test"), options);
    Play(rules, notices, "xxx..xxxxxx.x.x.x.x.x.x.x");
    Stop(rules, notices);
    EXPECT_TRUE(server.Notifies().isEmpty());
    EXPECT_TRUE(server.Closes().isEmpty());
}

TEST(ISPingerAlertBus, WithoutAServiceTheCallerFallsBack)
{
    if (!FakeNotificationServer::OnTestBus())
        GTEST_SKIP() << "only on the private bus of tests/desktop/bus-session.sh";
    DesktopNotifier notifier;
    ISPingerAlertNotices notices(notifier);
    ISPingerAlertRules rules;
    rules.Begin(QStringLiteral("gw.test"), ISPingerAlertOptions{});
    EXPECT_FALSE(Play(rules, notices, "xxx"));
    EXPECT_TRUE(Stop(rules, notices)) << "nothing on the desktop to close";
}
