/*
 * Turns records into CSV or JSON Lines bytes in memory and passes them to a device in large
 * chunks. A writer enlarges its buffer for the longest form of a record, lets a Cursor run through
 * that room without bounds checks, then trims the buffer to what was written. The field templates
 * fix the order and keys, while CsvCells or JsonMembers supplies separators, quoting and missing
 * values. A failed write is remembered, and later writes return false. SaveRecords joins the
 * pieces: it clears the path, streams through RecordWriter into a QSaveFile and commits only after
 * both buffers are flushed.
 */
#include "output/RecordWriters.h"

#include "output/RunRecords.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A threshold, not a cap: it is tested after a record is appended, so the buffer can exceed it by
// that record's length.
constexpr size_t kFlushBytes = 256 * 1024;
// Has to list the same columns in the same order as AppendFields, because CsvCells drops the keys
// it is given.
constexpr std::string_view kCsvHeader =
    "run_id,run_kind,time,target,address,seq,outcome,rtt_ms,ttl,bytes,dns_name\r\n";

// Writes into room the writer made beforehand for the whole record.
struct Cursor {
    // Points into the writer's string, so it is valid only until that string is next resized.
    char* p;
    void put(char c) { *p++ = c; }
    void put(std::string_view text)
    {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    }
};

void AppendInt(Cursor& out, int64_t value)
{
    // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room
    // here.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.put(std::string_view(digits, size_t(end - digits)));
}

// Pads with zeros to exactly width digits, at most 8: 7 in width 3 gives 007. Digits beyond the
// width are dropped from the left.
void AppendDigits(Cursor& out, unsigned value, int width)
{
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    out.put(std::string_view(digits, size_t(width)));
}

// Names of ours: plain ASCII.
void AppendAscii(Cursor& out, QStringView text)
{
    for (const QChar c : text)
        out.put(char(c.unicode()));
}

// 2026-12-15T15:47:23.123Z. Days to a civil date after Howard Hinnant's algorithm.
void AppendTime(Cursor& out, int64_t ms)
{
    int64_t days = ms / 86400000;
    int64_t rest = ms % 86400000;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 ms gives day 0 and rest
    // -1, corrected to day -1 and rest 86399999, which is 23:59:59.999 on 1969-12-31.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    // Moves day 0 from 1970-01-01 to 0000-03-01. With years starting in March the leap day comes
    // last, and eras of 400 years all have 146097 days.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March here, 0 to 11. For 1970-01-01 dayOfEra is 135080, yearOfEra 369 and
    // dayOfYear 306; that gives mp 10, hence day 1, month 1.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March year before, so they add one: 369 + 4 * 400 + 1 =
    // 1970.
    const int64_t year = int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);

    AppendDigits(out, unsigned(year), 4);
    out.put('-');
    AppendDigits(out, month, 2);
    out.put('-');
    AppendDigits(out, day, 2);
    out.put('T');
    // Below 86400000 after the correction above, so it fits an unsigned.
    const unsigned r = unsigned(rest);
    AppendDigits(out, r / 3600000, 2);
    out.put(':');
    AppendDigits(out, r / 60000 % 60, 2);
    out.put(':');
    AppendDigits(out, r / 1000 % 60, 2);
    out.put('.');
    AppendDigits(out, r % 1000, 3);
    out.put('Z');
}

void AppendAddress(Cursor& out, uint32_t networkOrder)
{
    // Network order puts the first octet at the lowest address, so reading bytes in memory order
    // is right on any host; shifting the integer would depend on its endianness.
    const auto* octets = reinterpret_cast<const uint8_t*>(&networkOrder);
    for (int i = 0; i < 4; ++i) {
        if (i)
            out.put('.');
        AppendInt(out, octets[i]);
    }
}

void AppendRtt(Cursor& out, int64_t micros)
{
    // Integer arithmetic avoids rounding: 1234 becomes 1.234 and 45 becomes 0.045. Callers exclude
    // negative values first, since the remainder would be negative too.
    AppendInt(out, micros / 1000);
    out.put('.');
    AppendDigits(out, unsigned(micros % 1000), 3);
}

