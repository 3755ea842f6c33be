/*
 * Runs a helper process and rebuilds the calls it reports as JSON lines on its standard output.
 * The constructor waits for the first line, which settles m_registered; Notifies and Closes then
 * read on demand, and what they parse piles up in the mutable members.
 */
#include "support/FakeNotificationServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>

FakeNotificationServer::FakeNotificationServer(bool silent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(KORVEX_FAKE_NOTIFICATION_DAEMON),
                    silent ? QStringList{QStringLiteral("--silent")} : QStringList());
    // The first line is "ready" once the name is taken; a daemon without a bus ends.
    while (m_process.canReadLine() || m_process.waitForReadyRead(30000)) {
        // Data may arrive without a complete line; wait on until there is one.
        if (!m_process.canReadLine())
            continue;
        m_registered = m_process.readLine().contains("\"ready\"");
        break;
    }
}

FakeNotificationServer::~FakeNotificationServer()
{
    // The write channel closes first, then the process has ten seconds to end before it is killed.
    // The last wait returns at once if it has already ended.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished();
}

void FakeNotificationServer::Read() const
{
    // Every line of an answered call is in the pipe already: take what is there.
    while (m_process.waitForReadyRead(0)) {
    }
    // Output can stop in the middle of a line. The tail stays in m_partial until a later read
    // completes it.
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        // A line that does not parse gives an empty object, matches neither call name and is
        // skipped.
        const QJsonObject line = QJsonDocument::fromJson(m_partial.left(end)).object();
        m_partial.remove(0, end + 1);
        if (line.value("call") == QLatin1String("CloseNotification")) {
            m_closes.append(uint(line.value("id").toInteger()));
            continue;
        }
        if (line.value("call") != QLatin1String("Notify"))
            continue;
        FakeNotifyCall call;
        call.appName = line.value("appName").toString();
        call.replacesId = uint(line.value("replacesId").toInteger());
        call.appIcon = line.value("appIcon").toString();
        call.summary = line.value("summary").toString();
        call.body = line.value("body").toString();
        for (const QJsonValue& action : line.value("actions").toArray())
            call.actions << action.toString();
        const QJsonObject hints = line.value("hints").toObject();
        for (auto it = hints.begin(); it != hints.end(); ++it) {
            // JSON keeps no exact integer types, so each hint comes as a pair of type name and
            // value: ["uint", 5] is converted back from a plain JSON number to a uint 5.
            const QJsonArray typed = it.value().toArray();
            QVariant value = typed.at(1).toVariant();
            value.convert(QMetaType::fromName(typed.at(0).toString().toLatin1()));
            call.hints.insert(it.key(), value);
        }
        call.expireTimeout = line.value("expireTimeout").toInt();
        call.id = uint(line.value("id").toInteger());
        m_notifies.append(call);
    }
}

QList<FakeNotifyCall> FakeNotificationServer::Notifies() const
{
    Read();
    return m_notifies;
}

QList<uint> FakeNotificationServer::Closes() const
{
    Read();
    return m_closes;
}
