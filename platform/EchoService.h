#pragma once
// The ICMP echo interface every probe sends through: IcmpCreateFile, IcmpSendEcho
// and IcmpCloseHandle over Linux ICMP sockets. One echo handle is one socket.
//
// Reply buffer: one EchoReply record followed by the echoed data. A reply buffer
// needs at least EchoReplyBufferMinimum(requestSize) = sizeof(EchoReply) +
// requestSize bytes (24 + request size); callers pass request size + 30, which is
// always enough. A smaller buffer gives 0 replies with status 11001 (written only
// when the record itself fits).
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

using EchoHandle = std::intptr_t;
inline constexpr EchoHandle kInvalidEchoHandle = -1;

// IP status codes the service produces (the platform's IP_STATUS values).
enum EchoStatus : uint32_t {
    kIpSuccess = 0,
    kIpBufTooSmall = 11001,
    kIpDestNetUnreachable = 11002,
    kIpDestHostUnreachable = 11003,
    kIpDestProtUnreachable = 11004,
    kIpDestPortUnreachable = 11005,
    kIpBadOption = 11007,
    kIpPacketTooBig = 11009,
    kIpRequestTimedOut = 11010,
    kIpBadRequest = 11011,
    kIpBadRoute = 11012,
    kIpTtlExpiredTransit = 11013,
    kIpTtlExpiredReassem = 11014,
    kIpParamProblem = 11015,
    kIpSourceQuench = 11016,
    kIpGeneralFailure = 11050,
};

inline constexpr uint8_t kEchoFlagDontFragment = 2;

// Request options. Only ttl and flags are used by the program; tos is honoured,
// IP options are not supported (optionsSize must be 0, else status 11007).
struct EchoRequestOptions {
    uint8_t ttl = 0;
    uint8_t tos = 0;
    uint8_t flags = 0;
    uint8_t optionsSize = 0;
    const uint8_t* optionsData = nullptr;
};

// Options seen on a reply (no option bytes are ever returned).
struct EchoReplyOptions {
    uint8_t ttl = 0;
    uint8_t tos = 0;
    uint8_t flags = 0;
    uint8_t optionsSize = 0;
};

// One reply record at the start of the reply buffer. The echoed data follows the
// record inside the same buffer; data() points at it. Pointer-free so that it
// keeps the same small size on 64-bit.
struct EchoReply {
    uint32_t address = 0;       // replying host or router, network byte order
    uint32_t status = 0;        // IP status code, 0 = echo reply
    uint32_t roundTripTime = 0; // milliseconds
    uint16_t dataSize = 0;      // bytes of echoed data
    uint16_t reserved = 0;
    uint32_t dataOffset = 0;    // from the start of this record to the data
    EchoReplyOptions options;   // options.ttl: TTL of the received answer

    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this) + dataOffset; }
};
static_assert(sizeof(EchoReply) == 24, "EchoReply must stay within the +30 rule");

constexpr uint32_t EchoReplyBufferMinimum(uint16_t requestSize)
{
    return uint32_t(sizeof(EchoReply)) + requestSize;
}

// Which socket a handle uses. Datagram ICMP sockets need the caller's group in
// net.ipv4.ping_group_range; raw ones need root or cap_net_raw.
enum class EchoSocketKind { Datagram, Raw };
enum class EchoSocketPreference { Auto, Datagram, Raw };

// Opens a handle: a datagram socket when allowed, else a raw one. -1 when neither.
EchoHandle IcmpCreateFile();
// The same with a forced kind (Auto behaves like IcmpCreateFile()).
EchoHandle IcmpCreateFileOfKind(EchoSocketPreference preference);
// Kind of an open handle; empty for an unknown or closed handle.
std::optional<EchoSocketKind> EchoHandleSocketKind(EchoHandle handle);

// Sends one echo request to destination (IPv4, network byte order) and waits up
// to timeout ms. Returns the number of replies stored in replyBuffer (0 or 1).
// An answer from a router (time exceeded, unreachable, fragmentation needed) is
// one reply with that router's address and its status; no answer in time is 0
// replies with status 11010. No options: the system's default TTL, no DF.
uint32_t IcmpSendEcho(EchoHandle handle, uint32_t destination, const void* requestData,
                      uint16_t requestSize, const EchoRequestOptions* options,
                      void* replyBuffer, uint32_t replySize, uint32_t timeout);
// The same, and the round trip of an answer (echo reply or router answer) in
// microseconds in *roundTripMicros (0 without an answer; null: not wanted). The
// record's roundTripTime stays that time in whole, truncated milliseconds.
uint32_t IcmpSendEchoTimed(EchoHandle handle, uint32_t destination, const void* requestData,
                           uint16_t requestSize, const EchoRequestOptions* options,
                           void* replyBuffer, uint32_t replySize, uint32_t timeout,
                           uint32_t* roundTripMicros);

// Closes a handle; true on success, false for an unknown handle. A call waiting
// in IcmpSendEcho on the handle returns 0 replies (status 11050) at once.
bool IcmpCloseHandle(EchoHandle handle);

// Texts for a handle that could not be opened: the message, and a second line
// telling the user how to allow ICMP sockets (from the reason of the last failed
// IcmpCreateFile of the calling thread).
QString EchoHandleFailureText();
QString EchoHandleFailureHint();
// The same hint for the errno of a refused socket (an echo transport's OpenFamily).
QString EchoSocketFailureHint(int error);

// The bound echo entries the main window holds for the program's life. On this
// platform the entries are our own functions: binding always succeeds, there are
// no libraries to load and no "missing functions" message to show.
class EchoService {
public:
    using CreateEntry = EchoHandle (*)();
    using CloseEntry = bool (*)(EchoHandle);
    using SendEntry = uint32_t (*)(EchoHandle, uint32_t, const void*, uint16_t,
                                   const EchoRequestOptions*, void*, uint32_t, uint32_t, uint32_t*);

    bool BindEchoService();
    bool isBound() const { return m_create && m_close && m_send; }
    void release();

    // -1 / false / 0 replies while unbound.
    EchoHandle createFile() const;
    bool closeHandle(EchoHandle handle) const;
    // roundTripMicros as for IcmpSendEchoTimed.
    uint32_t sendEcho(EchoHandle handle, uint32_t destination, const void* requestData,
                      uint16_t requestSize, const EchoRequestOptions* options,
                      void* replyBuffer, uint32_t replySize, uint32_t timeout,
                      uint32_t* roundTripMicros = nullptr) const;

private:
    CreateEntry m_create = nullptr;
    CloseEntry m_close = nullptr;
    SendEntry m_send = nullptr;
};