// UTF-8 of one code point; a lone surrogate becomes U+FFFD.
void AppendCodePoint(Cursor& out, char32_t c)
{
    if (c < 0x80) {
        out.put(char(c));
    } else if (c < 0x800) {
        out.put(char(0xC0 | (c >> 6)));
        out.put(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.put(char(0xE0 | (c >> 12)));
        out.put(char(0x80 | ((c >> 6) & 0x3F)));
        out.put(char(0x80 | (c & 0x3F)));
    } else {
        out.put(char(0xF0 | (c >> 18)));
        out.put(char(0x80 | ((c >> 12) & 0x3F)));
        out.put(char(0x80 | ((c >> 6) & 0x3F)));
        out.put(char(0x80 | (c & 0x3F)));
    }
}

// Calls escape(out, c) for every ASCII character, encodes the rest.
template <class Escape> void AppendUtf8(Cursor& out, QStringView text, Escape escape)
{
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        // Only ASCII can need escaping in either format, so the callback never sees part of a
        // multibyte character.
        if (c < 0x80) {
            // The callback writes the character itself, escaped or not; nothing is added here
            // afterwards.
            escape(out, char(c));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            // The low surrogate is consumed together with the high one; p < end was tested first,
            // so a high surrogate at the end of the text falls through to the next branch.
            AppendCodePoint(out, QChar::surrogateToUcs4(c, *p++));
        } else if (QChar::isSurrogate(c)) {
            AppendCodePoint(out, 0xFFFD);
        } else {
            AppendCodePoint(out, c);
        }
    }
}

void AppendCsvText(Cursor& out, const QString& text)
{
    // Also protects front() below, which needs a non-empty text.
    if (text.isEmpty())
        return;
    const char16_t first = text.front().unicode();
    // Only the first character decides: -5 becomes '-5, while 3-5 stays as it is.
    const bool guard = first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
                       first == u'\r';
    bool quote = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u',' || u == u'\r' || u == u'\n') {
            quote = true;
            break;
        }
    }
    // The guard goes inside the quotes, where it is part of the cell's value: =1,2 is written as
    // "'=1,2". Put before the opening quote, it would break the quoting.
    if (quote)
        out.put('"');
    if (guard)
        out.put('\'');
    // An inner quote is doubled. Its presence has already set quote, so doubling happens only
    // inside a quoted cell.
    AppendUtf8(out, text, [](Cursor& o, char c) {
        if (c == '"')
            o.put('"');
        o.put(c);
    });
    if (quote)
        out.put('"');
}

