/*
 * Sends ICMP echo requests for several clients over shared sockets and returns the outcomes in
 * batches, on one epoll thread that owns sockets, channels, flights and clients. Other threads
 * reach that state through work posted to an inbox. Send takes a request from its client's queue,
 * picks a channel and sequence and books a flight; a reply or ICMP error becomes an Answer, and
 * Match finds the flight by channel and sequence. Results collect per client until Deliver calls
 * the sinks. Clients have to be destroyed before the engine, because their destructors wait for
 * its thread.
 */
#include "probes/EchoEngine.h"

#include "platform/EchoSocket.h"
#include "probes/EchoPacket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/sock_diag.h>
#include <map>
#include <mutex>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <queue>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint8_t kIcmpEchoReply = 0;
constexpr uint8_t kIcmpDestUnreach = 3;
constexpr uint8_t kIcmpSourceQuench = 4;
constexpr uint8_t kIcmpEcho = 8;
constexpr uint8_t kIcmpTimeExceeded = 11;
constexpr uint8_t kIcmpParameterProb = 12;
constexpr uint8_t kIcmp6Echo = 128;
constexpr uint8_t kIcmp6EchoReply = 129;
constexpr int kIcmpFilterOption = 1; // ICMP_FILTER of <linux/icmp.h>
// Room for one received packet, headers included. It also sizes m_sendBuffer: 8 header bytes and
// kMaxData make 65515, which fits in these 65664.
constexpr size_t kMaxPacket = 65536 + 128;
constexpr size_t kMaxData = 65507;
constexpr int kRecvBatch = 32;
// A power of two, because the socket filters and the constructor select a block by masking with
// 0xffc0, which clears the low 6 bits. This value and those masks have to change together.
constexpr int kIdentifierBlock = 64;  // identifiers of one raw socket
// The number of values of the 16-bit sequence field; slotOf and reservedUntilMs of a channel in
// use have one entry for each.
constexpr uint32_t kSequences = 65536;
// Stands for no event at all: Loop then gives epoll no timeout and sleeps until something arrives.
constexpr int64_t kNever = INT64_MAX;
// How far a stalled client's next try is put off. Without it the client would stay due and SendDue
// would spin on it.
constexpr int64_t kStallRetryUs = 200;
constexpr int kSendsBetweenReads = 64;

// The clock for pacing, deadlines and reservations, as it does not jump when the system time is
// set. Its values cannot be compared with those of RealNs, which has another origin and another
// unit.
int64_t MonoUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// SO_TIMESTAMPNS stamps packets with the wall clock: send times for round trips
// are taken on it too.
int64_t RealNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool SetInt(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof(value)) == 0;
}

// Joins two bytes in network order at any alignment: 0x12 and 0x34 give 0x1234.
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Keeps the answers of one block of 64 identifiers on a raw IPv4 socket: echo
// replies carrying one, and errors quoting an echo request that carries one.
bool AttachV4BlockFilter(int fd, uint16_t base)
{
    // Jump operands count the instructions skipped after the jump: at 2, a reply skips 4 and lands
    // at 7. A line added or removed therefore shifts each jump across it. Replies are tested at 7
    // to 9, errors at 10 to 19, and both end at 20, which keeps the whole packet, or at 21, which
    // drops it. With base 0x1240 the identifiers 0x1240 to 0x127f pass, since the mask turns each
    // of them into 0x1240.
    sock_filter code[] = {
        /* 0 */ BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),        // X = IP header length
        /* 1 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),         // ICMP type
        /* 2 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpEchoReply, 4, 0),
        /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpDestUnreach, 6, 0),
        /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpTimeExceeded, 5, 0),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpParameterProb, 4, 0),
        /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpSourceQuench, 3, 14),
        /* 7 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),         // reply's identifier
        /* 8 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xffc0),
        /* 9 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, base, 10, 11),
        /* 10 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),        // quoted IP header
        /* 11 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0f),
        /* 12 */ BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),
        /* 13 */ BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
        /* 14 */ BPF_STMT(BPF_MISC | BPF_TAX, 0),              // X = both header lengths
        /* 15 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),        // quoted ICMP type
        /* 16 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmpEcho, 0, 4),
        /* 17 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 12),       // quoted identifier
        /* 18 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xffc0),
        /* 19 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, base, 0, 1),
        /* 20 */ BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),
        /* 21 */ BPF_STMT(BPF_RET | BPF_K, 0),
    };
    // The kernel copies the program while attaching it, so the array may live on the stack.
    sock_fprog program{uint16_t(sizeof(code) / sizeof(code[0])), code};
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof(program)) == 0;
}

// The same on a raw ICMPv6 socket, which sees the ICMPv6 message without the IPv6
// header; an error quotes the 40-byte IPv6 header, then our echo header.
bool AttachV6BlockFilter(int fd, uint16_t base)
{
    // The offsets are absolute, as the ICMPv6 message starts at byte 0. The quoted echo header
    // begins at 8 + 40 = 48, so its type is at 48 and its identifier at 52. Types 1 to 4 are the
    // errors and jump to 9; a reply jumps to 6, where its own identifier is tested.
    sock_filter code[] = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmp6EchoReply, 4, 0),
        /* 2 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 6, 0),
        /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 2, 5, 0),
        /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 3, 4, 0),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 4, 3, 9),
        /* 6 */ BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 4),
        /* 7 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xffc0),
        /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, base, 5, 6),
        /* 9 */ BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 48),
        /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kIcmp6Echo, 0, 4),
        /* 11 */ BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 52),
        /* 12 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xffc0),
        /* 13 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, base, 0, 1),
        /* 14 */ BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),
        /* 15 */ BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{uint16_t(sizeof(code) / sizeof(code[0])), code};
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof(program)) == 0;
}

// A refusal is not reported, because a socket with smaller buffers still works; ReceiveBuffer
// reads back what was granted.
void RaiseBuffers(int fd, int bytes)
{
    // FORCE passes rmem_max where the capability allows it; else the plain option,
    // capped by the system.
    if (!SetInt(fd, SOL_SOCKET, SO_RCVBUFFORCE, bytes))
        SetInt(fd, SOL_SOCKET, SO_RCVBUF, bytes);
    constexpr int kSendBuffer = 2 << 20;   // a burst at interval 0 is not held up by it
    if (!SetInt(fd, SOL_SOCKET, SO_SNDBUFFORCE, kSendBuffer))
        SetInt(fd, SOL_SOCKET, SO_SNDBUF, kSendBuffer);
}

// The size the kernel settled on, which can differ from the size asked for; 0 when it cannot be
// read.
int ReceiveBuffer(int fd)
{
    int value = 0;
    socklen_t length = sizeof(value);
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, &length);
    return value;
}

// Opens and sets up one socket; -1 with errno when the system refuses.
int OpenSocket(int af, EchoSocketKind kind, uint16_t rawBase, int bufferBytes)
{
    const int protocol = af == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6);
    // Non-blocking, because one thread serves all the sockets: a full send buffer has to come back
    // as an error that Send can turn into a stall.
    const int type = (kind == EchoSocketKind::Datagram ? SOCK_DGRAM : SOCK_RAW) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    const int fd = socket(af, type, protocol);
    if (fd < 0)
        return -1;
    // Each option is set just while the earlier ones succeeded, so errno still belongs to the
    // first refusal when ok is tested below.
    bool ok = SetInt(fd, SOL_SOCKET, SO_TIMESTAMPNS, 1) && SetInt(fd, SOL_SOCKET, SO_RXQ_OVFL, 1);
    if (af == AF_INET) {
        // Starts without the DF bit, which has to agree with the initial Socket::dontFragment:
        // Send touches the option when a request differs from the remembered value.
        ok = ok && SetInt(fd, SOL_IP, IP_MTU_DISCOVER, IP_PMTUDISC_DONT);
        if (kind == EchoSocketKind::Datagram) {
            // Router answers reach a datagram socket only through its error queue.
            ok = ok && SetInt(fd, SOL_IP, IP_RECVERR, 1) && SetInt(fd, SOL_IP, IP_RECVTTL, 1);
        } else {
            // A set bit blocks its type, so the mask is the complement of the wanted types. The
            // filter attached next narrows these to the identifiers of our block.
            uint32_t mask = ~((1u << kIcmpEchoReply) | (1u << kIcmpDestUnreach) | (1u << kIcmpSourceQuench)
                              | (1u << kIcmpTimeExceeded) | (1u << kIcmpParameterProb));
            ok = ok && setsockopt(fd, SOL_RAW, kIcmpFilterOption, &mask, sizeof(mask)) == 0
                 && AttachV4BlockFilter(fd, rawBase);
        }
    } else {
        ok = ok && SetInt(fd, SOL_IPV6, IPV6_RECVHOPLIMIT, 1);
        if (kind == EchoSocketKind::Datagram) {
            ok = ok && SetInt(fd, SOL_IPV6, IPV6_RECVERR, 1);
        } else {
            // The same choice for ICMPv6: block everything, then let through the reply and the
            // four errors that the block filter looks at.
            icmp6_filter filter;
            ICMP6_FILTER_SETBLOCKALL(&filter);
            ICMP6_FILTER_SETPASS(kIcmp6EchoReply, &filter);
            ICMP6_FILTER_SETPASS(ICMP6_DST_UNREACH, &filter);
            ICMP6_FILTER_SETPASS(ICMP6_PACKET_TOO_BIG, &filter);
            ICMP6_FILTER_SETPASS(ICMP6_TIME_EXCEEDED, &filter);
            ICMP6_FILTER_SETPASS(ICMP6_PARAM_PROB, &filter);
            ok = ok && setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof(filter)) == 0
                 && AttachV6BlockFilter(fd, rawBase);
        }
    }
    if (!ok) {
        // close may overwrite errno, which the caller reports as the reason for the refusal.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    RaiseBuffers(fd, bufferBytes);
    return fd;
}

