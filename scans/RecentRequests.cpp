#include "scans/RecentRequests.h"

#include <algorithm>

void RecentRequests::Add(std::optional<int> rttMs)
{
    if (m_requests.size() == m_capacity) {
        if (m_requests.front())
            m_answered.Remove(uint32_t(*m_requests.front()));
        m_requests.pop_front();
    }
    // Round trips are never below zero; one that were would count as zero.
    if (rttMs && *rttMs < 0)
        rttMs = 0;
    m_requests.push_back(rttMs);
    if (rttMs)
        m_answered.Add(uint32_t(*rttMs));
}

void RecentRequests::Clear()
{
    m_requests.clear();
    m_answered.Clear();
}

std::size_t RecentRequests::Lost() const
{
    return std::size_t(std::count(m_requests.begin(), m_requests.end(), std::nullopt));
}

double RecentRequests::LossPercent() const
{
    return m_requests.empty() ? 0.0 : double(Lost()) * 100.0 / double(m_requests.size());
}

std::optional<int> RecentRequests::P95() const
{
    if (m_answered.Count() == 0)
        return std::nullopt;
    return int(m_answered.Percentile(95));
}
