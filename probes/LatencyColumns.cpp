/*
 * Reduces a latency history to one summary per column, then derives the line joins and the axis
 * top from those columns alone. AggregateColumns comes first; the other two never touch the
 * history.
 */
#include "probes/LatencyColumns.h"

#include <algorithm>
#include <cmath>

std::vector<LatencyColumn> AggregateColumns(const LatencyHistory& history, double startMs, double msPerColumn,
                                            int columns)
{
    std::vector<LatencyColumn> result(size_t(std::max(columns, 0)));
    if (history.Empty() || columns <= 0 || msPerColumn <= 0)
        return result;
    // Sample times are whole milliseconds, hence the ceil: with startMs 0 and 2.5 ms per column,
    // column 1 begins at 3, so a sample at 2 stays in column 0. Neighbours share a boundary, so no
    // sample is counted twice or missed.
    auto boundary = [&](int c) { return history.LowerBound(qint64(std::ceil(startMs + c * msPerColumn))); };
    uint64_t begin = boundary(0);
    for (int c = 0; c < columns; ++c) {
        const uint64_t end = begin < history.EndIndex() ? boundary(c + 1) : begin;
        LatencyColumn& column = result[size_t(c)];
        LatencySummary s;
        // An empty column is held only between two samples: before the first or after the newest
        // one there is no data to show.
        if (end > begin) {
            s = history.Summarize(begin, end);
        } else if (begin > history.FirstIndex() && begin < history.EndIndex()
                   && !LatencyPacking::GapBefore(history.Packed(begin))) {
            // Its breaks belong to its own column.
            s = history.Summarize(begin - 1, begin);
            s.leadingBreak = s.lost > 0;
            s.trailingBreak = 0;
            column.held = true;
        } else {
            begin = end;
            continue;
        }
        column.hasData = true;
        column.answered = s.answered;
        column.lost = s.lost;
        if (s.answered) {
            column.minUs = s.minUs;
            column.maxUs = s.maxUs;
            column.meanUs = double(s.sumUs) / double(s.answered);
        }
        column.leadingBreak = s.leadingBreak;
        column.trailingBreak = s.trailingBreak;
        begin = end;
    }
    return result;
}

// Starting broken gives the first answered column -1. Answered, no data, answered joins column 2
// to column 0; a lost column in between makes it -1.
std::vector<int> MeanLineJoins(const std::vector<LatencyColumn>& columns)
{
    std::vector<int> joins(columns.size(), -1);
    int last = -1;
    bool broken = true;
    for (size_t c = 0; c < columns.size(); ++c) {
        const LatencyColumn& column = columns[c];
        if (!column.hasData)
            continue;
        if (column.answered == 0) {
            broken = broken || column.leadingBreak;
            continue;
        }
        if (!broken && !column.leadingBreak)
            joins[c] = last;
        last = int(c);
        broken = column.trailingBreak;
    }
    return joins;
}

uint32_t VisibleP99(const std::vector<LatencyColumn>& columns)
{
    std::vector<uint32_t> maxima;
    maxima.reserve(columns.size());
    for (const LatencyColumn& column : columns)
        if (column.answered)
            maxima.push_back(column.maxUs);
    if (maxima.empty())
        return 0;
    // 200 maxima give rank 198; 10 give rank 10, the largest.
    const size_t rank = (99 * maxima.size() + 99) / 100; // ceil, 1-based
    std::nth_element(maxima.begin(), maxima.begin() + long(rank - 1), maxima.end());
    return maxima[rank - 1];
}
