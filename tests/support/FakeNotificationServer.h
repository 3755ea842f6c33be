#pragma once
// A stand-in for the desktop's notification service on the test's own session bus:
// a process of its own (tests/desktop/FakeNotificationDaemon.cpp) that owns
// org.freedesktop.Notifications and tells every call it got. Out of the test's
// process, its bus objects share no memory with the code under test.
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One recorded Notify call.
struct FakeNotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;   // each value of the type that came over the bus
    int expireTimeout = 0;
    uint id = 0;   // what the server answered
};

class FakeNotificationServer {
public:
    // Whether the test runs on the private bus of tests/desktop/bus-session.sh: a
    // test that would take the service name on the user's own bus skips instead.
    static bool OnTestBus() { return qEnvironmentVariable("KORVEX_TEST_BUS") == QLatin1String("1"); }

    // A silent one takes every call and answers none, as a hung service.
    explicit FakeNotificationServer(bool silent = false);
    ~FakeNotificationServer();

    // Whether the service name was taken (false: no session bus).
    bool Registered() const { return m_registered; }
    // The calls taken so far: each is told before its answer goes.
    QList<FakeNotifyCall> Notifies() const;
    QList<uint> Closes() const;

private:
    void Read() const;

    mutable QProcess m_process;
    mutable QByteArray m_partial;
    mutable QList<FakeNotifyCall> m_notifies;
    mutable QList<uint> m_closes;
    bool m_registered = false;
};
