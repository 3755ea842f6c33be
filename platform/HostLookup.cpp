#include "platform/HostLookup.h"

#include "platform/WinsockCodes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <vector>

namespace {

// Large enough for any sane entry; grows on ERANGE up to a bound so that a
// hostile answer cannot make us allocate without limit.
constexpr size_t kInitialBuffer = 2048;
constexpr size_t kMaxBuffer = 1 << 20;

HostEntry ToEntry(const hostent& h)
{
    HostEntry entry;
    entry.name = QString::fromLocal8Bit(h.h_name);
    for (char** a = h.h_aliases; a && *a; ++a)
        entry.aliases.append(QString::fromLocal8Bit(*a));
    if (h.h_addrtype == AF_INET && h.h_length == 4) {
        for (char** p = h.h_addr_list; p && *p; ++p) {
            uint32_t address;
            memcpy(&address, *p, sizeof address);
            entry.addresses.append(address);
        }
    }
    return entry;
}

// Runs one reentrant resolver call, growing the buffer while it is too small.
template <typename Call>
int Resolve(Call call, HostEntry* entry)
{
    *entry = HostEntry();
    std::vector<char> buffer(kInitialBuffer);
    for (;;) {
        hostent h{};
        hostent* result = nullptr;
        int herr = 0;
        errno = 0;
        const int rc = call(&h, buffer.data(), buffer.size(), &result, &herr);
        if (rc == ERANGE && buffer.size() < kMaxBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == 0 && result) {
            *entry = ToEntry(*result);
            // An entry without an IPv4 address is of no use to the callers.
            return entry->addresses.isEmpty() ? (*entry = HostEntry(), WSANO_DATA) : 0;
        }
        if (rc == ERANGE)
            return WSANO_RECOVERY;
        return WinsockCodeFromHErrno(herr, rc != 0 ? rc : errno);
    }
}

} // namespace

int LookupHostByName(const QString& name, HostEntry* entry)
{
    const QByteArray bytes = name.toLocal8Bit();
    // A C string would end at the first zero byte and look up another name.
    if (bytes.isEmpty() || bytes.contains('\0')) {
        *entry = HostEntry();
        return WSAHOST_NOT_FOUND;
    }
    return Resolve(
        [&](hostent* h, char* buf, size_t len, hostent** result, int* herr) {
            return gethostbyname_r(bytes.constData(), h, buf, len, result, herr);
        },
        entry);
}

int LookupHostByAddr(uint32_t networkOrder, HostEntry* entry)
{
    const in_addr address{networkOrder};
    return Resolve(
        [&](hostent* h, char* buf, size_t len, hostent** result, int* herr) {
            return gethostbyaddr_r(&address, sizeof address, AF_INET, h, buf, len, result, herr);
        },
        entry);
}
