#include "output/RecordWriters.h"

#include "output/RunRecords.h"

#include <QDir>
#include <QIODevice>
#include <QSaveFile>
#include <charconv>

namespace {

constexpr size_t kFlushBytes = 256 * 1024;
constexpr std::string_view kCsvHeader =
    "run_id,run_kind,time,target,address,seq,outcome,rtt_ms,ttl,bytes,dns_name\r\n";

void AppendInt(std::string& out, int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, size_t(end - digits));
}

void AppendDigits(std::string& out, unsigned value, int width)
{
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(digits, size_t(width));
}

// Names of ours: plain ASCII.
void AppendAscii(std::string& out, QStringView text)
{
    for (const QChar c : text)
        out.push_back(char(c.unicode()));
}

// 2026-12-15T15:47:23.123Z. Days to a civil date after Howard Hinnant's algorithm.
void AppendTime(std::string& out, int64_t ms)
{
    int64_t days = ms / 86400000;
    int64_t rest = ms % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);

    AppendDigits(out, unsigned(year), 4);
    out.push_back('-');
    AppendDigits(out, month, 2);
    out.push_back('-');
    AppendDigits(out, day, 2);
    out.push_back('T');
    const unsigned r = unsigned(rest);
    AppendDigits(out, r / 3600000, 2);
    out.push_back(':');
    AppendDigits(out, r / 60000 % 60, 2);
    out.push_back(':');
    AppendDigits(out, r / 1000 % 60, 2);
    out.push_back('.');
    AppendDigits(out, r % 1000, 3);
    out.push_back('Z');
}

void AppendAddress(std::string& out, uint32_t networkOrder)
{
    const auto* octets = reinterpret_cast<const uint8_t*>(&networkOrder);
    for (int i = 0; i < 4; ++i) {
        if (i)
            out.push_back('.');
        AppendInt(out, octets[i]);
    }
}

void AppendRtt(std::string& out, int64_t micros)
{
    AppendInt(out, micros / 1000);
    out.push_back('.');
    AppendDigits(out, unsigned(micros % 1000), 3);
}

// UTF-8 of one code point; a lone surrogate becomes U+FFFD.
void AppendCodePoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Calls escape(out, c) for every ASCII character, encodes the rest.
template <class Escape> void AppendUtf8(std::string& out, QStringView text, Escape escape)
{
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            escape(out, char(c));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            AppendCodePoint(out, QChar::surrogateToUcs4(c, *p++));
        } else if (QChar::isSurrogate(c)) {
            AppendCodePoint(out, 0xFFFD);
        } else {
            AppendCodePoint(out, c);
        }
    }
}

void AppendCsvText(std::string& out, const QString& text)
{
    if (text.isEmpty())
        return;
    const char16_t first = text.front().unicode();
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
    if (quote)
        out.push_back('"');
    if (guard)
        out.push_back('\'');
    AppendUtf8(out, text, [](std::string& o, char c) {
        if (c == '"')
            o.push_back('"');
        o.push_back(c);
    });
    if (quote)
        out.push_back('"');
}

void AppendJsonString(std::string& out, QStringView text)
{
    out.push_back('"');
    AppendUtf8(out, text, [](std::string& o, char c) {
        switch (c) {
        case '"': o.append("\\\""); return;
        case '\\': o.append("\\\\"); return;
        case '\n': o.append("\\n"); return;
        case '\r': o.append("\\r"); return;
        case '\t': o.append("\\t"); return;
        case '\b': o.append("\\b"); return;
        case '\f': o.append("\\f"); return;
        default: break;
        }
        if (uint8_t(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            o.append("\\u00");
            o.push_back(kHex[uint8_t(c) >> 4]);
            o.push_back(kHex[uint8_t(c) & 15]);
            return;
        }
        o.push_back(c);
    });
    out.push_back('"');
}

} // namespace

RecordFormat RecordFormatForPath(const QString& path)
{
    for (const char* suffix : {".jsonl", ".ndjson", ".json"})
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return RecordFormat::JsonLines;
    return RecordFormat::Csv;
}

