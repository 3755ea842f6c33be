#pragma once
#include "output/RunRecord.h"
// Counters of a ping run and its two summary lines. A single ping keeps them for
// one run; a continuous ping keeps them across all its cycles.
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

// Template 5003: received, sent and the loss in percent; empty when nothing was sent.
QString PacketLossLine(const PingTotals& totals);
// Template 5004: maximum, minimum and the truncated average; empty without replies.
QString RoundTripLine(const PingTotals& totals);
