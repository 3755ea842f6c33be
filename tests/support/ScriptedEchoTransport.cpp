/*
 * Plays an echo network from scripts on a fake clock. A submitted request waits in its client's
 * queue until StepLocked sends it, which creates a flight, a deadline and the scripted answers on
 * the wire; later steps match those answers or let the deadline pass. RunUntil jumps from event to
 * event and hands over the results after each step. Methods ending in Locked need m_mutex held and
 * gather results in batches, which Deliver passes to the sinks once that lock is released. Where
 * both mutexes are needed, m_deliverMutex is taken first.
 */
#include "support/ScriptedEchoTransport.h"

#include "platform/EchoSocket.h"
#include "probes/EchoPacket.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

// Later than real events, so it is the neutral start for a minimum and means that nothing is due.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

EchoResult ResultOf(uint64_t tag, EchoOutcome outcome, uint32_t status, int64_t sentUs)
{
    EchoResult r;
    r.tag = tag;
    r.outcome = outcome;
    r.status = status;
    r.sentUs = sentUs;
    return r;
}

} // namespace

ScriptedAnswer ScriptedAnswer::Reply(std::chrono::microseconds after, uint8_t ttl)
{
    ScriptedAnswer a;
    a.kind = Kind::Reply;
    a.after = after;
    a.ttl = ttl;
    return a;
}

ScriptedAnswer ScriptedAnswer::Error(const IpAddress& router, uint8_t type, uint8_t code,
                                     std::chrono::microseconds after)
{
    ScriptedAnswer a;
    a.kind = Kind::Error;
    a.from = router;
    a.type = type;
    a.code = code;
    a.after = after;
    return a;
}

ScriptedAnswer ScriptedAnswer::Local(int error)
{
    ScriptedAnswer a;
    a.kind = Kind::LocalError;
    a.error = error;
    return a;
}

// The handle a caller gets from OpenClient. It holds only the transport and its number, so the
// transport must outlive it; destroying it closes the client and drops its open requests.
class ScriptedEchoTransport::Client : public IEchoClient {
public:
    Client(ScriptedEchoTransport& transport, int id) : m_transport(transport), m_id(id) {}
    ~Client() override { m_transport.CloseClient(m_id); }

    void Submit(std::span<const EchoRequest> requests) override
    {
        std::lock_guard lock(m_transport.m_mutex);
        m_transport.SubmitLocked(m_id, requests);
    }
    void Cancel(uint64_t tag) override
    {
        // The results are gathered under the lock and delivered after it is released, because a
        // sink may call straight back into the transport. They reach the sink before Cancel
        // returns.
        Batches out;
        {
            std::lock_guard lock(m_transport.m_mutex);
            m_transport.CancelLocked(m_id, tag, out);
        }
        m_transport.Deliver(out);
    }
    void CancelAll() override
    {
        Batches out;
        {
            std::lock_guard lock(m_transport.m_mutex);
            m_transport.CancelAllLocked(m_id, out);
        }
        m_transport.Deliver(out);
    }
    void SetInterval(std::chrono::microseconds interval) override
    {
        std::lock_guard lock(m_transport.m_mutex);
        m_transport.SetIntervalLocked(m_id, interval.count());
    }

private:
    ScriptedEchoTransport& m_transport;
    const int m_id;
};

ScriptedEchoTransport::ScriptedEchoTransport(FakeClock& clock) : ScriptedEchoTransport(clock, Options{}) {}

ScriptedEchoTransport::ScriptedEchoTransport(FakeClock& clock, Options options)
    : m_clock(clock), m_options(options)
{
    m_familyStatus[IpAddress::Family::V4] = {true, EchoSocketKind::Datagram, 0};
    m_familyStatus[IpAddress::Family::V6] = {true, EchoSocketKind::Datagram, 0};
}

ScriptedEchoTransport::~ScriptedEchoTransport() = default;

void ScriptedEchoTransport::Script(const IpAddress& destination, std::vector<ScriptedAnswer> answers)
{
    std::lock_guard lock(m_mutex);
    // The count of earlier sends to this destination stays: after two sends, a new script is
    // entered at answers[2], or at its last answer if it is shorter.
    m_scripts[destination] = std::move(answers);
}

void ScriptedEchoTransport::SetFamilyStatus(IpAddress::Family family, EchoFamilyStatus status)
{
    std::lock_guard lock(m_mutex);
    m_familyStatus[family] = status;
}

void ScriptedEchoTransport::Inject(int64_t atUs, WireAnswer answer)
{
    std::lock_guard lock(m_mutex);
    // A time already past is raised to the present, so the answer arrives in the next step.
    m_wire.emplace(std::max(atUs, m_clock.NowUs()), std::move(answer));
}

