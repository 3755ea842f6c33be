#include "probes/PathRun.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kGraceUs = int64_t(kPathGraceMs) * 1000;
constexpr size_t kKeptEnds = 256;
constexpr char kMagic[4] = {'K', 'V', 'X', 'P'};

uint64_t Tag(uint64_t round, int ttl)
{
    return round << 8 | uint64_t(ttl);
}

// The ICMP types a path run takes: time exceeded and destination unreachable.
std::optional<HopAnswer> AnswerOf(const EchoResult& r, IpAddress::Family family)
{
    HopAnswer a;
    a.from = r.from;
    a.rttUs = r.rttUs;
    if (r.outcome == EchoOutcome::Reply) {
        a.kind = HopAnswerKind::EchoReply;
        return a;
    }
    const bool v6 = family == IpAddress::Family::V6;
    if (r.icmpType == (v6 ? 3 : 11)) {
        a.kind = HopAnswerKind::TimeExceeded;
        return a;
    }
    if (r.icmpType == (v6 ? 1 : 3)) {
        a.kind = HopAnswerKind::Unreachable;
        a.icmpCode = r.icmpCode;
        return a;
    }
    return std::nullopt;
}

} // namespace

PathRun::PathRun(IEchoTransport& transport, const PathParameters& parameters, uint64_t stamp,
                 IPathRunListener& listener)
    : m_transport(transport), m_parameters{parameters.target, parameters.address, PathSetting::Clamped(parameters.options)},
      m_stamp(stamp), m_listener(listener)
{
}

PathRun::~PathRun()
{
    // The client's destructor ends its requests without results: no sink call after.
    {
        std::lock_guard lock(m_mutex);
        m_state = State::Done;
    }
    // A delivery under way may still be sending through the client; once it is
    // past this, every later one sees Done and leaves the client alone.
    { std::lock_guard use(m_clientUse); }
    m_client.reset();
}

QByteArray PathRun::ProbeData(uint64_t stamp, uint64_t round, int ttl)
{
    QByteArray data(kDataSize, '\0');
    auto* p = reinterpret_cast<uchar*>(data.data());
    std::memcpy(p, kMagic, 4);
    qToBigEndian(stamp, p + 4);
    qToBigEndian(uint32_t(round), p + 12);
    p[16] = uchar(ttl);
    for (int i = kCompensationOffset + 2; i < kDataSize; ++i)
        p[i] = uchar(0x40 + i);
    return data;
}

void PathRun::Start()
{
    std::unique_ptr<IEchoClient> client = m_transport.OpenClient(*this);
    client->SetInterval(std::chrono::microseconds(0));
    Outputs out;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Idle)
            return;
        m_client = std::move(client);
        m_clockStartUs = m_transport.NowUs();
        m_wallStartMs = QDateTime::currentMSecsSinceEpoch();
        SendRoundLocked(m_clockStartUs, out);
        out.wake = NextWakeLocked();
    }
    Emit(out);
}

void PathRun::SendRoundLocked(int64_t now, Outputs& out)
{
    ++m_rounds;
    m_state = State::InRound;
    m_roundStartUs = now;
    m_graceEndUs = 0;
    // Wall time of the round from the transport's monotonic clock: rounds stay in
    // order and their spacing true when the system clock is set.
    const qint64 sentMs = m_wallStartMs + (now - m_clockStartUs) / 1000;
    m_round.emplace(m_rounds, sentMs, m_parameters.options.mostHops);
    const auto timeout = std::chrono::milliseconds(m_parameters.options.intervalMs + kPathGraceMs);
    std::vector<EchoRequest>& requests = out.submit;
    requests.reserve(size_t(m_parameters.options.mostHops));
    for (int ttl = 1; ttl <= m_parameters.options.mostHops; ++ttl) {
        EchoRequest r;
        r.destination = m_parameters.address;
        r.data = ProbeData(m_stamp, m_rounds, ttl);
        r.ttl = uint8_t(ttl);
        r.timeout = timeout;
        r.tag = Tag(m_rounds, ttl);
        if (m_parameters.options.flow == PathFlow::Constant) {
            r.flow = 1;
            r.flowChecksumOffset = kCompensationOffset;
        }
        requests.push_back(std::move(r));
    }
}

int64_t PathRun::NextWakeLocked() const
{
    switch (m_state) {
    case State::InRound: {
        const int64_t deadline = m_roundStartUs + int64_t(m_parameters.options.intervalMs) * 1000 + kGraceUs;
        return m_graceEndUs ? std::min(m_graceEndUs, deadline) : deadline;
    }
    case State::BetweenRounds: return m_nextRoundUs;
    default: return 0;
    }
}

