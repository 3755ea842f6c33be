/*
 * Turns the numeric status of an echo request into a typed outcome, and run kinds and outcomes
 * into the fixed words used in saved files. The functions are plain switches without shared state,
 * so they can be called in any order. A status can pass through two of them: 11010 becomes
 * Timeout, which is then spelled "timeout". The name switches have no default label, so a compiler
 * that warns about unhandled enumerators can point at a new one that still lacks its word.
 */
#include "output/RunRecord.h"

// Never gives Answered, OtherHostResponded or a lookup outcome: a status alone does not tell who
// replied, so the caller has to set those itself.
RecordOutcome OutcomeOfEchoStatus(uint32_t status)
{
    switch (status) {
    case 11001: return RecordOutcome::BufferTooSmall;
    case 11002: return RecordOutcome::NetUnreachable;
    case 11003: return RecordOutcome::HostUnreachable;
    case 11004: return RecordOutcome::ProtocolUnreachable;
    case 11005: return RecordOutcome::PortUnreachable;
    case 11006: return RecordOutcome::NoResources;
    case 11007: return RecordOutcome::BadOption;
    case 11008: return RecordOutcome::HardwareError;
    case 11009: return RecordOutcome::PacketTooBig;
    case 11010: return RecordOutcome::Timeout;
    case 11011: return RecordOutcome::BadRequest;
    case 11012: return RecordOutcome::BadRoute;
    case 11013: return RecordOutcome::TtlExpiredTransit;
    case 11014: return RecordOutcome::TtlExpiredReassembly;
    case 11015: return RecordOutcome::ParameterProblem;
    case 11016: return RecordOutcome::SourceQuench;
    case 11017: return RecordOutcome::OptionTooBig;
    case 11018: return RecordOutcome::BadDestination;
    case 11019: return RecordOutcome::AddressDeleted;
    case 11020: return RecordOutcome::GivenMtuChange;
    case 11021: return RecordOutcome::MtuChange;
    case 11022: return RecordOutcome::Unload;
    case 11050: return RecordOutcome::GeneralFailure;
    case 11255: return RecordOutcome::Pending;
    // Also takes the gaps in the numbering, such as 11023 to 11049, so whatever number comes in,
    // the record gets a valid outcome.
    default: return RecordOutcome::UnknownError;
    }
}

// The view points at a string literal, which lives as long as the program, so callers may keep it
// without a copy.
QStringView RunKindName(RunKind kind)
{
    switch (kind) {
    case RunKind::Ping: return u"ping";
    case RunKind::ContinuousPing: return u"continuous_ping";
    case RunKind::Trace: return u"trace";
    case RunKind::Lookup: return u"lookup";
    case RunKind::ListScan: return u"listscan";
    case RunKind::SeqScan: return u"seqscan";
    case RunKind::ISPinger: return u"ispinger";
    }
    // Reached only by a value that is no enumerator: the uint8_t beneath can hold 7 to 255 as
    // well.
    return u"unknown";
}

// Each outcome has a word of its own, so rows with different outcomes stay distinguishable in a
// file.
QStringView OutcomeName(RecordOutcome outcome)
{
    switch (outcome) {
    case RecordOutcome::Answered: return u"answered";
    case RecordOutcome::OtherHostResponded: return u"other_host_responded";
    case RecordOutcome::Timeout: return u"timeout";
    case RecordOutcome::BufferTooSmall: return u"buffer_too_small";
    case RecordOutcome::NetUnreachable: return u"net_unreachable";
    case RecordOutcome::HostUnreachable: return u"host_unreachable";
    case RecordOutcome::ProtocolUnreachable: return u"protocol_unreachable";
    case RecordOutcome::PortUnreachable: return u"port_unreachable";
    case RecordOutcome::NoResources: return u"no_resources";
    case RecordOutcome::BadOption: return u"bad_option";
    case RecordOutcome::HardwareError: return u"hardware_error";
    case RecordOutcome::PacketTooBig: return u"packet_too_big";
    case RecordOutcome::BadRequest: return u"bad_request";
    case RecordOutcome::BadRoute: return u"bad_route";
    case RecordOutcome::TtlExpiredTransit: return u"ttl_expired_transit";
    case RecordOutcome::TtlExpiredReassembly: return u"ttl_expired_reassembly";
    case RecordOutcome::ParameterProblem: return u"parameter_problem";
    case RecordOutcome::SourceQuench: return u"source_quench";
    case RecordOutcome::OptionTooBig: return u"option_too_big";
    case RecordOutcome::BadDestination: return u"bad_destination";
    case RecordOutcome::AddressDeleted: return u"address_deleted";
    case RecordOutcome::GivenMtuChange: return u"given_mtu_change";
    case RecordOutcome::MtuChange: return u"mtu_change";
    case RecordOutcome::Unload: return u"unload";
    case RecordOutcome::GeneralFailure: return u"general_failure";
    case RecordOutcome::Pending: return u"pending";
    case RecordOutcome::UnknownError: return u"unknown_error";
    case RecordOutcome::Resolved: return u"resolved";
    case RecordOutcome::Alias: return u"alias";
    case RecordOutcome::NameNotFound: return u"name_not_found";
    case RecordOutcome::LookupFailed: return u"lookup_failed";
    }
    // Shares the word of UnknownError, so a stray value adds no new word to the files.
    return u"unknown_error";
}
