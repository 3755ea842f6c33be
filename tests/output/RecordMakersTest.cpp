/*
 * Checks how echo replies and name lookups become run records. The echo cases feed hand-made
 * replies to the ping, echo, trace hop and scan makers and compare each result with a whole record
 * built through RecordOf, so one wrong field fails the row. The lookup test does the same for a
 * host entry and for Winsock error codes. The last test sends a real request to the loopback
 * address and turns the filled reply buffer into a record.
 */
#include "output/RecordMakers.h"
#include "platform/InetAddr.h"
#include "platform/WinsockCodes.h"
#include "RecordOf.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

const uint32_t kTarget = InetAddr(QStringLiteral("198.18.3.2"));
const uint32_t kRouter = InetAddr(QStringLiteral("198.18.1.1"));
// The target starts with a space that Expected carries over, so a maker that trimmed the text
// would fail the ping rows.
const RunStamp kPing{4, RunKind::Ping, QStringLiteral(" target.test")};

// Status 0 alone does not mean an answer: with a reply count of 1 it gives Answered or
// OtherHostResponded, with a count of 0 UnknownError.
EchoReply Reply(uint32_t address, uint32_t status, uint32_t rttMs, uint16_t dataSize, uint8_t ttl)
{
    EchoReply reply;
    reply.address = address;
    reply.status = status;
    reply.roundTripTime = rttMs;
    reply.dataSize = dataSize;
    reply.options.ttl = ttl;
    return reply;
}

// The defaults describe a row without an answer: no RTT, and -1 for TTL and bytes. The RTT is in
// microseconds while Reply takes milliseconds, so a reply of 3 ms is expected as 3000. The time is
// fixed at 99, so each maker must be passed 99 too.
RunRecord Expected(RecordOutcome outcome, uint32_t sequence, uint32_t address, int64_t rtt = kRecordNoRtt,
                   int16_t ttl = -1, int32_t bytes = -1, const QString& dns = {}, const RunStamp& stamp = kPing)
{
    return RecordOf(stamp, outcome, sequence, address, rtt, ttl, bytes, dns, 99);
}

struct EchoCase {
    const char* what;
    RunRecord made;
    RunRecord expected;
};

TEST(RecordMakers, EchoOutcomesOfEveryKindOfRow)
{
    const RunStamp trace{5, RunKind::Trace, QStringLiteral("target.test")};
    const RunStamp scan{6, RunKind::ListScan, QStringLiteral("list")};
    // RecordOf copies the target from the stamp, here "list", but a scan row must carry the list
    // entry itself, with its capitals and trailing space.
    RunRecord scanExpected = Expected(RecordOutcome::Answered, 2, kTarget, 1000, 63, 2, "target.test", scan);
    scanExpected.target = QStringLiteral("Target.Test ");
    // PingRecord reports two bytes fewer than the reply's data size, so 34 becomes 32; the other
    // makers keep the size, so 2 stays 2. A measured time of 2870 microseconds wins over the
    // reply's 2 ms. Without a reply, ping and echo rows name the destination, but a trace hop has
    // no address.
    const EchoCase cases[] = {
        {"ping answered: the row's bytes, whole ms",
         PingRecord(kPing, 1, kTarget, 1, Reply(kTarget, 0, 3, 34, 64), 99),
         Expected(RecordOutcome::Answered, 1, kTarget, 3000, 64, 32)},
        {"ping answered with microseconds",
         PingRecord(kPing, 2, kTarget, 1, Reply(kTarget, 0, 2, 34, 64), 99, 2870),
         Expected(RecordOutcome::Answered, 2, kTarget, 2870, 64, 32)},
        {"timeout: the destination, nothing else",
         PingRecord(kPing, 3, kTarget, 0, Reply(0, kIpRequestTimedOut, 0, 0, 0), 99),
         Expected(RecordOutcome::Timeout, 3, kTarget)},
        {"a router's unreachable: the router",
         EchoRecord(kPing, 4, kTarget, 1, Reply(kRouter, kIpDestHostUnreachable, 1, 0, 255), 99),
         Expected(RecordOutcome::HostUnreachable, 4, kRouter, 1000, 255, 0)},
        {"an echo reply of another host",
         EchoRecord(kPing, 5, kTarget, 1, Reply(kRouter, 0, 0, 2, 64), 99),
         Expected(RecordOutcome::OtherHostResponded, 5, kRouter, 0, 64, 2)},
        {"the handle closed under the request",
         EchoRecord(kPing, 6, kTarget, 0, Reply(0, kIpGeneralFailure, 0, 0, 0), 99),
         Expected(RecordOutcome::GeneralFailure, 6, kTarget)},
        {"no answer and no reason",
         EchoRecord(kPing, 7, kTarget, 0, Reply(0, 0, 0, 0, 0), 99),
         Expected(RecordOutcome::UnknownError, 7, kTarget)},
        {"trace hop of a router with its name",
         TraceHopRecord(trace, 1, kTarget, 1, Reply(kRouter, kIpTtlExpiredTransit, 0, 0, 255), "r1.test", 99),
         Expected(RecordOutcome::TtlExpiredTransit, 1, kRouter, 0, 255, 0, "r1.test", trace)},
        {"trace hop unanswered: no address",
         TraceHopRecord(trace, 2, kTarget, 0, Reply(0, kIpRequestTimedOut, 0, 0, 0), {}, 99),
         Expected(RecordOutcome::Timeout, 2, kRecordNoAddress, kRecordNoRtt, -1, -1, {}, trace)},
        {"trace reaches the target",
         TraceHopRecord(trace, 3, kTarget, 1, Reply(kTarget, 0, 4, 10, 62), "target.test", 99),
         Expected(RecordOutcome::Answered, 3, kTarget, 4000, 62, 10, "target.test", trace)},
        {"scan row: the entry as typed",
         ScanRecord(scan, "Target.Test ", 2, kTarget, 1, Reply(kTarget, 0, 1, 2, 63), "target.test", 99),
         scanExpected},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every request went to the target, whoever answered it.
        RunRecord expected = c.expected;
        // RecordOf takes no destination, so it is set here, also for rows whose address is a
        // router's or absent.
        expected.destination = kTarget;
        EXPECT_EQ(c.made, expected) << OutcomeName(c.made.outcome).toString().toStdString();
    }
}

