#include "platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotifier::DesktopNotifier(Bus bus, QString desktopEntry, QObject* parent)
    : QObject(parent), m_makeBus(std::move(bus)), m_desktopEntry(std::move(desktopEntry))
{
}

QDBusConnection& DesktopNotifier::Connection()
{
    if (!m_bus)
        m_bus = m_makeBus();
    return *m_bus;
}

void DesktopNotifier::Send(const QDBusMessage& call, std::function<void(const QDBusMessage& reply)> done)
{
    // Without a bus the answer (none) still comes from the event loop: the caller
    // never gets it inside its own call.
    if (!Connection().isConnected()) {
        QMetaObject::invokeMethod(this, [done = std::move(done)] { done(QDBusMessage()); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                done(finished->reply());
            });
}

void DesktopNotifier::Notify(const Notice& notice, std::function<void(uint32_t id)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(notice.urgency)},
                            {QStringLiteral("desktop-entry"), m_desktopEntry}};
    call << QStringLiteral("Korvex") << uint(notice.replaces) << m_desktopEntry << notice.summary << notice.body
         << QStringList() << hints << int(notice.expireMs);
    Send(call, [done = std::move(done)](const QDBusMessage& reply) {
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
