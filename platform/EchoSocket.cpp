/*
 * Sends an ICMP echo request over a Linux datagram or raw socket and waits for the answer that
 * belongs to it. A socket is first set up for its kind; echo() then applies the options, clears
 * leftovers, sends, and waits in ppoll until an answer matches, the deadline passes or interrupt()
 * wakes it. Router errors come in with the normal packets on a raw socket, but through the error
 * queue on a datagram one. The sequence number, the options in force and both buffers carry over
 * between requests, so echo() holds the mutex from start to end.
 */
#include "platform/EchoSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint8_t kIcmpEchoReply = 0;
constexpr uint8_t kIcmpDestUnreach = 3;
constexpr uint8_t kIcmpSourceQuench = 4;
constexpr uint8_t kIcmpEcho = 8;
constexpr uint8_t kIcmpTimeExceeded = 11;
constexpr uint8_t kIcmpParameterProb = 12;
constexpr int kIcmpHeaderSize = 8;
constexpr int kIcmpFilterOption = 1; // ICMP_FILTER of <linux/icmp.h>
// The largest request is 65535 data bytes plus the 8-byte ICMP header, 65543 bytes, which fits in
// these 65600, so echo() needs no size check before it copies.
constexpr size_t kMaxPacket = 65536 + 64;

using Clock = std::chrono::steady_clock;

// Internet checksum: adds the bytes as big-endian 16-bit words and complements the sum. The result
// is already in network order, so the caller copies it into the packet as it is. Example: header
// 08 00 00 00 00 01 00 01 sums to 0x0802 and gives the bytes f7 fd.
uint16_t checksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (; length > 1; data += 2, length -= 2)
        sum += uint32_t(data[0]) << 8 | data[1];
    // An odd last byte counts as the high half of a word padded with zero.
    if (length)
        sum += uint32_t(data[0]) << 8;
    // One fold can carry again, hence the loop: 0x1ffff becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(uint16_t(~sum));
}

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Keeps only the answers of one identifier on a raw socket: echo replies carrying
// it, and ICMP errors quoting an echo request that carries it. Without it parallel
// raw sockets each see every ICMP packet of the host and drop replies under load.
bool attachIdentifierFilter(int fd, uint16_t id)
{
    // Jump offsets count from the next instruction: 7 is the echo reply check,
    // 9 the error path, 18 accept, 19 reject.
    sock_filter code[] = {
        /* 0 */ BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),          // X = outer IP header length
        /* 1 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),           // A = ICMP type
        /* 2 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpEchoReply, 4, 0),
        /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpDestUnreach, 5, 0),
        /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpTimeExceeded, 4, 0),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpParameterProb, 3, 0),
        /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpSourceQuench, 2, 12),
        /* 7 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),           // echo reply: identifier
        /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 9, 10),
        /* 9 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),           // quoted IP header
        /* 10 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0f),
        /* 11 */ BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),
        /* 12 */ BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
        /* 13 */ BPF_STMT(BPF_MISC | BPF_TAX, 0),                // X = both header lengths
        /* 14 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),          // quoted ICMP type
        /* 15 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpEcho, 0, 3),
        /* 16 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 12),         // quoted identifier
        /* 17 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 1),
        /* 18 */ BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),
        /* 19 */ BPF_STMT(BPF_RET | BPF_K, 0),
    };
    // The loads in the program yield host-order numbers, so id is compared without htons. With two
    // 20-byte IP headers, X ends up as 40 on the error path, which puts the quoted ICMP type at
    // byte 48 and the quoted identifier at byte 52. A load past the end of a short packet ends the
    // program with 0, a reject. The kernel copies the program, so the local array may go out of
    // scope.
    sock_fprog program{uint16_t(sizeof(code) / sizeof(code[0])), code};
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof(program)) == 0;
}

bool setInt(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof(value)) == 0;
}

} // namespace