// A kernel socket with the options last set on it, so that Send calls setsockopt just when a
// request needs another TTL or DF setting. The entry stays in m_sockets after closing, with fd -1,
// because channels and epoll events refer to sockets by index.
struct Socket {
    int fd = -1;
    int af = AF_INET;
    EchoSocketKind kind = EchoSocketKind::Datagram;
    int ttl = -1;          // -1: the system's
    bool dontFragment = false;
    uint32_t overflow = 0; // the kernel's drop count last seen
    int channelBase = -1;  // raw: channel of identifier base + i is channelBase + i
    bool sent = false;     // in m_sentSockets
};

// One identifier with its own 65536 sequences: a datagram socket, or one entry of a raw socket's
// block. A sequence can be taken when slotOf shows no flight and its reservation has passed. The
// two arrays are filled when the channel is handed out and emptied when it retires; filled, they
// take 2 * 65536 * 4 = 524288 bytes.
struct Channel {
    int socket = -1;
    uint16_t identifier = 0;           // raw: ours; datagram: the kernel's
    std::vector<int32_t> slotOf;       // flight per sequence, -1 none
    // Per sequence, the NowMs value until which an answer to its last request may still come. 0
    // means free, as NowMs starts at 1.
    std::vector<uint32_t> reservedUntilMs;
    uint32_t next = 0;
    // The latest reservation made on this channel; it spares RetireChannels a scan of the whole
    // array.
    uint32_t lastReservedMs = 0;
    bool forFlow = false;              // a constant flow's own
    bool retired = false;              // its flow's client is gone
    bool hasChecksum = false;
    // Checksum of the flow's first packet, to which its packets are compensated. On a datagram
    // socket it is taken over identifier 0.
    uint16_t checksum = 0;
    bool inUse = false;                // raw block entries not yet handed out are not
};

// Waiting ends with an answer, a cancel or the deadline. TimedOut keeps the flight through the
// late window, so that an answer after the time-out can still be told as late.
enum class FlightState : uint8_t { Free, Waiting, TimedOut };

// One sent request. Slots are reused, and generation rises at each release, which shows heap
// entries of an earlier use to be stale. The send time is kept twice: monotonic microseconds for
// the deadline, wall-clock nanoseconds for the round trip against the kernel's receive stamp.
struct Flight {
    uint64_t tag = 0;
    IpAddress destination;
    int64_t sentUs = 0;
    int64_t sentRealNs = 0;
    int64_t deadlineUs = 0;
    int64_t timeoutNs = 0;
    uint32_t client = 0;
    uint32_t generation = 0;
    int32_t channel = -1;
    uint16_t sequence = 0;
    FlightState state = FlightState::Free;
};

// A due time of a flight: first its deadline, later the end of its late window. An answer does not
// remove the entry; its generation is compared with the flight's when it reaches the top.
struct HeapEntry {
    int64_t atUs;
    uint32_t slot;
    uint32_t generation;
    // Used through std::greater, this puts the earliest time on top of the priority queue.
    bool operator>(const HeapEntry& other) const { return atUs > other.atUs; }
};

// What the engine thread holds for one client. A request moves from queue to waiting when it is
// sent, and its result goes to pending until Deliver. A timed-out request leaves waiting although
// its flight lives on for the late window.
struct ClientState {
    IEchoSink* sink = nullptr;
    int64_t intervalUs = 1000;
    int64_t nextSendUs = 0;
    std::deque<EchoRequest> queue;
    // Tags have to be unique among a client's waiting requests, since the map holds one flight per
    // tag.
    std::unordered_map<uint64_t, uint32_t> waiting;  // tag -> flight
    // From flow number to index in m_channels. A flow keeps its channel until the client closes,
    // and with it its identifier.
    std::map<uint32_t, int> flowChannels;
    std::vector<EchoResult> pending;
    uint64_t overflowPending = 0;
};

// One address family: the result of opening it, its channels and its share of the budget. A flow's
// channel counts in channelCount but is not listed in channels, so general requests do not use up
// a flow's sequences.
struct Family {
    int af = AF_INET;
    bool tried = false;
    int64_t triedUs = 0;
    EchoFamilyStatus status;
    std::vector<int> channels;     // general ones, in the order they opened
    // Position in channels of the one that gave the last sequence; the next search starts there.
    size_t cursor = 0;
    int rawSocket = -1;
    uint16_t rawBase = 0;
    int socketCount = 0;
    int channelCount = 0;          // handed out, flows included
};

Family NewFamily(int af)
{
    Family f;
    f.af = af;
    return f;
}

// What one answer says, whichever socket kind it came from.
struct Answer {
    bool isError = false;
    bool local = false;            // a local error from the error queue
    IpAddress from;
    IpAddress destination;         // whose request: the replier, or the quoted destination
    uint16_t identifier = 0;
    uint16_t sequence = 0;
    uint8_t type = 0;
    uint8_t code = 0;
    uint8_t ttl = 0;
    int error = 0;
    uint32_t mtu = 0;
    int64_t receivedRealNs = 0;
    // Points into the receive buffer and holds until the next read, so Match copies the bytes into
    // the result.
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
};

} // namespace

// The methods of the engine thread use the containers below without a lock, so they have to run on
// that thread. What other threads touch has its own protection: a mutex for m_inbox, atomics for
// the counters and the client ids.
struct EchoEngine::Impl {
    explicit Impl(EchoEngineOptions o);
    ~Impl();

    // --- any thread
    void Post(std::function<void()> work);
    // Runs work on the engine thread and waits for it (at once when on it).
    void RunAndWait(std::function<void()> work);
    bool OnEngineThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // --- the engine thread
    void Loop();
    void RunInbox();
    int64_t NextEventUs() const;
    bool AnySendDue(int64_t now) const;
    Family& FamilyOf(IpAddress::Family family) { return family == IpAddress::Family::V6 ? m_v6 : m_v4; }
    EchoFamilyStatus OpenFamilyHere(Family& family);
    int AddSocket(Family& family, int fd, EchoSocketKind kind);
    int AddChannel(Family& family, bool forFlow);
    bool TakeSequence(Channel& channel, uint32_t nowMs, uint16_t* sequence);
    int GeneralChannel(Family& family, uint32_t nowMs, uint16_t* sequence);
    // Ended is a local failure that already has its result in pending; Stalled leaves the request
    // at the head of the queue for another try.
    enum class SendOutcome { Sent, Ended, Stalled };
    SendOutcome Send(uint32_t clientId, ClientState& client, EchoRequest& request);
    void SendDue(int64_t now);
    void ReadSocket(int socketIndex, bool errors);
    // Packets read.
    int ReadReplies(int socketIndex);
    // Reads the sockets sent on since the last call; true when anything came.
    bool ReadSentSockets();
    void ReadErrors(int socketIndex);
    void ParseReply(int socketIndex, const uint8_t* packet, size_t length, const sockaddr_storage& from,
                    msghdr& msg);
    void TakeControl(msghdr& msg, int socketIndex, Answer& answer);
    void CountDrops(Socket& socket, uint32_t drops);
    void CheckDrops();
    void Match(int channel, const Answer& answer);
    void ExpireDue(int64_t now);
    void PopStale();
    void ReleaseSlot(uint32_t slot);
    uint32_t NewSlot();
    void Cancel(uint32_t clientId, uint64_t tag);
    void CancelAll(uint32_t clientId);
    void Close(uint32_t clientId);
    void RetireChannels(uint32_t nowMs);
    void Deliver();
    void Push(uint32_t clientId, EchoResult result);
    // Milliseconds since the engine started, counted from 1, so that a reservation of 0 has
    // already passed.
    uint32_t NowMs() const { return uint32_t((MonoUs() - m_startUs) / 1000) + 1; }
    // Rounds up where NowMs rounds down, so a reservation does not end early. 1500 us after the
    // start give (1500 + 999) / 1000 + 1 = 3, while NowMs is 2 at that moment and reaches 3 at
    // 2000 us.
    uint32_t MsOf(int64_t us) const { return uint32_t((us - m_startUs + 999) / 1000) + 1; }

    const EchoEngineOptions m_options;
    const int64_t m_startUs = MonoUs();
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    std::mutex m_inboxMutex;
    std::vector<std::function<void()>> m_inbox;