TEST(RecordMakers, EveryEchoStatusHasItsOwnOutcome)
{
    // The set drops duplicates, so its size proves the names distinct: 22 codes from 11001 to
    // 11022 plus two more make 24.
    QSet<QString> names;
    for (uint32_t status = 11001; status <= 11022; ++status)
        names.insert(OutcomeName(OutcomeOfEchoStatus(status)).toString());
    names.insert(OutcomeName(OutcomeOfEchoStatus(11050)).toString());
    names.insert(OutcomeName(OutcomeOfEchoStatus(11255)).toString());
    EXPECT_EQ(names.size(), 24);
    EXPECT_FALSE(names.contains("unknown_error"));
    // The first code past the range falls back to UnknownError instead of borrowing a neighbour's
    // outcome.
    EXPECT_EQ(OutcomeOfEchoStatus(11023), RecordOutcome::UnknownError);
}

TEST(RecordMakers, LookupAnswersAndMissingNames)
{
    const RunStamp lookup{8, RunKind::Lookup, QStringLiteral("www.test")};
    HostEntry entry;
    entry.name = "target.test";
    entry.addresses = {kTarget, kRouter};
    entry.aliases = {"www.test"};
    // Addresses come first, numbered from 1 in the entry's order; aliases follow and start again
    // at 1, with the alias as DNS name and no address.
    const QList<RunRecord> made = LookupRecords(lookup, entry, 99);
    const QList<RunRecord> expected = {
        Expected(RecordOutcome::Resolved, 1, kTarget, kRecordNoRtt, -1, -1, "target.test", lookup),
        Expected(RecordOutcome::Resolved, 2, kRouter, kRecordNoRtt, -1, -1, "target.test", lookup),
        Expected(RecordOutcome::Alias, 1, kRecordNoAddress, kRecordNoRtt, -1, -1, "www.test", lookup),
    };
    EXPECT_EQ(made, expected);

    EXPECT_EQ(NameNotFoundRecord(lookup, WSAHOST_NOT_FOUND, 99),
              Expected(RecordOutcome::NameNotFound, 0, kRecordNoAddress, kRecordNoRtt, -1, -1, {}, lookup));
    EXPECT_EQ(NameNotFoundRecord(lookup, WSANO_DATA, 99).outcome, RecordOutcome::NameNotFound);
    // A temporary failure says nothing about whether the name exists, so it must not be reported
    // as NameNotFound.
    EXPECT_EQ(NameNotFoundRecord(lookup, WSATRY_AGAIN, 99).outcome, RecordOutcome::LookupFailed);
    // The optional last argument replaces the stamp's target.
    EXPECT_EQ(NameNotFoundRecord(lookup, WSAHOST_NOT_FOUND, 99, "missing.test").target, "missing.test");
}

TEST(RecordMakers, ARealLoopbackAnswer)
{
    const EchoHandle handle = IcmpCreateFile();
    ASSERT_NE(handle, kInvalidEchoHandle) << EchoHandleFailureText().toStdString();
    const uint32_t loopback = InetAddr(QStringLiteral("127.0.0.1"));
    // Four bytes are sent and PingRecord leaves two out, hence the 2 expected below.
    const char data[4] = {'a', 'b', 0, 0};
    // The buffer is read as an EchoReply further down, so it needs that type's alignment, and it
    // must have room for the echoed data too.
    alignas(8) uint8_t buffer[64] = {};
    const uint32_t replies = IcmpSendEcho(handle, loopback, data, sizeof data, nullptr, buffer, sizeof buffer, 1000);
    IcmpCloseHandle(handle);
    const RunRecord r = PingRecord(kPing, 1, loopback, replies, *reinterpret_cast<const EchoReply*>(buffer), 99);
    EXPECT_EQ(r.outcome, RecordOutcome::Answered);
    EXPECT_EQ(r.address, loopback);
    EXPECT_EQ(r.bytes, 2);
    EXPECT_GT(r.ttl, 0);
    EXPECT_GE(r.rttMicros, 0);
}

} // namespace
