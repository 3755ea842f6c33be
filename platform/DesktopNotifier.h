#pragma once
// Desktop notifications through the freedesktop notification service on the
// session bus (org.freedesktop.Notifications). The bus is reached at the first
// call, never before, so a program that gives no notice never connects to it. Calls
// never wait: each answer comes back on the caller's thread through the event loop,
// at the latest after kTimeoutMs (a hung service then counts as none). A bus that
// went away (a restart of the session bus) is connected to afresh at the next call;
// a call that the lost connection took is tried once more on the new one.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 3000;

    struct Notice {
        QString summary;       // plain text
        // Plain text. Servers may read the body as markup: keep outside text (a host
        // name) in the summary, which they never do.
        QString body;
        uint8_t urgency = 1;   // 0 low, 1 normal, 2 critical
        uint32_t replaces = 0; // the id of a notice to update in place; 0 for a new one
        int32_t expireMs = -1; // -1: as the server likes
    };

    // Makes a new connection to the bus under the given connection name.
    using Bus = std::function<QDBusConnection(const QString& name)>;
    // The session bus, a connection of its own: Qt's shared one stays dead once
    // its bus is gone.
    static QDBusConnection SessionBus(const QString& name);

    // The desktop entry names the installed korvex.desktop and serves as icon name.
    explicit DesktopNotifier(Bus bus = &DesktopNotifier::SessionBus, QString desktopEntry = QStringLiteral("korvex"),
                             QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // Shows the notice; done gets its id (used to replace or close it), 0 when no
    // service answered.
    void Notify(const Notice& notice, std::function<void(uint32_t id)> done);
    // Takes the notice away; done learns whether a service answered.
    void Close(uint32_t id, std::function<void(bool answered)> done);

    // Another bus from the next connection on (tests); only before any call.
    void SetBus(Bus bus) { m_makeBus = std::move(bus); }
    // Whether a call has asked for the bus yet.
    bool BusReached() const { return m_reached; }

private:
    QDBusConnection* Connection();
    void Drop();
    void Send(const QDBusMessage& call, std::function<void(const QDBusMessage& reply)> done, bool again = false);

    Bus m_makeBus;
    std::optional<QDBusConnection> m_bus;
    QString m_busName;   // of m_bus, as asked for
    int m_connections = 0;
    bool m_reached = false;
    QString m_desktopEntry;
};