    // Counted on the engine thread and read by Stats from others. Each counter is right by itself,
    // but several read in a row may belong to different moments.
    struct Counters {
        std::atomic<uint64_t> sent{0}, answers{0}, late{0}, duplicates{0}, strays{0}, overflows{0};
    } m_stats;
    // Index 0 is IPv4, index 1 IPv6: copies of engine-thread values for callers on other threads.
    std::atomic<int> m_socketCount[2] = {0, 0};
    std::atomic<int> m_receiveBuffer[2] = {0, 0};
    std::atomic<uint32_t> m_nextClient{1};

    // Engine thread only.
    Family m_v4 = NewFamily(AF_INET);
    Family m_v6 = NewFamily(AF_INET6);
    std::vector<Socket> m_sockets;
    std::vector<Channel> m_channels;
    std::vector<Flight> m_flights;
    std::vector<uint32_t> m_freeSlots;
    std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<HeapEntry>> m_heap;
    std::unordered_map<uint32_t, ClientState> m_clients;
    uint32_t m_lastRetireMs = 0;
    std::unique_ptr<uint8_t[]> m_buffers;   // untouched until the kernel writes
    // What recvmmsg needs for one message of a batch, besides its piece of m_buffers. The
    // alignment lets the control bytes be read as cmsghdr.
    struct RecvSlot {
        sockaddr_storage from;
        alignas(cmsghdr) char control[256];
        iovec iov;
    };
    std::unique_ptr<RecvSlot[]> m_recvSlots{new RecvSlot[kRecvBatch]};
    std::vector<uint8_t> m_sendBuffer;
    // Sockets sent on since ReadSentSockets last ran; Socket::sent keeps one from being listed
    // twice.
    std::vector<int> m_sentSockets;
    int m_readsWithoutWait = 0;
};

namespace {

// Turns calls from other threads into work for the engine thread. It holds the client's id instead
// of a pointer to its ClientState, so work that runs after Close finds no client and does nothing.
class EngineClient : public IEchoClient {
public:
    EngineClient(EchoEngine::Impl& impl, uint32_t id) : m_impl(impl), m_id(id) {}
    // Waits until the engine has forgotten the client; after that its sink gets no further call.
    // Requests still waiting or queued end without a result. Destroyed from within a sink, the
    // client is closed in place.
    ~EngineClient() override
    {
        EchoEngine::Impl& impl = m_impl;
        const uint32_t id = m_id;
        impl.RunAndWait([&impl, id] { impl.Close(id); });
    }
    void Submit(std::span<const EchoRequest> requests) override
    {
        if (requests.empty())
            return;
        EchoEngine::Impl& impl = m_impl;
        const uint32_t id = m_id;
        // The requests are copied, because the caller's span may be gone by the time the engine
        // thread runs this.
        impl.Post([&impl, id, list = std::vector<EchoRequest>(requests.begin(), requests.end())]() mutable {
            const auto it = impl.m_clients.find(id);
            if (it == impl.m_clients.end())
                return;
            for (EchoRequest& r : list)
                it->second.queue.push_back(std::move(r));
        });
    }
    void Cancel(uint64_t tag) override
    {
        EchoEngine::Impl& impl = m_impl;
        const uint32_t id = m_id;
        impl.Post([&impl, id, tag] { impl.Cancel(id, tag); });
    }
    void CancelAll() override
    {
        EchoEngine::Impl& impl = m_impl;
        const uint32_t id = m_id;
        impl.Post([&impl, id] { impl.CancelAll(id); });
    }
    void SetInterval(std::chrono::microseconds interval) override
    {
        EchoEngine::Impl& impl = m_impl;
        const uint32_t id = m_id;
        // A negative interval counts as 0, which sends without pacing.
        const int64_t us = std::max<int64_t>(interval.count(), 0);
        impl.Post([&impl, id, us] {
            const auto it = impl.m_clients.find(id);
            if (it == impl.m_clients.end())
                return;
            // Shifts the due time by the change, so the new gap counts from the last send: when
            // 1000 us become 200, a send due at 5000 is due at 4200.
            it->second.nextSendUs += us - it->second.intervalUs;
            it->second.intervalUs = us;
        });
    }

private:
    EchoEngine::Impl& m_impl;
    const uint32_t m_id;
};

} // namespace

EchoEngine::Impl::Impl(EchoEngineOptions o) : m_options(o)
{
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    // Marks the wake-up descriptor; the sockets carry their index in m_sockets here.
    event.data.u32 = UINT32_MAX;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    m_buffers.reset(new uint8_t[kRecvBatch * kMaxPacket]);
    m_sendBuffer.resize(kMaxPacket);
    // Raw identifiers: a block that differs between processes and between the
    // engines of one process.
    static std::atomic<uint32_t> engines{0};
    // The product is shifted before the assignment: its upper 16 bits scatter neighbouring process
    // ids over the identifier range.
    const uint32_t spread = uint32_t(getpid()) * 2654435761u >> 16;
    // Each further engine moves on by 64, and the mask aligns the sum to a block: a spread of
    // 0x1234 gives 0x1200 to the first engine and 0x1274 & 0xffc0 = 0x1240 to the second.
    const uint16_t base = uint16_t((spread + kIdentifierBlock * engines.fetch_add(1)) & 0xffc0);
    m_v4.rawBase = base == 0 ? 0x40 : base;
    // ParseReply measures the offset from m_v4.rawBase for both families, so the two bases have to
    // stay equal.
    m_v6.rawBase = m_v4.rawBase;
    // Started last, because Loop uses the descriptors and buffers set up above at once.
    m_thread = std::thread([this] { Loop(); });
}

EchoEngine::Impl::~Impl()
{
    m_stop = true;
    // Empty work, posted to wake the thread so that it sees m_stop; with nothing due it would
    // sleep on.
    Post([] {});
    // The thread uses the descriptors until it ends, so they are closed after the join.
    m_thread.join();
    for (Socket& s : m_sockets) {
        if (s.fd >= 0)
            close(s.fd);
    }
    close(m_wake);
    close(m_epoll);
}

void EchoEngine::Impl::Post(std::function<void()> work)
{
    // From a sink: nothing on this thread holds state the work changes, and the
    // loop looks at the queues before it sleeps again; a wake-up would cost three
    // system calls per request of a loop that submits each from the last's answer.
    if (OnEngineThread()) {
        work();
        return;
    }
    bool wasEmpty;
    {
        std::lock_guard lock(m_inboxMutex);
        wasEmpty = m_inbox.empty();
        m_inbox.push_back(std::move(work));
    }
    // If the inbox was not empty, an earlier post has written the wake-up or is about to, and the
    // thread has yet to take the inbox: one write covers them all.
    if (wasEmpty) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_wake, &one, sizeof(one));
    }
}

void EchoEngine::Impl::RunAndWait(std::function<void()> work)
{
    if (OnEngineThread()) {
        work();
        return;
    }
    // The work refers to these locals, which is sound because the wait below keeps this frame
    // alive until finished is set.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Post([&] {
        work();
        // The lock is held across notify_one, so the waiting thread cannot return and destroy the
        // condition variable while it is being notified.
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

// The list is swapped out so that the lock is not held while the work runs. Work keeps its order
// of posting; what other threads post meanwhile waits for the next round.
void EchoEngine::Impl::RunInbox()
{
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(m_inboxMutex);
        work.swap(m_inbox);
    }
    for (auto& w : work)
        w();
}

bool EchoEngine::Impl::AnySendDue(int64_t now) const
{
    for (const auto& [id, c] : m_clients) {
        if (!c.queue.empty() && c.nextSendUs <= now)
            return true;
    }
    return false;
}

// The earlier of the heap's top and the next due send of a client with a queue. Loop calls
// PopStale first, as an answered request's deadline would otherwise wake the thread for nothing.
int64_t EchoEngine::Impl::NextEventUs() const
{
    int64_t next = kNever;
    if (!m_heap.empty())
        next = m_heap.top().atUs;
    for (const auto& [id, c] : m_clients) {
        if (!c.queue.empty())
            next = std::min(next, c.nextSendUs);
    }
    return next;
}