void PathRun::FinishRoundLocked(int64_t now, Outputs& out)
{
    PathRoundResult result = m_round->Finish(m_parameters.options.silentHops, m_knownEnd);
    m_round.reset();
    m_knownEnd = result.KnownEndAfter(m_knownEnd);
    m_ends.emplace_back(result.round, result.EndHop());
    if (m_ends.size() > kKeptEnds)
        m_ends.pop_front();
    ++m_finished;
    out.rounds.push_back(std::move(result));
    m_state = State::BetweenRounds;
    m_nextRoundUs = std::max(now, m_roundStartUs + int64_t(m_parameters.options.intervalMs) * 1000);
}

void PathRun::StepLocked(int64_t now, Outputs& out)
{
    if (m_state == State::InRound) {
        if (m_round->Settled() || now >= NextWakeLocked())
            FinishRoundLocked(now, out);
    }
    if (m_state == State::BetweenRounds && now >= m_nextRoundUs)
        SendRoundLocked(now, out);
    out.wake = NextWakeLocked();
}

void PathRun::Wake()
{
    Outputs out;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Idle || m_state == State::Done)
            return;
        StepLocked(m_transport.NowUs(), out);
    }
    Emit(out);
}

void PathRun::Cancel()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Done || !m_client)
            return;
        m_state = State::Done;
        m_round.reset();
    }
    m_client->CancelAll();
}

uint64_t PathRun::RoundsFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool PathRun::Running() const
{
    std::lock_guard lock(m_mutex);
    return m_state == State::InRound || m_state == State::BetweenRounds;
}

void PathRun::EchoResults(std::span<const EchoResult> results)
{
    Outputs out;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Idle || m_state == State::Done)
            return;
        const int64_t now = m_transport.NowUs();
        for (const EchoResult& r : results) {
            const uint64_t round = r.tag >> 8;
            const int ttl = int(r.tag & 0xFF);
            const bool answer = r.outcome == EchoOutcome::Reply || r.outcome == EchoOutcome::Error
                                || r.outcome == EchoOutcome::Late;
            if (!answer)
                continue;  // timed out, canceled, not sent: lost when its round ends
            // A reply's data is ours, or it is no answer of this run.
            if (r.outcome != EchoOutcome::Error && !r.data.isEmpty()
                && !r.data.startsWith(ProbeData(m_stamp, round, ttl).left(kCompensationOffset)))
                continue;
            const std::optional<HopAnswer> a = AnswerOf(r, m_parameters.address.family());
            if (!a)
                continue;
            if (m_state == State::InRound && round == m_round->Number() && r.outcome != EchoOutcome::Late) {
                m_round->Answer(ttl, *a);
                if (!m_graceEndUs && m_round->EndSoFar() > 0)
                    m_graceEndUs = now + kGraceUs;
                continue;
            }
            const auto ended = std::find_if(m_ends.begin(), m_ends.end(), [&](const auto& e) { return e.first == round; });
            if (ended != m_ends.end() && ttl <= ended->second)
                out.late.push_back({round, ttl, a->from, a->rttUs});
        }
        StepLocked(now, out);
    }
    Emit(out);
}

void PathRun::Emit(Outputs& out)
{
    if (!out.submit.empty()) {
        std::lock_guard use(m_clientUse);
        const auto done = [this] {
            std::lock_guard lock(m_mutex);
            return m_state == State::Done;
        };
        if (!done()) {
            m_client->Submit(out.submit);
            // A cancel that came meanwhile may have ended what was out before these.
            if (done())
                m_client->CancelAll();
        }
    }
    for (const PathRoundResult& round : out.rounds)
        m_listener.RoundFinished(round);
    for (const auto& late : out.late)
        m_listener.LateAnswer(late.round, late.hop, late.from, late.rttUs);
    if (!out.wake)
        return;
    // The listener keeps the time it was told last, so a time worked out before a
    // newer one (on another thread, or before a result that came inside Submit)
    // must not reach it after that one: tell the time due now, and again when
    // another telling came in between.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int64_t wake = 0;
        uint64_t told = 0;
        {
            std::lock_guard lock(m_mutex);
            wake = NextWakeLocked();
            if (wake == 0 || (attempt == 0 && wake == m_wakeAsked))
                return;
            m_wakeAsked = wake;
            told = ++m_wakeTold;
        }
        m_listener.WakeAt(wake);
        std::lock_guard lock(m_mutex);
        if (m_wakeTold == told)
            return;
    }
}
