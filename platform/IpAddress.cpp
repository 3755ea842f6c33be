/*
 * Keeps an address of either family in one 16-byte array, most significant byte first, and
 * converts it from and to text, integers and socket addresses. Parse chooses the family by the
 * look of the text, leaves IPv4 to ParseInetAddr and IPv6 to inet_pton, and ends in the same
 * factories the callers use. V4 and V4Network read the first four bytes back in host and network
 * order, and ToSockaddr builds on them.
 */
#include "platform/IpAddress.h"

#include "platform/InetAddr.h"

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

// The unused twelve bytes and the scope stay zero, so equal IPv4 addresses are equal member by
// member, as the defaulted comparison needs.
IpAddress IpAddress::FromV4(uint32_t hostOrder)
{
    IpAddress a;
    a.m_family = Family::V4;
    a.m_bytes[0] = uint8_t(hostOrder >> 24);
    a.m_bytes[1] = uint8_t(hostOrder >> 16);
    a.m_bytes[2] = uint8_t(hostOrder >> 8);
    a.m_bytes[3] = uint8_t(hostOrder);
    return a;
}

IpAddress IpAddress::FromV4Network(uint32_t networkOrder)
{
    return FromV4(ntohl(networkOrder));
}

IpAddress IpAddress::FromV6(const std::array<uint8_t, 16>& bytes, uint32_t scopeId)
{
    IpAddress a;
    a.m_family = Family::V6;
    a.m_bytes = bytes;
    a.m_scope = scopeId;
    return a;
}

IpAddress IpAddress::FromSockaddr(const sockaddr* address)
{
    if (!address)
        return {};
    if (address->sa_family == AF_INET) {
        sockaddr_in in;
        // Copied rather than cast, as the caller's buffer need not be aligned for sockaddr_in. It
        // must hold the whole structure of its family, since that many bytes are read.
        std::memcpy(&in, address, sizeof(in));
        return FromV4Network(in.sin_addr.s_addr);
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, address, sizeof(in6));
        std::array<uint8_t, 16> bytes;
        std::memcpy(bytes.data(), &in6.sin6_addr, 16);
        return FromV6(bytes, in6.sin6_scope_id);
    }
    return {};
}

std::optional<IpAddress> IpAddress::Parse(QStringView text)
{
    // A colon or an opening bracket makes the text IPv6; the rest is read as IPv4, so "10.1"
    // becomes 10.0.0.1.
    const bool bracketed = text.startsWith(u'[');
    if (!bracketed && !text.contains(u':')) {
        for (QChar c : text) {
            // Refused before toLatin1, which would otherwise turn characters it cannot hold into
            // others.
            if (c.unicode() >= 0x80)
                return std::nullopt;
        }
        const std::optional<uint32_t> v4 = ParseInetAddr(text.toLatin1());
        if (!v4)
            return std::nullopt;
        return FromV4Network(*v4);
    }
    // The longest text that can be one: 45 characters of address, a zone of an
    // interface name, brackets.
    constexpr qsizetype kLongest = INET6_ADDRSTRLEN - 1 + 1 + IF_NAMESIZE - 1 + 2;
    if (text.size() > kLongest)
        return std::nullopt;
    if (bracketed) {
        // "[::1]:80" names a port as well: no host.
        if (text.size() < 2 || !text.endsWith(u']'))
            return std::nullopt;
        text = text.mid(1, text.size() - 2);
    }
    for (QChar c : text) {
        // Also keeps out an embedded NUL, at which inet_pton and if_nametoindex would stop reading
        // and accept the text before it.
        if (c.unicode() >= 0x80 || c.unicode() <= 0x20)
            return std::nullopt;
    }
    const QByteArray latin = text.toLatin1();
    const qsizetype percent = latin.indexOf('%');
    const QByteArray literal = percent < 0 ? latin : latin.left(percent);
    in6_addr address;
    if (inet_pton(AF_INET6, literal.constData(), &address) != 1)
        return std::nullopt;
    uint32_t scope = 0;
    if (percent >= 0) {
        const QByteArray zone = latin.mid(percent + 1);
        // IF_NAMESIZE counts the terminating NUL, so a name has at most IF_NAMESIZE - 1
        // characters.
        if (zone.isEmpty() || zone.size() >= IF_NAMESIZE)
            return std::nullopt;
        bool number = false;
        scope = zone.toUInt(&number);
        // The first character is checked because toUInt also takes a sign: "+2" is looked up as a
        // name. A number is taken without asking whether an interface has it, and "%0" gives the
        // same address as no zone.
        if (!number || zone.front() < '0' || zone.front() > '9') {
            scope = if_nametoindex(zone.constData());
            if (scope == 0)
                return std::nullopt;
        }
    }
    std::array<uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &address, 16);
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        // The IPv4 address itself: sent as IPv6, the echo would follow a default
        // route out instead of reaching it.
        if (percent >= 0)
            return std::nullopt;
        return FromV4(uint32_t(bytes[12]) << 24 | uint32_t(bytes[13]) << 16 | uint32_t(bytes[14]) << 8 | bytes[15]);
    }
    // A zone only where the address needs one to be sent at all (link-local, and
    // interface- or link-scoped multicast); elsewhere the system would ignore it.
    const bool scoped = IN6_IS_ADDR_LINKLOCAL(&address) || IN6_IS_ADDR_MC_NODELOCAL(&address)
                        || IN6_IS_ADDR_MC_LINKLOCAL(&address);
    if (percent >= 0 && !scoped)
        return std::nullopt;
    return FromV6(bytes, scope);
}