// One round waits, takes the inbox, reads, expires, sends and delivers. Reading comes before
// expiry so that a queued answer still finds its flight waiting. Sinks run in Deliver alone, when
// no method is iterating over m_clients, so what they submit or cancel can take effect at once.
void EchoEngine::Impl::Loop()
{
    // Sends paced at 1 ms must not drift by the default 50 us slack of each wake-up.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    epoll_event events[64];
    while (!m_stop) {
        const int64_t now = MonoUs();
        PopStale();
        const int64_t next = NextEventUs();
        timespec wait{};
        timespec* timeout = nullptr;
        if (next != kNever) {
            // A time already past gives 0, which makes epoll look without sleeping.
            const int64_t us = std::max<int64_t>(next - now, 0);
            wait.tv_sec = us / 1000000;
            wait.tv_nsec = (us % 1000000) * 1000;
            timeout = &wait;
        }
        // An answer from loopback or a near host is often queued by the time its
        // request has left: read it without a round of epoll. Every so many such
        // rounds epoll still runs, for the error queues and the wake-ups.
        int n = 0;
        const bool answered = ReadSentSockets();
        if (!answered || ++m_readsWithoutWait >= 64) {
            m_readsWithoutWait = 0;
            // What was read is handled below: this round must not sleep.
            const timespec none{};
            n = epoll_pwait2(m_epoll, events, 64, answered ? &none : timeout, nullptr);
        }
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u32 == UINT32_MAX) {
                // Read before the inbox is taken: a post after it wakes us again.
                uint64_t count;
                [[maybe_unused]] ssize_t r = read(m_wake, &count, sizeof(count));
            }
        }
        RunInbox();
        for (int i = 0; i < n; ++i) {
            const uint32_t index = events[i].data.u32;
            if (index == UINT32_MAX)
                continue;
            if (events[i].events & EPOLLERR)
                ReadErrors(int(index));
            if (events[i].events & EPOLLIN)
                ReadReplies(int(index));
        }
        const int64_t after = MonoUs();
        PopStale();
        if (!m_heap.empty() && m_heap.top().atUs <= after) {
            // An answer the kernel queued in time must win over its deadline.
            for (size_t s = 0; s < m_sockets.size(); ++s) {
                if (m_sockets[s].fd >= 0) {
                    ReadReplies(int(s));
                    if (m_sockets[s].kind == EchoSocketKind::Datagram)
                        ReadErrors(int(s));
                }
            }
            // Drops are booked before the time-outs, while the affected requests are still in
            // waiting: CountDrops tells just the clients that have some there.
            CheckDrops();
            ExpireDue(MonoUs());
        }
        SendDue(MonoUs());
        Deliver();
        // What the sinks submitted leaves now, not after another round of epoll.
        for (int round = 0; round < 4 && AnySendDue(MonoUs()); ++round) {
            // The extra rounds are limited to 4, so that a sink that answers each result with a
            // new request cannot keep the thread from epoll and the inbox.
            SendDue(MonoUs());
            Deliver();
        }
        const uint32_t nowMs = NowMs();
        if (nowMs - m_lastRetireMs > 1000) {
            m_lastRetireMs = nowMs;
            RetireChannels(nowMs);
        }
    }
}

// Tries a datagram socket first and a raw one next, unless the preference rules one out, and
// remembers the result in status. An open family returns at once; a refused one is tried again
// when 1000000 us have passed.
EchoFamilyStatus EchoEngine::Impl::OpenFamilyHere(Family& family)
{
    // A refusal is tried again now and then: the user may allow the socket meanwhile.
    const int64_t now = MonoUs();
    if (family.tried && (family.status.open || now - family.triedUs < 1000000))
        return family.status;
    family.tried = true;
    family.triedUs = now;
    const EchoSocketPreference pref = m_options.kind;
    int datagramError = 0;
    if (pref != EchoSocketPreference::Raw) {
        const int fd = OpenSocket(family.af, EchoSocketKind::Datagram, 0, m_options.receiveBufferBytes);
        if (fd >= 0) {
            family.status = {true, EchoSocketKind::Datagram, 0};
            AddSocket(family, fd, EchoSocketKind::Datagram);
            // AddSocket has just appended the single channel of the datagram socket, so it is the
            // last one.
            family.channels.push_back(int(m_channels.size()) - 1);
            return family.status;
        }
        datagramError = errno;
    }
    if (pref != EchoSocketPreference::Datagram) {
        const int fd = OpenSocket(family.af, EchoSocketKind::Raw, family.rawBase, m_options.receiveBufferBytes);
        if (fd >= 0) {
            family.status = {true, EchoSocketKind::Raw, 0};
            family.rawSocket = AddSocket(family, fd, EchoSocketKind::Raw);
            // AddSocket registers the 64 identifiers as not in use; this hands out the first one.
            // AddChannel reads the kind from family.status and the block from rawSocket, so both
            // have to be set before it.
            family.channels.push_back(AddChannel(family, false));
            return family.status;
        }
        // The datagram refusal is the one the user can fix without privileges.
        family.status = {false, EchoSocketKind::Raw, (datagramError != 0 && errno == EPERM) ? datagramError : errno};
        return family.status;
    }
    family.status = {false, EchoSocketKind::Datagram, datagramError};
    return family.status;
}

// Registers a socket; a datagram socket is one channel, added here too.
int EchoEngine::Impl::AddSocket(Family& family, int fd, EchoSocketKind kind)
{
    Socket s;
    s.fd = fd;
    s.af = family.af;
    s.kind = kind;
    const int index = int(m_sockets.size());
    m_sockets.push_back(s);
    epoll_event event{};
    event.events = EPOLLIN;   // EPOLLERR is always reported
    event.data.u32 = uint32_t(index);
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    ++family.socketCount;
    const int slot = family.af == AF_INET6 ? 1 : 0;
    m_socketCount[slot] = family.socketCount;
    m_receiveBuffer[slot] = ReceiveBuffer(fd);
    if (kind == EchoSocketKind::Raw) {
        m_sockets[index].channelBase = int(m_channels.size());
        // The block takes consecutive entries, which lets ParseReply turn an identifier into a
        // channel by adding its offset to channelBase. The sequence arrays stay empty until
        // AddChannel hands an entry out.
        for (int i = 0; i < kIdentifierBlock; ++i) {
            Channel c;
            c.socket = index;
            c.identifier = uint16_t(family.rawBase + i);
            m_channels.push_back(std::move(c));
        }
    } else {
        // The kernel chooses a datagram socket's identifier and delivers just that one's answers,
        // so the socket alone tells the channel and identifier stays 0.
        Channel c;
        c.socket = index;
        c.inUse = true;
        c.slotOf.assign(kSequences, -1);
        c.reservedUntilMs.assign(kSequences, 0);
        m_sockets[index].channelBase = int(m_channels.size());
        m_channels.push_back(std::move(c));
        ++family.channelCount;
    }
    return index;
}

// A further channel of the family: a datagram socket, or an identifier of the raw
// block. -1 when the budget is spent or the system refuses.
int EchoEngine::Impl::AddChannel(Family& family, bool forFlow)
{
    // At the limit the caller stalls and tries again later, when a sequence or a retired channel
    // may have come free.
    if (family.channelCount >= m_options.maxChannels)
        return -1;
    int index = -1;
    if (family.status.kind == EchoSocketKind::Raw) {
        const Socket& s = m_sockets[family.rawSocket];
        // Takes the first entry not in use, which may be one that an earlier flow gave back; its
        // arrays and next start afresh.
        for (int i = 0; i < kIdentifierBlock; ++i) {
            Channel& c = m_channels[s.channelBase + i];
            if (!c.inUse) {
                c.inUse = true;
                c.slotOf.assign(kSequences, -1);
                c.reservedUntilMs.assign(kSequences, 0);
                c.next = 0;
                index = s.channelBase + i;
                ++family.channelCount;
                break;
            }
        }
    } else {
        const int fd = OpenSocket(family.af, EchoSocketKind::Datagram, 0, m_options.receiveBufferBytes);
        if (fd < 0)
            return -1;
        // AddSocket has already counted this channel, so channelCount is not raised here as it is
        // for a raw identifier.
        index = m_sockets[AddSocket(family, fd, EchoSocketKind::Datagram)].channelBase;
    }
    if (index >= 0) {
        Channel& c = m_channels[index];
        c.forFlow = forFlow;
        c.retired = false;
        c.hasChecksum = false;
    }
    return index;
}

// Takes the sequence that is up next or none; it does not search further. On success next moves on
// by one, 65535 going to 0. Nothing is reserved yet: Send does that once the packet has left.
bool EchoEngine::Impl::TakeSequence(Channel& channel, uint32_t nowMs, uint16_t* sequence)
{
    // Sequences go round in order, so the one up next is the one reserved longest ago.
    const uint32_t s = channel.next;
    if (channel.slotOf[s] >= 0 || channel.reservedUntilMs[s] > nowMs)
        return false;
    channel.next = (s + 1) % kSequences;
    *sequence = uint16_t(s);
    return true;
}

// Starts with the channel used last and goes round the others; when none has a sequence free, it
// opens one more. It returns -1 when that fails too, and sequence is then left as it was.
int EchoEngine::Impl::GeneralChannel(Family& family, uint32_t nowMs, uint16_t* sequence)
{
    for (size_t i = 0; i < family.channels.size(); ++i) {
        const size_t at = (family.cursor + i) % family.channels.size();
        if (TakeSequence(m_channels[family.channels[at]], nowMs, sequence)) {
            family.cursor = at;
            return family.channels[at];
        }
    }
    const int added = AddChannel(family, false);
    if (added < 0)
        return -1;
    family.channels.push_back(added);
    family.cursor = family.channels.size() - 1;
    return TakeSequence(m_channels[added], nowMs, sequence) ? added : -1;
}

