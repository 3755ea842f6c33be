#include "support/FakeNotificationServer.h"

#include <QDBusConnection>

namespace {

const QString kConnection = QStringLiteral("korvex-fake-notification-server");
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

uint FakeNotificationService::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                             const QString& summary, const QString& body,
                                             const QStringList& actions, const QVariantMap& hints,
                                             int expireTimeout)
{
    const std::lock_guard lock(m_record.mutex);
    // As the servers do: a notice that is still there keeps its id, any other gets a new one.
    bool open = false;
    for (const FakeNotifyCall& call : m_record.notifies)
        open = open || call.id == replacesId;
    if (m_record.closes.contains(replacesId))
        open = false;
    const uint id = replacesId != 0 && open ? replacesId : ++m_record.lastId;
    m_record.notifies.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

void FakeNotificationService::CloseNotification(uint id)
{
    const std::lock_guard lock(m_record.mutex);
    m_record.closes.append(id);
}

FakeNotificationServer::FakeNotificationServer()
{
    auto* service = new FakeNotificationService(m_record);
    service->moveToThread(&m_thread);
    // Deleted on its own thread as that thread ends: the thread reads it until then.
    QObject::connect(&m_thread, &QThread::finished, service, &QObject::deleteLater);
    m_thread.start();
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
    m_registered = bus.isConnected() && bus.registerObject(kPath, service, QDBusConnection::ExportAllSlots) &&
                   bus.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer()
{
    {
        QDBusConnection bus(kConnection);
        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
    }
    QDBusConnection::disconnectFromBus(kConnection);
    m_thread.quit();
    m_thread.wait();
}

QList<FakeNotifyCall> FakeNotificationServer::Notifies() const
{
    const std::lock_guard lock(m_record.mutex);
    return m_record.notifies;
}

QList<uint> FakeNotificationServer::Closes() const
{
    const std::lock_guard lock(m_record.mutex);
    return m_record.closes;
}
