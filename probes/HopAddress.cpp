/*
 * Converts IPv4 and IPv6 addresses between raw network-order bytes, numeric text and one
 * comparable value.
 */
#include "probes/HopAddress.h"

#include <arpa/inet.h>
#include <cstring>

HopAddress HopAddress::V4(uint32_t networkOrder)
{
    HopAddress a;
    a.family = Family::V4;
    // The other twelve bytes stay zero, so equal IPv4 addresses also compare equal under the
    // defaulted operator.
    std::memcpy(a.bytes.data(), &networkOrder, 4);
    return a;
}

HopAddress HopAddress::V6(const std::array<uint8_t, 16>& bytes)
{
    HopAddress a;
    a.family = Family::V6;
    a.bytes = bytes;
    return a;
}

HopAddress HopAddress::FromText(const QString& text)
{
    const QByteArray ascii = text.toLatin1();
    HopAddress a;
    in_addr v4;
    if (inet_pton(AF_INET, ascii.constData(), &v4) == 1)
        return V4(v4.s_addr);
    // Only a successful parse sets the family; otherwise the result stays None.
    if (inet_pton(AF_INET6, ascii.constData(), a.bytes.data()) == 1)
        a.family = Family::V6;
    return a;
}

QString HopAddress::ToString() const
{
    // With family None this stays empty, and so does the returned string.
    char text[INET6_ADDRSTRLEN] = {};
    if (family == Family::V4)
        inet_ntop(AF_INET, bytes.data(), text, sizeof text);
    else if (family == Family::V6)
        inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    return QString::fromLatin1(text);
}
