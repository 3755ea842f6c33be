#include "probes/PathRound.h"

#include <algorithm>

QString UnreachableMark(IpAddress::Family family, uint8_t code)
{
    const char* mark = nullptr;
    if (family == IpAddress::Family::V6) {
        switch (code) {
        case 0: mark = "!N"; break;  // no route
        case 1: mark = "!X"; break;  // administratively prohibited
        case 2: mark = "!S"; break;  // beyond the scope of the source
        case 3: mark = "!H"; break;  // address unreachable
        case 4: mark = "!P"; break;  // port unreachable
        default: break;
        }
    } else {
        switch (code) {
        case 0: case 6: case 11: mark = "!N"; break;
        case 1: case 7: case 12: mark = "!H"; break;
        case 2: mark = "!P"; break;
        case 4: mark = "!F"; break;
        case 5: mark = "!S"; break;
        case 9: case 10: case 13: mark = "!X"; break;
        case 14: mark = "!V"; break;
        case 15: mark = "!C"; break;
        default: break;
        }
    }
    return mark ? QString::fromLatin1(mark) : QStringLiteral("!<%1>").arg(code);
}

PathRound::PathRound(uint64_t round, qint64 sentMs, int mostHops)
    : m_round(round), m_sentMs(sentMs), m_answers(size_t(std::max(mostHops, 0)))
{
}

bool PathRound::Answer(int ttl, const HopAnswer& answer)
{
    if (ttl < 1 || ttl > MostHops() || m_answers[size_t(ttl - 1)])
        return false;
    m_answers[size_t(ttl - 1)] = answer;
    return true;
}

int PathRound::EndSoFar() const
{
    for (size_t i = 0; i < m_answers.size(); ++i)
        if (m_answers[i] && m_answers[i]->kind != HopAnswerKind::TimeExceeded)
            return int(i + 1);
    return 0;
}

bool PathRound::Settled() const
{
    const int end = EndSoFar();
    if (end == 0)
        return false;
    return std::all_of(m_answers.begin(), m_answers.begin() + end, [](const auto& a) { return a.has_value(); });
}

int PathRound::LastAnswered() const
{
    for (int hop = MostHops(); hop > 0; --hop)
        if (m_answers[size_t(hop - 1)])
            return hop;
    return 0;
}

PathRoundResult PathRound::Finish(int silentHops, int knownEnd) const
{
    PathRoundResult result;
    result.round = m_round;
    result.sentMs = m_sentMs;
    int end = EndSoFar();
    if (end > knownEnd && knownEnd > 0 && !m_answers[size_t(knownEnd - 1)]) {
        // The probe to the known end was lost and a longer one got through: the
        // path did not grow (a router at that hop would have answered).
        end = knownEnd;
        result.end = PathRoundResult::End::TargetSilent;
    } else if (end > 0) {
        const HopAnswer& last = *m_answers[size_t(end - 1)];
        if (last.kind == HopAnswerKind::Unreachable) {
            result.end = PathRoundResult::End::Unreachable;
            result.mark = UnreachableMark(last.from.family(), last.icmpCode);
        } else {
            result.end = PathRoundResult::End::Target;
        }
    } else if (knownEnd > 0 && knownEnd < MostHops() && LastAnswered() <= knownEnd) {
        end = knownEnd;
        result.end = PathRoundResult::End::TargetSilent;
    } else {
        end = MostHops();
        result.end = PathRoundResult::End::MostHops;
    }
    // Silent hops end the path only where nothing answered further on: all of a
    // round's probes are out at once, so a later hop may answer after a silence.
    if (silentHops > 0 && result.end != PathRoundResult::End::Target
        && result.end != PathRoundResult::End::Unreachable) {
        const int lastAnswered = LastAnswered();
        if (lastAnswered + silentHops < end) {
            end = lastAnswered + silentHops;
            result.end = PathRoundResult::End::SilentHops;
        }
    }
    result.hops.assign(m_answers.begin(), m_answers.begin() + end);
    return result;
}
