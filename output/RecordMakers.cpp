/*
 * Turns the typed result of an echo, a hop, a scan attempt or a lookup into a RunRecord, keeping
 * no state between calls. Stamped sets the run's identity, target and time, and FillEcho derives
 * outcome, address and figures from a reply. PingRecord and TraceHopRecord start from EchoRecord
 * and then patch its result, so a change in FillEcho reaches echoes, pings, traces and scans
 * alike.
 */
#include "output/RecordMakers.h"

#include "platform/WinsockCodes.h"

#include <algorithm>

namespace {

RunRecord Stamped(const RunStamp& stamp, const QString& target, int64_t timeMs)
{
    // Fields not set here keep RunRecord's own defaults, which stand in the result wherever a
    // maker has nothing to fill in.
    RunRecord r;
    r.runId = stamp.runId;
    r.kind = stamp.kind;
    r.target = target;
    r.timeMs = timeMs;
    return r;
}

void FillEcho(RunRecord& r, uint32_t sequence, uint32_t destination, uint32_t replies, const EchoReply& reply,
              int64_t preciseRttMicros)
{
    r.sequence = sequence;
    r.destination = destination;
    // Without a reply only the status is read; round trip, ttl and bytes keep their defaults
    // rather than taking figures from an unanswered buffer.
    if (replies == 0) {
        r.outcome = OutcomeOfEchoStatus(reply.status);
        r.address = destination;
        return;
    }
    if (reply.status == kIpSuccess)
        r.outcome = reply.address == destination ? RecordOutcome::Answered : RecordOutcome::OtherHostResponded;
    else
        r.outcome = OutcomeOfEchoStatus(reply.status);
    r.address = reply.address;
    // Zero is a valid precise time, so the test is >= 0. Otherwise 12 ms becomes 12000, widened
    // before multiplying to keep the product from overflowing 32 bits.
    r.rttMicros = preciseRttMicros >= 0 ? preciseRttMicros : int64_t(reply.roundTripTime) * 1000;
    r.ttl = int16_t(reply.options.ttl);
    r.bytes = int32_t(reply.dataSize);
}

} // namespace

RunRecord EchoRecord(const RunStamp& stamp, uint32_t sequence, uint32_t destination, uint32_t replies,
                     const EchoReply& reply, int64_t timeMs, int64_t preciseRttMicros)
{
    RunRecord r = Stamped(stamp, stamp.target, timeMs);
    FillEcho(r, sequence, destination, replies, reply, preciseRttMicros);
    return r;
}

RunRecord PingRecord(const RunStamp& stamp, uint32_t packet, uint32_t destination, uint32_t replies,
                     const EchoReply& reply, int64_t timeMs, int64_t preciseRttMicros)
{
    RunRecord r = EchoRecord(stamp, packet, destination, replies, reply, timeMs, preciseRttMicros);
    // 34 echoed bytes become 32, and 1 becomes 0. A negative count means no data and has to skip
    // this, since max() would turn it into 0.
    if (r.bytes >= 0)
        r.bytes = std::max(0, r.bytes - 2);
    return r;
}

RunRecord TraceHopRecord(const RunStamp& stamp, uint32_t hop, uint32_t destination, uint32_t replies,
                         const EchoReply& reply, const QString& dnsName, int64_t timeMs, int64_t preciseRttMicros)
{
    RunRecord r = EchoRecord(stamp, hop, destination, replies, reply, timeMs, preciseRttMicros);
    // Takes back the destination that FillEcho put in, as a silent hop's router is unknown.
    if (replies == 0)
        r.address = kRecordNoAddress;
    r.dnsName = dnsName;
    return r;
}

RunRecord ScanRecord(const RunStamp& stamp, const QString& entry, uint32_t attempt, uint32_t destination,
                     uint32_t replies, const EchoReply& reply, const QString& dnsName, int64_t timeMs,
                     int64_t preciseRttMicros)
{
    // The entry is the target: the run's own target string is not taken at all.
    RunRecord r = Stamped(stamp, entry, timeMs);
    FillEcho(r, attempt, destination, replies, reply, preciseRttMicros);
    r.dnsName = dnsName;
    return r;
}

QList<RunRecord> LookupRecords(const RunStamp& stamp, const HostEntry& entry, int64_t timeMs)
{
    QList<RunRecord> records;
    records.reserve(entry.addresses.size() + entry.aliases.size());
    for (qsizetype i = 0; i < entry.addresses.size(); ++i) {
        RunRecord r = Stamped(stamp, stamp.target, timeMs);
        r.outcome = RecordOutcome::Resolved;
        r.sequence = uint32_t(i + 1);
        r.address = entry.addresses[i];
        r.dnsName = entry.name;
        records.append(std::move(r));
    }
    // Aliases number from 1 again: two addresses and one alias give sequences 1, 2, 1. The address
    // stays unset.
    for (qsizetype i = 0; i < entry.aliases.size(); ++i) {
        RunRecord r = Stamped(stamp, stamp.target, timeMs);
        r.outcome = RecordOutcome::Alias;
        r.sequence = uint32_t(i + 1);
        r.dnsName = entry.aliases[i];
        records.append(std::move(r));
    }
    return records;
}

RunRecord NameNotFoundRecord(const RunStamp& stamp, int error, int64_t timeMs, const QString& target)
{
    RunRecord r = Stamped(stamp, target.isEmpty() ? stamp.target : target, timeMs);
    r.outcome = error == WSAHOST_NOT_FOUND || error == WSANO_DATA ? RecordOutcome::NameNotFound
                                                                  : RecordOutcome::LookupFailed;
    return r;
}
