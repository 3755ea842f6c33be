#pragma once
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
