/*
 * Gives the history's enumerators their fixed names, maps a source to its run kind, and reduces a
 * run's record to the sample that is kept.
 */
#include "history/HistorySample.h"

QStringView HistorySourceName(HistorySource source)
{
    switch (source) {
    case HistorySource::ISPinger: return u"ispinger";
    case HistorySource::ContinuousPing: return u"continuous_ping";
    case HistorySource::PathHop: return u"path_hop";
    }
    return u"unknown";
}

RunKind RunKindOfSource(HistorySource source)
{
    switch (source) {
    case HistorySource::ISPinger: return RunKind::ISPinger;
    case HistorySource::ContinuousPing: return RunKind::ContinuousPing;
    case HistorySource::PathHop: return RunKind::Trace;
    }
    // Reached for a value that is none of the enumerators.
    return RunKind::Ping;
}

HistorySample HistorySampleOfRecord(const RunRecord& record)
{
    HistorySample sample;
    sample.timeMs = record.timeMs;
    sample.outcome = record.outcome;
    // A negative round trip leaves kNoRtt, so the sample counts as unanswered. One too large for
    // the field is cut to kNoRtt - 1 (4294967294), because kNoRtt itself would read as no answer.
    if (record.rttMicros >= 0)
        sample.rttUs = record.rttMicros >= int64_t(HistorySample::kNoRtt) ? HistorySample::kNoRtt - 1
                                                                           : uint32_t(record.rttMicros);
    return sample;
}

QStringView HistoryEventKindName(HistoryEventKind kind)
{
    switch (kind) {
    case HistoryEventKind::Down: return u"down";
    case HistoryEventKind::Recovery: return u"recovery";
    case HistoryEventKind::Degraded: return u"degraded";
    case HistoryEventKind::Normal: return u"normal";
    }
    return u"unknown";
}