std::unique_ptr<IEchoClient> ScriptedEchoTransport::OpenClient(IEchoSink& sink)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextClient++;
    m_clients[id].sink = &sink;
    return std::make_unique<Client>(*this, id);
}

EchoFamilyStatus ScriptedEchoTransport::OpenFamily(IpAddress::Family family)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_familyStatus.find(family);
    return it == m_familyStatus.end() ? EchoFamilyStatus{false, EchoSocketKind::Datagram, EAFNOSUPPORT}
                                      : it->second;
}

EchoStats ScriptedEchoTransport::Stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

std::vector<SentRequest> ScriptedEchoTransport::Sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

size_t ScriptedEchoTransport::Outstanding() const
{
    std::lock_guard lock(m_mutex);
    // A request held back by its client's pace has no tag entry yet, so the queues are added.
    size_t n = m_byTag.size();
    for (const auto& [id, client] : m_clients)
        n += client.queue.size();
    return n;
}

void ScriptedEchoTransport::SubmitLocked(int client, std::span<const EchoRequest> requests)
{
    ClientState& c = m_clients[client];
    if (!c.open)
        return;
    c.queue.insert(c.queue.end(), requests.begin(), requests.end());
}

void ScriptedEchoTransport::SetIntervalLocked(int client, int64_t intervalUs)
{
    // Example: after a send at 1000 with interval 1000 the next is due at 2000; a new interval of
    // 5000 moves it to 6000.
    ClientState& c = m_clients[client];
    // The next send keeps the pace of the last one, at the new interval.
    c.nextSendUs += std::max<int64_t>(intervalUs, 0) - c.intervalUs;
    c.intervalUs = std::max<int64_t>(intervalUs, 0);
}

// Looks in the queue first, then among the sent requests. A request that never left reports a send
// time of 0, and an unknown tag gives no result.
void ScriptedEchoTransport::CancelLocked(int client, uint64_t tag, Batches& out)
{
    ClientState& c = m_clients[client];
    for (auto it = c.queue.begin(); it != c.queue.end(); ++it) {
        if (it->tag == tag) {
            out[client].push_back(ResultOf(tag, EchoOutcome::Canceled, kIpGeneralFailure, 0));
            c.queue.erase(it);
            return;
        }
    }
    const auto found = m_byTag.find({client, tag});
    if (found == m_byTag.end())
        return;
    Flight& f = m_flights[found->second];
    out[client].push_back(ResultOf(tag, EchoOutcome::Canceled, kIpGeneralFailure, f.sentUs));
    // The flight stays in m_flights, so an answer that still arrives counts as a duplicate and not
    // as a stray. Its deadline entry stays too and is skipped when it comes up.
    f.state = Flight::State::Done;
    m_byTag.erase(found);
}

void ScriptedEchoTransport::CancelAllLocked(int client, Batches& out)
{
    ClientState& c = m_clients[client];
    // The tags are copied first because CancelLocked erases from m_byTag, which would invalidate
    // the iterator of a loop over it.
    std::vector<uint64_t> tags;
    for (const auto& [key, flight] : m_byTag) {
        if (key.first == client)
            tags.push_back(key.second);
    }
    for (uint64_t tag : tags)
        CancelLocked(client, tag, out);
    for (const EchoRequest& r : c.queue)
        out[client].push_back(ResultOf(r.tag, EchoOutcome::Canceled, kIpGeneralFailure, 0));
    c.queue.clear();
}

void ScriptedEchoTransport::CloseClient(int client)
{
    // Waits for a delivery running on another thread, so the sink is not called once this returns.
    // The mutex is recursive, which lets a sink close its client from inside EchoResults.
    std::lock_guard deliver(m_deliverMutex);
    std::lock_guard lock(m_mutex);
    // These results are thrown away: a closing client's sink hears nothing about its open
    // requests.
    Batches dropped;
    CancelAllLocked(client, dropped);
    m_clients[client].open = false;
    m_clients[client].sink = nullptr;
}

// The time may lie in the past, for instance when a client that was long idle gets a new request,
// so callers raise it to the clock's time. The end of a late window is no event of its own.
int64_t ScriptedEchoTransport::NextEventLocked() const
{
    int64_t next = kNever;
    for (const auto& [id, c] : m_clients) {
        if (c.open && !c.queue.empty())
            next = std::min(next, c.nextSendUs);
    }
    if (!m_deadlines.empty())
        next = std::min(next, m_deadlines.begin()->first);
    if (!m_wire.empty())
        next = std::min(next, m_wire.begin()->first);
    return next;
}