void AppendJsonString(Cursor& out, QStringView text)
{
    out.put('"');
    AppendUtf8(out, text, [](Cursor& o, char c) {
        switch (c) {
        case '"': o.put("\\\""); return;
        case '\\': o.put("\\\\"); return;
        case '\n': o.put("\\n"); return;
        case '\r': o.put("\\r"); return;
        case '\t': o.put("\\t"); return;
        case '\b': o.put("\\b"); return;
        case '\f': o.put("\\f"); return;
        default: break;
        }
        if (uint8_t(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            o.put("\\u00");
            o.put(kHex[uint8_t(c) >> 4]);
            o.put(kHex[uint8_t(c) & 15]);
            return;
        }
        o.put(c);
    });
    out.put('"');
}

// How each format writes a field; AppendFields says which fields, in which order.
struct CsvCells {
    // Names, times and addresses produced here hold no comma, quote or line break, so CSV leaves
    // them bare while JSON needs them as strings.
    static constexpr bool kQuoteOurs = false;
    // The key is ignored, as the header line names the column; only the comma between cells is
    // written.
    static void Key(Cursor& out, const char*, bool first)
    {
        if (!first)
            out.put(',');
    }
    static void Missing(Cursor&) {}
    static void Outside(Cursor& out, const QString& text) { AppendCsvText(out, text); }
    static void End(Cursor& out) { out.put("\r\n"); }
};

struct JsonMembers {
    static constexpr bool kQuoteOurs = true;
    static void Key(Cursor& out, const char* key, bool first)
    {
        // The first key opens the object that End closes, so a record must pass first = true
        // exactly once, on its first field.
        out.put(first ? '{' : ',');
        out.put('"');
        out.put(key);
        out.put("\":");
    }
    static void Missing(Cursor& out) { out.put("null"); }
    static void Outside(Cursor& out, const QString& text) { AppendJsonString(out, text); }
    static void End(Cursor& out) { out.put("}\n"); }
};

// Adding or moving a field here means changing kCsvHeader as well, and checking that kFixedRoom in
// Write still covers the longest record.
template <class Format> void AppendFields(Cursor& out, const RunRecord& r)
{
    // Wraps text generated here in quotes where the format wants them. Text from outside goes
    // through Format::Outside instead, which escapes it and adds its own quotes.
    const auto ours = [&](auto append) {
        if (Format::kQuoteOurs)
            out.put('"');
        append();
        if (Format::kQuoteOurs)
            out.put('"');
    };
    const auto number = [&](bool present, int64_t value) {
        if (present)
            AppendInt(out, value);
        else
            Format::Missing(out);
    };
    Format::Key(out, "run_id", true);
    AppendInt(out, r.runId);
    Format::Key(out, "run_kind", false);
    ours([&] { AppendAscii(out, RunKindName(r.kind)); });
    Format::Key(out, "time", false);
    ours([&] { AppendTime(out, r.timeMs); });
    Format::Key(out, "target", false);
    Format::Outside(out, r.target);
    Format::Key(out, "address", false);
    if (r.address != kRecordNoAddress)
        ours([&] { AppendAddress(out, r.address); });
    else
        Format::Missing(out);
    Format::Key(out, "seq", false);
    // Sequences count from 1, so 0 is written as missing.
    number(r.sequence != 0, r.sequence);
    Format::Key(out, "outcome", false);
    ours([&] { AppendAscii(out, OutcomeName(r.outcome)); });
    Format::Key(out, "rtt_ms", false);
    if (r.rttMicros >= 0)
        AppendRtt(out, r.rttMicros);
    else
        Format::Missing(out);
    Format::Key(out, "ttl", false);
    number(r.ttl >= 0, r.ttl);
    Format::Key(out, "bytes", false);
    number(r.bytes >= 0, r.bytes);
    Format::Key(out, "dns_name", false);
    // An empty name becomes null in JSON, whereas an empty target is still written as "".
    if (r.dnsName.isEmpty())
        Format::Missing(out);
    else
        Format::Outside(out, r.dnsName);
    Format::End(out);
}

// Same scheme as AppendFields, with kRollupCsvHeader as the matching header. Counts are written
// even when 0; a negative round trip, the mark for no answer, becomes a missing value.
template <class Format> void AppendRollupFields(Cursor& out, const RollupRecord& r)
{
    const auto ours = [&](auto append) {
        if (Format::kQuoteOurs)
            out.put('"');
        append();
        if (Format::kQuoteOurs)
            out.put('"');
    };
    const auto rtt = [&](const char* key, int64_t micros) {
        Format::Key(out, key, false);
        if (micros >= 0)
            AppendRtt(out, micros);
        else
            Format::Missing(out);
    };
    Format::Key(out, "run_kind", true);
    ours([&] { AppendAscii(out, RunKindName(r.kind)); });
    Format::Key(out, "target", false);
    Format::Outside(out, r.target);
    Format::Key(out, "tier", false);
    ours([&] { out.put(r.hour ? "hour" : "minute"); });
    Format::Key(out, "time", false);
    ours([&] { AppendTime(out, r.timeMs); });
    Format::Key(out, "sent", false);
    AppendInt(out, r.sent);
    Format::Key(out, "lost", false);
    AppendInt(out, r.lost);
    rtt("min_ms", r.minMicros);
    rtt("mean_ms", r.meanMicros);
    rtt("max_ms", r.maxMicros);
    rtt("p50_ms", r.p50Micros);
    rtt("p95_ms", r.p95Micros);
    rtt("jitter_ms", r.jitterMicros);
    Format::End(out);
}

// Matches kSpanCsvHeader; both times come from the record itself, so no field can be missing.
template <class Format> void AppendSpanFields(Cursor& out, const TargetSpanRecord& r)
{
    const auto ours = [&](auto append) {
        if (Format::kQuoteOurs)
            out.put('"');
        append();
        if (Format::kQuoteOurs)
            out.put('"');
    };
    Format::Key(out, "run_kind", true);
    ours([&] { AppendAscii(out, RunKindName(r.kind)); });
    Format::Key(out, "target", false);
    Format::Outside(out, r.target);
    Format::Key(out, "first", false);
    ours([&] { AppendTime(out, r.firstMs); });
    Format::Key(out, "last", false);
    ours([&] { AppendTime(out, r.lastMs); });
    Format::End(out);
}

constexpr std::string_view kSpanCsvHeader = "run_kind,target,first,last\r\n";
constexpr std::string_view kRollupCsvHeader =
    "run_kind,target,tier,time,sent,lost,min_ms,mean_ms,max_ms,p50_ms,p95_ms,jitter_ms\r\n";

} // namespace

