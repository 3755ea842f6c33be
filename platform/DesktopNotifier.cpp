#include "platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QString desktopEntry)
    : m_bus(std::move(bus)), m_desktopEntry(std::move(desktopEntry))
{
}

uint32_t DesktopNotifier::Notify(const Notice& notice)
{
    m_answered = false;
    if (!m_bus.isConnected())
        return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(notice.urgency)},
                            {QStringLiteral("desktop-entry"), m_desktopEntry}};
    call << QStringLiteral("Korvex") << uint(notice.replaces) << m_desktopEntry << notice.summary
         << notice.body << QStringList() << hints << int(notice.expireMs);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return 0;
    m_answered = true;
    return reply.arguments().constFirst().toUInt();
}

bool DesktopNotifier::Close(uint32_t id)
{
    m_answered = false;
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << uint(id);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kTimeoutMs);
    m_answered = reply.type() == QDBusMessage::ReplyMessage;
    return m_answered;
}