bool ScriptedEchoTransport::AllocateLocked(int client, const EchoRequest& request, int64_t now,
                                           uint16_t* identifier, uint16_t* sequence)
{
    // Tries each sequence once, going on from where the last search stopped. With a timeout of
    // 1000 and a late window of 5000, a sequence taken at time 0 stays reserved until 6000000
    // microseconds.
    const auto take = [&](Channel& ch) {
        if (ch.reservedUntil.empty())
            ch.reservedUntil.assign(m_options.sequences, 0);
        for (uint32_t tries = 0; tries < m_options.sequences; ++tries) {
            const uint32_t s = ch.next;
            ch.next = (ch.next + 1) % m_options.sequences;
            if (ch.reservedUntil[s] <= now) {
                *identifier = ch.identifier;
                *sequence = uint16_t(s);
                ch.reservedUntil[s] = now + request.timeout.count() * 1000
                                      + m_options.lateWindow.count() * 1000;
                return true;
            }
        }
        return false;
    };
    // A flow keeps one identifier for its whole life, so it fails when its sequences are all
    // reserved. Requests without a flow move on to another channel instead. Identifier 0 marks a
    // flow channel just created by the lookup.
    if (request.flow != 0) {
        Channel& ch = m_flowChannels[{client, request.flow}];
        if (ch.identifier == 0)
            ch.identifier = m_nextIdentifier++;
        return take(ch);
    }
    for (Channel& ch : m_channels) {
        if (take(ch))
            return true;
    }
    m_channels.push_back(Channel{m_nextIdentifier++, 0, {}});
    return take(m_channels.back());
}

// Sends one request, or reports why it cannot leave. A local failure returns before a flight is
// made, so it appears neither in Sent() nor in the statistics.
void ScriptedEchoTransport::SendLocked(int client, EchoRequest request, int64_t now, Batches& out)
{
    const auto family = request.destination.family();
    const auto status = m_familyStatus.find(family);
    if (status == m_familyStatus.end() || !status->second.open) {
        EchoResult r = ResultOf(request.tag, EchoOutcome::LocalError, kIpGeneralFailure, 0);
        r.error = status == m_familyStatus.end() ? EAFNOSUPPORT : status->second.error;
        out[client].push_back(r);
        return;
    }
    // The compensation field is one aligned 16-bit word inside the data: with 4 bytes of data,
    // offsets 0 and 2 pass, while 3 and 4 are refused with EINVAL.
    const bool flowOk = request.flow == 0
                        || (request.flowChecksumOffset >= 0 && request.flowChecksumOffset % 2 == 0
                            && request.flowChecksumOffset + 2 <= request.data.size());
    uint16_t identifier = 0, sequence = 0;
    if (!flowOk || !AllocateLocked(client, request, now, &identifier, &sequence)) {
        EchoResult r = ResultOf(request.tag, EchoOutcome::LocalError, kIpGeneralFailure, 0);
        r.error = flowOk ? EAGAIN : EINVAL;
        out[client].push_back(r);
        return;
    }
    // The message as it leaves, for the checksum and the flow's compensation.
    QByteArray icmp(8, '\0');
    // Echo request is type 128 in ICMPv6 and 8 in ICMPv4. The code and checksum bytes stay zero,
    // as the checksum calculation needs; identifier and sequence go in high byte first.
    icmp[0] = char(family == IpAddress::Family::V6 ? 128 : 8);
    icmp[4] = char(identifier >> 8);
    icmp[5] = char(identifier);
    icmp[6] = char(sequence >> 8);
    icmp[7] = char(sequence);
    icmp += request.data;
    auto* bytes = reinterpret_cast<uint8_t*>(icmp.data());
    if (request.flow != 0) {
        // The flow keeps the checksum of its first request as the caller gave it.
        Channel& ch = m_flowChannels[{client, request.flow}];
        if (!ch.hasChecksum) {
            ch.checksum = IcmpChecksum(bytes, size_t(icmp.size()));
            ch.hasChecksum = true;
        }
        CompensateChecksum(bytes, size_t(icmp.size()), 8 + size_t(request.flowChecksumOffset), ch.checksum);
        // Sent() and a reply that returns the request's data must show the bytes as they left, so
        // the compensated data replaces the caller's.
        request.data = icmp.mid(8);
    }
    const uint16_t checksum = IcmpChecksum(bytes, size_t(icmp.size()));

    size_t& n = m_sendsTo[request.destination];
    const auto script = m_scripts.find(request.destination);
    ScriptedAnswer answer;
    // With two scripted answers the sends use indexes 0, 1, 1 and so on. Without a script the
    // default answer stays, which is silent.
    if (script != m_scripts.end() && !script->second.empty())
        answer = script->second[std::min(n, script->second.size() - 1)];
    ++n;
    // Such an answer still uses up its place in the script, since the count was raised above, and
    // the sequence allocated for it stays reserved.
    if (answer.kind == ScriptedAnswer::Kind::LocalError) {
        EchoResult r = ResultOf(request.tag, EchoOutcome::LocalError, EchoStatusForErrno(answer.error), 0);
        r.error = answer.error;
        out[client].push_back(r);
        return;
    }

    m_sent.push_back({client, request.tag, request.destination, request.data, request.ttl,
                      request.dontFragment, identifier, sequence, checksum, now});
    ++m_stats.sent;
    Flight f;
    f.client = client;
    f.identifier = identifier;
    f.sequence = sequence;
    f.sentUs = now;
    f.deadlineUs = now + request.timeout.count() * 1000;
    f.reservedUntilUs = f.deadlineUs + m_options.lateWindow.count() * 1000;
    f.request = request;
    const uint64_t number = m_nextFlight++;
    m_byTag[{client, request.tag}] = number;
    m_deadlines.emplace(f.deadlineUs, number);
    m_bySequence[{identifier, sequence}].push_back(number);

    if (answer.kind != ScriptedAnswer::Kind::Silent) {
        WireAnswer w;
        w.isError = answer.kind == ScriptedAnswer::Kind::Error;
        w.from = answer.from.IsNull() ? request.destination : answer.from;
        w.quotedDestination = request.destination;
        w.identifier = identifier;
        w.sequence = sequence;
        w.type = answer.type;
        w.code = answer.code;
        w.ttl = answer.ttl;
        w.data = answer.data.isNull() ? request.data : answer.data;
        // All copies arrive at the same time; the first that matches settles the flight and the
        // others count as duplicates. A count below 1 still puts one answer on the wire.
        for (int i = 0; i < std::max(answer.copies, 1); ++i)
            m_wire.emplace(now + answer.after.count(), w);
    }
    m_flights.emplace(number, std::move(f));
}

