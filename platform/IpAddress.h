#pragma once
// One address of either family: what the echo engine, its callers and the ranges
// carry. A plain value (24 bytes, no allocation), ordered IPv4 before IPv6 and then
// numerically, so a sorted list reads in address order.
#include <QString>
#include <QStringView>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

struct sockaddr;
struct sockaddr_storage;

class IpAddress {
public:
    enum class Family : uint8_t { None, V4, V6 };

    IpAddress() = default;   // no address (Family::None)
    static IpAddress FromV4(uint32_t hostOrder);
    static IpAddress FromV4Network(uint32_t networkOrder);
    static IpAddress FromV6(const std::array<uint8_t, 16>& bytes, uint32_t scopeId = 0);
    // An AF_INET or AF_INET6 socket address; no address for any other family.
    static IpAddress FromSockaddr(const sockaddr* address);

    // IPv4 in every form InetAddr reads (a.b.c.d, a.b.c, a.b, a; octal and hex parts;
    // trailing white space), 255.255.255.255 included. IPv6 in any form inet_pton
    // reads (compressed, with an IPv4 tail), optionally in brackets (without a port),
    // with a zone after '%' where the address needs one (link-local, interface- and
    // link-scoped multicast): an interface name that exists here or a number. An
    // IPv4-mapped address (::ffff:a.b.c.d) is the IPv4 address. nullopt for anything
    // else.
    static std::optional<IpAddress> Parse(QStringView text);

    // Dotted decimal; IPv6 in its compressed form (RFC 5952), with "%zone" when it has
    // a scope (the interface's name, or the number when no interface has it).
    QString ToString() const;

    Family family() const { return m_family; }
    bool IsNull() const { return m_family == Family::None; }
    bool IsV4() const { return m_family == Family::V4; }
    bool IsV6() const { return m_family == Family::V6; }
    // 0 unless IPv4.
    uint32_t V4() const;
    uint32_t V4Network() const;
    // IPv6: the 16 bytes; IPv4: the four bytes first, then zeros.
    const std::array<uint8_t, 16>& Bytes() const { return m_bytes; }
    uint32_t ScopeId() const { return m_scope; }

    // Fills *out for sendto; returns its length, 0 for no address.
    unsigned ToSockaddr(sockaddr_storage* out) const;

    // The address n further on in its family (no carry past the last address: the
    // caller stays within a range it checked).
    IpAddress Plus(uint64_t n) const;

    size_t Hash() const;
    auto operator<=>(const IpAddress&) const = default;
    bool operator==(const IpAddress&) const = default;

private:
    Family m_family = Family::None;
    std::array<uint8_t, 16> m_bytes{};
    uint32_t m_scope = 0;
};

template <> struct std::hash<IpAddress> {
    size_t operator()(const IpAddress& address) const noexcept { return address.Hash(); }
};
inline size_t qHash(const IpAddress& address, size_t seed = 0) noexcept { return address.Hash() ^ seed; }
