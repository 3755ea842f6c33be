#pragma once
// A stand-in for the desktop's notification service on the test's own session
// bus: it owns org.freedesktop.Notifications on a connection and a thread of its
// own (a caller blocked on the UI thread is still answered) and records every call.
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

// One recorded Notify call.
struct FakeNotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    uint id = 0;   // what the server answered
};

// The object on the bus; lives on the server's thread.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    mutable QMutex m_mutex;
    QList<FakeNotifyCall> m_notifies;
    QList<uint> m_closes;
    uint m_lastId = 0;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities() const { return {QStringLiteral("body")}; }
};

class FakeNotificationServer {
public:

    // Whether the test runs on the private bus of tests/desktop/bus-session.sh: a
    // test that would take the service name on the user's own bus skips instead.
    static bool OnTestBus() { return qEnvironmentVariable("KORVEX_TEST_BUS") == QLatin1String("1"); }

    FakeNotificationServer();
    ~FakeNotificationServer();

    // Whether the service name was taken (false: no session bus).
    bool Registered() const { return m_registered; }
    QList<FakeNotifyCall> Notifies() const;
    QList<uint> Closes() const;

private:
    QThread m_thread;
    FakeNotificationService* m_service = nullptr;
    bool m_registered = false;
};