RecordFormat RecordFormatForPath(const QString& path)
{
    // Only the end of the name counts: run.JSON gives JSON Lines, run.json.txt gives CSV.
    for (const char* suffix : {".jsonl", ".ndjson", ".json"})
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return RecordFormat::JsonLines;
    return RecordFormat::Csv;
}

RecordWriter::RecordWriter(QIODevice& device, RecordFormat format) : m_device(device), m_format(format)
{
    // The extra 4096 bytes let the record that crosses the threshold usually fit without a
    // reallocation.
    m_buffer.reserve(kFlushBytes + 4096);
    if (m_format == RecordFormat::Csv)
        m_buffer.append(kCsvHeader);
}

bool RecordWriter::Write(const RunRecord& record)
{
    // Once a write has failed the device may hold part of a record, so nothing more is appended.
    if (m_failed)
        return false;
    // Room for the longest form of the record: a UTF-16 unit of a text takes at most
    // six bytes (JSON's \u00XX), everything else well under kFixedRoom.
    constexpr size_t kFixedRoom = 384;
    const size_t used = m_buffer.size();
    // The resize may move the buffer, so the Cursor is created after it. The unused part of this
    // room is cut off again once the record is written.
    m_buffer.resize(used + kFixedRoom + 6 * size_t(record.target.size() + record.dnsName.size()));
    Cursor out{m_buffer.data() + used};
    if (m_format == RecordFormat::Csv)
        AppendFields<CsvCells>(out, record);
    else
        AppendFields<JsonMembers>(out, record);
    m_buffer.resize(size_t(out.p - m_buffer.data()));
    // Usually true without touching the device, so a full disk may show only at a later record or
    // at Flush().
    return m_buffer.size() < kFlushBytes || WriteBuffer();
}

bool RecordWriter::Flush()
{
    return !m_failed && WriteBuffer();
}

bool RecordWriter::WriteBuffer()
{
    // A device can fail without setting errno; clearing it first keeps an older call's number from
    // being reported as the reason.
    errno = 0;
    const qint64 written = m_device.write(m_buffer.data(), qint64(m_buffer.size()));
    // A short write counts as failure too. The buffer is kept, but m_failed stops a later Flush()
    // from sending the same bytes twice.
    if (written != qint64(m_buffer.size())) {
        m_failed = true;
        // The device's own text can be a stand-in ("Unknown error"); the system's
        // number is what a caller can act on.
        m_errorCode = errno;
        m_error = m_errorCode != 0 ? SystemErrorText(m_errorCode) : m_device.errorString();
        return false;
    }
    m_buffer.clear();
    return true;
}

QString SystemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// shape picks the CSV header only and is not checked against later writes, so the caller must pass
// the matching record type. JSON Lines ignores it.
RollupWriter::RollupWriter(QIODevice& device, RecordFormat format, Shape shape) : m_device(device), m_format(format)
{
    m_buffer.reserve(kFlushBytes + 4096);
    if (m_format == RecordFormat::Csv)
        m_buffer.append(shape == Shape::Rollups ? kRollupCsvHeader : kSpanCsvHeader);
}

// The shared part of both Write overloads: makes the room, has append fill it through the Cursor,
// trims, and flushes at the threshold. The room counts target alone because it is the only text of
// variable length in either record.
template <class Record, class Append> bool RollupWriter::Put(const Record& record, Append append)
{
    if (m_failed)
        return false;
    constexpr size_t kFixedRoom = 384;
    const size_t used = m_buffer.size();
    m_buffer.resize(used + kFixedRoom + 6 * size_t(record.target.size()));
    Cursor out{m_buffer.data() + used};
    append(out);
    m_buffer.resize(size_t(out.p - m_buffer.data()));
    return m_buffer.size() < kFlushBytes || Flush();
}

