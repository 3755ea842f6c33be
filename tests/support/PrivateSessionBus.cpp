/*
 * Starts a dbus-daemon and points the environment at it, then restores the old values at the end.
 * Start and Stop can alternate on one object, since the address depends only on m_dir; the
 * environment is set only in the constructor, after a successful start.
 */
#include "support/PrivateSessionBus.h"

#include <QStandardPaths>

PrivateSessionBus::PrivateSessionBus()
    : m_oldAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS")), m_oldMark(qgetenv("KORVEX_TEST_BUS"))
{
    if (Start()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", Address().toUtf8());
        qputenv("KORVEX_TEST_BUS", "1");
    }
}

bool PrivateSessionBus::Start()
{
    // A restart must not keep the error of an earlier attempt, as Started looks only at m_error.
    m_error.clear();
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is missing: run scripts/setup.sh");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the bus socket");
        return false;
    }
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --nofork keeps the daemon as the direct child, so that Stop signals the right process.
    m_daemon.start(daemon, {QStringLiteral("--config-file=" KORVEX_TEST_BUS_CONFIG), QStringLiteral("--nofork"),
                            QStringLiteral("--address=") + Address(), QStringLiteral("--print-address=1")});
    // The address is printed once the daemon listens.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(30000)) {
    }
    // An empty line covers a failed launch, an early exit and the timeout alike.
    if (m_daemon.readLine().trimmed().isEmpty()) {
        m_error = QStringLiteral("no session bus starts here: ") + m_daemon.errorString();
        return false;
    }
    return true;
}

void PrivateSessionBus::Stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    // SIGTERM: the daemon removes its socket, so that the next one can take the path.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(10000))
        m_daemon.kill();
    m_daemon.waitForFinished();
}

PrivateSessionBus::~PrivateSessionBus()
{
    Stop();
    for (const auto& [name, old] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", m_oldAddress},
                                    std::pair{"KORVEX_TEST_BUS", m_oldMark}}) {
        // qgetenv returns an empty array for an unset variable, so an empty old value means
        // removing it.
        if (old.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, old);
    }
}