// Reached from both paths: matchRaw() passes type and code from the packet, readErrors() passes
// them from the extended error record. Both treat a 0 result as "skip this packet and keep
// looking".
uint32_t EchoStatusForIcmp(uint8_t type, uint8_t code)
{
    switch (type) {
    case kIcmpDestUnreach:
        switch (code) {
        case 0: case 6: case 9: case 11: return kIpDestNetUnreachable;
        case 2: return kIpDestProtUnreachable;
        case 3: return kIpDestPortUnreachable;
        // Code 4 is "fragmentation needed but DF set", the answer to a request sent with
        // kEchoFlagDontFragment that is too big for a link.
        case 4: return kIpPacketTooBig;
        case 5: return kIpBadRoute;
        default: return kIpDestHostUnreachable; // 1, 7, 8, 10, 12, 13 and later codes
        }
    case kIcmpTimeExceeded: return code == 1 ? kIpTtlExpiredReassem : kIpTtlExpiredTransit;
    case kIcmpParameterProb: return kIpParamProblem;
    case kIcmpSourceQuench: return kIpSourceQuench;
    default: return 0;
    }
}

// ICMPv6 numbers its types differently, so the two mappings cannot be shared: type 3 is time
// exceeded here but destination unreachable in ICMPv4.
uint32_t EchoStatusForIcmp6(uint8_t type, uint8_t code)
{
    switch (type) {
    case 1: // destination unreachable
        switch (code) {
        case 0: case 2: case 6: return kIpDestNetUnreachable; // no route, beyond scope, reject route
        case 4: return kIpDestPortUnreachable;
        default: return kIpDestHostUnreachable; // prohibited, address unreachable, policy
        }
    case 2: return kIpPacketTooBig;
    case 3: return code == 1 ? kIpTtlExpiredReassem : kIpTtlExpiredTransit;
    case 4: return kIpParamProblem;
    default: return 0;
    }
}

// echo() uses this when sendto itself fails. The caller then sees the status with 0 replies,
// unlike a router's answer with the same status, which counts as one reply.
uint32_t EchoStatusForErrno(int error)
{
    switch (error) {
    case ENETUNREACH: return kIpDestNetUnreachable;
    case EHOSTUNREACH: return kIpDestHostUnreachable;
    case EMSGSIZE: return kIpPacketTooBig;
    default: return kIpGeneralFailure;
    }
}

// Sets *error only on failure. The settings are chained through ok, so the first one refused stops
// the rest and its errno is still there to report.
std::unique_ptr<EchoSocket> EchoSocket::open(EchoSocketKind kind, uint16_t rawIdentifier, int* error)
{
    const int type = kind == EchoSocketKind::Datagram ? SOCK_DGRAM : SOCK_RAW;
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    bool ok = setInt(fd, SOL_IP, IP_MTU_DISCOVER, IP_PMTUDISC_DONT);
    if (kind == EchoSocketKind::Datagram) {
        // Router answers reach a datagram socket only through its error queue.
        ok = ok && setInt(fd, SOL_IP, IP_RECVERR, 1) && setInt(fd, SOL_IP, IP_RECVTTL, 1);
    } else {
        // A set bit in this filter drops that ICMP type, hence the complement: types 0, 3, 4, 11
        // and 12 give 0x1819, and the mask becomes 0xffffe7e6. It filters by type only; the
        // identifier filter attached next narrows the rest down to this socket.
        uint32_t mask = ~((1u << kIcmpEchoReply) | (1u << kIcmpDestUnreach) | (1u << kIcmpSourceQuench)
                          | (1u << kIcmpTimeExceeded) | (1u << kIcmpParameterProb));
        ok = ok && setsockopt(fd, SOL_RAW, kIcmpFilterOption, &mask, sizeof(mask)) == 0
             && attachIdentifierFilter(fd, rawIdentifier);
    }
    const int wakeFd = ok ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    if (!ok || wakeFd < 0) {
        *error = errno;
        // close() may change errno, so it comes after the copy into *error.
        close(fd);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique. From here the object owns both
    // descriptors.
    return std::unique_ptr<EchoSocket>(new EchoSocket(kind, fd, wakeFd, rawIdentifier));
}

// m_pmtuMode must start with the value open() has just set, because applyOptions() skips the
// system call when the wanted value equals the remembered one.
EchoSocket::EchoSocket(EchoSocketKind kind, int fd, int wakeFd, uint16_t identifier)
    : m_kind(kind), m_fd(fd), m_wakeFd(wakeFd), m_identifier(identifier), m_pmtuMode(IP_PMTUDISC_DONT),
      m_sendBuffer(kMaxPacket), m_receiveBuffer(kMaxPacket)
{
}

// Takes no lock, so no echo() may still be running on this object: its descriptors would be closed
// under it.
EchoSocket::~EchoSocket()
{
    close(m_fd);
    close(m_wakeFd);
}

// Must not take m_mutex, since the waiting echo() holds it and would block the wake-up until its
// timeout. The counter is never read back, so the event descriptor stays readable and a later
// request that gets as far as ppoll ends there too.
void EchoSocket::interrupt()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof(one));
}

