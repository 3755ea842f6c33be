/*
 * Turns run records into aligned lines of text for a terminal. The run's kind picks a list of
 * columns, and heading and rows go through the same line builder with that list, which keeps them
 * lined up. Cell writers append straight to the output string and return the display columns they
 * took, not the bytes, and padding is worked out from that count. Text from outside passes through
 * one escaping routine, which EscapedText shares.
 */
#include "cli/RecordText.h"

#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <locale.h>

namespace {

enum class Column { Seq, Target, Address, Rtt, Ttl, Bytes, Outcome, From, Dns };

struct ColumnInfo {
    const char* heading;
    int width;        // display columns; the last column of a line is never padded
    bool rightAligned;
};

// The width is a minimum: a longer cell is written whole and pushes the rest of its line to the
// right. Only the Seq heading depends on the kind.
ColumnInfo Info(Column column, RunKind kind)
{
    switch (column) {
    case Column::Seq:
        return {kind == RunKind::Trace ? "Hop" : kind == RunKind::Lookup ? "#" : "Ping #", 6, true};
    case Column::Target: return {"Host", 24, false};
    case Column::Address: return {"IP Address", 15, false};
    case Column::Rtt: return {"RTT(ms)", 9, true};
    case Column::Ttl: return {"TTL", 3, true};
    case Column::Bytes: return {"Bytes", 5, true};
    case Column::Outcome: return {"Outcome", 20, false};
    case Column::From: return {"From", 15, false};
    case Column::Dns: return {"DNS Name", 0, false};
    }
    return {"", 0, false};
}

struct Layout {
    const Column* columns;
    int count;
};

// Echo rows name the address the request went to; the one that answered instead (a
// router's unreachable, another host's reply) follows under From. A trace's hops are
// the routers themselves.
Layout LayoutOf(RunKind kind)
{
    // Static because the returned Layout holds only a pointer to the array, which must outlive the
    // call.
    static const Column ping[] = {Column::Seq, Column::Address, Column::Rtt, Column::Ttl, Column::Bytes,
                                  Column::Outcome, Column::From};
    static const Column trace[] = {Column::Seq, Column::Address, Column::Rtt, Column::Outcome, Column::Dns};
    static const Column lookup[] = {Column::Seq, Column::Address, Column::Outcome, Column::Dns};
    static const Column listScan[] = {Column::Target, Column::Address, Column::Rtt, Column::Outcome, Column::From,
                                      Column::Dns};
    static const Column seqScan[] = {Column::Address, Column::Rtt, Column::Outcome, Column::From, Column::Dns};
    switch (kind) {
    case RunKind::Ping:
    case RunKind::ContinuousPing:
    case RunKind::ISPinger:
        return {ping, int(std::size(ping))};
    case RunKind::Trace: return {trace, int(std::size(trace))};
    case RunKind::Lookup: return {lookup, int(std::size(lookup))};
    case RunKind::ListScan: return {listScan, int(std::size(listScan))};
    case RunKind::SeqScan: return {seqScan, int(std::size(seqScan))};
    }
    return {seqScan, 0};
}

// Appends and returns the display columns appended.
int AppendAscii(std::string& out, const char* text, int length)
{
    out.append(text, size_t(length));
    return length;
}

int AppendAddress(std::string& out, uint32_t address)
{
    // Network byte order: the first octet is the lowest byte in memory.
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    char text[16];
    return AppendAscii(out, text, std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]));
}

int AppendNumber(std::string& out, int64_t value)
{
    char text[24];
    return AppendAscii(out, text, std::snprintf(text, sizeof text, "%" PRId64, value));
}

// Encodes one code point in one to four bytes. U+00E9 takes the second branch: 0xC0 | 0xE9 >> 6
// gives C3, and 0x80 | (0xE9 & 0x3F) gives A9. Lone surrogates must be replaced before the call,
// since nothing here rejects them.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The widths of the C library's UTF-8 locale, whatever locale the program runs in.
locale_t Utf8Locale()
{
    // Made on first use and kept for the life of the program. It is null where the system has no
    // C.UTF-8 locale, and AppendText then counts one column per character.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return utf8;
}

