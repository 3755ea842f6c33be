// Desktop notices over a private session bus: what reaches a notification service,
// and what the caller learns when none answers.
#include "platform/DesktopNotifier.h"

#include "support/FakeNotificationServer.h"
#include "support/PrivateSessionBus.h"
#include "support/QStringPrinter.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The id a notice got, once its answer came.
std::optional<uint32_t> Notified(DesktopNotifier& notifier, const DesktopNotifier::Notice& notice)
{
    // Empty means no answer so far, while 0 is an answer: the notice was not delivered. A plain
    // integer could not tell the two apart.
    std::optional<uint32_t> id;
    notifier.Notify(notice, [&](uint32_t given) { id = given; });
    EXPECT_FALSE(id) << "the answer comes from the event loop, not inside the call";
    EXPECT_TRUE(WaitUntil([&] { return id.has_value(); }));
    return id;
}

// Like Notified, with the outcome as a bool: an empty result means the callback never came, false
// that the notice was not closed.
std::optional<bool> Closed(DesktopNotifier& notifier, uint32_t id)
{
    std::optional<bool> answered;
    notifier.Close(id, [&](bool given) { answered = given; });
    EXPECT_FALSE(answered);
    EXPECT_TRUE(WaitUntil([&] { return answered.has_value(); }));
    return answered;
}

} // namespace

TEST(DesktopNotifier, NotifyReplaceAndClose)
{
    if (!FakeNotificationServer::OnTestBus())
        GTEST_SKIP() << "only on the private bus of tests/desktop/bus-session.sh";
    FakeNotificationServer server;
    ASSERT_TRUE(server.Registered());
    DesktopNotifier notifier;
    // The connection is made on first use, so constructing a notifier does not touch the bus.
    EXPECT_FALSE(notifier.BusReached()) << "nothing asked yet: no bus";

    DesktopNotifier::Notice notice;
    notice.summary = QStringLiteral("gw <1> & co is not answering");
    notice.body = QStringLiteral("No answer to 3 requests in a row.");
    notice.urgency = 2;
    // A missing answer becomes 0 here and fails the next check, just as a refused notice does.
    const uint32_t id = Notified(notifier, notice).value_or(0);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(notifier.BusReached());

    notice.summary = QStringLiteral("gw answers again");
    notice.urgency = 1;
    // Naming the earlier id asks the service to update that notice in place, so the answer must be
    // the same id again.
    notice.replaces = id;
    EXPECT_EQ(Notified(notifier, notice), id);
    EXPECT_EQ(Closed(notifier, id), true);

    const QList<FakeNotifyCall> calls = server.Notifies();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].appName, "Korvex");
    // Zero stands for a new notice that replaces none.
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[0].appIcon, "korvex");
    EXPECT_EQ(calls[0].summary, "gw <1> & co is not answering") << "the summary is never markup";
    EXPECT_EQ(calls[0].body, "No answer to 3 requests in a row.");
    EXPECT_TRUE(calls[0].actions.isEmpty());
    // In the notification protocol -1 leaves the display time to the service.
    EXPECT_EQ(calls[0].expireTimeout, -1);
    // The type is checked apart from the value because toInt would convert an int just as well and
    // hide a wrong type on the wire.
    const QVariant urgency = calls[0].hints.value("urgency");
    EXPECT_EQ(urgency.metaType(), QMetaType::fromType<uchar>()) << "a byte, as the protocol wants";
    EXPECT_EQ(urgency.toInt(), 2);
    EXPECT_EQ(calls[0].hints.value("desktop-entry").toString(), "korvex");
    EXPECT_EQ(calls[1].replacesId, id);
    EXPECT_EQ(calls[1].hints.value("urgency").toInt(), 1);
    EXPECT_EQ(server.Closes(), QList<uint>{id});
}

TEST(DesktopNotifier, WithoutAServiceTheCallerHearsSo)
{
    if (!FakeNotificationServer::OnTestBus())
        GTEST_SKIP() << "only on the private bus of tests/desktop/bus-session.sh";
    DesktopNotifier onBus;
    // The name belongs to no open connection, so this notifier gets a disconnected bus, while
    // onBus reaches a bus on which no service is registered yet.
    DesktopNotifier offBus([](const QString&) { return QDBusConnection(QStringLiteral("no such connection")); });
    // Both kinds of failure must look alike to the caller: id 0 for a notice and false for a
    // close.
    for (DesktopNotifier* notifier : {&onBus, &offBus}) {
        EXPECT_EQ(Notified(*notifier, {QStringLiteral("s"), QStringLiteral("b")}), 0u);
        EXPECT_EQ(Closed(*notifier, 7), false);
    }

    // A hung service: no answer within the timeout counts as none.
    FakeNotificationServer silent(true);
    // Registered only after the loop above, which needs the bus to be without a service.
    ASSERT_TRUE(silent.Registered());
    EXPECT_EQ(Notified(onBus, {QStringLiteral("s"), QStringLiteral("b")}), 0u);
    EXPECT_EQ(Closed(onBus, 7), false);
    // Shows that the 0 came from the missing answer and not from a call that never arrived.
    EXPECT_EQ(silent.Notifies().size(), 1) << "it did get the call";
}

TEST(DesktopNotifier, AfterTheBusRestartsNoticesGoThroughAgain)
{
    if (!FakeNotificationServer::OnTestBus())
        GTEST_SKIP() << "only on the private bus of tests/desktop/bus-session.sh";
    // A bus of the test's own, which can be stopped and started without disturbing the one the
    // other tests use.
    PrivateSessionBus bus;
    if (!bus.Started())
        GTEST_SKIP() << bus.Error().toStdString();
    const QString address = bus.Address();
    // The address is captured once, so notices can only get through after a restart if the bus
    // listens at the same address again. The notifier supplies the connection name.
    DesktopNotifier notifier([address](const QString& name) { return QDBusConnection::connectToBus(address, name); });
    const DesktopNotifier::Notice notice{QStringLiteral("gw is not answering"), QStringLiteral("b")};
    auto server = std::make_unique<FakeNotificationServer>();
    ASSERT_TRUE(server->Registered());
    EXPECT_NE(Notified(notifier, notice).value_or(0), 0u);

    // While no bus runs, the caller hears that nothing was delivered.
    bus.Stop();
    EXPECT_EQ(Notified(notifier, notice), 0u);
    EXPECT_EQ(Closed(notifier, 1), false);
    ASSERT_TRUE(bus.Start());
    // A service's registration ends with the bus it was made on, so each new bus needs a new
    // server object.
    server = std::make_unique<FakeNotificationServer>();
    ASSERT_TRUE(server->Registered());
    const uint32_t id = Notified(notifier, notice).value_or(0);
    EXPECT_NE(id, 0u) << "a new connection to the new bus";
    EXPECT_EQ(Closed(notifier, id), true);

    // A restart between two calls: the first call after it goes through as well.
    bus.Stop();
    server.reset();
    ASSERT_TRUE(bus.Start());
    server = std::make_unique<FakeNotificationServer>();
    ASSERT_TRUE(server->Registered());
    EXPECT_NE(Notified(notifier, notice).value_or(0), 0u);
    // The notice arrives exactly once: recovering from the restart must not send it twice.
    EXPECT_EQ(server->Notifies().size(), 1);
}
