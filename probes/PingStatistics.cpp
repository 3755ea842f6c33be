#include "probes/PingStatistics.h"

#include "output/TextFormat.h"
#include "resources/StringTable.h"

QString PacketLossLine(const PingTotals& totals)
{
    if (totals.sent == 0)
        return {};
    const double loss = (100.0 / totals.sent) * double(totals.sent - totals.received);
    return FillTemplate(kTplPacketLoss,
                        {totals.received, totals.sent, loss, QStringLiteral("%")});
}

QString RoundTripLine(const PingTotals& totals)
{
    if (totals.received == 0)
        return {};
    return FillTemplate(kTplRoundTrip, {int32_t(totals.maximum), int32_t(totals.minimum),
                                        int32_t(totals.rttSum / totals.received)});
}
