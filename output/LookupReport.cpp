/*
 * Turns a resolved host entry into ready RTF rows, running names through HostLinkField and
 * addresses through InetNtoa; an entry without addresses simply has no address row.
 */
#include "output/LookupReport.h"

#include "output/RtfEscape.h"
#include "output/TextFormat.h"
#include "platform/InetAddr.h"
#include "resources/StringTable.h"

#include <QUrl>

QString HostLinkField(const QString& name)
{
    // Percent-encoding leaves plain ASCII, so fromLatin1 loses nothing; a blank becomes %20.
    const QString target = QString::fromLatin1(QUrl::toPercentEncoding(name));
    return FillTemplate(kTplHostLink, {RtfEscape(target), RtfEscape(name)});
}

QStringList LookupReportRows(const HostEntry& entry)
{
    QStringList rows;
    rows << FillTemplate(kTplLookupLinkRow,
                         {QStringLiteral("Official Name:"), HostLinkField(entry.name)});
    if (!entry.addresses.isEmpty()) {
        const QString label = entry.addresses.size() > 1 ? QStringLiteral("IP addresses:")
                                                         : QStringLiteral("IP address:");
        rows << FillTemplate(kTplLookupRow, {label, InetNtoa(entry.addresses.first())});
    }
    // Further addresses use the open template when alias rows follow; with three addresses and no
    // alias, the second and third both use the closed one.
    const int continuation = entry.aliases.isEmpty() ? kTplLookupRowClosed : kTplLookupRowOpen;
    for (qsizetype i = 1; i < entry.addresses.size(); ++i)
        rows << FillTemplate(continuation, {QString(), InetNtoa(entry.addresses[i])});
    for (const QString& alias : entry.aliases)
        rows << FillTemplate(kTplLookupLinkRow, {QStringLiteral("Alias:"), HostLinkField(alias)});
    return rows;
}
