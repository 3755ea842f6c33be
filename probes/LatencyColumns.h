#pragma once
// A latency history cut into the pixel columns of a time axis, for drawing.
// Column c covers the times [startMs + c * msPerColumn, startMs + (c + 1) *
// msPerColumn). A request lasts until the next one: a column inside that time
// with no request of its own shows it (held), unless a gap comes before the next
// one. So a view zoomed in past the ping interval shows an outage whole, and a
// pause as no data. Each column costs a few summary look-ups, however many
// samples it spans, so drawing does not slow down as the history grows.
#include "probes/LatencyHistory.h"

#include <vector>

struct LatencyColumn
{
    bool hasData = false;    // any request in it; none is not the same as lost
    bool held = false;       // shows the request in progress, none of its own
    uint32_t answered = 0;
    uint32_t lost = 0;
    uint32_t minUs = 0;
    uint32_t maxUs = 0;
    double meanUs = 0;
    bool leadingBreak = false;  // see LatencySummary
    bool trailingBreak = false;

    double LostFraction() const { return answered + lost ? double(lost) / double(answered + lost) : 0.0; }
    bool AllLost() const { return lost > 0 && answered == 0; }
};

std::vector<LatencyColumn> AggregateColumns(const LatencyHistory& history, double startMs, double msPerColumn,
                                            int columns);

// For each column with answers, the column whose mean its mean line comes from,
// or -1: the line joins two answered columns (across columns without data) unless
// a loss or a gap lies between their answers.
std::vector<int> MeanLineJoins(const std::vector<LatencyColumn>& columns);

// The top of the value axis: the nearest-rank 99th percentile of the columns'
// maxima (0 without answers). Bars above it are clipped and marked.
uint32_t VisibleP99(const std::vector<LatencyColumn>& columns);