// Calls setsockopt only for values that differ from those in force, so a run of equal requests
// costs no extra system calls. Each member is updated after its call succeeds, so a refused value
// is tried again next time.
uint32_t EchoSocket::applyOptions(const EchoRequestOptions* options)
{
    // -1 makes Linux go back to its default TTL, which undoes the TTL of an earlier request when
    // this one has no options.
    int ttl = -1;
    int pmtu = IP_PMTUDISC_DONT;
    int tos = 0;
    if (options) {
        if (options->optionsSize != 0)
            return kIpBadOption;
        // A default-constructed EchoRequestOptions has ttl 0 and ends here, so callers that pass
        // options must fill in ttl from 1 to 255.
        if (options->ttl == 0)
            return kIpBadRequest;
        ttl = options->ttl;
        tos = options->tos;
        // PROBE sets DF without caching the path MTU; DO would make later sends
        // fail locally for minutes after one "fragmentation needed".
        if (options->flags & kEchoFlagDontFragment)
            pmtu = IP_PMTUDISC_PROBE;
    }
    if (ttl != m_ttl) {
        if (!setInt(m_fd, SOL_IP, IP_TTL, ttl))
            return kIpGeneralFailure;
        m_ttl = ttl;
    }
    if (pmtu != m_pmtuMode) {
        if (!setInt(m_fd, SOL_IP, IP_MTU_DISCOVER, pmtu))
            return kIpGeneralFailure;
        m_pmtuMode = pmtu;
    }
    if (tos != m_tos) {
        if (!setInt(m_fd, SOL_IP, IP_TOS, tos))
            return kIpBadOption;
        m_tos = tos;
    }
    return kIpSuccess;
}

