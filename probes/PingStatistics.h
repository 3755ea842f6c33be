#pragma once
// Counters of a ping run and its two summary lines. A single ping keeps them for
// one run; a continuous ping keeps them across all its cycles.
#include "output/RunEvent.h"
#include "output/RunRecord.h"

#include <QList>
#include <QString>
#include <cstdint>

struct PingTotals {
    uint32_t sent = 0;
    uint32_t received = 0;
    uint32_t rttSum = 0;
    uint32_t maximum = 0;
    uint32_t minimum = 0;
    RunStamp records;   // a continuous ping's records: stamped at its first cycle

    // One counted reply. The minimum starts at the first reply, not at zero.
    void CountReply(uint32_t rtt)
    {
        rttSum += rtt;
        if (rtt > maximum)
            maximum = rtt;
        if (received == 0 || rtt < minimum)
            minimum = rtt;
        ++received;
    }
};

// The statistics lines: the loss when something was sent, the round trips
// (maximum, minimum, truncated average) when something came back.
QList<RunEvent> StatisticsEvents(const PingTotals& totals);
// Their texts: template 5003 (received, sent, loss in percent) and 5004; empty when
// the line is not written.
QString PacketLossLine(const PingTotals& totals);
QString RoundTripLine(const PingTotals& totals);
