/*
 * Puts ICMP or ICMPv6, chosen by the family, into the first line and appends
 * EchoSocketFailureHint's text for the errno.
 */
#include "cli/CliSocketFailure.h"

#include "platform/EchoService.h"

QString CliNoEchoSocketMessage(IpAddress::Family family, int error)
{
    const QString protocol = family == IpAddress::Family::V6 ? QStringLiteral("ICMPv6") : QStringLiteral("ICMP");
    return QStringLiteral("no %1 echo socket opens for this user.\n").arg(protocol) + EchoSocketFailureHint(error);
}
