#pragma once
// A session bus of the test's own for a test that cannot run under
// tests/desktop/bus-session.sh (a network test runs under testnet.sh), or that stops
// and starts its bus: a dbus-daemon with that script's configuration on a socket
// path of its own, named in this process's environment (and its children's) while
// the object lives. Make it before anything asks for the session bus.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    // Whether the bus runs; else why not.
    bool Started() const { return m_error.isEmpty(); }
    const QString& Error() const { return m_error; }
    // Where it listens, the same after a restart.
    QString Address() const { return QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus")); }

    // The daemon ends, and every connection to it with it; Start brings up a new
    // one at the same address.
    void Stop();
    bool Start();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_error;
    QByteArray m_oldAddress;
    QByteArray m_oldMark;
};
