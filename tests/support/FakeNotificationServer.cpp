#include "support/FakeNotificationServer.h"

#include <QDBusConnection>
#include <QMutexLocker>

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
    QMutexLocker lock(&m_mutex);
    // As the servers do: a notice that is still there keeps its id, any other gets a new one.
    bool open = false;
    for (const FakeNotifyCall& call : m_notifies)
        open = open || call.id == replacesId;
    if (m_closes.contains(replacesId))
        open = false;
    const uint id = replacesId != 0 && open ? replacesId : ++m_lastId;
    m_notifies.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

void FakeNotificationService::CloseNotification(uint id)
{
    QMutexLocker lock(&m_mutex);
    m_closes.append(id);
}

FakeNotificationServer::FakeNotificationServer()
{
    m_service = new FakeNotificationService;
    m_service->moveToThread(&m_thread);
    m_thread.start();
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
    m_registered = bus.isConnected() && bus.registerObject(kPath, m_service, QDBusConnection::ExportAllSlots) &&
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
    delete m_service;
}

QList<FakeNotifyCall> FakeNotificationServer::Notifies() const
{
    QMutexLocker lock(&m_service->m_mutex);
    return m_service->m_notifies;
}

QList<uint> FakeNotificationServer::Closes() const
{
    QMutexLocker lock(&m_service->m_mutex);
    return m_service->m_closes;
}
