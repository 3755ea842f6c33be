#pragma once
// Desktop notifications through the freedesktop notification service on the
// session bus (org.freedesktop.Notifications). Calls block the calling thread for
// at most kTimeoutMs; with no service on the bus they fail at once. Whether the
// last call reached a service tells the caller when to fall back (the tray balloon).
#include <QDBusConnection>
#include <QString>

#include <cstdint>

class DesktopNotifier {
public:
    static constexpr int kTimeoutMs = 1000;

    struct Notice {
        QString summary;       // plain text
        // Plain text. Servers may read the body as markup: keep outside text (a host
        // name) in the summary, which they never do.
        QString body;
        uint8_t urgency = 1;   // 0 low, 1 normal, 2 critical
        uint32_t replaces = 0; // the id of a notice to update in place; 0 for a new one
        int32_t expireMs = -1; // -1: as the server likes
    };

    // The desktop entry names the installed korvex.desktop and serves as icon name.
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QString desktopEntry = QStringLiteral("korvex"));

    // Shows the notice; its id (used to replace or close it), 0 when no service answered.
    uint32_t Notify(const Notice& notice);
    // Takes the notice away; false when no service answered.
    bool Close(uint32_t id);

    // Whether the last call was answered by a service.
    bool ServiceAnswered() const { return m_answered; }

private:
    QDBusConnection m_bus;
    QString m_desktopEntry;
    bool m_answered = false;
};