bool RollupWriter::Write(const RollupRecord& record)
{
    return Put(record, [&](Cursor& out) {
        if (m_format == RecordFormat::Csv)
            AppendRollupFields<CsvCells>(out, record);
        else
            AppendRollupFields<JsonMembers>(out, record);
    });
}

bool RollupWriter::Write(const TargetSpanRecord& record)
{
    return Put(record, [&](Cursor& out) {
        if (m_format == RecordFormat::Csv)
            AppendSpanFields<CsvCells>(out, record);
        else
            AppendSpanFields<JsonMembers>(out, record);
    });
}

// Unlike RecordWriter, this keeps no error number: errorString() gives the device's own text.
bool RollupWriter::Flush()
{
    if (m_failed)
        return false;
    const qint64 written = m_device.write(m_buffer.data(), qint64(m_buffer.size()));
    if (written != qint64(m_buffer.size())) {
        m_failed = true;
        m_error = m_device.errorString();
        return false;
    }
    m_buffer.clear();
    return true;
}

QString SaveFailureText(const QString& path, int code, const QString& reason)
{
    // Both values go into one arg() call, so a path that itself contains %2 is not taken for a
    // placeholder. The number is formatted in a string of its own for the same reason.
    const QString text = QStringLiteral("Could not save \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
    return code != 0 ? text + QStringLiteral(" (error %1)").arg(code) : text;
}

// Returns nothing when the path is ready and the text to show when it is refused. It may already
// have removed a link by then, so call it only when a save is really about to follow.
std::optional<QString> ClearSavePath(const QString& path)
{
    const auto system = [&](int code) { return SaveFailureText(path, code, SystemErrorText(code)); };
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat describes the link itself, where stat would follow it and report the target. If it
    // fails, as when nothing exists at path, no refusal is made and opening the file reports any
    // real problem.
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return system(EISDIR);
        if (S_ISLNK(st.st_mode)) {
            // A save file would write where the link points.
            if (::unlink(native.constData()) != 0)
                return system(errno);
        } else if (!S_ISREG(st.st_mode)) {
            // As the settings export says it.
            return SaveFailureText(path, ENODEV, QStringLiteral("Not a regular file"));
        }
    }
    return std::nullopt;
}

std::optional<QString> SaveRecords(const QString& path, RecordFormat format, const RunRecords& records,
                                   const QList<uint32_t>& runIds)
{
    // The system's number goes with its text; a failure without one has the file's text alone.
    const auto failure = [&](int code, const QString& reason) { return SaveFailureText(path, code, reason); };
    const auto system = [&](int code) { return failure(code, SystemErrorText(code)); };
    // The call that just failed, else what the file says.
    const auto fileFailure = [&](const QFileDevice& file) {
        // Reads errno at the moment of the call, so it must run right after the failing operation,
        // before anything else can change the number.
        return errno != 0 ? system(errno) : failure(0, file.errorString());
    };
    // Has to come before the file is opened, as QSaveFile would otherwise resolve a link and
    // replace the file behind it.
    if (std::optional<QString> refused = ClearSavePath(path))
        return refused;
    // Data goes to a temporary file that takes the place of path only at commit(); leaving early
    // discards it and keeps the old file.
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fileFailure(file);
    RecordWriter writer(file, format);
    // The callback returns nothing and so cannot end the iteration; after a failure the remaining
    // records are passed over.
    bool ok = true;
    records.ForEachShown(runIds, [&](const RunRecord& record) {
        if (ok)
            ok = writer.Write(record);
    });
    // Flush() sends the last partial buffer. With no records shown that is still the CSV header,
    // so the file is not empty.
    if (!ok || !writer.Flush()) {
        file.cancelWriting();
        // The writer noted its number when the write failed; errno may have changed since, in
        // cancelWriting() for one.
        return failure(writer.errorCode(), writer.errorString());
    }
    // What the file still buffers is written here, where the reason can be told.
    errno = 0;
    if (!file.flush()) {
        // The reason is taken before cancelWriting(), which may overwrite errno.
        const QString why = fileFailure(file);
        file.cancelWriting();
        return why;
    }
    errno = 0;
    // The rename happens here and can still fail after the data was written, so its result decides
    // whether the save succeeded.
    if (!file.commit())
        return fileFailure(file);
    return std::nullopt;
}
