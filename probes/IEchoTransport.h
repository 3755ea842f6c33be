#pragma once
// Echo requests in, results out: what every run sends its ICMP echo requests
// through. The engine (probes/EchoEngine) keeps many requests in flight over one
// thread; tests use a scripted one (tests/support/ScriptedEchoTransport) on a fake
// clock.
//
// Threads
// - Any thread may call IEchoTransport and IEchoClient; no call waits on the
//   network. Submit and the cancels hand the work to the transport and return.
// - A sink is called on the transport's own thread (the scripted transport: the
//   thread that advances it), with a batch of results in the order the transport
//   took them in (an answer from a socket's error queue may pass replies that came
//   with it).
//   One client's batches never overlap. A sink returns quickly: it hands the batch
//   on (to a run's queue, the UI thread) and does no blocking work. From inside a
//   sink, a caller may Submit, Cancel and SetInterval on any client, and may
//   destroy the client the batch is for (no batch comes after that).
// - Once a client's destructor has returned, its sink is never called again:
//   requests still outstanding end without results.
//
// Results
// - Every request gets exactly one final result: Reply, Error, TimedOut,
//   LocalError or Canceled. After a TimedOut, an answer within the late window
//   gives one more result, Late; never after any other outcome.
// - A duplicate answer, and one for a canceled request, is counted (Stats) and
//   dropped; it never gives a result.
#include "platform/EchoService.h"
#include "platform/IpAddress.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

struct EchoRequest {
    IpAddress destination;
    // Sent as given (the run fixes its bytes); up to 65,507 bytes.
    QByteArray data;
    uint8_t ttl = 0;           // TTL or IPv6 hop limit; 0: the system's
    bool dontFragment = false; // IPv6 never fragments: there it changes nothing
    std::chrono::milliseconds timeout{1000};  // from the moment it is sent
    uint64_t tag = 0;          // the caller's, given back with its results; unique
                               // among the client's outstanding requests
    // Constant flow (the path trace): every request of one client with the same
    // nonzero flow leaves from one socket with one identifier, and its ICMP checksum
    // stays the flow's: the two data bytes at flowChecksumOffset (even, inside the
    // data) are overwritten to compensate the sequence. Returned data show them.
    uint32_t flow = 0;
    int flowChecksumOffset = -1;
};

enum class EchoOutcome : uint8_t {
    Reply,      // an echo reply from the destination
    Error,      // an ICMP error quoting the request (a router, or the destination)
    TimedOut,   // no answer by the deadline; status kIpRequestTimedOut
    LocalError, // not sent: status as EchoStatusForErrno, error the errno
    Canceled,   // canceled before it was answered or timed out
    Late,       // answered after it timed out: the answer's fields, never a success
};

struct EchoResult {
    uint64_t tag = 0;
    EchoOutcome outcome = EchoOutcome::TimedOut;
    // The status the rows show: kIpSuccess for a reply, EchoStatusForIcmp of the
    // error, kIpRequestTimedOut, a local error's, kIpGeneralFailure when canceled.
    uint32_t status = kIpRequestTimedOut;
    // The ICMP (or ICMPv6) type and code of the answer: Reply, Error and Late only.
    uint8_t icmpType = 0;
    uint8_t icmpCode = 0;
    uint8_t replyTtl = 0;    // TTL or hop limit of the answer; 0 unknown
    int error = 0;           // LocalError: errno
    uint32_t mtu = 0;        // "fragmentation needed" / "packet too big": the next hop's MTU
    IpAddress from;          // who answered: the destination, or the router
    uint32_t rttUs = 0;      // kernel receive time minus send time
    int64_t sentUs = 0;      // on the transport's clock (NowUs); 0 when never sent
    QByteArray data;         // returned data of a reply
};

// Counters of the transport since it started.
struct EchoStats {
    uint64_t sent = 0;
    uint64_t answers = 0;          // replies and errors matched to a request
    uint64_t late = 0;
    uint64_t duplicates = 0;       // answers to a request that had ended (answered, canceled)
    uint64_t strays = 0;           // answers no request of ours matches
    uint64_t receiveOverflows = 0; // packets the kernel dropped on a full receive buffer
};

class IEchoSink {
public:
    virtual ~IEchoSink() = default;
    virtual void EchoResults(std::span<const EchoResult> results) = 0;
    // The kernel dropped answers on a full receive buffer (count since the last
    // call): some results of this client may be TimedOut that were answered.
    virtual void EchoReceiveOverflow(uint64_t dropped) { (void)dropped; }
};

// A handle of its own: its own queue, pace and cancels. A wide scan and the
// monitor beside it use two clients, so the scan's queue never delays the monitor.
class IEchoClient {
public:
    // Ends outstanding requests without results (see Threads).
    virtual ~IEchoClient() = default;
    // Queues requests behind those submitted before; they leave in order, paced.
    virtual void Submit(std::span<const EchoRequest> requests) = 0;
    void Submit(const EchoRequest& request) { Submit(std::span<const EchoRequest>(&request, 1)); }
    // A queued or outstanding request ends Canceled; nothing for an unknown tag.
    virtual void Cancel(uint64_t tag) = 0;
    virtual void CancelAll() = 0;
    // The least time between two sends of this client; 0: as fast as the kernel
    // takes them. Default 1 ms.
    virtual void SetInterval(std::chrono::microseconds interval) = 0;
};

struct EchoFamilyStatus {
    bool open = false;
    EchoSocketKind kind = EchoSocketKind::Datagram;
    int error = 0;  // errno of the refusal when not open
};

class IEchoTransport {
public:
    virtual ~IEchoTransport() = default;
    // The sink must outlive the client.
    virtual std::unique_ptr<IEchoClient> OpenClient(IEchoSink& sink) = 0;
    // Opens the family's sockets if they are not open yet, and tells which kind.
    // A request of a family that cannot open ends LocalError with this error.
    virtual EchoFamilyStatus OpenFamily(IpAddress::Family family) = 0;
    // The clock of sentUs: monotonic microseconds.
    virtual int64_t NowUs() const = 0;
    virtual EchoStats Stats() const = 0;
};
