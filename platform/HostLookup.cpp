/*
 * Resolves host names to addresses and addresses to names through the system resolver, and reports
 * failures as Winsock error codes, with 0 for success. The gethostby calls run through Resolve(),
 * which handles buffer growth and copies the result out; getaddrinfo is asked as well when IPv6
 * addresses are wanted, and its order can decide the order of the result. The public functions
 * clear or overwrite *entry, so nothing from an earlier lookup remains in it after a failure.
 */
#include "platform/HostLookup.h"

#include "platform/WinsockCodes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <vector>

namespace {

// Large enough for any sane entry; grows on ERANGE up to a bound so that a
// hostile answer cannot make us allocate without limit.
constexpr size_t kInitialBuffer = 2048;
// Doubling from 2048 reaches this 1 MiB after nine steps; a call that still reports ERANGE then
// fails with WSANO_RECOVERY.
constexpr size_t kMaxBuffer = 1 << 20;

// The names of an entry and its addresses, as the resolver gave them.
AddressEntry ToAddressEntry(const hostent& h)
{
    AddressEntry entry;
    entry.name = QString::fromLocal8Bit(h.h_name);
    for (char** a = h.h_aliases; a && *a; ++a)
        entry.aliases.append(QString::fromLocal8Bit(*a));
    for (char** p = h.h_addr_list; p && *p; ++p) {
        IpAddress address;
        // Family and length must both fit before the bytes are copied; an address of another kind
        // is not read at all.
        if (h.h_addrtype == AF_INET && h.h_length == 4) {
            uint32_t v4;
            memcpy(&v4, *p, sizeof v4);
            address = IpAddress::FromV4Network(v4);
        } else if (h.h_addrtype == AF_INET6 && h.h_length == 16) {
            std::array<uint8_t, 16> bytes;
            memcpy(bytes.data(), *p, 16);
            address = IpAddress::FromV6(bytes);
        }
        if (!address.IsNull())
            entry.addresses.append(address);
    }
    return entry;
}

// Keeps the IPv4 addresses only, since HostEntry stores them as network-order numbers.
HostEntry ToEntry(const AddressEntry& from)
{
    HostEntry entry;
    entry.name = from.name;
    entry.aliases = from.aliases;
    for (const IpAddress& a : from.addresses) {
        if (a.IsV4())
            entry.addresses.append(a.V4Network());
    }
    return entry;
}

// Runs one reentrant resolver call, growing the buffer while it is too small. An
// entry without an address of the family asked for is of no use to the callers.
template <typename Call>
int Resolve(Call call, AddressEntry* entry)
{
    *entry = AddressEntry();
    std::vector<char> buffer(kInitialBuffer);
    for (;;) {
        // Reset on each try, because a call that failed with ERANGE may have left partial results
        // or pointers into the old buffer.
        hostent h{};
        hostent* result = nullptr;
        int herr = 0;
        errno = 0;
        const int rc = call(&h, buffer.data(), buffer.size(), &result, &herr);
        if (rc == ERANGE && buffer.size() < kMaxBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // The hostent points into buffer, so its strings and addresses are copied before this
        // function returns. An rc of 0 with a null result means no entry was found, and herr holds
        // the reason.
        if (rc == 0 && result) {
            *entry = ToAddressEntry(*result);
            // The comma expression empties the entry before it yields WSANO_DATA, so a name
            // without addresses is not handed back half filled.
            return entry->addresses.isEmpty() ? (*entry = AddressEntry(), WSANO_DATA) : 0;
        }
        if (rc == ERANGE)
            return WSANO_RECOVERY;
        return WinsockCodeFromHErrno(herr, rc != 0 ? rc : errno);
    }
}

// A C string would end at the first zero byte and look up another name.
bool UsableName(const QByteArray& bytes)
{
    return !bytes.isEmpty() && !bytes.contains('\0');
}

int ByName(const QByteArray& bytes, int family, AddressEntry* entry)
{
    return Resolve(
        [&](hostent* h, char* buf, size_t len, hostent** result, int* herr) {
            return gethostbyname2_r(bytes.constData(), family, h, buf, len, result, herr);
        },
        entry);
}

int ByAddr(const void* address, socklen_t length, int family, AddressEntry* entry)
{
    return Resolve(
        [&](hostent* h, char* buf, size_t len, hostent** result, int* herr) {
            return gethostbyaddr_r(address, length, family, h, buf, len, result, herr);
        },
        entry);
}

// error is the errno saved right after getaddrinfo; it matters only for EAI_SYSTEM.
int WinsockCodeFromGai(int code, int error)
{
    switch (code) {
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return WSANO_DATA;
    case EAI_MEMORY: return WSAENOBUFS;
    case EAI_SYSTEM: return error != 0 ? WinsockCodeFromErrno(error) : WSANO_RECOVERY;
    default: return WSANO_RECOVERY;
    }
}

// getaddrinfo's addresses of the name in its order, each once; *canonical gets
// its canonical name.
int SystemAddresses(const QByteArray& bytes, int family, QList<IpAddress>* addresses, QString* canonical)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;   // one entry per address, not one per socket type
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    errno = 0;
    const int rc = getaddrinfo(bytes.constData(), nullptr, &hints, &list);
    // On failure no list was allocated, so there is nothing to free on this path.
    if (rc != 0)
        return WinsockCodeFromGai(rc, errno);
    // The canonical name is present only in the first element of the list.
    if (list && list->ai_canonname)
        *canonical = QString::fromLocal8Bit(list->ai_canonname);
    for (const addrinfo* a = list; a; a = a->ai_next) {
        const IpAddress address = IpAddress::FromSockaddr(a->ai_addr);
        if (!address.IsNull() && !addresses->contains(address))
            addresses->append(address);
    }
    freeaddrinfo(list);
    return addresses->isEmpty() ? WSANO_DATA : 0;
}

} // namespace

