#pragma once
// A session bus of the test's own for a test that cannot run under
// tests/desktop/bus-session.sh (a network test runs under testnet.sh): a dbus-daemon
// with that script's configuration, named in this process's environment (and its
// children's) while the object lives. Make it before anything asks for the session bus.
#include <QByteArray>
#include <QProcess>
#include <QString>

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    // Whether the bus runs; else why not.
    bool Started() const { return m_error.isEmpty(); }
    const QString& Error() const { return m_error; }

private:
    QProcess m_daemon;
    QString m_error;
    QByteArray m_oldAddress;
    QByteArray m_oldMark;
};