void EchoSocket::drainStale()
{
    // POLLERR is reported even though only POLLIN is asked for, so entries in the error queue are
    // noticed as well.
    pollfd pfd{m_fd, POLLIN, 0};
    const timespec zero{0, 0};
    if (ppoll(&pfd, 1, &zero, nullptr) <= 0 || pfd.revents == 0)
        return;
    // Late replies and router answers of earlier requests; bounded by what is queued.
    for (int i = 0; i < 4096; ++i) {
        // Only an empty queue ends the loop. Another error, such as a pending socket error, is
        // used up by the call and reading goes on.
        if (recv(m_fd, m_receiveBuffer.data(), m_receiveBuffer.size(), MSG_DONTWAIT) < 0
            && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
    }
    // A normal recv does not read the error queue, so it needs its own pass. open() turns that
    // queue on for datagram sockets only.
    if (m_kind == EchoSocketKind::Datagram) {
        for (int i = 0; i < 4096; ++i) {
            char control[256];
            msghdr msg{};
            iovec iov{m_receiveBuffer.data(), m_receiveBuffer.size()};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof(control);
            if (recvmsg(m_fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
                break;
        }
    }
    int pending = 0;
    socklen_t len = sizeof(pending);
    // Reading SO_ERROR also clears it; a leftover error could otherwise be returned by the next
    // sendto and be blamed on the new request.
    getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &len);
}

// A datagram socket delivers the packet from the ICMP header on, without the IP header, so source
// and TTL have to come from recvmsg. The identifier is not checked, as the kernel picks it and
// sorts replies by it. reply->dataOffset must already be set, which echo() does.
EchoSocket::Answer EchoSocket::matchDatagram(ssize_t length, const uint8_t* ttl, uint32_t source,
                                             uint16_t sequence, const uint8_t* data, uint16_t size,
                                             EchoReply* reply)
{
    const uint8_t* icmp = m_receiveBuffer.data();
    if (length < kIcmpHeaderSize || icmp[0] != kIcmpEchoReply || read16(icmp + 6) != sequence)
        return Answer::None;
    // The data must be ours too: another pinger's socket may use the same sequence.
    if (length - kIcmpHeaderSize != size || std::memcmp(icmp + kIcmpHeaderSize, data, size) != 0)
        return Answer::None;
    reply->address = source;
    reply->status = kIpSuccess;
    reply->options.ttl = ttl ? *ttl : 0;
    reply->dataSize = size;
    std::memcpy(reinterpret_cast<uint8_t*>(reply) + reply->dataOffset, icmp + kIcmpHeaderSize, size);
    return Answer::Matched;
}

// A raw socket delivers the IP header too, and both echo replies and router errors arrive here.
// *reply is written only once everything matches, so a rejected packet leaves no trace in it.
EchoSocket::Answer EchoSocket::matchRaw(ssize_t length, uint32_t destination, uint16_t sequence,
                                        const uint8_t* data, uint16_t size, EchoReply* reply)
{
    const uint8_t* ip = m_receiveBuffer.data();
    if (length < 20)
        return Answer::None;
    // The low four bits give the header length in 32-bit words: 0x45 means 5 * 4 = 20 bytes. Less
    // than 20 is malformed.
    const int ihl = (ip[0] & 0x0f) * 4;
    if (ihl < 20 || length < ihl + kIcmpHeaderSize)
        return Answer::None;
    const uint8_t* icmp = ip + ihl;
    uint32_t source;
    std::memcpy(&source, ip + 12, 4);
    if (icmp[0] == kIcmpEchoReply) {
        // The identifier is checked again despite the socket filter, because packets may have been
        // queued before the filter was attached.
        if (read16(icmp + 4) != m_identifier || read16(icmp + 6) != sequence)
            return Answer::None;
        if (length - ihl - kIcmpHeaderSize != size
            || std::memcmp(icmp + kIcmpHeaderSize, data, size) != 0)
            return Answer::None;
        reply->address = source;
        reply->status = kIpSuccess;
        reply->options.ttl = ip[8];
        reply->dataSize = size;
        std::memcpy(reinterpret_cast<uint8_t*>(reply) + reply->dataOffset, icmp + kIcmpHeaderSize, size);
        return Answer::Matched;
    }
    const uint32_t status = EchoStatusForIcmp(icmp[0], icmp[1]);
    if (status == 0)
        return Answer::None;
    // The error quotes our IP header and at least the 8 bytes of our echo header.
    const uint8_t* inner = icmp + kIcmpHeaderSize;
    // This check must come before inner[0] is read. With plain 20-byte headers an error needs 48
    // bytes here and 56 bytes below, once the quoted echo header is counted.
    if (length < ihl + kIcmpHeaderSize + 20)
        return Answer::None;
    const int innerIhl = (inner[0] & 0x0f) * 4;
    if (innerIhl < 20 || length < ihl + kIcmpHeaderSize + innerIhl + kIcmpHeaderSize)
        return Answer::None;
    uint32_t innerDestination;
    std::memcpy(&innerDestination, inner + 16, 4);
    const uint8_t* quoted = inner + innerIhl;
    // The quoted packet has to be our request: ICMP, to the same destination, with our identifier
    // and sequence. The outer source cannot be used for this, since it is the router's address.
    if (inner[9] != IPPROTO_ICMP || innerDestination != destination || quoted[0] != kIcmpEcho
        || read16(quoted + 4) != m_identifier || read16(quoted + 6) != sequence)
        return Answer::None;
    reply->address = source;
    reply->status = status;
    reply->options.ttl = ip[8];
    reply->dataSize = 0;
    return Answer::Matched;
}

// Takes packets off the queue without waiting until one matches or none is left; those that do not
// match are dropped for good.
EchoSocket::Answer EchoSocket::readReplies(uint32_t destination, uint16_t sequence, const uint8_t* data,
                                           uint16_t size, EchoReply* reply)
{
    // Bounded: a flood of foreign packets cannot keep us here past one queue's worth.
    for (int i = 0; i < 4096; ++i) {
        sockaddr_in from{};
        char control[64];
        iovec iov{m_receiveBuffer.data(), m_receiveBuffer.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof(from);
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        if (m_kind == EchoSocketKind::Datagram) {
            msg.msg_control = control;
            msg.msg_controllen = sizeof(control);
        }
        const ssize_t n = recvmsg(m_fd, &msg, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN, or a pending socket error: the error queue tells the rest.
            return Answer::None;
        }
        Answer answer;
        if (m_kind == EchoSocketKind::Datagram) {
            const uint8_t* ttl = nullptr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL)
                    ttl = CMSG_DATA(c);
            }
            uint8_t ttlByte = 0;
            if (ttl) {
                int value;
                // The kernel passes the TTL as an int; copying it out avoids an unaligned read and
                // works on either byte order, where taking the first byte would not.
                std::memcpy(&value, ttl, sizeof(value));
                ttlByte = uint8_t(value);
            }
            answer = matchDatagram(n, ttl ? &ttlByte : nullptr, from.sin_addr.s_addr, sequence, data,
                                   size, reply);
        } else {
            answer = matchRaw(n, destination, sequence, data, size, reply);
        }
        if (answer == Answer::Matched)
            return answer;
    }
    return Answer::None;
}

// For an entry in the error queue, the payload is our own request as the router quoted it, the
// message name is the original destination, and the control data holds the ICMP type, code and
// sender.
EchoSocket::Answer EchoSocket::readErrors(uint32_t destination, uint16_t sequence, EchoReply* reply)
{
    for (int i = 0; i < 4096; ++i) {
        sockaddr_in target{};
        char control[512];
        iovec iov{m_receiveBuffer.data(), m_receiveBuffer.size()};
        msghdr msg{};
        msg.msg_name = &target;
        msg.msg_namelen = sizeof(target);
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        const ssize_t n = recvmsg(m_fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A socket error without a queued answer would keep poll busy.
                int pending = 0;
                socklen_t len = sizeof(pending);
                getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &len);
            }
            return Answer::None;
        }
        const sock_extended_err* error = nullptr;
        int ttl = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_IP)
                continue;
            if (c->cmsg_type == IP_RECVERR)
                error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            else if (c->cmsg_type == IP_TTL)
                std::memcpy(&ttl, CMSG_DATA(c), sizeof(ttl));
        }
        // Errors raised by the local system have another origin and are skipped, as are entries
        // too short to hold an echo header.
        if (!error || error->ee_origin != SO_EE_ORIGIN_ICMP || n < kIcmpHeaderSize)
            continue;
        const uint8_t* quoted = m_receiveBuffer.data();
        if (quoted[0] != kIcmpEcho || read16(quoted + 6) != sequence
            || target.sin_addr.s_addr != destination)
            continue;
        const uint32_t status = EchoStatusForIcmp(error->ee_type, error->ee_code);
        if (status == 0)
            continue;
        // The offender is the host or router that sent the error, stored right behind the error
        // record. The address becomes 0 when the kernel gives no IPv4 sender.
        const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
        reply->address = offender->sin_family == AF_INET ? offender->sin_addr.s_addr : 0;
        reply->status = status;
        reply->options.ttl = uint8_t(ttl);
        reply->dataSize = 0;
        return Answer::Matched;
    }
    return Answer::None;
}