RecordWriter::RecordWriter(QIODevice& device, RecordFormat format) : m_device(device), m_format(format)
{
    m_buffer.reserve(kFlushBytes + 4096);
    if (m_format == RecordFormat::Csv)
        m_buffer.append(kCsvHeader);
}

bool RecordWriter::Write(const RunRecord& record)
{
    if (m_failed)
        return false;
    if (m_format == RecordFormat::Csv)
        AppendCsv(record);
    else
        AppendJson(record);
    return m_buffer.size() < kFlushBytes || Flush();
}

bool RecordWriter::Finish()
{
    return !m_failed && Flush();
}

bool RecordWriter::Flush()
{
    const qint64 written = m_device.write(m_buffer.data(), qint64(m_buffer.size()));
    if (written != qint64(m_buffer.size())) {
        m_failed = true;
        m_error = m_device.errorString();
        return false;
    }
    m_buffer.clear();
    return true;
}

void RecordWriter::AppendCsv(const RunRecord& r)
{
    std::string& out = m_buffer;
    AppendInt(out, r.runId);
    out.push_back(',');
    AppendAscii(out, RunKindName(r.kind));
    out.push_back(',');
    AppendTime(out, r.timeMs);
    out.push_back(',');
    AppendCsvText(out, r.target);
    out.push_back(',');
    if (r.address != kRecordNoAddress)
        AppendAddress(out, r.address);
    out.push_back(',');
    if (r.sequence)
        AppendInt(out, r.sequence);
    out.push_back(',');
    AppendAscii(out, OutcomeName(r.outcome));
    out.push_back(',');
    if (r.rttMicros >= 0)
        AppendRtt(out, r.rttMicros);
    out.push_back(',');
    if (r.ttl >= 0)
        AppendInt(out, r.ttl);
    out.push_back(',');
    if (r.bytes >= 0)
        AppendInt(out, r.bytes);
    out.push_back(',');
    AppendCsvText(out, r.dnsName);
    out.append("\r\n");
}

void RecordWriter::AppendJson(const RunRecord& r)
{
    std::string& out = m_buffer;
    out.append("{\"run_id\":");
    AppendInt(out, r.runId);
    out.append(",\"run_kind\":\"");
    AppendAscii(out, RunKindName(r.kind));
    out.append("\",\"time\":\"");
    AppendTime(out, r.timeMs);
    out.append("\",\"target\":");
    AppendJsonString(out, r.target);
    out.append(",\"address\":");
    if (r.address != kRecordNoAddress) {
        out.push_back('"');
        AppendAddress(out, r.address);
        out.push_back('"');
    } else {
        out.append("null");
    }
    out.append(",\"seq\":");
    if (r.sequence)
        AppendInt(out, r.sequence);
    else
        out.append("null");
    out.append(",\"outcome\":\"");
    AppendAscii(out, OutcomeName(r.outcome));
    out.append("\",\"rtt_ms\":");
    if (r.rttMicros >= 0)
        AppendRtt(out, r.rttMicros);
    else
        out.append("null");
    out.append(",\"ttl\":");
    if (r.ttl >= 0)
        AppendInt(out, r.ttl);
    else
        out.append("null");
    out.append(",\"bytes\":");
    if (r.bytes >= 0)
        AppendInt(out, r.bytes);
    else
        out.append("null");
    out.append(",\"dns_name\":");
    if (r.dnsName.isEmpty())
        out.append("null");
    else
        AppendJsonString(out, r.dnsName);
    out.append("}\n");
}

std::optional<QString> SaveRecords(const QString& path, RecordFormat format, const RunRecords& records,
                                   const QList<uint32_t>& runIds)
{
    const auto failure = [&](const QString& reason) {
        return QStringLiteral("Could not save \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    RecordWriter writer(file, format);
    bool ok = true;
    records.ForEachOfRuns(runIds, [&](const RunRecord& record) {
        if (ok)
            ok = writer.Write(record);
    });
    if (!ok || !writer.Finish()) {
        file.cancelWriting();
        return failure(writer.errorString());
    }
    if (!file.commit())
        return failure(file.errorString());
    return std::nullopt;
}
