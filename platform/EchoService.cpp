/*
 * Offers ICMP echo through numeric handles that stand for sockets in one process-wide table.
 * Creating a handle opens a datagram or raw socket and stores it; sending looks the handle up,
 * checks the buffers and leaves the exchange to the socket; closing removes the entry and
 * interrupts a waiting request. The table's mutex guards lookups and changes but is not held
 * during an echo. EchoService reaches the create, send and close functions through pointers that
 * must be bound first.
 */
#include "platform/EchoService.h"

#include "platform/EchoSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace {

// Handles are numbers of our own, never reused, so that a stale or foreign value
// can never reach somebody else's descriptor.
struct HandleTable {
    std::mutex mutex;
    // Shared ownership lets a request in progress keep its socket after the handle has been
    // closed.
    std::unordered_map<EchoHandle, std::shared_ptr<EchoSocket>> sockets;
    EchoHandle next = 1;
    // Multiplying and keeping the upper 16 bits spreads neighbouring process ids apart: 1 starts
    // at 40503, 2 at 15470.
    uint16_t nextIdentifier = uint16_t(uint32_t(getpid()) * 2654435761u >> 16);
};

HandleTable& table()
{
    static HandleTable instance;
    return instance;
}

// Kept per thread, so the failure hint must be asked for on the thread whose create call failed.
thread_local int t_lastCreateError = 0;

// Returns a reference of its own, taken under the lock, so the caller can use the socket after the
// lock is released. An unknown or closed handle gives null.
std::shared_ptr<EchoSocket> find(EchoHandle handle)
{
    HandleTable& t = table();
    std::lock_guard lock(t.mutex);
    const auto it = t.sockets.find(handle);
    return it == t.sockets.end() ? nullptr : it->second;
}

// An identifier no other raw handle of this process uses (caller holds the lock).
uint16_t freeIdentifier(HandleTable& t)
{
    for (;;) {
        // The counter wraps from 65535 to 0, and 0 is skipped.
        const uint16_t id = t.nextIdentifier++;
        if (id == 0)
            continue;
        bool used = false;
        for (const auto& [handle, socket] : t.sockets)
            used = used || (socket->kind() == EchoSocketKind::Raw && socket->rawIdentifier() == id);
        if (!used)
            return id;
    }
}

EchoHandle insert(std::unique_ptr<EchoSocket> socket, HandleTable& t)
{
    const EchoHandle handle = t.next++;
    t.sockets.emplace(handle, std::shared_ptr<EchoSocket>(std::move(socket)));
    return handle;
}

EchoHandle openKind(EchoSocketKind kind, int* error)
{
    HandleTable& t = table();
    // Held from choosing the identifier until the socket is in the table; otherwise two threads
    // could pick the same identifier.
    std::lock_guard lock(t.mutex);
    const uint16_t id = kind == EchoSocketKind::Raw ? freeIdentifier(t) : 0;
    std::unique_ptr<EchoSocket> socket = EchoSocket::open(kind, id, error);
    return socket ? insert(std::move(socket), t) : kInvalidEchoHandle;
}

} // namespace

EchoHandle IcmpCreateFile()
{
    return IcmpCreateFileOfKind(EchoSocketPreference::Auto);
}

EchoHandle IcmpCreateFileOfKind(EchoSocketPreference preference)
{
    int error = 0;
    EchoHandle handle = kInvalidEchoHandle;
    if (preference != EchoSocketPreference::Raw)
        handle = openKind(EchoSocketKind::Datagram, &error);
    if (handle == kInvalidEchoHandle && preference != EchoSocketPreference::Datagram) {
        // Saved because the raw attempt reuses the variable. If datagram fails with EACCES and raw
        // with EPERM, EACCES is reported; if raw fails with EMFILE, EMFILE is.
        const int datagramError = error;
        handle = openKind(EchoSocketKind::Raw, &error);
        // The datagram refusal is the one the user can fix without privileges.
        if (handle == kInvalidEchoHandle && datagramError != 0 && error == EPERM)
            error = datagramError;
    }
    t_lastCreateError = handle == kInvalidEchoHandle ? error : 0;
    return handle;
}

std::optional<EchoSocketKind> EchoHandleSocketKind(EchoHandle handle)
{
    const std::shared_ptr<EchoSocket> socket = find(handle);
    if (!socket)
        return std::nullopt;
    return socket->kind();
}

uint32_t IcmpSendEcho(EchoHandle handle, uint32_t destination, const void* requestData,
                      uint16_t requestSize, const EchoRequestOptions* options, void* replyBuffer,
                      uint32_t replySize, uint32_t timeout)
{
    return IcmpSendEchoTimed(handle, destination, requestData, requestSize, options, replyBuffer,
                             replySize, timeout, nullptr);
}