// May grow m_flights, which moves its elements: a reference to a flight must be taken after this
// call, not held across it.
uint32_t EchoEngine::Impl::NewSlot()
{
    if (!m_freeSlots.empty()) {
        const uint32_t slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    m_flights.emplace_back();
    return uint32_t(m_flights.size() - 1);
}

// Frees the flight and detaches it from its sequence, but leaves reservedUntilMs alone. The
// sequence can thus stay blocked after its flight is gone, which is how Match tells a second
// answer from a stray.
void EchoEngine::Impl::ReleaseSlot(uint32_t slot)
{
    Flight& f = m_flights[slot];
    if (f.channel >= 0 && m_channels[f.channel].slotOf[f.sequence] == int32_t(slot))
        m_channels[f.channel].slotOf[f.sequence] = -1;
    f.state = FlightState::Free;
    f.destination = IpAddress();
    // Heap entries still hold the old generation, so PopStale and ExpireDue recognize and drop
    // them.
    ++f.generation;
    m_freeSlots.push_back(slot);
}

// A client can close while a flight of its own is in the late window; the result is then dropped.
void EchoEngine::Impl::Push(uint32_t clientId, EchoResult result)
{
    const auto it = m_clients.find(clientId);
    if (it != m_clients.end())
        it->second.pending.push_back(std::move(result));
}

// Checks the request, takes a channel and sequence, builds the packet, sends it and books the
// flight. A local failure puts its result into pending and the caller removes the request. On
// Stalled no flight is booked and the same request comes again.
EchoEngine::Impl::SendOutcome EchoEngine::Impl::Send(uint32_t clientId, ClientState& client, EchoRequest& request)
{
    const auto fail = [&](uint32_t status, int error) {
        EchoResult r;
        r.tag = request.tag;
        r.outcome = EchoOutcome::LocalError;
        r.status = status;
        r.error = error;
        client.pending.push_back(std::move(r));
        return SendOutcome::Ended;
    };
    if (request.destination.IsNull())
        return fail(kIpBadRequest, EDESTADDRREQ);
    Family& family = FamilyOf(request.destination.family());
    const EchoFamilyStatus status = OpenFamilyHere(family);
    if (!status.open)
        return fail(kIpGeneralFailure, status.error);
    const size_t size = size_t(request.data.size());
    if (size > kMaxData)
        return fail(kIpPacketTooBig, EMSGSIZE);
    // The balance word has to start at an even offset and lie wholly inside the payload: with 32
    // bytes of data, 0 to 30 pass.
    if (request.flow != 0
        && (request.flowChecksumOffset < 0 || request.flowChecksumOffset % 2 != 0
            || size_t(request.flowChecksumOffset) + 2 > size))
        return fail(kIpBadRequest, EINVAL);

    const uint32_t nowMs = NowMs();
    uint16_t sequence = 0;
    int channelIndex;
    if (request.flow != 0) {
        auto it = client.flowChannels.find(request.flow);
        if (it == client.flowChannels.end()) {
            // The first request of a flow gets a channel of its own; later ones find it in the
            // map, so the identifier and the reference checksum stay the same.
            const int added = AddChannel(family, true);
            if (added < 0)
                return SendOutcome::Stalled;
            it = client.flowChannels.emplace(request.flow, added).first;
        }
        channelIndex = it->second;
        if (!TakeSequence(m_channels[channelIndex], nowMs, &sequence))
            return SendOutcome::Stalled;
    } else {
        channelIndex = GeneralChannel(family, nowMs, &sequence);
        if (channelIndex < 0)
            return SendOutcome::Stalled;
    }
    // These references are taken after the channel is chosen, since AddChannel can grow m_channels
    // and m_sockets and move their elements.
    Channel& channel = m_channels[channelIndex];
    Socket& socket = m_sockets[channel.socket];
    const bool v6 = family.af == AF_INET6;

    uint8_t* packet = m_sendBuffer.data();
    packet[0] = v6 ? kIcmp6Echo : kIcmpEcho;
    packet[1] = 0;
    packet[2] = packet[3] = 0;
    // A datagram socket puts its own identifier in; the checksum of a flow is kept
    // over identifier 0, which the kernel's fixed one only shifts.
    const uint16_t identifier = socket.kind == EchoSocketKind::Raw ? channel.identifier : 0;
    packet[4] = uint8_t(identifier >> 8);
    packet[5] = uint8_t(identifier);
    packet[6] = uint8_t(sequence >> 8);
    packet[7] = uint8_t(sequence);
    if (size)
        std::memcpy(packet + 8, request.data.constData(), size);
    const size_t packetSize = 8 + size;
    // The first packet's checksum, taken before compensation, becomes the flow's. Later packets
    // carry another sequence and are compensated to that value through the balance word.
    if (request.flow != 0) {
        if (!channel.hasChecksum) {
            channel.checksum = IcmpChecksum(packet, packetSize);
            channel.hasChecksum = true;
        }
        CompensateChecksum(packet, packetSize, 8 + size_t(request.flowChecksumOffset), channel.checksum);
    }
    // A raw IPv4 socket sends the ICMP bytes as given, so the checksum has to be filled in here.
    // For datagram sockets and for ICMPv6 the kernel computes it.
    if (socket.kind == EchoSocketKind::Raw && !v6) {
        const uint16_t sum = IcmpChecksum(packet, packetSize);
        packet[2] = uint8_t(sum >> 8);
        packet[3] = uint8_t(sum);
    }

    // A request's 0 asks for the system's default, which both socket options take as -1.
    const int ttl = request.ttl == 0 ? -1 : request.ttl;
    // The TTL belongs to the socket, which requests with different TTLs share, so it is compared
    // before each send. It is remembered after the call succeeded; otherwise the next request
    // would skip a setting that was not made.
    if (ttl != socket.ttl) {
        if (!SetInt(socket.fd, v6 ? SOL_IPV6 : SOL_IP, v6 ? IPV6_UNICAST_HOPS : IP_TTL, ttl))
            return fail(kIpGeneralFailure, errno);
        socket.ttl = ttl;
    }
    if (request.dontFragment != socket.dontFragment) {
        // PROBE sets DF without caching the path MTU; DO would make later sends fail
        // locally for minutes after one "fragmentation needed".
        const bool ok = v6 ? SetInt(socket.fd, SOL_IPV6, IPV6_DONTFRAG, request.dontFragment ? 1 : 0)
                           : SetInt(socket.fd, SOL_IP, IP_MTU_DISCOVER,
                                    request.dontFragment ? IP_PMTUDISC_PROBE : IP_PMTUDISC_DONT);
        if (!ok)
            return fail(kIpGeneralFailure, errno);
        socket.dontFragment = request.dontFragment;
    }

    sockaddr_storage to;
    const socklen_t toLength = request.destination.ToSockaddr(&to);
    // Both times are taken before sendto, and again for each retry: an answer from loopback can be
    // stamped before the call returns, and Match refuses one stamped earlier than its request.
    int64_t sentRealNs = RealNs();
    int64_t sentUs = MonoUs();
    ssize_t sent = sendto(socket.fd, packet, packetSize, 0, reinterpret_cast<const sockaddr*>(&to), toLength);
    // A datagram socket fails the next send with the ICMP error an earlier request
    // got meanwhile (and clears it); that error waits in the error queue for its own
    // request, so this one goes again. A failure of its own repeats.
    for (int again = 0; sent < 0 && socket.kind == EchoSocketKind::Datagram && again < 2 && errno != EAGAIN
                        && errno != EWOULDBLOCK && errno != ENOBUFS;
         ++again) {
        sentRealNs = RealNs();
        sentUs = MonoUs();
        sent = sendto(socket.fd, packet, packetSize, 0, reinterpret_cast<const sockaddr*>(&to), toLength);
    }
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
            channel.next = sequence; // not used: taken again on the retry
            return SendOutcome::Stalled;
        }
        return fail(EchoStatusForErrno(errno), errno);
    }
    m_stats.sent.fetch_add(1, std::memory_order_relaxed);
    if (!socket.sent) {
        socket.sent = true;
        m_sentSockets.push_back(channel.socket);
    }

    const uint32_t slot = NewSlot();
    Flight& f = m_flights[slot];
    f.tag = request.tag;
    f.destination = request.destination;
    f.sentUs = sentUs;
    f.sentRealNs = sentRealNs;
    // A negative timeout counts as 0.
    const int64_t timeoutMs = std::max<int64_t>(request.timeout.count(), 0);
    f.timeoutNs = timeoutMs * 1000000;
    f.deadlineUs = sentUs + timeoutMs * 1000;
    f.client = clientId;
    f.channel = channelIndex;
    f.sequence = sequence;
    f.state = FlightState::Waiting;
    channel.slotOf[sequence] = int32_t(slot);
    // Blocks the sequence through the deadline and the late window, so that an answer to this
    // request cannot be taken for one to a later request with the same number. Match shortens this
    // when the answer comes in time.
    channel.reservedUntilMs[sequence] = MsOf(f.deadlineUs + m_options.lateWindow.count() * 1000);
    channel.lastReservedMs = std::max(channel.lastReservedMs, channel.reservedUntilMs[sequence]);
    m_heap.push({f.deadlineUs, slot, f.generation});
    client.waiting[request.tag] = slot;
    return SendOutcome::Sent;
}