int LookupHostByName(const QString& name, HostEntry* entry)
{
    const QByteArray bytes = name.toLocal8Bit();
    *entry = HostEntry();
    // Checked first, so an empty or cut-off name does not reach the resolver.
    if (!UsableName(bytes))
        return WSAHOST_NOT_FOUND;
    AddressEntry found;
    const int error = ByName(bytes, AF_INET, &found);
    *entry = ToEntry(found);
    return error;
}

int LookupHostByAddr(uint32_t networkOrder, HostEntry* entry)
{
    const in_addr address{networkOrder};
    AddressEntry found;
    const int error = ByAddr(&address, sizeof address, AF_INET, &found);
    *entry = ToEntry(found);
    return error;
}

// Combines two sources: gethostbyname2_r for the IPv4 addresses, name and aliases, and getaddrinfo
// for the IPv6 addresses and the system's order. It succeeds as soon as one family allowed by
// preference has an address.
int LookupAddresses(const QString& name, AddressFamilyPreference preference, AddressEntry* entry)
{
    *entry = AddressEntry();
    const QByteArray bytes = name.toLocal8Bit();
    if (!UsableName(bytes))
        return WSAHOST_NOT_FOUND;
    AddressEntry v4;
    // Starts as "no data" so that IPv6Only, which skips the IPv4 lookup, is handled below like a
    // name without IPv4 addresses.
    int v4Error = WSANO_DATA;
    if (preference != AddressFamilyPreference::IPv6Only) {
        v4Error = ByName(bytes, AF_INET, &v4);
        if (preference == AddressFamilyPreference::IPv4Only) {
            *entry = v4;
            return v4Error;
        }
    }
    // One getaddrinfo for both families: a name the hosts file knows in one family
    // only is then not asked of the name server for the other.
    QList<IpAddress> system;
    QString canonical;
    const int systemError = SystemAddresses(
        bytes, preference == AddressFamilyPreference::IPv6Only ? AF_INET6 : AF_UNSPEC, &system, &canonical);
    QList<IpAddress> v6;
    for (const IpAddress& a : system) {
        if (a.IsV6())
            v6.append(a);
    }
    // With no address at all, a definite IPv4 error such as WSATRY_AGAIN is returned as it is. If
    // IPv4 merely had no data, the getaddrinfo error says more and is used instead.
    if (v4Error != 0 && v6.isEmpty())
        return v4Error == WSANO_DATA || preference == AddressFamilyPreference::IPv6Only
                   ? (systemError != 0 ? systemError : WSANO_DATA)
                   : v4Error;

    if (v4Error == 0) {
        entry->name = v4.name;
        entry->aliases = v4.aliases;
    } else {
        AddressEntry named;
        // Asked only for the name and aliases; its addresses are ignored, and if it fails the
        // canonical name or the name as typed takes over.
        if (ByName(bytes, AF_INET6, &named) == 0) {
            entry->name = named.name;
            entry->aliases = named.aliases;
        } else {
            entry->name = canonical.isEmpty() ? name : canonical;
        }
    }
    switch (preference) {
    case AddressFamilyPreference::SystemOrder:
        for (const IpAddress& a : system) {
            // An IPv4 address from getaddrinfo is taken only if the IPv4 lookup also returned it;
            // getaddrinfo just sets its position.
            if (a.IsV6() || v4.addresses.contains(a))
                entry->addresses.append(a);
        }
        // IPv4 addresses only the first lookup saw.
        for (const IpAddress& a : v4.addresses) {
            if (!entry->addresses.contains(a))
                entry->addresses.append(a);
        }
        break;
    case AddressFamilyPreference::IPv6First:
        entry->addresses = v6 + v4.addresses;
        break;
    case AddressFamilyPreference::IPv6Only:
        entry->addresses = v6;
        break;
    default:
        entry->addresses = v4.addresses + v6;
        break;
    }
    // Removes duplicates and keeps the first of each. Going backwards leaves the lower indexes
    // valid after a removal: for A, B, A the entry at 2 is first found at 0 and goes, leaving A,
    // B.
    for (qsizetype i = entry->addresses.size() - 1; i > 0; --i) {
        if (entry->addresses.indexOf(entry->addresses[i]) < i)
            entry->addresses.removeAt(i);
    }
    return 0;
}

// An address that is neither IPv4 nor IPv6 gives WSAEAFNOSUPPORT without a resolver call.
int LookupAddressName(const IpAddress& address, AddressEntry* entry)
{
    *entry = AddressEntry();
    if (address.IsV4()) {
        const in_addr v4{address.V4Network()};
        return ByAddr(&v4, sizeof v4, AF_INET, entry);
    }
    if (address.IsV6())
        return ByAddr(address.Bytes().data(), 16, AF_INET6, entry);
    return WSAEAFNOSUPPORT;
}
