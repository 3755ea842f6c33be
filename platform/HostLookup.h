#pragma once
#include "platform/IpAddress.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// What a host entry of the name service holds.
struct HostEntry {
    QString name;               // official name
    QStringList aliases;        // in the order the resolver gave them
    QList<uint32_t> addresses;  // IPv4, network byte order, in the resolver's order

    bool operator==(const HostEntry&) const = default;
};

// Blocking lookups, safe to call from any thread at once. Each returns 0 and
// fills *entry, or returns a socket-layer error code (WSAHOST_NOT_FOUND,
// WSATRY_AGAIN, WSANO_RECOVERY, WSANO_DATA, or a system error mapped into that
// space) and leaves *entry empty. Names travel in the locale's 8-bit encoding.
int LookupHostByName(const QString& name, HostEntry* entry);
int LookupHostByAddr(uint32_t networkOrder, HostEntry* entry);

// Which addresses of a name a lookup gives, and in which order. The values are
// stored: never renumber them.
enum class AddressFamilyPreference : int {
    IPv4First = 0,    // the A records in the resolver's order, then the AAAA ones
    SystemOrder = 1,  // getaddrinfo's order (RFC 6724, /etc/gai.conf)
    IPv6First = 2,
    IPv4Only = 3,     // what LookupHostByName gives
    IPv6Only = 4,
};
inline constexpr int kAddressFamilyPreferenceCount = 5;

// A name's entry over both families.
struct AddressEntry {
    QString name;                // official name
    QStringList aliases;
    QList<IpAddress> addresses;  // no address twice

    bool operator==(const AddressEntry&) const = default;
};

// The same errors and thread rules as above. The official name and the aliases
// are LookupHostByName's while the name has an IPv4 address; otherwise those of its
// IPv6 entry. With IPv4 first, a name's IPv4 addresses come in the order and with
// the names LookupHostByName gives, so its first address is that one's.
int LookupAddresses(const QString& name, AddressFamilyPreference preference, AddressEntry* entry);
// The reverse lookup of an address of either family (in-addr.arpa or ip6.arpa);
// the entry's addresses hold the address.
int LookupAddressName(const IpAddress& address, AddressEntry* entry);