// now stays fixed for the whole call. A paced client sends at most one request in it, as its next
// time lies after now; a client at interval 0 goes on until its queue is empty or it stalls.
void EchoEngine::Impl::SendDue(int64_t now)
{
    // Round robin, a few requests per client at a time, so that a client at
    // interval 0 never holds up another's paced send for long.
    bool more = true;
    int sinceRead = 0;
    while (more) {
        more = false;
        // No sink runs inside this loop: Send and ReadReplies put results into pending, so
        // m_clients keeps its entries while it is iterated.
        for (auto& [id, client] : m_clients) {
            for (int burst = 0; burst < 16 && !client.queue.empty() && client.nextSendUs <= now; ++burst) {
                // Loopback and near hosts answer while the burst goes on: take the
                // answers in now and then, so that a receive buffer capped well below
                // the burst (a user's rmem_max) never fills.
                if (++sinceRead == kSendsBetweenReads) {
                    sinceRead = 0;
                    for (size_t s = 0; s < m_sockets.size(); ++s) {
                        if (m_sockets[s].fd >= 0)
                            ReadReplies(int(s));
                    }
                }
                const SendOutcome outcome = Send(id, client, client.queue.front());
                if (outcome == SendOutcome::Stalled) {
                    // No sequence or no room in the socket now: this client tries
                    // again shortly, the others go on.
                    client.nextSendUs = now + kStallRetryUs;
                    break;
                }
                // Reached for Sent and Ended alike. A failed request does not move nextSendUs, so
                // the one behind it follows without a gap.
                client.queue.pop_front();
                // The interval is the least gap: a late wake-up is never caught up
                // with a burst.
                if (outcome == SendOutcome::Sent && client.intervalUs > 0)
                    client.nextSendUs = MonoUs() + client.intervalUs;
            }
            if (!client.queue.empty() && client.nextSendUs <= now)
                more = true;
        }
    }
}

void EchoEngine::Impl::CountDrops(Socket& socket, uint32_t drops)
{
    // The kernel's count only grows (and wraps); it is told to every client with
    // requests out, whose time-outs may be answers it dropped.
    const uint32_t delta = drops - socket.overflow;
    // Unsigned subtraction survives the wrap: from 4294967290 to 4 the difference is 10. A
    // difference above 0x80000000 means a count older than the last one seen, for instance from a
    // packet queued before CheckDrops asked, and is ignored.
    if (delta == 0 || delta > 0x80000000u)
        return;
    socket.overflow = drops;
    m_stats.overflows.fetch_add(delta, std::memory_order_relaxed);
    for (auto& [id, client] : m_clients) {
        if (!client.waiting.empty())
            client.overflowPending += delta;
    }
}

void EchoEngine::Impl::CheckDrops()
{
    // SO_RXQ_OVFL rides on packets that were queued; drops after the last of them
    // only show here.
    for (Socket& s : m_sockets) {
        if (s.fd < 0)
            continue;
        uint32_t info[SK_MEMINFO_VARS] = {};
        socklen_t length = sizeof(info);
        // The returned length is checked, so the drop count is read just when the kernel filled
        // that entry.
        if (getsockopt(s.fd, SOL_SOCKET, SO_MEMINFO, info, &length) == 0 && length > SK_MEMINFO_DROPS * sizeof(uint32_t))
            CountDrops(s, info[SK_MEMINFO_DROPS]);
    }
}

// Reads the control data that both receive paths share: receive time, drop count and TTL. The
// values are copied with memcpy, as their place in the buffer need not be aligned for their type.
void EchoEngine::Impl::TakeControl(msghdr& msg, int socketIndex, Answer& answer)
{
    Socket& socket = m_sockets[socketIndex];
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts;
            std::memcpy(&ts, CMSG_DATA(c), sizeof(ts));
            answer.receivedRealNs = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
            uint32_t drops;
            std::memcpy(&drops, CMSG_DATA(c), sizeof(drops));
            CountDrops(socket, drops);
        } else if ((c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL)
                   || (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_HOPLIMIT)) {
            int ttl;
            std::memcpy(&ttl, CMSG_DATA(c), sizeof(ttl));
            answer.ttl = uint8_t(ttl);
        }
    }
    // Without a kernel stamp the time of reading takes its place, and the round trip then includes
    // the wait in the queue.
    if (answer.receivedRealNs == 0)
        answer.receivedRealNs = RealNs();
}

bool EchoEngine::Impl::ReadSentSockets()
{
    bool read = false;
    for (const int index : m_sentSockets) {
        m_sockets[index].sent = false;
        // ReadReplies stands to the left of || so that it runs for each open socket, even when an
        // earlier one already had something.
        if (m_sockets[index].fd >= 0)
            read = ReadReplies(index) > 0 || read;
    }
    m_sentSockets.clear();
    return read;
}

// Reads at most 32 batches of 32, which is 1024 packets, and stops at the first batch that is not
// full. What remains stays queued, and epoll reports the socket again.
int EchoEngine::Impl::ReadReplies(int socketIndex)
{
    const Socket& socket = m_sockets[socketIndex];
    RecvSlot* parts = m_recvSlots.get();
    mmsghdr messages[kRecvBatch];
    // Bounded: a flood cannot keep the thread from its deadlines and sends.
    int total = 0;
    for (int round = 0; round < 32; ++round) {
        for (int i = 0; i < kRecvBatch; ++i) {
            parts[i].iov = {m_buffers.get() + size_t(i) * kMaxPacket, kMaxPacket};
            msghdr& m = messages[i].msg_hdr;
            // Set up anew for each batch, because the kernel overwrites the lengths of the name
            // and the control data.
            m = msghdr{};
            m.msg_name = &parts[i].from;
            m.msg_namelen = sizeof(parts[i].from);
            m.msg_iov = &parts[i].iov;
            m.msg_iovlen = 1;
            m.msg_control = parts[i].control;
            m.msg_controllen = sizeof(parts[i].control);
        }
        const int n = recvmmsg(socket.fd, messages, kRecvBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0)
            return total;
        total += n;
        for (int i = 0; i < n; ++i)
            ParseReply(socketIndex, static_cast<const uint8_t*>(parts[i].iov.iov_base), messages[i].msg_len,
                       parts[i].from, messages[i].msg_hdr);
        if (n < kRecvBatch)
            return total;
    }
    return total;
}

// Turns one packet into an Answer and finds its channel; what is too short or of no use is
// dropped. A raw IPv4 socket delivers the IP header as well, with the TTL in it. The others start
// at the ICMP header and bring the TTL as control data.
void EchoEngine::Impl::ParseReply(int socketIndex, const uint8_t* packet, size_t length,
                                  const sockaddr_storage& from, msghdr& msg)
{
    const Socket& socket = m_sockets[socketIndex];
    Answer a;
    TakeControl(msg, socketIndex, a);
    const uint8_t* icmp = packet;
    size_t icmpLength = length;
    if (socket.af == AF_INET && socket.kind == EchoSocketKind::Raw) {
        if (length < 20)
            return;
        // The low 4 bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, the least an IPv4 header
        // can have.
        const size_t ihl = size_t(packet[0] & 0x0f) * 4;
        if (ihl < 20 || length < ihl + 8)
            return;
        a.ttl = packet[8];
        icmp = packet + ihl;
        icmpLength = length - ihl;
    }
    if (icmpLength < 8)
        return;
    a.from = IpAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&from));
    const uint8_t type = icmp[0];
    const bool v6 = socket.af == AF_INET6;
    if (type == (v6 ? kIcmp6EchoReply : kIcmpEchoReply)) {
        a.destination = a.from;
        a.identifier = Read16(icmp + 4);
        a.sequence = Read16(icmp + 6);
        a.type = type;
        a.data = icmp + 8;
        a.dataSize = icmpLength - 8;
    } else {
        // Errors for a datagram socket come through its error queue, which ReadErrors handles.
        if (socket.kind != EchoSocketKind::Raw)
            return;
        // An error on a raw socket: the quoted IP header, then at least the 8
        // bytes of our echo header; nothing further is read.
        const uint32_t status = v6 ? EchoStatusForIcmp6(type, icmp[1]) : EchoStatusForIcmp(type, icmp[1]);
        if (status == 0)
            return;
        const uint8_t* inner = icmp + 8;
        const size_t innerLength = icmpLength - 8;
        const uint8_t* quoted;
        if (v6) {
            // 48 is the 40-byte IPv6 header plus our 8 bytes. Byte 6 has to name ICMPv6 directly,
            // so a quote with extension headers is not matched.
            if (innerLength < 48 || inner[6] != IPPROTO_ICMPV6)
                return;
            std::array<uint8_t, 16> bytes;
            // The quoted destination starts at byte 24. Its bytes carry no scope, so the scope of
            // the error's sender is used.
            std::memcpy(bytes.data(), inner + 24, 16);
            a.destination = IpAddress::FromV6(bytes, a.from.ScopeId());
            quoted = inner + 40;
            if (quoted[0] != kIcmp6Echo)
                return;
            if (type == ICMP6_PACKET_TOO_BIG)
                a.mtu = uint32_t(icmp[4]) << 24 | uint32_t(icmp[5]) << 16 | uint32_t(icmp[6]) << 8 | icmp[7];
        } else {
            if (innerLength < 20)
                return;
            const size_t innerIhl = size_t(inner[0] & 0x0f) * 4;
            if (innerIhl < 20 || innerLength < innerIhl + 8 || inner[9] != IPPROTO_ICMP)
                return;
            uint32_t destination;
            std::memcpy(&destination, inner + 16, 4);
            a.destination = IpAddress::FromV4Network(destination);
            quoted = inner + innerIhl;
            if (quoted[0] != kIcmpEcho)
                return;
            // Code 4 is fragmentation needed, with the next hop's MTU in the last two header
            // bytes: 0x05dc is 1500.
            if (type == kIcmpDestUnreach && icmp[1] == 4)
                a.mtu = Read16(icmp + 6);
        }
        a.isError = true;
        a.type = type;
        a.code = icmp[1];
        a.identifier = Read16(quoted + 4);
        a.sequence = Read16(quoted + 6);
    }
    int channel = socket.channelBase;
    if (socket.kind == EchoSocketKind::Raw) {
        // With base 0x1240, identifier 0x1243 gives offset 3. The range is tested although the
        // socket filter selects the same block, as packets can be queued between opening the
        // socket and attaching the filter.
        const int offset = int(a.identifier) - int(m_v4.rawBase);
        if (offset < 0 || offset >= kIdentifierBlock) {
            m_stats.strays.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        channel += offset;
    }
    Match(channel, a);
}

