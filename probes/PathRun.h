#pragma once
// The rounds of one path run over an echo transport: every interval a round, a
// probe for every TTL up to the most hops, all in flight at once (the client sends
// at interval 0). A round ends
// - once every probe up to its end (the target's or an unreachable hop) answered,
// - kPathGraceMs after such an end answered, for the lower TTLs still out,
// - or at the interval plus kPathGraceMs, each probe's own deadline.
// A probe without an answer then is lost for its hop; an answer to a probe of a
// round that ended (Reply or Error after its round, or Late after its deadline)
// is counted late for its hop, never as a reply. The next round leaves at the
// interval after the last one, or when the last one ended if that is later.
//
// Each probe's data is ours: "KVXP", the run's stamp (64 bits), the round (32
// bits) and the TTL, so a reply that carries other data is no answer of this run
// (a router's answer quotes only the ICMP header: it is matched by sequence and
// the quoted destination, as the transport matches every answer). Two data bytes
// keep the checksum constant in constant flow: every request of the run takes the
// path of the first one through routers that balance load per flow.
//
// Threads: EchoResults comes on the transport's thread, Start, Wake and Cancel
// from the owner's; a lock serialises them. The transport and the listener are
// called without it (a transport may answer a call with results at once, and
// holds a lock of its own meanwhile), on whichever of those threads made the
// change; the listener may call Wake and Cancel from there. No round leaves after
// Cancel() returned. Destroy a run after Cancel(), once the transport delivers
// nothing to it any more (the engine's client guarantees that for its own end).
#include "probes/IEchoTransport.h"
#include "probes/PathModel.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class IPathRunListener
{
public:
    virtual ~IPathRunListener() = default;
    virtual void RoundFinished(const PathRoundResult& round) = 0;
    // An answer for hop after its round had ended.
    virtual void LateAnswer(uint64_t round, int hop, const IpAddress& from, uint32_t rttUs) = 0;
    // Call Wake() at atUs (the transport's clock) or soon after; a later call
    // replaces the time asked for before.
    virtual void WakeAt(int64_t atUs) = 0;
};

class PathRun : public IEchoSink
{
public:
    static constexpr int kDataSize = 32;
    static constexpr int kCompensationOffset = 18;  // in the data: even, after the stamp

    PathRun(IEchoTransport& transport, const PathParameters& parameters, uint64_t stamp,
            IPathRunListener& listener);
    ~PathRun() override;

    // Sends the first round.
    void Start();
    // Ends what is due by now: a round, the next one's start.
    void Wake();
    // Ends every outstanding probe at once; the round under way is dropped.
    void Cancel();

    uint64_t RoundsFinished() const;
    bool Running() const;

    // The data of the probe for ttl of a round (before the flow's compensation).
    static QByteArray ProbeData(uint64_t stamp, uint64_t round, int ttl);

    void EchoResults(std::span<const EchoResult> results) override;

private:
    struct Outputs
    {
        std::vector<PathRoundResult> rounds;
        struct Late { uint64_t round; int hop; IpAddress from; uint32_t rttUs; };
        std::vector<Late> late;
        std::optional<int64_t> wake;
        std::vector<EchoRequest> submit;
    };
    void SendRoundLocked(int64_t now, Outputs& out);
    void FinishRoundLocked(int64_t now, Outputs& out);
    void StepLocked(int64_t now, Outputs& out);
    int64_t NextWakeLocked() const;
    void Emit(Outputs& out);

    IEchoTransport& m_transport;
    const PathParameters m_parameters;
    const uint64_t m_stamp;
    IPathRunListener& m_listener;
    std::unique_ptr<IEchoClient> m_client;
    // Held while a delivery on the transport's thread sends through m_client, so
    // that the destructor never resets it under that delivery. Recursive: a
    // transport may deliver inside Submit.
    std::recursive_mutex m_clientUse;

    mutable std::mutex m_mutex;
    enum class State { Idle, InRound, BetweenRounds, Done } m_state = State::Idle;
    std::optional<PathRound> m_round;
    int64_t m_clockStartUs = 0;
    qint64 m_wallStartMs = 0;
    int64_t m_roundStartUs = 0;
    int64_t m_graceEndUs = 0;  // 0: no end answered yet
    int64_t m_nextRoundUs = 0;
    uint64_t m_rounds = 0;     // sent
    uint64_t m_finished = 0;
    int m_knownEnd = 0;
    // The end hop of the rounds that ended lately, to tell a late answer's hop.
    std::deque<std::pair<uint64_t, int>> m_ends;
    int64_t m_wakeAsked = 0;
    uint64_t m_wakeTold = 0;  // WakeAt calls begun
};