void ScriptedEchoTransport::MatchLocked(const WireAnswer& answer, int64_t now, Batches& out)
{
    // An answer may carry its own receive time, earlier than its delivery. Matching, round trip
    // and lateness all go by that time; 0 stands for the moment of delivery.
    const int64_t received = answer.receivedUs ? answer.receivedUs : now;
    const IpAddress& destination = answer.isError ? answer.quotedDestination : answer.from;
    // The newest flight of this identifier and sequence sent before the answer came.
    Flight* match = nullptr;
    const auto candidates = m_bySequence.find({answer.identifier, answer.sequence});
    if (candidates != m_bySequence.end()) {
        // A reused sequence can have several flights here. Going from the newest back, one sent
        // after the answer was received is passed over, so an old answer still finds its own
        // request.
        for (auto it = candidates->second.rbegin(); it != candidates->second.rend(); ++it) {
            Flight& f = m_flights.at(*it);
            if (f.request.destination == destination && f.sentUs <= received
                && received <= f.reservedUntilUs) {
                match = &f;
                break;
            }
        }
    }
    if (!match) {
        ++m_stats.strays;
        return;
    }
    // Done also covers canceled flights, so an answer to a canceled request lands here and the
    // sink does not hear of it.
    if (match->answered || match->state == Flight::State::Done) {
        ++m_stats.duplicates;
        return;
    }
    EchoResult r;
    r.tag = match->request.tag;
    r.sentUs = match->sentUs;
    r.from = answer.from;
    r.replyTtl = answer.ttl;
    r.rttUs = uint32_t(std::max<int64_t>(received - match->sentUs, 0));
    const bool v6 = destination.IsV6();
    if (answer.isError) {
        r.outcome = EchoOutcome::Error;
        r.icmpType = answer.type;
        r.icmpCode = answer.code;
        r.status = v6 ? EchoStatusForIcmp6(answer.type, answer.code) : EchoStatusForIcmp(answer.type, answer.code);
    } else {
        r.outcome = EchoOutcome::Reply;
        // Echo reply is type 129 in ICMPv6 and 0 in ICMPv4.
        r.icmpType = v6 ? 129 : 0;
        r.status = kIpSuccess;
        r.data = answer.data;
    }
    // Set for late answers too, so a second late copy is a duplicate.
    match->answered = true;
    if (match->state == Flight::State::TimedOut || received > match->deadlineUs) {
        if (match->state == Flight::State::Waiting) {
            // Its deadline passed before the answer came: the time-out first.
            out[match->client].push_back(
                ResultOf(r.tag, EchoOutcome::TimedOut, kIpRequestTimedOut, match->sentUs));
        }
        r.outcome = EchoOutcome::Late;
        ++m_stats.late;
        match->state = Flight::State::Done;
        out[match->client].push_back(r);
        return;
    }
    ++m_stats.answers;
    match->state = Flight::State::Done;
    m_byTag.erase({match->client, match->request.tag});
    out[match->client].push_back(r);
}