uint32_t IcmpSendEchoTimed(EchoHandle handle, uint32_t destination, const void* requestData,
                           uint16_t requestSize, const EchoRequestOptions* options, void* replyBuffer,
                           uint32_t replySize, uint32_t timeout, uint32_t* roundTripMicros)
{
    if (roundTripMicros)
        *roundTripMicros = 0;
    // Without room for one EchoReply there is nowhere to put a status, so the buffer is left
    // untouched.
    if (!replyBuffer || replySize < sizeof(EchoReply))
        return 0;
    auto* reply = static_cast<EchoReply*>(replyBuffer);
    // Later failures return 0 as well, but leave a zeroed reply whose status tells the reason.
    auto fail = [reply](uint32_t status) {
        *reply = EchoReply{};
        reply->dataOffset = sizeof(EchoReply);
        reply->status = status;
        return 0u;
    };
    if (replySize < EchoReplyBufferMinimum(requestSize))
        return fail(kIpBufTooSmall);
    if (requestSize > 0 && !requestData)
        return fail(kIpBadRequest);
    const std::shared_ptr<EchoSocket> socket = find(handle);
    if (!socket)
        return fail(kIpGeneralFailure);
    return socket->echo(destination, static_cast<const uint8_t*>(requestData), requestSize, options,
                        reply, timeout, roundTripMicros);
}

bool IcmpCloseHandle(EchoHandle handle)
{
    // Declared outside the locked block, so if this is the last reference the socket is destroyed
    // after the mutex is released.
    std::shared_ptr<EchoSocket> socket;
    {
        HandleTable& t = table();
        std::lock_guard lock(t.mutex);
        const auto it = t.sockets.find(handle);
        if (it == t.sockets.end())
            return false;
        socket = std::move(it->second);
        t.sockets.erase(it);
    }
    // A request still waiting on it returns now; the descriptors close when it has.
    socket->interrupt();
    return true;
}

QString EchoHandleFailureText()
{
    return QStringLiteral("Ping - IcmpCreateFile() couldn't create handle m_hICMPHandle for IcmpSendEcho()");
}

QString EchoHandleFailureHint()
{
    return EchoSocketFailureHint(t_lastCreateError);
}

QString EchoSocketFailureHint(int error)
{
    // Permission errors, and 0 for no recorded error, go on to the setup advice; other errors are
    // just described.
    if (error != EACCES && error != EPERM && error != 0)
        return QStringLiteral("The system refused an ICMP socket: %1.")
            .arg(QString::fromLocal8Bit(std::strerror(error)));

    const long gid = long(getgid());
    // These stand if the file cannot be read or parsed, giving a range of just this group.
    long low = gid, high = gid;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const QStringList parts = QString::fromLatin1(range.readAll()).simplified().split(u' ');
        if (parts.size() == 2) {
            const long lo = parts[0].toLong(), hi = parts[1].toLong();
            if (lo <= hi) { // an empty range ("1 0") allows nobody: start a new one
                // Widens the current range so that groups already allowed stay allowed: group 1000
                // with "2000 3000" gives "1000 3000".
                low = std::min(lo, gid);
                high = std::max(hi, gid);
            }
        }
    }
    // applicationFilePath() needs an application object, so without one the path comes from the
    // /proc link.
    QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                   : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // The path is filled in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("To allow ICMP sockets, add your group (%1) to the ping group range: "
                          "sudo sysctl -w net.ipv4.ping_group_range=\"%2 %3\", or give the program "
                          "raw sockets: sudo setcap cap_net_raw+ep %4")
        .arg(gid)
        .arg(low)
        .arg(high)
        .arg(program);
}

bool EchoService::BindEchoService()
{
    m_create = &IcmpCreateFile;
    m_close = &IcmpCloseHandle;
    m_send = &IcmpSendEchoTimed;
    return true;
}

// Handles stay open in the table, and closeHandle() returns false from here on, so they have to be
// closed before this call.
void EchoService::release()
{
    m_create = nullptr;
    m_close = nullptr;
    m_send = nullptr;
}

EchoHandle EchoService::createFile() const
{
    return m_create ? m_create() : kInvalidEchoHandle;
}

bool EchoService::closeHandle(EchoHandle handle) const
{
    return m_close ? m_close(handle) : false;
}

uint32_t EchoService::sendEcho(EchoHandle handle, uint32_t destination, const void* requestData,
                               uint16_t requestSize, const EchoRequestOptions* options,
                               void* replyBuffer, uint32_t replySize, uint32_t timeout,
                               uint32_t* roundTripMicros) const
{
    // Unlike a failure in IcmpSendEchoTimed(), this leaves no status in the reply buffer.
    if (!m_send) {
        if (roundTripMicros)
            *roundTripMicros = 0;
        return 0;
    }
    return m_send(handle, destination, requestData, requestSize, options, replyBuffer, replySize,
                  timeout, roundTripMicros);
}