// Drains a datagram socket's error queue, at most 4096 entries per call. Each entry brings back
// the packet we sent as its data, the destination as the name, and the reason in a
// sock_extended_err.
void EchoEngine::Impl::ReadErrors(int socketIndex)
{
    const Socket& socket = m_sockets[socketIndex];
    // Shares the first receive piece with ReadReplies, which works because the two run one after
    // the other on the same thread and keep nothing in the buffer.
    uint8_t* buffer = m_buffers.get();
    for (int i = 0; i < 4096; ++i) {
        sockaddr_storage target{};
        alignas(cmsghdr) char control[512];
        iovec iov{buffer, kMaxPacket};
        msghdr msg{};
        msg.msg_name = &target;
        msg.msg_namelen = sizeof(target);
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        const ssize_t n = recvmsg(socket.fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A socket error without a queued answer would keep epoll busy.
                int pending = 0;
                // Reading SO_ERROR also clears it, which ends the EPOLLERR state.
                socklen_t len = sizeof(pending);
                getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &pending, &len);
            }
            return;
        }
        Answer a;
        TakeControl(msg, socketIndex, a);
        const sock_extended_err* error = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if ((c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR)
                || (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR))
                error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        }
        // The identifier and sequence lie in the first 8 bytes, so a shorter entry cannot be
        // matched; one without the error record gives no reason.
        if (!error || n < 8)
            continue;
        const bool v6 = socket.af == AF_INET6;
        if (buffer[0] != (v6 ? kIcmp6Echo : kIcmpEcho))
            continue;
        a.destination = IpAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&target));
        a.identifier = Read16(buffer + 4);
        a.sequence = Read16(buffer + 6);
        // An ICMP origin means a router or host answered, and its address follows the record. A
        // local origin means this system refused the packet, so there is just an errno and, where
        // it applies, an MTU.
        if (error->ee_origin == SO_EE_ORIGIN_ICMP || error->ee_origin == SO_EE_ORIGIN_ICMP6) {
            const uint32_t status = v6 ? EchoStatusForIcmp6(error->ee_type, error->ee_code)
                                       : EchoStatusForIcmp(error->ee_type, error->ee_code);
            if (status == 0)
                continue;
            a.isError = true;
            a.type = error->ee_type;
            a.code = error->ee_code;
            a.from = IpAddress::FromSockaddr(SO_EE_OFFENDER(error));
            if (status == kIpPacketTooBig)
                a.mtu = error->ee_info;
        } else if (error->ee_origin == SO_EE_ORIGIN_LOCAL) {
            a.isError = true;
            a.local = true;
            a.error = int(error->ee_errno);
            a.mtu = error->ee_info;
        } else {
            continue;
        }
        Match(socket.channelBase, a);
    }
}

