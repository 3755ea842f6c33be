#include "support/PrivateSessionBus.h"

#include <QStandardPaths>

PrivateSessionBus::PrivateSessionBus()
    : m_oldAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS")), m_oldMark(qgetenv("KORVEX_TEST_BUS"))
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is missing: run scripts/setup.sh");
        return;
    }
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(daemon, {QStringLiteral("--config-file=" KORVEX_TEST_BUS_CONFIG), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(30000)) {
    }
    const QByteArray address = m_daemon.readLine().trimmed();
    if (address.isEmpty()) {
        m_error = QStringLiteral("no session bus starts here: ") + m_daemon.errorString();
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("KORVEX_TEST_BUS", "1");
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }
    for (const auto& [name, old] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", m_oldAddress},
                                    std::pair{"KORVEX_TEST_BUS", m_oldMark}}) {
        if (old.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, old);
    }
}