// Text from outside (list entries, names) reaches a terminal: its C0 and C1 controls
// are written as \xNN, a backslash as \\, so that no byte of it steers the terminal.
int AppendText(std::string& out, QStringView text)
{
    int columns = 0;
    qsizetype i = 0;
    // The common case: printable ASCII only.
    while (i < text.size() && text[i].unicode() >= 0x20 && text[i].unicode() < 0x7F && text[i] != u'\\') {
        out += char(text[i].unicode());
        ++i;
    }
    // So far each UTF-16 unit became one byte and one column, so the index is also the width.
    columns = int(i);
    if (i == text.size())
        return columns;
    const locale_t utf8 = Utf8Locale();
    // wcwidth follows the calling thread's locale, so the thread is switched for the loop and must
    // be switched back before returning.
    const locale_t previous = utf8 ? uselocale(utf8) : locale_t(0);
    for (; i < text.size(); ++i) {
        // A surrogate pair is joined into one code point and uses up two units, hence the extra
        // ++i. A surrogate without its partner becomes U+FFFD, because UTF-8 cannot encode it.
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = 0xFFFD;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            // Four characters and the NUL: c is at most 0x9F here, so two hex digits are enough.
            // ESC comes out as \x1b.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(c));
            columns += AppendAscii(out, escaped, 4);
        } else if (c == u'\\') {
            // Doubled so that a literal \x1b in the text cannot be mistaken for an escaped
            // control.
            columns += AppendAscii(out, "\\\\", 2);
        } else {
            AppendUtf8(out, c);
            // wcwidth gives 2 for a wide CJK character, 0 for a combining mark and -1 for one it
            // does not hold printable, which is counted as one column.
            const int width = utf8 ? wcwidth(wchar_t(c)) : 1;
            columns += width < 0 ? 1 : width;
        }
    }
    if (utf8)
        uselocale(previous);
    return columns;
}

// The address an echo request went to; what answered when the record has no other.
uint32_t ScannedAddress(const RunRecord& r)
{
    return r.destination != kRecordNoAddress ? r.destination : r.address;
}

int AppendCell(std::string& out, const RunRecord& r, Column column)
{
    switch (column) {
    case Column::Seq:
        return r.sequence > 0 ? AppendNumber(out, r.sequence) : AppendAscii(out, "-", 1);
    case Column::Target:
        return AppendText(out, r.target);
    case Column::Address: {
        const uint32_t address =
            r.kind == RunKind::Trace || r.kind == RunKind::Lookup ? r.address : ScannedAddress(r);
        if (address != kRecordNoAddress)
            return AppendAddress(out, address);
        if (r.outcome == RecordOutcome::NameNotFound || r.outcome == RecordOutcome::LookupFailed)
            return AppendText(out, r.target);   // the name that has no address
        return AppendAscii(out, "-", 1);
    }
    case Column::Rtt:
        // Whole milliseconds, then the remainder in three zero-filled digits: 12034 microseconds
        // become 12.034. Zero is a measured time, written 0.000; a negative value means there is
        // none.
        if (r.rttMicros >= 0) {
            char text[32];
            return AppendAscii(out, text,
                               std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, r.rttMicros / 1000,
                                             r.rttMicros % 1000));
        }
        return AppendAscii(out, "----", 4);
    case Column::Ttl:
        return r.ttl >= 0 ? AppendNumber(out, r.ttl) : AppendAscii(out, "-", 1);
    case Column::Bytes:
        return r.bytes >= 0 ? AppendNumber(out, r.bytes) : AppendAscii(out, "-", 1);
    case Column::Outcome:
        return AppendText(out, OutcomeName(r.outcome));
    case Column::From:
        // Filled only when both addresses are known and differ, so a reply from the target itself
        // shows a dash.
        if (r.address != kRecordNoAddress && r.destination != kRecordNoAddress && r.address != r.destination)
            return AppendAddress(out, r.address);
        return AppendAscii(out, "-", 1);
    case Column::Dns:
        return AppendText(out, r.dnsName);
    }
    return 0;
}

// Appends cells through cell(out, column, info), which returns the display columns
// it appended; each is padded to its width.
template <class Cell> void AppendLine(std::string& out, RunKind kind, Cell&& cell)
{
    const Layout layout = LayoutOf(kind);
    const size_t lineStart = out.size();
    for (int i = 0; i < layout.count; ++i) {
        const ColumnInfo info = Info(layout.columns[i], kind);
        if (i > 0)
            out += "  ";
        const size_t start = out.size();
        const int columns = cell(out, layout.columns[i], info);
        // Padding counts display columns: an RTT of 1.234 takes 5 of its 9, so 4 spaces go in
        // front of it. A left-aligned cell gets them behind.
        if (i + 1 < layout.count && columns < info.width)
            out.insert(info.rightAligned ? start : out.size(), size_t(info.width - columns), ' ');
    }
    // An empty last cell would otherwise leave the separator and the padding before it at the end
    // of the line.
    while (out.size() > lineStart && out.back() == ' ')
        out.pop_back();
    out += '\n';
}

} // namespace

std::string RecordTextHeading(RunKind kind)
{
    std::string out;
    AppendLine(out, kind, [](std::string& line, Column, const ColumnInfo& info) {
        return AppendAscii(line, info.heading, int(std::char_traits<char>::length(info.heading)));
    });
    return out;
}

void AppendRecordText(std::string& out, const RunRecord& record)
{
    // The columns come from the record's own kind, so a row lines up only under a heading made for
    // that kind.
    AppendLine(out, record.kind, [&](std::string& line, Column column, const ColumnInfo&) {
        return AppendCell(line, record, column);
    });
}

QString EscapedText(QStringView text)
{
    std::string out;
    AppendText(out, text);
    return QString::fromStdString(out);
}