QString IpAddress::ToString() const
{
    if (m_family == Family::V4)
        return QStringLiteral("%1.%2.%3.%4").arg(m_bytes[0]).arg(m_bytes[1]).arg(m_bytes[2]).arg(m_bytes[3]);
    if (m_family != Family::V6)
        return QString();
    char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 1];
    if (!inet_ntop(AF_INET6, m_bytes.data(), text, sizeof(text)))
        return QString();
    QString result = QString::fromLatin1(text);
    if (m_scope != 0) {
        char name[IF_NAMESIZE];
        result += u'%';
        result += if_indextoname(m_scope, name) ? QString::fromLatin1(name) : QString::number(m_scope);
    }
    return result;
}

uint32_t IpAddress::V4() const
{
    if (m_family != Family::V4)
        return 0;
    return uint32_t(m_bytes[0]) << 24 | uint32_t(m_bytes[1]) << 16 | uint32_t(m_bytes[2]) << 8 | m_bytes[3];
}

uint32_t IpAddress::V4Network() const
{
    return htonl(V4());
}

unsigned IpAddress::ToSockaddr(sockaddr_storage* out) const
{
    // Clearing the whole storage leaves no stale bytes behind the shorter structure. The port
    // stays 0 in both families.
    std::memset(out, 0, sizeof(*out));
    if (m_family == Family::V4) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = V4Network();
        std::memcpy(out, &in, sizeof(in));
        return sizeof(in);
    }
    if (m_family == Family::V6) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        std::memcpy(&in6.sin6_addr, m_bytes.data(), 16);
        in6.sin6_scope_id = m_scope;
        std::memcpy(out, &in6, sizeof(in6));
        return sizeof(in6);
    }
    return 0;
}

IpAddress IpAddress::Plus(uint64_t n) const
{
    IpAddress result = *this;
    const int last = m_family == Family::V4 ? 3 : 15;
    if (m_family == Family::None)
        return result;
    unsigned carry = 0;
    for (int i = last; i >= 0 && (n || carry); --i) {
        // At most 255 + 255 + 1 = 511, so the carry is 0 or 1.
        const unsigned sum = unsigned(result.m_bytes[i]) + unsigned(n & 0xff) + carry;
        result.m_bytes[i] = uint8_t(sum);
        carry = sum >> 8;
        n >>= 8;
    }
    return result;
}

size_t IpAddress::Hash() const
{
    // FNV-1a over what makes the address: cheap and spreads neighbouring addresses.
    uint64_t h = 1469598103934665603ull ^ uint8_t(m_family);
    const int length = m_family == Family::V6 ? 16 : 4;
    for (int i = 0; i < length; ++i)
        h = (h ^ m_bytes[i]) * 1099511628211ull;
    // Mixed in because the comparison includes the scope: the same link-local address on two
    // interfaces is two addresses.
    h = (h ^ m_scope) * 1099511628211ull;
    return size_t(h);
}