// Handles what is due at now in a fixed order: answers, deadlines, sends, cleanup. Because the
// wire comes first, an answer arriving exactly at its deadline is still a reply and not a
// time-out.
void ScriptedEchoTransport::StepLocked(int64_t now, Batches& out)
{
    while (!m_wire.empty() && m_wire.begin()->first <= now) {
        const WireAnswer answer = m_wire.begin()->second;
        m_wire.erase(m_wire.begin());
        MatchLocked(answer, now, out);
    }
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        const uint64_t number = m_deadlines.begin()->second;
        m_deadlines.erase(m_deadlines.begin());
        Flight& f = m_flights.at(number);
        if (f.state != Flight::State::Waiting)
            continue;
        f.state = Flight::State::TimedOut;
        out[f.client].push_back(ResultOf(f.request.tag, EchoOutcome::TimedOut, kIpRequestTimedOut, f.sentUs));
        m_byTag.erase({f.client, f.request.tag});
    }
    for (auto& [id, c] : m_clients) {
        // Interval 0 empties the queue in one step; a longer one lets a single request out. The
        // next time counts from now, so an idle client saves up no burst.
        while (c.open && !c.queue.empty() && c.nextSendUs <= now) {
            EchoRequest request = std::move(c.queue.front());
            c.queue.pop_front();
            SendLocked(id, std::move(request), now, out);
            c.nextSendUs = now + c.intervalUs;
        }
    }
    // Flights past their late window can no longer be answered.
    while (!m_flights.empty()) {
        // Flight numbers rise in sending order, and the cleanup stops at the first flight still
        // needed. One with a long timeout can therefore keep later ones in memory, which does no
        // harm since MatchLocked checks each window itself. It runs after the deadline loop, whose
        // at() would throw for an erased flight.
        const auto it = m_flights.begin();
        if (it->second.reservedUntilUs >= now || it->second.state == Flight::State::Waiting)
            break;
        auto& list = m_bySequence[{it->second.identifier, it->second.sequence}];
        list.erase(std::remove(list.begin(), list.end(), it->first), list.end());
        if (list.empty())
            m_bySequence.erase({it->second.identifier, it->second.sequence});
        m_flights.erase(it);
    }
}

// Hands each client its batch, one delivery at a time across threads. The sink is looked up anew
// for each client, since a sink called earlier in the loop may have closed another client. It is
// called without m_mutex, so it may submit or cancel from inside the call.
void ScriptedEchoTransport::Deliver(Batches& batches)
{
    std::lock_guard deliver(m_deliverMutex);
    for (auto& [client, results] : batches) {
        IEchoSink* sink = nullptr;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_clients.find(client);
            if (it != m_clients.end() && it->second.open)
                sink = it->second.sink;
        }
        if (sink && !results.empty())
            sink->EchoResults(results);
    }
    batches.clear();
}

void ScriptedEchoTransport::RunUntil(int64_t us)
{
    for (;;) {
        Batches out;
        {
            std::lock_guard lock(m_mutex);
            // Overdue work is done at the present time; the clock must not go back to the time it
            // was due. The next event is worked out again in each round, so requests that sinks
            // submitted during the last delivery are included.
            const int64_t next = std::max(NextEventLocked(), m_clock.NowUs());
            if (next > us)
                break;
            m_clock.SetUs(next);
            StepLocked(next, out);
        }
        Deliver(out);
    }
    m_clock.SetUs(us);
}

void ScriptedEchoTransport::RunFor(std::chrono::microseconds span)
{
    RunUntil(m_clock.NowUs() + span.count());
}

// Goes from event to event and leaves the clock at the last one handled, not at the limit. An
// event beyond the limit stays pending.
void ScriptedEchoTransport::RunUntilIdle(std::chrono::microseconds limit)
{
    const int64_t end = m_clock.NowUs() + limit.count();
    for (;;) {
        int64_t next;
        {
            std::lock_guard lock(m_mutex);
            next = NextEventLocked();
        }
        if (next == kNever || next > end)
            return;
        RunUntil(std::max(next, m_clock.NowUs()));
    }
}