// Parallel calls on one socket run one after another. The timeout starts only after the lock is
// taken, so a queued call can take longer than timeoutMs. Without an answer, *roundTripMicros is
// left untouched.
uint32_t EchoSocket::echo(uint32_t destination, const uint8_t* data, uint16_t size,
                          const EchoRequestOptions* options, EchoReply* reply, uint32_t timeoutMs,
                          uint32_t* roundTripMicros)
{
    std::lock_guard lock(m_mutex);
    *reply = EchoReply{};
    reply->dataOffset = sizeof(EchoReply);

    if (const uint32_t status = applyOptions(options); status != kIpSuccess) {
        reply->status = status;
        return 0;
    }
    // Late answers can only be queued when an earlier request went unanswered (or
    // before the filter was on); the receive loop would skip them anyway, but a
    // drain keeps a wrapped sequence number from ever matching one.
    if (m_maybeStale)
        drainStale();
    // Set before sending and cleared only in finish(), so a timeout, an interrupt or an error
    // makes the next request drain first.
    m_maybeStale = true;

    // Wraps from 65535 to 0, after which numbers of much earlier requests come round again.
    const uint16_t sequence = ++m_sequence;
    uint8_t* packet = m_sendBuffer.data();
    packet[0] = kIcmpEcho;
    packet[1] = 0;
    // The checksum field has to be zero while the sum is computed.
    packet[2] = packet[3] = 0;
    // A datagram socket puts its own identifier and checksum in.
    packet[4] = uint8_t(m_identifier >> 8);
    packet[5] = uint8_t(m_identifier);
    packet[6] = uint8_t(sequence >> 8);
    packet[7] = uint8_t(sequence);
    if (size)
        std::memcpy(packet + kIcmpHeaderSize, data, size);
    const size_t packetSize = kIcmpHeaderSize + size_t(size);
    if (m_kind == EchoSocketKind::Raw) {
        const uint16_t sum = checksum(packet, packetSize);
        std::memcpy(packet + 2, &sum, 2);
    }

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    // Taken before sendto, so the measured round trip includes the send itself.
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
    ssize_t sent;
    do {
        sent = sendto(m_fd, packet, packetSize, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        reply->status = EchoStatusForErrno(errno);
        return 0;
    }

    auto finish = [&] {
        m_maybeStale = false;
        // One reading for both: the milliseconds are the microseconds truncated, as
        // a millisecond cast of the elapsed time would give them.
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        const uint64_t micros = uint64_t(elapsed.count());
        // 1999 microseconds are reported as 1 ms, and anything under 1000 as 0. The microsecond
        // value is capped at UINT32_MAX, about 71 minutes.
        reply->roundTripTime = uint32_t(micros / 1000);
        if (roundTripMicros)
            *roundTripMicros = uint32_t(std::min<uint64_t>(micros, UINT32_MAX));
        return 1u;
    };

    // Loopback answers are usually queued before sendto returns: try once first.
    if (readReplies(destination, sequence, data, size, reply) == Answer::Matched)
        return finish();

    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        // Worked out anew each round, because packets that are not ours also end the wait and must
        // not extend it. A passed deadline gives zero, not a negative time, which ppoll would
        // refuse; a timeout of 0 therefore still polls once. 1500 ms becomes 1 s and 500000000 ns.
        const auto now = Clock::now();
        const auto remaining = now < deadline ? deadline - now : Clock::duration::zero();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count();
        const timespec wait{time_t(ns / 1000000000), long(ns % 1000000000)};
        // After EINTR ppoll has not filled these in, and the check of fds[1] below still runs.
        fds[0].revents = fds[1].revents = 0;
        const int ready = ppoll(fds, 2, &wait, nullptr);
        if (ready < 0 && errno != EINTR) {
            reply->status = kIpGeneralFailure;
            return 0;
        }
        // Checked before the socket, so a close wins over an answer that arrives at the same
        // moment.
        if (fds[1].revents) {
            reply->status = kIpGeneralFailure; // handle closed meanwhile
            return 0;
        }
        if (ready > 0) {
            if (m_kind == EchoSocketKind::Datagram && (fds[0].revents & POLLERR)
                && readErrors(destination, sequence, reply) == Answer::Matched)
                return finish();
            if ((fds[0].revents & POLLIN)
                && readReplies(destination, sequence, data, size, reply) == Answer::Matched)
                return finish();
        }
        // Tested after reading, so an answer that arrived with the last wake-up still counts.
        if (Clock::now() >= deadline) {
            *reply = EchoReply{};
            reply->dataOffset = sizeof(EchoReply);
            reply->status = kIpRequestTimedOut;
            return 0;
        }
    }
}
