#pragma once
// What the history keeps: requests of the monitoring runs, one series per source
// and target, and the alert events of those runs.
#include "output/RunRecord.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>

enum class HistorySource : uint8_t { ISPinger = 1, ContinuousPing = 2, PathHop = 3 };

// Names as they appear in files and on the command line.
QStringView HistorySourceName(HistorySource source);
RunKind RunKindOfSource(HistorySource source);

struct HistorySample
{
    static constexpr uint32_t kNoRtt = UINT32_MAX;

    qint64 timeMs = 0;                 // when the request was sent, ms since the epoch (UTC)
    uint32_t rttUs = kNoRtt;           // with an answer (a path hop's router answer counts)
    RecordOutcome outcome = RecordOutcome::Timeout;

    bool Answered() const { return rttUs != kNoRtt; }
    bool operator==(const HistorySample&) const = default;

    static HistorySample Answer(qint64 timeMs, uint32_t rttUs) { return {timeMs, rttUs, RecordOutcome::Answered}; }
    static HistorySample Lost(qint64 timeMs, RecordOutcome outcome = RecordOutcome::Timeout)
    {
        return {timeMs, kNoRtt, outcome};
    }
};

// The sample a record of a monitoring run stands for: its time, outcome and round
// trip. Only records with a round trip count as answered.
HistorySample HistorySampleOfRecord(const RunRecord& record);

enum class HistoryEventKind : uint8_t { Down = 1, Recovery = 2, Degraded = 3, Normal = 4 };
QStringView HistoryEventKindName(HistoryEventKind kind);

struct HistoryEvent
{
    qint64 timeMs = 0;
    HistoryEventKind kind = HistoryEventKind::Down;
    QString detail;   // the line the run wrote, plain text
};

// A series as the process knows it: a small number handed out by the store.
using HistorySeries = uint32_t;

// Time units of the tiers.
inline constexpr qint64 kMinuteMs = 60'000;
inline constexpr qint64 kHourMs = 3'600'000;
inline constexpr qint64 kDayMs = 86'400'000;

// Floor division for times before 1970 too.
inline qint64 FloorDiv(qint64 value, qint64 unit)
{
    return value >= 0 ? value / unit : -((-value + unit - 1) / unit);
}
