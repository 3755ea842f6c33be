// The ISPinger's alerts on a desktop: the rules' notices through a private session
// bus to a recording notification service.
#include "scans/ISPingerAlertNotices.h"

#include "support/FakeNotificationServer.h"
#include "support/QStringPrinter.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Connects the parts as a monitor would: scripted requests go to m_rules, the alerts it returns go
// to m_notices, and that one calls the notification service on the bus. m_missed counts the alerts
// that came back because the desktop did not take them.
class ISPingerAlertBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Elsewhere the notices would go to whatever service the session has.
        if (!FakeNotificationServer::OnTestBus())
            GTEST_SKIP() << "only on the private bus of tests/desktop/bus-session.sh";
    }

    FakeNotificationServer& StartServer()
    {
        m_server = std::make_unique<FakeNotificationServer>();
        EXPECT_TRUE(m_server->Registered());
        return *m_server;
    }

    // Begin() can itself return an alert that closes the notice of an earlier run, so its result
    // has to be delivered too.
    void Begin(const ISPingerAlertOptions& options = {}) { Deliver(m_rules.Begin(QStringLiteral("gw.test"), options)); }

    // Plays "." (answered) and "x" (unanswered) requests, one a second; false when a
    // notice missed the desktop.
    bool Play(const std::string& script)
    {
        for (const char c : script) {
            // The request is sent at the old time and finished a second later, so the rules see
            // the send time as an argument and the finish time on the clock.
            const int64_t sent = m_ms;
            m_ms += 1000;
            Deliver(m_rules.OnRequest(sent, c == 'x' ? std::nullopt : std::optional<double>(10)));
        }
        return Settled();
    }

    // As the monitor stops.
    bool Stop()
    {
        // The rules give up the notice they still track, then CloseAll() takes those they have let
        // go, such as a recovery notice left behind by a later outage.
        Deliver(m_rules.Reset());
        m_notices.CloseAll();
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
        // Reads the count and sets it back to zero, so that a Play() or Stop() reports its own
        // misses and not those of an earlier call.
        return std::exchange(m_missed, 0) == 0;
    }

    // Declared first and so destroyed last: the notices are gone before the service is.
    std::unique_ptr<FakeNotificationServer> m_server;
    int m_missed = 0;
    ISPingerAlertNotices m_notices{[this](const ISPingerAlert&) { ++m_missed; }};
    int64_t m_ms = 0;
    // Intervals run on the fake m_ms, while the wall time is the real one, so the times written in
    // result lines can't be compared here.
    ISPingerAlertRules m_rules{{[this] { return m_ms; }, [] { return QDateTime::currentDateTime(); }}};
};

} // namespace

TEST_F(ISPingerAlertBus, AFlappingLineKeepsOneNoticeThatTheStopCloses)
{
    FakeNotificationServer& server = StartServer();
    Begin();
    EXPECT_TRUE(Play("..xxx..xxx..xxx.."));
    // The outages are seen at requests 5, 10 and 15 and the recoveries at 7, 12 and 17. That makes
    // six calls, with "down" at the even indexes.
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
    // Six calls updated a single notice, so a single close is enough.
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
    // Stronger than an empty list of calls: with alerts off the notifier must not even connect to
    // the bus.
    EXPECT_FALSE(m_notices.Notifier().BusReached());
    EXPECT_TRUE(server.Notifies().isEmpty());
    EXPECT_TRUE(server.Closes().isEmpty());
}

TEST_F(ISPingerAlertBus, WithoutAServiceThatAnswersTheCallerFallsBack)
{
    // Both ways to fail have to end in the callback: no owner of the service name, and an owner
    // that takes calls without answering.
    for (const bool hung : {false, true}) {
        SCOPED_TRACE(hung ? "a hung service" : "no service");
        const auto silent = hung ? std::make_unique<FakeNotificationServer>(true) : nullptr;
        Begin();
        EXPECT_FALSE(Play("xxx"));
        EXPECT_FALSE(Play("..")) << "the recovery missed the desktop too";
        EXPECT_TRUE(Stop()) << "nothing on the desktop to close";
    }
}

TEST_F(ISPingerAlertBus, TheStopClosesEveryNoticeOfOurs)
{
    FakeNotificationServer& server = StartServer();
    Begin();
    EXPECT_TRUE(Play("xxx.."));
    // Past the flapping time the recovery notice is left to the desktop: the next
    // outage is a notice of its own.
    m_ms += 6 * 60 * 1000;
    EXPECT_TRUE(Play("xxx"));
    const QList<FakeNotifyCall> calls = server.Notifies();
    // The down notice, its recovery with the same id, and the second outage under a new id. Six
    // minutes lie past the five in which an outage counts as flapping.
    ASSERT_EQ(calls.size(), 3);
    ASSERT_NE(calls[0].id, calls[2].id);
    EXPECT_TRUE(Stop());
    QList<uint> closes = server.Closes();
    // The order of the closes is left open. The expected list relies on the service giving out
    // rising ids.
    std::sort(closes.begin(), closes.end());
    EXPECT_EQ(closes, (QList<uint>{calls[0].id, calls[2].id}));
    EXPECT_TRUE(Stop()) << "nothing left to close";
    // The second Stop() must not close a notice twice.
    EXPECT_EQ(server.Closes().size(), 2);
}

TEST_F(ISPingerAlertBus, AtTheProgramsCloseTheNoticesGoAndNoNewOneComes)
{
    StartServer();
    Begin();
    EXPECT_TRUE(Play("xxx"));
    const uint id = m_server->Notifies().value(0).id;
    // A service that hangs now: the close waits for it only so long.
    m_server.reset();
    // The first service is already gone, since a bus name has one owner at a time. This one takes
    // the calls but leaves them unanswered.
    FakeNotificationServer silent(true);
    ASSERT_TRUE(silent.Registered());
    QElapsedTimer waited;
    waited.start();
    m_notices.CloseAllAtExit();
    EXPECT_TRUE(m_notices.ClosingAtExit());
    // A request still out at the close ends the outage, and another one begins.
    for (const char c : ".." + std::string(40, 'x'))
        Deliver(m_rules.OnRequest(m_ms, c == 'x' ? std::nullopt : std::optional<double>(10)));
    EXPECT_TRUE(WaitUntil([&] { return !m_notices.ClosingAtExit(); }, 10000));
    std::printf("the close waited %lld ms for a hung service\n", static_cast<long long>(waited.elapsed()));
    EXPECT_TRUE(WaitUntil([&] { return !silent.Closes().isEmpty(); }));
    EXPECT_EQ(silent.Closes(), QList<uint>{id}) << "it did get the call";
    // The two answers above end the outage and the next three misses start another, so alerts were
    // delivered during the close. They must be dropped, not sent late.
    EXPECT_TRUE(silent.Notifies().isEmpty()) << "nothing new once closing";
}
