#pragma once
// One row of a run as data: what the Results window shows as text, kept typed so
// that it can be saved as CSV or JSON Lines. Small and flat: the two strings are
// implicitly shared (every record of a run shares its target), so keeping a record
// costs no allocation of its own.
#include <QString>
#include <QStringView>
#include <cstdint>

enum class RunKind : uint8_t { Ping, ContinuousPing, Trace, Lookup, ListScan, SeqScan, ISPinger };

// What became of one request, one hop or one name. Every echo status has its own.
enum class RecordOutcome : uint8_t {
    Answered,             // the target itself answered (a trace: the last hop)
    OtherHostResponded,   // an echo reply, but from another address
    Timeout,              // 11010
    BufferTooSmall,       // 11001
    NetUnreachable,       // 11002
    HostUnreachable,      // 11003
    ProtocolUnreachable,  // 11004
    PortUnreachable,      // 11005
    NoResources,          // 11006
    BadOption,            // 11007
    HardwareError,        // 11008
    PacketTooBig,         // 11009
    BadRequest,           // 11011
    BadRoute,             // 11012
    TtlExpiredTransit,    // 11013: a router on the way (a trace hop)
    TtlExpiredReassembly, // 11014
    ParameterProblem,     // 11015
    SourceQuench,         // 11016
    OptionTooBig,         // 11017
    BadDestination,       // 11018
    AddressDeleted,       // 11019
    GivenMtuChange,        // 11020
    MtuChange,            // 11021
    Unload,               // 11022
    GeneralFailure,       // 11050
    Pending,              // 11255
    UnknownError,         // any other status, 0 without an answer included
    Resolved,             // a lookup's address of the name
    Alias,                // a lookup's alias of the name
    NameNotFound,         // the name service knows no such name (or no IPv4 address)
    LookupFailed,         // the name service could not answer (try again, no recovery)
};

// The outcome of an echo status that came without an echo reply of the target.
RecordOutcome OutcomeOfEchoStatus(uint32_t status);
// Names as they appear in the files: lower case, words joined by '_'.
QStringView RunKindName(RunKind kind);
QStringView OutcomeName(RecordOutcome outcome);

// "Not there" for the optional fields.
inline constexpr uint32_t kRecordNoAddress = 0xFFFFFFFFu;   // 255.255.255.255 never is a target
inline constexpr int64_t kRecordNoRtt = -1;

struct RunRecord {
    int64_t timeMs = 0;                   // UTC, milliseconds since 1970
    int64_t rttMicros = kRecordNoRtt;     // round-trip time in microseconds
    uint32_t runId = 0;
    uint32_t address = kRecordNoAddress;  // IPv4, network byte order: who answered
    uint32_t destination = kRecordNoAddress;  // where an echo request went (a router may answer)
    uint32_t sequence = 0;                // packet, attempt or hop number; 0: none
    int32_t bytes = -1;                   // data bytes of the reply; < 0: none
    int16_t ttl = -1;                     // TTL of the reply; < 0: none
    RunKind kind = RunKind::Ping;
    RecordOutcome outcome = RecordOutcome::Answered;
    QString target;                       // as the user typed it (a scan: the entry)
    QString dnsName;                      // empty: none

    bool operator==(const RunRecord&) const = default;
};

// What a run hands to every record it makes: set once when the run starts.
struct RunStamp {
    uint32_t runId = 0;
    RunKind kind = RunKind::Ping;
    QString target;
};
