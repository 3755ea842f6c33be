/*
 * Holds a sliding window of request results next to a rank count of its answered times. Add and
 * Clear change both together, so the loss and the percentile describe the same requests.
 */
#include "scans/RecentRequests.h"

#include <algorithm>
#include <cmath>

void RecentRequests::Add(std::optional<double> rttMs)
{
    if (m_requests.size() == m_capacity) {
        // The time leaving the window must leave the rank counts too, or P95 would still count it.
        if (m_requests.front())
            m_answered.Remove(*m_requests.front());
        m_requests.pop_front();
    }
    // Round trips are never below zero; one that were would count as zero.
    std::optional<uint32_t> us;
    // Stored as whole microseconds: 12.3456 ms becomes 12346.
    if (rttMs)
        us = uint32_t(std::lround(std::clamp(*rttMs, 0.0, 4.0e6) * 1000));
    m_requests.push_back(us);
    if (us)
        m_answered.Add(*us);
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

std::optional<double> RecentRequests::P95() const
{
    if (m_answered.Count() == 0)
        return std::nullopt;
    return m_answered.Percentile(95) / 1000.0;
}
