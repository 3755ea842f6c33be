#pragma once
// The records of the rows a run writes, made from the typed values the run holds at
// that moment: a reply buffer, a hop, a host entry. Workers call these where they
// write a row and hand the record on in order with it. timeMs is UTC milliseconds
// (QDateTime::currentMSecsSinceEpoch() when the answer came).
//
// Round-trip time: the reply's whole milliseconds, unless the caller has the time
// in microseconds (preciseRttMicros >= 0).
#include "output/RunRecord.h"
#include "platform/EchoService.h"
#include "platform/HostLookup.h"

#include <QList>

// One echo request to destination: answered when the target itself replied, another
// host's echo reply, a router's or the system's status (timeout included). The
// address is the one that answered, else the destination, which the record keeps
// in either case; bytes are the echoed ones.
RunRecord EchoRecord(const RunStamp& stamp, uint32_t sequence, uint32_t destination, uint32_t replies,
                     const EchoReply& reply, int64_t timeMs, int64_t preciseRttMicros = kRecordNoRtt);
// A ping's packet: as EchoRecord, the bytes counted as the ping row counts them
// (the two zero bytes after the Ping String are not data).
RunRecord PingRecord(const RunStamp& stamp, uint32_t packet, uint32_t destination, uint32_t replies,
                     const EchoReply& reply, int64_t timeMs, int64_t preciseRttMicros = kRecordNoRtt);
// A trace hop: the router (or the target) that answered and its DNS name; no
// address when nothing answered.
RunRecord TraceHopRecord(const RunStamp& stamp, uint32_t hop, uint32_t destination, uint32_t replies,
                         const EchoReply& reply, const QString& dnsName, int64_t timeMs,
                         int64_t preciseRttMicros = kRecordNoRtt);
// A ListScan or SeqScan row: the entry as typed (or the address a SeqScan reached)
// is the target, the attempt its sequence, the DNS column its name.
RunRecord ScanRecord(const RunStamp& stamp, const QString& entry, uint32_t attempt, uint32_t destination,
                     uint32_t replies, const EchoReply& reply, const QString& dnsName, int64_t timeMs,
                     int64_t preciseRttMicros = kRecordNoRtt);
// A lookup's answer: one record per address (resolved), then one per alias.
QList<RunRecord> LookupRecords(const RunStamp& stamp, const HostEntry& entry, int64_t timeMs);
// A name the name service did not resolve (error is its socket-layer code): name
// not found for "host not found" and "no data", else lookup failed. target: the
// name as typed (a ListScan entry), else the run's.
RunRecord NameNotFoundRecord(const RunStamp& stamp, int error, int64_t timeMs, const QString& target = QString());
