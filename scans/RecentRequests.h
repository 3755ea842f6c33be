#pragma once
// The last few finished requests of a monitor, for the figures its alerts judge:
// loss and the 95th percentile of the round-trip times, exact to the microsecond,
// from the same rank counts as the latency statistics.
#include "history/RttRankCounts.h"

#include <cstddef>
#include <deque>
#include <optional>

class RecentRequests {
public:
    explicit RecentRequests(std::size_t capacity = 10) : m_capacity(capacity < 1 ? 1 : capacity) {}

    // One finished request: its round-trip time in ms, or nullopt when unanswered.
    // The oldest falls out once the window is full.
    void Add(std::optional<double> rttMs);
    void Clear();

    std::size_t Capacity() const { return m_capacity; }
    std::size_t Count() const { return m_requests.size(); }
    bool Full() const { return m_requests.size() == m_capacity; }
    std::size_t Lost() const;
    // Lost x 100 / count; 0 for an empty window.
    double LossPercent() const;
    // Nearest rank: the smallest time that at least 95% of the answered requests
    // did not exceed. nullopt when none was answered.
    std::optional<double> P95() const;

private:
    std::size_t m_capacity;
    std::deque<std::optional<uint32_t>> m_requests;   // microseconds
    RttRankCounts m_answered;   // the round trips of the answered ones
};
