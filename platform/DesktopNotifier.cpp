/*
 * Sends notification calls over D-Bus and reports each answer through a callback. Notify() and
 * Close() build a message and wrap the caller's callback in one that reads the reply; Send()
 * obtains a live connection, makes the asynchronous call and repeats it once if the connection was
 * lost. The connection is opened on demand and replaced when found dead.
 */
#include "platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

QDBusConnection DesktopNotifier::SessionBus(const QString& name)
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

DesktopNotifier::DesktopNotifier(Bus bus, QString desktopEntry, QObject* parent)
    : QObject(parent), m_makeBus(std::move(bus)), m_desktopEntry(std::move(desktopEntry))
{
}

DesktopNotifier::~DesktopNotifier()
{
    Drop();
}

QDBusConnection* DesktopNotifier::Connection()
{
    if (m_bus && !m_bus->isConnected())
        Drop();
    if (!m_bus) {
        m_reached = true;
        // The counter gives each connection a fresh name, ending in -1, then -2: connectToBus()
        // with a name still registered would return the old connection. A failed attempt stays in
        // m_bus until the next call drops it and tries again.
        m_busName = QStringLiteral("korvex-notices-%1-%2").arg(quintptr(this), 0, 16).arg(++m_connections);
        m_bus = m_makeBus(m_busName);
    }
    return m_bus->isConnected() ? &*m_bus : nullptr;
}

// m_bus is only a handle to a connection that Qt keeps by name, so resetting it alone would leave
// ours registered.
void DesktopNotifier::Drop()
{
    if (!m_bus)
        return;
    // Only a connection made under our name is ours to end.
    if (m_bus->name() == m_busName)
        QDBusConnection::disconnectFromBus(m_busName);
    m_bus.reset();
}

void DesktopNotifier::Send(const QDBusMessage& call, std::function<void(const QDBusMessage& reply)> done, bool again)
{
    QDBusConnection* bus = Connection();
    // Without a bus the answer (none) still comes from the event loop: the caller
    // never gets it inside its own call.
    if (!bus) {
        QMetaObject::invokeMethod(this, [done = std::move(done)] { done(QDBusMessage()); }, Qt::QueuedConnection);
        return;
    }
    // Owned by the notifier, so destroying it discards outstanding calls and their callbacks do
    // not run.
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, call, again, name = bus->name(), done = std::move(done)](QDBusPendingCallWatcher* finished) mutable {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                // The bus went away under the call: once more, on a new connection.
                const bool lost = reply.type() == QDBusMessage::ErrorMessage && !QDBusConnection(name).isConnected();
                // An error on a live connection, such as a timeout, goes straight to done; the
                // flag limits a lost call to two attempts.
                if (lost && !again) {
                    Send(call, std::move(done), true);
                    return;
                }
                done(reply);
            });
}

void DesktopNotifier::Notify(const Notice& notice, std::function<void(uint32_t id)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Boxed as uchar so that it travels as a D-Bus byte; a plain int would go out as another type.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(notice.urgency)},
                            {QStringLiteral("desktop-entry"), m_desktopEntry}};
    call << QStringLiteral("Korvex") << uint(notice.replaces) << m_desktopEntry << notice.summary << notice.body
         << QStringList() << hints << int(notice.expireMs);
    Send(call, [done = std::move(done)](const QDBusMessage& reply) {
        // Errors and the empty message sent when there is no bus both fail this test and give 0.
        const bool answered = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1;
        done(answered ? reply.arguments().constFirst().toUInt() : 0);
    });
}

void DesktopNotifier::Close(uint32_t id, std::function<void(bool answered)> done)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << uint(id);
    Send(call, [done = std::move(done)](const QDBusMessage& reply) {
        done(reply.type() == QDBusMessage::ReplyMessage);
    });
}