// Finds the flight by channel and sequence and settles it: in time as a reply or error, after the
// deadline as late. Once the destination and send time fit, each path releases the slot, so a
// further answer finds none and counts as a duplicate or a stray.
void EchoEngine::Impl::Match(int channelIndex, const Answer& a)
{
    Channel& channel = m_channels[channelIndex];
    // Entries not handed out have empty arrays, which must not be indexed.
    if (!channel.inUse || channel.slotOf.empty()) {
        m_stats.strays.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int32_t slot = channel.slotOf[a.sequence];
    if (slot < 0) {
        // Its request ended (answered or canceled) while the sequence is still
        // reserved: a second answer. Otherwise nobody's.
        if (channel.reservedUntilMs[a.sequence] > NowMs())
            m_stats.duplicates.fetch_add(1, std::memory_order_relaxed);
        else
            m_stats.strays.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Flight& f = m_flights[slot];
    // The sequence alone is not proof, as numbers come round again: the destination has to fit as
    // well, by family and address bytes without the scope. An answer stamped before the send
    // belongs to something earlier.
    if (f.destination.family() != a.destination.family() || f.destination.Bytes() != a.destination.Bytes()
        || a.receivedRealNs < f.sentRealNs) {
        m_stats.strays.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int64_t rttNs = a.receivedRealNs - f.sentRealNs;
    EchoResult r;
    r.tag = f.tag;
    r.sentUs = f.sentUs;
    r.from = a.from;
    r.replyTtl = a.ttl;
    // Capped at the largest uint32_t, about 4295 seconds.
    r.rttUs = uint32_t(std::min<int64_t>(rttNs / 1000, UINT32_MAX));
    r.mtu = a.mtu;
    const bool v6 = f.destination.IsV6();
    if (a.local) {
        r.outcome = EchoOutcome::LocalError;
        r.status = EchoStatusForErrno(a.error);
        r.error = a.error;
        r.from = IpAddress();
    } else if (a.isError) {
        r.outcome = EchoOutcome::Error;
        r.status = v6 ? EchoStatusForIcmp6(a.type, a.code) : EchoStatusForIcmp(a.type, a.code);
        r.icmpType = a.type;
        r.icmpCode = a.code;
    } else {
        r.outcome = EchoOutcome::Reply;
        r.status = kIpSuccess;
        r.icmpType = a.type;
        r.data = QByteArray(reinterpret_cast<const char*>(a.data), qsizetype(a.dataSize));
    }
    const uint32_t clientId = f.client;
    // Judged by the receive stamp, not by when the packet is read: with a timeout of 1000 ms, an
    // answer stamped at 990 ms and read at 1010 is in time, as long as ExpireDue has not handled
    // the flight first.
    const bool inTime = f.state == FlightState::Waiting && rttNs <= f.timeoutNs;
    if (f.state == FlightState::Waiting && !inTime) {
        // Queued past its deadline before the heap saw it: the time-out first.
        EchoResult timedOut;
        timedOut.tag = f.tag;
        timedOut.sentUs = f.sentUs;
        Push(clientId, timedOut);
        const auto c = m_clients.find(clientId);
        if (c != m_clients.end())
            c->second.waiting.erase(f.tag);
    }
    if (!inTime) {
        // A local error after the time-out is dropped, as the client already has a result for the
        // request.
        if (r.outcome != EchoOutcome::LocalError) {
            r.outcome = EchoOutcome::Late;
            m_stats.late.fetch_add(1, std::memory_order_relaxed);
            Push(clientId, std::move(r));
        }
        ReleaseSlot(uint32_t(slot));   // the sequence stays reserved to its late window's end
        return;
    }
    m_stats.answers.fetch_add(1, std::memory_order_relaxed);
    const auto c = m_clients.find(clientId);
    if (c != m_clients.end())
        c->second.waiting.erase(f.tag);
    // Answered: free again at its deadline, sooner than a silent one.
    channel.reservedUntilMs[a.sequence] = MsOf(f.deadlineUs);
    Push(clientId, std::move(r));
    ReleaseSlot(uint32_t(slot));
}

// Leaves a live entry on top or an empty heap, which NextEventUs and the expiry test in Loop rely
// on. Stale entries further down stay until they reach the top.
void EchoEngine::Impl::PopStale()
{
    // Answered and canceled requests leave their entries behind.
    while (!m_heap.empty()) {
        const HeapEntry& e = m_heap.top();
        const Flight& f = m_flights[e.slot];
        if (f.generation == e.generation && f.state != FlightState::Free)
            return;
        m_heap.pop();
    }
}

// A flight can come up twice. At its deadline it turns TimedOut, gives its result and goes back
// into the heap; at the end of the late window its slot is released. With a timeout of 1000 ms and
// a late window of 2000, that is 1000 and 3000 ms after the send.
void EchoEngine::Impl::ExpireDue(int64_t now)
{
    while (!m_heap.empty() && m_heap.top().atUs <= now) {
        const HeapEntry e = m_heap.top();
        m_heap.pop();
        Flight& f = m_flights[e.slot];
        if (f.generation != e.generation || f.state == FlightState::Free)
            continue;
        if (f.state == FlightState::Waiting) {
            f.state = FlightState::TimedOut;
            EchoResult r;
            r.tag = f.tag;
            r.sentUs = f.sentUs;
            const auto c = m_clients.find(f.client);
            if (c != m_clients.end()) {
                c->second.waiting.erase(f.tag);
                c->second.pending.push_back(r);
            }
            // If this time has passed as well, the loop takes the entry up again in the same call.
            m_heap.push({f.deadlineUs + m_options.lateWindow.count() * 1000, e.slot, f.generation});
        } else {
            ReleaseSlot(e.slot);   // its late window is over
        }
    }
}

// Looks among the sent requests first, then in the queue. A tag found in neither, such as one
// already answered or timed out, gives no result.
void EchoEngine::Impl::Cancel(uint32_t clientId, uint64_t tag)
{
    const auto it = m_clients.find(clientId);
    if (it == m_clients.end())
        return;
    ClientState& client = it->second;
    EchoResult r;
    r.tag = tag;
    r.outcome = EchoOutcome::Canceled;
    r.status = kIpGeneralFailure;
    const auto waiting = client.waiting.find(tag);
    if (waiting != client.waiting.end()) {
        r.sentUs = m_flights[waiting->second].sentUs;
        ReleaseSlot(waiting->second);   // an answer now finds its sequence reserved, no flight
        client.waiting.erase(waiting);
        client.pending.push_back(r);
        return;
    }
    for (auto q = client.queue.begin(); q != client.queue.end(); ++q) {
        if (q->tag == tag) {
            // Erasing invalidates the iterator, so the loop must not go on after it.
            client.queue.erase(q);
            client.pending.push_back(r);
            return;
        }
    }
}

void EchoEngine::Impl::CancelAll(uint32_t clientId)
{
    const auto it = m_clients.find(clientId);
    if (it == m_clients.end())
        return;
    ClientState& client = it->second;
    EchoResult r;
    r.outcome = EchoOutcome::Canceled;
    r.status = kIpGeneralFailure;
    // In the order they were sent, then the queue's.
    std::vector<std::pair<int64_t, uint32_t>> sent;
    for (const auto& [tag, slot] : client.waiting)
        sent.emplace_back(m_flights[slot].sentUs, slot);
    // The map has no useful order, so the pairs are sorted by send time; equal times fall back on
    // the slot number.
    std::sort(sent.begin(), sent.end());
    for (const auto& [at, slot] : sent) {
        r.tag = m_flights[slot].tag;
        r.sentUs = at;
        client.pending.push_back(r);
        ReleaseSlot(slot);
    }
    client.waiting.clear();
    // r still holds the time of the last sent request, while the queued ones have not been sent.
    r.sentUs = 0;
    for (const EchoRequest& q : client.queue) {
        r.tag = q.tag;
        client.pending.push_back(r);
    }
    client.queue.clear();
}

// Gives no results for what was waiting or queued. Flow channels are marked and not freed here, as
// answers to their sequences may still arrive; RetireChannels frees them later. Flights already
// timed out stay until their late window ends.
void EchoEngine::Impl::Close(uint32_t clientId)
{
    const auto it = m_clients.find(clientId);
    if (it == m_clients.end())
        return;
    for (const auto& [tag, slot] : it->second.waiting)
        ReleaseSlot(slot);
    for (const auto& [flow, channel] : it->second.flowChannels)
        m_channels[channel].retired = true;
    m_clients.erase(it);
}

void EchoEngine::Impl::RetireChannels(uint32_t nowMs)
{
    // A gone flow's channel returns to the budget once none of its sequences can
    // still be answered.
    for (Family* family : {&m_v4, &m_v6}) {
        for (size_t i = 0; i < m_channels.size(); ++i) {
            Channel& c = m_channels[i];
            if (!c.inUse || !c.forFlow || !c.retired || c.lastReservedMs > nowMs
                || m_sockets[c.socket].af != family->af)
                continue;
            // Timed-out flights of a closed client point to this channel until they are released;
            // emptying the arrays before that would leave ReleaseSlot indexing an empty vector.
            if (std::any_of(c.slotOf.begin(), c.slotOf.end(), [](int32_t s) { return s >= 0; }))
                continue;
            Socket& s = m_sockets[c.socket];
            // A datagram socket serves this one channel and closes with it; fd -1 tells the loops
            // over m_sockets to pass it by. A raw socket stays open, because its other identifiers
            // share it.
            if (s.kind == EchoSocketKind::Datagram) {
                epoll_ctl(m_epoll, EPOLL_CTL_DEL, s.fd, nullptr);
                close(s.fd);
                s.fd = -1;
                --family->socketCount;
                m_socketCount[family->af == AF_INET6 ? 1 : 0] = family->socketCount;
            }
            c.inUse = false;
            c.forFlow = false;
            c.retired = false;
            c.slotOf = {};
            c.reservedUntilMs = {};
            --family->channelCount;
        }
    }
}

// A sink may submit, cancel or close from inside its call, and that work runs at once on this
// thread. The ids are therefore gathered first, and a client is looked up again after a sink has
// run, since its entry may be gone.
void EchoEngine::Impl::Deliver()
{
    std::vector<uint32_t> ids;
    for (auto& [id, client] : m_clients) {
        if (!client.pending.empty() || client.overflowPending)
            ids.push_back(id);
    }
    for (uint32_t id : ids) {
        auto it = m_clients.find(id);
        if (it == m_clients.end())
            continue;   // closed by an earlier sink
        IEchoSink* sink = it->second.sink;
        // Told before the results, so that a client knows of the drops when it sees the time-outs
        // they may explain.
        const uint64_t overflow = std::exchange(it->second.overflowPending, 0);
        if (overflow) {
            sink->EchoReceiveOverflow(overflow);
            it = m_clients.find(id);
            if (it == m_clients.end())
                continue;
        }
        // Swapped out before the call, because a sink that cancels adds to pending, which must not
        // change the batch it is reading. Such additions go out with the next Deliver.
        std::vector<EchoResult> batch;
        batch.swap(it->second.pending);
        if (!batch.empty())
            sink->EchoResults(batch);
    }
}

EchoEngine::EchoEngine(EchoEngineOptions options) : m_impl(std::make_unique<Impl>(options)) {}

EchoEngine::~EchoEngine() = default;

// Registers the sink before the handle is returned, so it is in place when the first result comes.
// The engine keeps a plain pointer and calls it on its own thread, so the sink has to outlive the
// client.
std::unique_ptr<IEchoClient> EchoEngine::OpenClient(IEchoSink& sink)
{
    Impl& impl = *m_impl;
    const uint32_t id = impl.m_nextClient.fetch_add(1);
    impl.RunAndWait([&impl, id, &sink] { impl.m_clients[id].sink = &sink; });
    return std::make_unique<EngineClient>(impl, id);
}

// Opens the family ahead of the first request, which would otherwise do it in Send, and tells the
// caller the errno of a refusal.
EchoFamilyStatus EchoEngine::OpenFamily(IpAddress::Family family)
{
    // FamilyOf takes whatever is not V6 for IPv4, so None has to be refused here.
    if (family == IpAddress::Family::None)
        return {false, EchoSocketKind::Datagram, EAFNOSUPPORT};
    Impl& impl = *m_impl;
    EchoFamilyStatus status;
    impl.RunAndWait([&] { status = impl.OpenFamilyHere(impl.FamilyOf(family)); });
    return status;
}

// The same clock as a result's sentUs, so the two can be subtracted.
int64_t EchoEngine::NowUs() const
{
    return MonoUs();
}

EchoStats EchoEngine::Stats() const
{
    const auto& s = m_impl->m_stats;
    EchoStats out;
    out.sent = s.sent.load();
    out.answers = s.answers.load();
    out.late = s.late.load();
    out.duplicates = s.duplicates.load();
    out.strays = s.strays.load();
    out.receiveOverflows = s.overflows.load();
    return out;
}

// Reads the atomic copy without going through the engine thread; 0 until the family has a socket.
int EchoEngine::SocketCount(IpAddress::Family family) const
{
    return m_impl->m_socketCount[family == IpAddress::Family::V6 ? 1 : 0].load();
}

// The size granted to the socket opened last in this family; 0 before the first one.
int EchoEngine::ReceiveBufferBytes(IpAddress::Family family) const
{
    return m_impl->m_receiveBuffer[family == IpAddress::Family::V6 ? 1 : 0].load();
}
