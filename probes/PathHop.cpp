/*
 * Keeps the hosts of one hop beside its latency history, to tell how the answers are shared among
 * them and when the route changes. Add gives each probe to the LatencyModel, records its host id
 * in m_hostOf, drops the entries the history dropped, and moves the start of the window forward.
 * Ids are indexes into m_hosts and m_windowAnswers, which grow together. History index i belongs
 * to m_hostOf[i - m_hostFirst], so both must gain and lose probes in step.
 */
#include "probes/PathHop.h"

#include <algorithm>

PathHop::PathHop(int number, const LatencyWindow& window, uint64_t cap)
    : m_number(number), m_latency(QStringLiteral("Hop %1").arg(number), cap)
{
    m_latency.SetWindow(window);
}

uint16_t PathHop::HostId(const IpAddress& address)
{
    for (size_t i = 0; i < m_hosts.size(); ++i)
        if (m_hosts[i].address == address)
            return uint16_t(i);
    // Ids run from 0 to 65,534, since 65,535 is kLost.
    if (m_hosts.size() >= kLost)
        return uint16_t(kLost - 1);  // the rest counts with the last one
    m_hosts.push_back({address, QString(), 0});
    m_windowAnswers.push_back(0);
    return uint16_t(m_hosts.size() - 1);
}

std::optional<PathHop::HostChange> PathHop::Add(qint64 sentMs, const std::optional<HopAnswer>& answer)
{
    const LatencyHistory& history = m_latency.History();
    const uint16_t id = answer ? HostId(answer->from) : kLost;
    if (answer) {
        m_latency.Add(sentMs, LatencyOutcome::Answered, answer->rttUs);
        ++m_hosts[id].answers;
        ++m_windowAnswers[id];
        m_mark = answer->kind == HopAnswerKind::Unreachable ? UnreachableMark(answer->from.family(), answer->icmpCode)
                                                             : QString();
    } else {
        m_latency.Add(sentMs, LatencyOutcome::TimedOut);
    }
    // A lost probe takes an entry too, or the indexes would no longer match the history's.
    m_hostOf.push_back(id);
    // The history may have dropped its oldest chunk, with probes of the window.
    for (; m_hostFirst < history.FirstIndex(); ++m_hostFirst) {
        // Probes before m_windowBegin were taken off the counts when they left the window;
        // subtracting them again would make the unsigned count wrap.
        if (m_hostFirst >= m_windowBegin && m_hostOf.front() != kLost)
            --m_windowAnswers[m_hostOf.front()];
        m_hostOf.pop_front();
    }
    FollowWindow();

    if (!answer)
        return std::nullopt;  // silence neither confirms nor breaks a change
    // The first host is taken at once and is no change. An answer from the current host ends a
    // candidate's streak: after A, the answers B B A B B B give the change at the last B.
    if (m_current == kLost || id == m_current) {
        m_current = id;
        m_streak = 0;
        return std::nullopt;
    }
    if (id != m_candidate) {
        m_candidate = id;
        m_streak = 0;
    }
    if (++m_streak < kRouteChangeRounds)
        return std::nullopt;
    // Built before m_current moves on, as it needs the old host.
    const HostChange change{m_hosts[m_current].address, m_hosts[id].address};
    m_current = id;
    m_candidate = kLost;
    m_streak = 0;
    return change;
}

// The window's first probe as LatencyStats has it; the shares of the probes that
// left it go.
void PathHop::FollowWindow()
{
    const LatencyHistory& history = m_latency.History();
    const LatencyWindow& window = m_latency.Window();
    // With 150 probes from index 0 and a window of 100 requests, begin is 50. With 10 seconds and
    // the newest probe at 60,000 ms the search is for 50,001, so one sent at exactly 50,000 is
    // out.
    uint64_t begin = history.EndIndex();
    if (!history.Empty())
        begin = window.kind == LatencyWindow::Kind::Requests
                    ? history.EndIndex() - std::min<uint64_t>(history.Size(), uint64_t(window.size))
                    : history.LowerBound(history.LastTime() - qint64(window.size) * 1000 + 1);
    m_windowBegin = std::max(m_windowBegin, m_hostFirst);
    // The start only moves forward. A wider window needs the recount in SetWindow.
    for (; m_windowBegin < begin; ++m_windowBegin) {
        const uint16_t id = m_hostOf[size_t(m_windowBegin - m_hostFirst)];
        if (id != kLost)
            --m_windowAnswers[id];
    }
}

bool PathHop::SetHostName(const IpAddress& address, const QString& name)
{
    for (HopHost& host : m_hosts)
        if (host.address == address) {
            host.name = name;
            return true;
        }
    return false;
}

void PathHop::SetWindow(const LatencyWindow& window)
{
    m_latency.SetWindow(window);
    const LatencyHistory& history = m_latency.History();
    // Counts every stored probe as if the window held them all; FollowWindow then takes off those
    // before its start.
    std::fill(m_windowAnswers.begin(), m_windowAnswers.end(), 0);
    m_windowBegin = history.FirstIndex();
    for (uint64_t i = history.FirstIndex(); i < history.EndIndex(); ++i) {
        const uint16_t id = m_hostOf[size_t(i - m_hostFirst)];
        if (id != kLost)
            ++m_windowAnswers[id];
    }
    FollowWindow();
}

PathHopFigures PathHop::Figures(const LatencyFigures& latency, const std::vector<uint64_t>& answers) const
{
    PathHopFigures f;
    f.latency = latency;
    // answers runs parallel to m_hosts. Hosts without an answer in this scope are left out, and
    // those with equal counts stay in the order they first appeared.
    for (size_t i = 0; i < m_hosts.size(); ++i)
        if (answers[i]) {
            f.hosts.push_back(m_hosts[i]);
            f.hosts.back().answers = answers[i];
        }
    std::stable_sort(f.hosts.begin(), f.hosts.end(),
                     [](const HopHost& a, const HopHost& b) { return a.answers > b.answers; });
    return f;
}

PathHopFigures PathHop::RunFigures() const
{
    std::vector<uint64_t> answers;
    answers.reserve(m_hosts.size());
    for (const HopHost& host : m_hosts)
        answers.push_back(host.answers);
    return Figures(m_latency.SessionFigures(), answers);
}

PathHopFigures PathHop::WindowFigures() const
{
    return Figures(m_latency.WindowFigures(), m_windowAnswers);
}

IpAddress PathHop::CurrentHost() const
{
    return m_current == kLost ? IpAddress() : m_hosts[m_current].address;
}
