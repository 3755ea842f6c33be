#pragma once
// Records as files: CSV (RFC 4180: a header line, CRLF line ends, cells quoted where
// they hold a quote, comma or line break) or JSON Lines (one object per line), both
// UTF-8. Targets and DNS names come from outside: a CSV text cell that a spreadsheet
// would take for a formula (it begins with = + - @, a tab or a carriage return) gets
// a leading '. A missing value is an empty cell in CSV and null in JSON.
//
// Columns and keys, in this order: run_id, run_kind, time (ISO 8601, UTC, ms),
// target, address, seq, outcome, rtt_ms (three decimals), ttl, bytes, dns_name.
#include "output/RunRecord.h"

#include <QList>
#include <QString>
#include <optional>
#include <string>

class QIODevice;
class RunRecords;

enum class RecordFormat { Csv, JsonLines };

// JSON Lines for a name ending .jsonl, .ndjson or .json (any case), else CSV.
RecordFormat RecordFormatForPath(const QString& path);

// Streams records to a device through a buffer of its own; the CSV header goes
// first. Nothing reaches the device before the buffer fills or Flush().
class RecordWriter {
public:
    RecordWriter(QIODevice& device, RecordFormat format);
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // False once the device refused a write (errorString() says why).
    bool Write(const RunRecord& record);
    // Writes what is buffered; also between records (a command line's rows as they come).
    bool Flush();
    // Why the device refused: the system's error number (errno, e.g. ENOSPC) and its
    // text; 0 when the device failed without one, and the text is the device's own.
    int errorCode() const { return m_errorCode; }
    QString errorString() const { return m_error; }

private:
    bool WriteBuffer();

    QIODevice& m_device;
    RecordFormat m_format;
    std::string m_buffer;
    QString m_error;
    int m_errorCode = 0;
    bool m_failed = false;
};

// The system's text for an error number ("No space left on device").
QString SystemErrorText(int code);

// A minute or an hour of a monitored target's history, summed up. Columns and keys,
// in this order: run_kind, target, tier (minute or hour), time (its start), sent,
// lost, min_ms, mean_ms, max_ms, p50_ms, p95_ms, jitter_ms; the round trips are
// missing without an answer.
struct RollupRecord {
    int64_t timeMs = 0;
    RunKind kind = RunKind::ISPinger;
    bool hour = false;
    QString target;
    uint32_t sent = 0;
    uint32_t lost = 0;
    int64_t minMicros = kRecordNoRtt;
    int64_t meanMicros = kRecordNoRtt;
    int64_t maxMicros = kRecordNoRtt;
    int64_t p50Micros = kRecordNoRtt;
    int64_t p95Micros = kRecordNoRtt;
    int64_t jitterMicros = kRecordNoRtt;
};

// A monitored target as the history keeps it: run_kind, target, first, last (the
// times of its first and last sample).
struct TargetSpanRecord {
    RunKind kind = RunKind::ISPinger;
    QString target;
    int64_t firstMs = 0;
    int64_t lastMs = 0;
};

// RecordWriter's manner for rollups and target spans (one kind of record a writer).
class RollupWriter {
public:
    enum class Shape { Rollups, TargetSpans };
    RollupWriter(QIODevice& device, RecordFormat format, Shape shape = Shape::Rollups);
    RollupWriter(const RollupWriter&) = delete;
    RollupWriter& operator=(const RollupWriter&) = delete;

    bool Write(const RollupRecord& record);
    bool Write(const TargetSpanRecord& record);
    bool Flush();
    QString errorString() const { return m_error; }

private:
    template <class Record, class Append> bool Put(const Record& record, Append append);

    QIODevice& m_device;
    RecordFormat m_format;
    std::string m_buffer;
    QString m_error;
    bool m_failed = false;
};

// "Could not save "<path>": <reason> (error <code>)"; without the number when code is 0.
QString SaveFailureText(const QString& path, int code, const QString& reason);
// Readies path for a save file that replaces what stands there: a link goes (the
// file it points to stays as it was), a folder, a pipe or a device is refused with
// the text to show.
std::optional<QString> ClearSavePath(const QString& path);

// Writes the records shown of the given runs (of every run when runIds is empty) to
// path atomically: the old file stays as it was unless everything was written. What
// stands at path is replaced, never written into: a link there goes (the file it
// points to stays as it was), and a pipe, a device or a folder is refused. On
// failure the text to show, naming the path and the system's reason with its number:
//   Could not save "<path>": No space left on device (error 28)
std::optional<QString> SaveRecords(const QString& path, RecordFormat format, const RunRecords& records,
                                   const QList<uint32_t>& runIds = {});
