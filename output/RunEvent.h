#pragma once
// What a run reports for the Results text and the log, as data: its heading, rows,
// echo status rows, end lines and statistics. The report formatter (RunReport.h)
// makes the RTF of each, the one text that Results and the log get. Texts here are
// plain, as they came (typed by the user, from the name service): the formatter
// escapes them.
#include "platform/HostLookup.h"

#include <QString>
#include <cstdint>
#include <variant>

namespace RunEvents {

// " \par {Starting ping to host - <time>} \par }" and the like, as the run begins.
struct Heading {
    enum class Kind { Ping, ContinuousPing, Trace, Lookup, ListScan, SeqScan };
    Kind kind;
    QString target;   // none for the scans
};

// The table heading a run's rows go under.
struct TableHeading {
    enum class Table { Ping, Trace, TraceDns, Scan, ScanDns };
    Table table;
};

// The lookup of a target's name begins (a ping or trace by name).
struct LookingUpName {
    QString host;
};

// A target lookup that failed: as it came back, or when it could not start.
struct LookupFailed {
    enum class When { Answered, StartByName, StartByAddress };
    When when;
    QString errorText;   // "WinSock error 11001: Host not found"
};

// The cancel of a pending target lookup, and how it went.
struct LookupCancel {
    enum class Outcome { Canceled, Failed, NoneInProgress };
    Outcome outcome;
    QString errorText;   // when it failed
};

// The rows of a lookup report: official name, addresses, aliases.
struct LookupReport {
    HostEntry entry;
};

// The user asked a run to stop, or the window closes while it runs.
struct Notice {
    enum class Kind { CancelingPing, CancelingTrace, ClosingPing, ClosingTrace, ClosingSeqScan, ClosingListScan };
    Kind kind;
};

// A reply of the target to a ping request.
struct PingReply {
    uint32_t packet;
    uint32_t address;   // network byte order
    uint32_t roundTripMs;
    uint32_t ttl;
    uint32_t bytes;
};

// The echoed data of a reply, decoded.
struct ReturnedData {
    QString data;
};

// Another host answered a ping request (a router's error).
struct WrongHost {
    uint32_t address;   // network byte order
    bool continuous;    // a continuous ping writes it without colour
};

// An echo request that got no reply, in the table it interrupts. The text is the
// status's, taken when the row is written (it depends on the Fragment option then).
struct EchoStatus {
    enum class Table { Ping, Trace, TraceDns };
    uint32_t status;
    uint32_t number;   // the packet, or the hop
    Table table;
    QString text;
};

// The lines that end a run or a part of it.
struct EndLine {
    enum class Kind { PingCanceled, PingSuccessful, PingUnsuccessful, TraceCanceled, HostReached,
                      HostNotReached, Blank };
    Kind kind;
};

// A trace that could not reach its host at all.
struct NotContacted {
    QString host;
};

// The statistics lines of a ping.
struct PacketLoss {
    uint32_t received;
    uint32_t sent;
};
struct RoundTrip {
    int32_t maximum;
    int32_t minimum;
    int32_t average;
};

// A hop of a trace that answered.
struct TraceHop {
    enum class Dns { None, Name, NoName };
    uint32_t hop;
    uint32_t address;   // network byte order
    uint32_t roundTripMs;
    Dns dns;
    QString name;
};

// A ListScan row: an answer (address, round trip, DNS column) or a failure.
struct ListScanAnswer {
    QString host;
    uint32_t roundTripMs;
    QString dns;
};
struct ListScanFailure {
    QString first;
    QString second;
    QString dns;
};

// A SeqScan row.
struct SeqScanRow {
    enum class Dns { None, Name, NoName };
    bool answered;
    QString address;
    uint32_t roundTripMs;
    Dns dns;
    QString name;
};

// "{ListScan ended - <time>} \par }", or canceled.
struct ScanEnd {
    enum class Scan { ListScan, SeqScan };
    Scan scan;
    bool canceled;
};

// The ISPinger's lines as it starts, finds its server, and stops.
struct ISPingerLine {
    enum class Kind {
        FindingAddress,      // the server is a name
        LookupNotStarted,    // the name service would not take the lookup
        Activated,           // by address
        ActivatedByName,     // with the address found
        LookupFailed,
        LookupCanceled,
        Stopped,             // with the success rate
        ShuttingDown,
    };
    Kind kind;
    QString server;
    uint32_t address = 0;   // network byte order
    int32_t successRate = 0;
};

// The socket layer's error text as a line of its own.
struct WinsockError {
    QString errorText;
};

} // namespace RunEvents

// None (std::monostate): a request that shows no row.
using RunEvent = std::variant<std::monostate, RunEvents::Heading, RunEvents::TableHeading, RunEvents::LookingUpName,
                              RunEvents::LookupFailed, RunEvents::LookupCancel, RunEvents::LookupReport,
                              RunEvents::Notice, RunEvents::PingReply, RunEvents::ReturnedData, RunEvents::WrongHost,
                              RunEvents::EchoStatus, RunEvents::EndLine, RunEvents::NotContacted,
                              RunEvents::PacketLoss, RunEvents::RoundTrip, RunEvents::TraceHop,
                              RunEvents::ListScanAnswer, RunEvents::ListScanFailure, RunEvents::SeqScanRow,
                              RunEvents::ScanEnd, RunEvents::ISPingerLine, RunEvents::WinsockError>;
