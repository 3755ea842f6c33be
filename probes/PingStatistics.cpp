/*
 * Turns the counters of a ping run into summary events, or into the text of the first fragment of
 * those same events. Both forms go through the same two builders, so they leave a line out under
 * the same condition.
 */
#include "probes/PingStatistics.h"

#include "output/RunReport.h"

#include <optional>

namespace {

QString TextOf(const std::optional<RunEvent>& event)
{
    return event ? ReportFragments(*event).value(0).text : QString();
}

std::optional<RunEvent> PacketLoss(const PingTotals& totals)
{
    if (totals.sent == 0)
        return std::nullopt;
    return RunEvents::PacketLoss{totals.received, totals.sent};
}

std::optional<RunEvent> RoundTrip(const PingTotals& totals)
{
    if (totals.received == 0)
        return std::nullopt;
    // The average is an integer division: a sum of 100 over 3 replies gives 33.
    return RunEvents::RoundTrip{int32_t(totals.maximum), int32_t(totals.minimum),
                                int32_t(totals.rttSum / totals.received)};
}

} // namespace

QList<RunEvent> StatisticsEvents(const PingTotals& totals)
{
    QList<RunEvent> lines;
    for (const std::optional<RunEvent>& line : {PacketLoss(totals), RoundTrip(totals)})
        if (line)
            lines.push_back(*line);
    return lines;
}

QString PacketLossLine(const PingTotals& totals)
{
    return TextOf(PacketLoss(totals));
}

QString RoundTripLine(const PingTotals& totals)
{
    return TextOf(RoundTrip(totals));
}
