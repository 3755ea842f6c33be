#pragma once
// One round of a path run: a probe for every TTL up to the most hops, all in
// flight at once, and what came back for each of them until the round ended.
//
// When the round ends, Finish() decides how far the path went this time:
// - to the lowest TTL that the target answered (an echo reply), even when that is
//   below the most hops: the probes past it reached the target as well and say
//   nothing new;
// - or to the lowest TTL whose answer was an unreachable one, which ends the path
//   at that hop with its mark (traceroute's !H, !N, !X ...);
// - but when the probe to the end of the last round that got that far was lost,
//   to that end: loss at the target, neither a shorter path nor a longer one (a
//   probe with a higher TTL gets through to the target as well);
// - otherwise, when an earlier round reached the target or an unreachable hop and
//   nothing answered past that end now, to that end;
// - and in any case no further than the last of a run of silent hops in a row.
// Every hop up to that end counts: a probe without an answer is lost for its hop.
// Answers that come after Finish() belong to no round: the run counts them late.
#include "platform/IpAddress.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

enum class HopAnswerKind : uint8_t { TimeExceeded, EchoReply, Unreachable };

struct HopAnswer
{
    HopAnswerKind kind = HopAnswerKind::TimeExceeded;
    uint8_t icmpCode = 0;  // of an unreachable answer
    IpAddress from;
    uint32_t rttUs = 0;
};

// traceroute's mark of an unreachable answer: "!N", "!H", "!X" ..., or "!<code>".
QString UnreachableMark(IpAddress::Family family, uint8_t code);

struct PathRoundResult
{
    enum class End : uint8_t { Target, Unreachable, TargetSilent, SilentHops, MostHops };

    uint64_t round = 0;
    qint64 sentMs = 0;
    End end = End::MostHops;
    QString mark;  // of an unreachable end
    // One entry per hop up to the end; empty where the probe was lost.
    std::vector<std::optional<HopAnswer>> hops;

    int EndHop() const { return int(hops.size()); }
    // The known end for the next round's Finish, given the one before this round.
    int KnownEndAfter(int knownEnd) const
    {
        return end == End::Target || end == End::Unreachable ? EndHop() : knownEnd;
    }
};

class PathRound
{
public:
    PathRound(uint64_t round, qint64 sentMs, int mostHops);

    uint64_t Number() const { return m_round; }
    qint64 SentMs() const { return m_sentMs; }
    int MostHops() const { return int(m_answers.size()); }

    // False for a TTL outside the round or a probe that had its answer (a
    // duplicate): the first answer stays.
    bool Answer(int ttl, const HopAnswer& answer);

    // The lowest TTL with an echo reply or an unreachable answer; 0 when none yet.
    int EndSoFar() const;
    // Every probe up to EndSoFar() has its answer: waiting longer changes nothing.
    bool Settled() const;

    // knownEnd: the end hop of the last round that reached the target or an
    // unreachable hop, 0 when none did.
    PathRoundResult Finish(int silentHops, int knownEnd) const;

private:
    int LastAnswered() const;

    uint64_t m_round;
    qint64 m_sentMs;
    std::vector<std::optional<HopAnswer>> m_answers;
};
