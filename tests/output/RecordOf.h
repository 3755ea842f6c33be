/*
 * Takes the run's id, kind and target from the stamp and the rest from its arguments. The
 * destination keeps its default, so a test that compares it sets it afterwards.
 */
#pragma once
// A record with every field given, for the record tests' tables.
#include "output/RunRecord.h"

inline RunRecord RecordOf(const RunStamp& stamp, RecordOutcome outcome, uint32_t sequence, uint32_t address,
                          int64_t rttMicros, int16_t ttl, int32_t bytes, const QString& dns, int64_t timeMs)
{
    RunRecord r;
    r.runId = stamp.runId;
    r.kind = stamp.kind;
    r.target = stamp.target;
    r.timeMs = timeMs;
    r.outcome = outcome;
    r.sequence = sequence;
    r.address = address;
    r.rttMicros = rttMicros;
    r.ttl = ttl;
    r.bytes = bytes;
    r.dnsName = dns;
    return r;
}
