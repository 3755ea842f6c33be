#include "cli/RecordText.h"

#include <QByteArray>
#include <cinttypes>
#include <cstdio>

namespace {

enum class Column { Seq, Target, Address, Rtt, Ttl, Bytes, Outcome, Dns };

struct ColumnInfo {
    const char* heading;
    int width;        // the last column of a line is never padded
    bool rightAligned;
};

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
    case Column::Dns: return {"DNS Name", 0, false};
    }
    return {"", 0, false};
}

struct Layout {
    const Column* columns;
    int count;
};

Layout LayoutOf(RunKind kind)
{
    static const Column ping[] = {Column::Seq, Column::Address, Column::Rtt, Column::Ttl, Column::Bytes,
                                  Column::Outcome};
    static const Column trace[] = {Column::Seq, Column::Address, Column::Rtt, Column::Outcome, Column::Dns};
    static const Column lookup[] = {Column::Seq, Column::Address, Column::Outcome, Column::Dns};
    static const Column listScan[] = {Column::Target, Column::Address, Column::Rtt, Column::Outcome,
                                      Column::Dns};
    static const Column seqScan[] = {Column::Address, Column::Rtt, Column::Outcome, Column::Dns};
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

void AppendAddress(std::string& out, uint32_t address)
{
    // Network byte order: the first octet is the lowest byte in memory.
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    out.append(text, size_t(n));
}

void AppendNumber(std::string& out, int64_t value)
{
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%" PRId64, value);
    out.append(text, size_t(n));
}

void AppendCell(std::string& out, const RunRecord& r, Column column)
{
    switch (column) {
    case Column::Seq:
        if (r.sequence > 0)
            AppendNumber(out, r.sequence);
        else
            out += '-';
        return;
    case Column::Target: {
        out += r.target.toStdString();
        return;
    }
    case Column::Address:
        if (r.address != kRecordNoAddress)
            AppendAddress(out, r.address);
        else if (r.outcome == RecordOutcome::NameNotFound || r.outcome == RecordOutcome::LookupFailed)
            out += r.target.toStdString();   // the name that has no address
        else
            out += '-';
        return;
    case Column::Rtt:
        if (r.rttMicros >= 0) {
            char text[32];
            const int n = std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, r.rttMicros / 1000,
                                        r.rttMicros % 1000);
            out.append(text, size_t(n));
        } else {
            out += "----";
        }
        return;
    case Column::Ttl:
        if (r.ttl >= 0)
            AppendNumber(out, r.ttl);
        else
            out += '-';
        return;
    case Column::Bytes:
        if (r.bytes >= 0)
            AppendNumber(out, r.bytes);
        else
            out += '-';
        return;
    case Column::Outcome:
        out += QStringView(OutcomeName(r.outcome)).toLatin1().toStdString();
        return;
    case Column::Dns:
        out += r.dnsName.toStdString();
        return;
    }
}

// Appends cells through cell(out, column), each padded to its width.
template <class Cell> void AppendLine(std::string& out, RunKind kind, Cell&& cell)
{
    const Layout layout = LayoutOf(kind);
    const size_t lineStart = out.size();
    for (int i = 0; i < layout.count; ++i) {
        const ColumnInfo info = Info(layout.columns[i], kind);
        if (i > 0)
            out += "  ";
        const size_t start = out.size();
        cell(out, layout.columns[i], info);
        const size_t width = size_t(info.width);
        const size_t length = out.size() - start;   // UTF-8 bytes: names from outside may be wider
        if (i + 1 < layout.count && length < width)
            out.insert(info.rightAligned ? start : out.size(), width - length, ' ');
    }
    while (out.size() > lineStart && out.back() == ' ')
        out.pop_back();
    out += '\n';
}

} // namespace

std::string RecordTextHeading(RunKind kind)
{
    std::string out;
    AppendLine(out, kind, [](std::string& line, Column, const ColumnInfo& info) { line += info.heading; });
    return out;
}

void AppendRecordText(std::string& out, const RunRecord& record)
{
    AppendLine(out, record.kind, [&](std::string& line, Column column, const ColumnInfo&) {
        AppendCell(line, record, column);
    });
}
