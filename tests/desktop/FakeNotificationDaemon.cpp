// A stand-in for the desktop's notification service, a process of its own on the
// tests' private session bus: owns org.freedesktop.Notifications and writes every
// call it gets as one JSON line to its output, before it answers, so that a caller
// that has its answer finds the line already there. "ready" once the name is taken;
// ends when its input closes (the test's end, however it ends). With --silent it
// tells the calls but never answers them, as a hung service.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

namespace {

void Print(const QJsonObject& line)
{
    std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationService(bool silent) : m_silent(silent) {}

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        // As the servers do: a notice that is still there keeps its id, any other gets a new one.
        const uint id = m_open.contains(replacesId) ? replacesId : ++m_lastId;
        m_open.insert(id);
        QJsonObject typedHints;
        // Each value with its type's name; the hints used here are text or whole numbers.
        for (auto it = hints.cbegin(); it != hints.cend(); ++it) {
            const QVariant& value = it.value();
            typedHints.insert(it.key(), QJsonArray{QString::fromLatin1(value.metaType().name()),
                                                   value.typeId() == QMetaType::QString
                                                       ? QJsonValue(value.toString())
                                                       : QJsonValue(value.toLongLong())});
        }
        Print({{"call", "Notify"}, {"appName", appName}, {"replacesId", qint64(replacesId)}, {"appIcon", appIcon},
               {"summary", summary}, {"body", body}, {"actions", QJsonArray::fromStringList(actions)},
               {"hints", typedHints}, {"expireTimeout", expireTimeout}, {"id", qint64(id)}});
        setDelayedReply(m_silent);
        return id;
    }
    void CloseNotification(uint id)
    {
        m_open.remove(id);
        Print({{"call", "CloseNotification"}, {"id", qint64(id)}});
        setDelayedReply(m_silent);
    }
    QStringList GetCapabilities() const { return {QStringLiteral("body")}; }

private:
    const bool m_silent;
    QSet<uint> m_open;
    uint m_lastId = 0;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeNotificationService service(app.arguments().contains(QStringLiteral("--silent")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fputs("no session bus, or the name is taken\n", stderr);
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0)
            app.quit();
    });
    Print({{"call", "ready"}});
    return app.exec();
}

#include "FakeNotificationDaemon.moc"
