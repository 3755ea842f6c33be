#pragma once
// What the ListScan and SeqScan workers share: one echo request of a scan, and the
// end of a run.
#include "probes/IRunReporter.h"
#include "probes/RunState.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// One echo request to the target with a payload of two bytes, room for one reply
// record and those bytes back (30 bytes). Only an answer of the target itself
// counts (a router's error does not): its round-trip time in ms, else nullopt.
// The reply record and the count of replies go to answer when given (for the run's record).
struct ScanAnswer {
    EchoReply reply;
    uint32_t replies = 0;
    uint32_t roundTripMicros = 0;   // of an answer; 0 without one

    // The round trip a record takes: microseconds, none without an answer.
    int64_t RecordRttMicros() const { return replies > 0 ? int64_t(roundTripMicros) : -1; }
};
std::optional<uint32_t> PingScanTarget(IRunReporter& reporter, uint32_t target,
                                       const std::array<uint8_t, 2>& payload, int timeoutSeconds,
                                       ScanAnswer* answer = nullptr);

// The end of a scan that ran: its end line ("ended" or "canceled", and the time),
// written once every row before it is.
void WriteScanEndLine(IRunReporter& reporter, RunEvents::ScanEnd::Scan scan);
// Then, ran or not: the echo handle closed, the scan's run ended, and the
// status "Ready" unless the window closes (a run that did not start only refreshes).
void EndScan(IRunReporter& reporter, ForegroundRun scan, bool ran);
