#include "scans/RecentRequests.h"

#include <algorithm>
#include <vector>

void RecentRequests::Add(std::optional<int> rttMs)
{
    if (m_requests.size() == m_capacity)
        m_requests.pop_front();
    m_requests.push_back(rttMs);
}

void RecentRequests::Clear()
{
    m_requests.clear();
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
    std::vector<int> times;
    times.reserve(m_requests.size());
    for (const auto& rtt : m_requests)
        if (rtt)
            times.push_back(*rtt);
    if (times.empty())
        return std::nullopt;
    // Rank ceil(0.95 n), counted from 1, in integers.
    const std::size_t rank = (times.size() * 95 + 99) / 100;
    std::nth_element(times.begin(), times.begin() + (rank - 1), times.end());
    return times[rank - 1];
}
