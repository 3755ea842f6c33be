#pragma once
// An echo transport whose network is a script, on a fake clock: run logic is tested
// without sockets or threads. Each destination answers its requests as scripted
// (after a delay, twice, with a router error, never, or failing locally), and a test
// may put any answer on the "wire" (a stray one, one for a reused sequence). Sends,
// deadlines and the late window follow the engine's rules: requests leave in order
// at each client's pace, a sequence is not reused while its request may still be
// answered, and answers are matched by identifier, sequence, source (the quoted
// destination for an error) and receive time.
//
// Sinks are called on the thread that runs RunFor/RunUntil, never while the
// transport's lock is held; the other calls may come from any thread.
#include "probes/IEchoTransport.h"
#include "support/FakeClock.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

struct ScriptedAnswer {
    enum class Kind { Silent, Reply, Error, LocalError };
    Kind kind = Kind::Silent;
    std::chrono::microseconds after{0}; // from the send
    IpAddress from;                     // null: the destination
    uint8_t type = 0;                   // Error: ICMP type and code
    uint8_t code = 0;
    uint32_t mtu = 0;
    uint8_t ttl = 64;
    int copies = 1;                     // 2: the answer comes twice
    int error = 0;                      // LocalError: errno
    QByteArray data;                    // Reply: returned data; null: the request's

    static ScriptedAnswer Silent() { return {}; }
    static ScriptedAnswer Reply(std::chrono::microseconds after, uint8_t ttl = 64);
    static ScriptedAnswer Error(const IpAddress& router, uint8_t type, uint8_t code,
                                std::chrono::microseconds after);
    static ScriptedAnswer Local(int error);
};

// An answer put on the wire as it is: the transport matches it like any other.
struct WireAnswer {
    bool isError = false;
    IpAddress from;                 // the replier, or the router
    IpAddress quotedDestination;    // an error: the destination in the quoted header
    uint16_t identifier = 0;        // as SentRequest shows them
    uint16_t sequence = 0;
    uint8_t type = 0;               // an error's type and code
    uint8_t code = 0;
    uint8_t ttl = 64;
    QByteArray data;                // a reply's data
    int64_t receivedUs = 0;         // the kernel's receive time; 0: when it is delivered
};

struct SentRequest {
    int client = 0;                 // clients count from 1 in opening order
    uint64_t tag = 0;
    IpAddress destination;
    QByteArray data;                // as sent (a flow's compensation included)
    uint8_t ttl = 0;
    bool dontFragment = false;
    uint16_t identifier = 0;
    uint16_t sequence = 0;
    uint16_t checksum = 0;          // of the ICMP message as it left
    int64_t sentUs = 0;
};

class ScriptedEchoTransport : public IEchoTransport {
public:
    struct Options {
        std::chrono::milliseconds lateWindow{5000};
        // Sequences per identifier; a small number shows reuse in a short test.
        uint32_t sequences = 65536;
    };

    explicit ScriptedEchoTransport(FakeClock& clock);
    ScriptedEchoTransport(FakeClock& clock, Options options);
    ~ScriptedEchoTransport() override;

    // How the n-th request to destination is answered: answers[n], the last one
    // repeating. A destination without a script is silent.
    void Script(const IpAddress& destination, std::vector<ScriptedAnswer> answers);
    // What OpenFamily says, and what a request of a closed family gets (default: both open, datagram).
    void SetFamilyStatus(IpAddress::Family family, EchoFamilyStatus status);
    // Delivers the answer at the clock's time atUs (now or later).
    void Inject(int64_t atUs, WireAnswer answer);

    // Moves the clock, sending what is due and delivering answers and deadlines in
    // the order of their times; the sinks get one batch per client and instant.
    void RunFor(std::chrono::microseconds span);
    void RunUntil(int64_t us);
    // Until nothing is queued, outstanding or on the wire, at most limit.
    void RunUntilIdle(std::chrono::microseconds limit = std::chrono::seconds(600));

    std::vector<SentRequest> Sent() const;
    // Requests queued or waiting for an answer or their deadline.
    size_t Outstanding() const;

    std::unique_ptr<IEchoClient> OpenClient(IEchoSink& sink) override;
    EchoFamilyStatus OpenFamily(IpAddress::Family family) override;
    int64_t NowUs() const override { return m_clock.NowUs(); }
    EchoStats Stats() const override;

private:
    class Client;
    struct ClientState {
        IEchoSink* sink = nullptr;
        int64_t intervalUs = 1000;
        int64_t nextSendUs = 0;
        std::deque<EchoRequest> queue;
        bool open = true;
    };
    struct Flight {
        int client = 0;
        EchoRequest request;
        uint16_t identifier = 0;
        uint16_t sequence = 0;
        int64_t sentUs = 0;
        int64_t deadlineUs = 0;
        int64_t reservedUntilUs = 0;
        enum class State { Waiting, TimedOut, Done } state = State::Waiting;
        bool answered = false;
    };
    struct Channel {
        uint16_t identifier = 0;
        uint32_t next = 0;
        std::vector<int64_t> reservedUntil;  // per sequence
        bool hasChecksum = false;            // a flow's: the checksum it keeps
        uint16_t checksum = 0;
    };
    using Batches = std::map<int, std::vector<EchoResult>>;

    void CancelLocked(int client, uint64_t tag, Batches& out);
    void CancelAllLocked(int client, Batches& out);
    void SetIntervalLocked(int client, int64_t intervalUs);
    void SubmitLocked(int client, std::span<const EchoRequest> requests);
    void CloseClient(int client);
    int64_t NextEventLocked() const;
    void StepLocked(int64_t now, Batches& out);
    void SendLocked(int client, EchoRequest request, int64_t now, Batches& out);
    bool AllocateLocked(int client, const EchoRequest& request, int64_t now, uint16_t* identifier,
                        uint16_t* sequence);
    void MatchLocked(const WireAnswer& answer, int64_t now, Batches& out);
    void Deliver(Batches& batches);

    FakeClock& m_clock;
    const Options m_options;
    mutable std::mutex m_mutex;
    std::recursive_mutex m_deliverMutex; // one RunFor at a time
    std::map<int, ClientState> m_clients;
    int m_nextClient = 1;
    std::map<uint64_t, Flight> m_flights;             // by flight number
    uint64_t m_nextFlight = 1;
    std::map<std::pair<int, uint64_t>, uint64_t> m_byTag; // (client, tag) -> flight
    std::multimap<int64_t, uint64_t> m_deadlines;          // of waiting flights
    std::map<std::pair<uint16_t, uint16_t>, std::vector<uint64_t>> m_bySequence;
    std::multimap<int64_t, WireAnswer> m_wire;
    std::vector<Channel> m_channels;                  // shared by every request without a flow
    std::map<std::pair<int, uint32_t>, Channel> m_flowChannels;
    uint16_t m_nextIdentifier = 0x4b01;
    std::unordered_map<IpAddress, std::vector<ScriptedAnswer>> m_scripts;
    std::unordered_map<IpAddress, size_t> m_sendsTo;
    std::map<IpAddress::Family, EchoFamilyStatus> m_familyStatus;
    std::vector<SentRequest> m_sent;
    EchoStats m_stats;
};
