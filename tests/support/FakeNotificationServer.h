#pragma once
// A stand-in for the desktop's notification service on the test's own session
// bus: it owns org.freedesktop.Notifications on a connection and a thread of its
// own (a caller blocked on the UI thread is still answered) and records every call.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <mutex>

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

// What the service was asked; written on the server's thread, read by the test.
struct FakeNotificationRecord {
    std::mutex mutex;
    QList<FakeNotifyCall> notifies;
    QList<uint> closes;
    uint lastId = 0;
};

// The object on the bus; lives on the server's thread.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationService(FakeNotificationRecord& record) : m_record(record) {}

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities() const { return {QStringLiteral("body")}; }

private:
    FakeNotificationRecord& m_record;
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
    mutable FakeNotificationRecord m_record;
    QThread m_thread;
    bool m_registered = false;
};
