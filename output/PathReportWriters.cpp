/*
 * Renders a finished PathReport as text, JSON, CSV, Markdown or RTF, and a single probe outcome as
 * a line of JSON. The writers keep no state between calls and only read the report, so they can
 * run in any order. The tabular ones take their round trips from TimeCells, whose fixed order has
 * to agree with each writer's headings or template. A hop that never answered shows blanks, dashes
 * or nulls in place of its times, not zeros. Each format escapes text in its own way, after the
 * host's name and address have been joined where it shows them together.
 */
#include "output/PathReportWriters.h"

#include "output/ReportTime.h"
#include "output/RtfEscape.h"
#include "output/TextFormat.h"
#include "resources/StringTable.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString kLimitingNote = QStringLiteral("limits answers");

// UTC with milliseconds, whatever the local zone: 0 gives 1970-01-01T00:00:00.000Z.
QString IsoTime(int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Takes microseconds: 1234 gives "1.2" with one decimal and "1.234" with three.
QString Ms(double us, int decimals)
{
    return QString::number(us / 1000.0, 'f', decimals);
}

// Unescaped: a caller writing Markdown or RTF has to escape the whole result, since the name is
// part of it.
QString HostText(const PathReportHost& host)
{
    return host.name.isEmpty() ? host.address : host.name + QStringLiteral(" (") + host.address + u')';
}

QString ShareText(double percent)
{
    return QString::number(percent, 'f', 1) + u'%';
}

// What goes after the host of a hop: its mark and whether it limits its answers.
QString NoteText(const PathReportHop& hop)
{
    // Either part may be missing, and joining a list leaves no stray blank: both give "!H limits
    // answers", neither gives an empty string. The flag is the one over the run, not the window's.
    QStringList notes;
    if (!hop.mark.isEmpty())
        notes << hop.mark;
    if (hop.answerLimiting)
        notes << kLimitingNote;
    return notes.join(u' ');
}

// The text, CSV and Markdown rows: round trips to one decimal (three in CSV), or
// nothing where the hop never answered.
QStringList TimeCells(const PathReportFigures& f, int decimals)
{
    // Eight blanks, one for each time below, so that a silent hop's row keeps its column count.
    if (!f.received)
        return QStringList(8, QString());
    // The order is last, mean, best, worst, deviation, p50, p95, jitter. The headings of the text,
    // CSV and Markdown writers and the arguments of the RTF row follow it, so a change here must
    // be made in all of them. Jitter can be blank on its own, when the hop has answers but no
    // jitter figure.
    return {Ms(f.lastUs, decimals),  Ms(f.meanUs, decimals),   Ms(f.bestUs, decimals),
            Ms(f.worstUs, decimals), Ms(f.stdDevUs, decimals), Ms(f.p50Us, decimals),
            Ms(f.p95Us, decimals),   f.hasJitter ? Ms(f.jitterUs, decimals) : QString()};
}

// --- text --------------------------------------------------------------------

QString PadRight(const QString& text, int width)
{
    // Pads but never cuts: a text longer than the width stays whole and pushes the rest of its
    // line to the right.
    return text.leftJustified(width, u' ');
}

QString PadLeft(const QString& text, int width)
{
    return text.rightJustified(width, u' ');
}

// --- CSV ---------------------------------------------------------------------

QString CsvCell(const QString& text, bool outside)
{
    QString cell = text;
    // Spreadsheets take a cell starting with one of these characters as a formula or skip the
    // leading control character; the apostrophe makes it plain text. This comes before the quoting
    // so that the apostrophe ends up inside the quotes.
    if (outside && !cell.isEmpty()) {
        const QChar first = cell.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            cell.prepend(u'\'');
    }
    // A cell with a separator, quote or line break is wrapped in quotes and its own quotes are
    // doubled: a,"b" becomes "a,""b""". Other cells stay bare.
    if (cell.contains(u'"') || cell.contains(u',') || cell.contains(u'\n') || cell.contains(u'\r'))
        cell = u'"' + QString(cell).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return cell;
}

// All hosts of a hop share one cell, so they are parted by semicolons and not by the column
// separator: "a 75.0%; b 25.0%". No hosts give an empty cell.
QString CsvHosts(const std::vector<PathReportHost>& hosts)
{
    QStringList parts;
    for (const PathReportHost& h : hosts)
        parts << h.address + u' ' + ShareText(h.sharePercent);
    return parts.join(QStringLiteral("; "));
}

// Returns eleven columns already joined by commas: three counts and the eight times. The result
// must not go through CsvCell, which would quote it into a single cell. Three decimals keep whole
// microseconds.
QString CsvFigureCells(const PathReportFigures& f)
{
    QStringList cells{QString::number(f.lossPercent, 'f', 1), QString::number(f.sent), QString::number(f.received)};
    cells << TimeCells(f, 3);
    return cells.join(u',');
}

// --- Markdown ----------------------------------------------------------------

QString MarkdownCell(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        // The backslash is itself in the set, so one in the text cannot cancel the escape that
        // follows it. An unescaped pipe would start a new column: a|b becomes a\|b.
        if (QStringView(u"\\`*_[]<>|#!&").contains(c))
            out += u'\\';
        // A table row has to stay on one line, so a line break turns into a blank.
        if (c == u'\n' || c == u'\r')
            out += u' ';
        else
            out += c;
    }
    return out;
}

// --- JSON --------------------------------------------------------------------

QJsonValue MsValue(double us)
{
    // Rounds to whole microseconds before dividing, so the number has at most three decimals:
    // 1234.6 gives 1.235.
    return QJsonValue(std::round(us) / 1000.0);
}

QJsonObject FiguresObject(const PathReportFigures& f)
{
    QJsonObject o;
    // QJsonValue has no unsigned 64-bit form, so the counters are cast to qint64.
    o[QStringLiteral("sent")] = qint64(f.sent);
    o[QStringLiteral("received")] = qint64(f.received);
    o[QStringLiteral("lost")] = qint64(f.lost);
    // Keeps three decimals: 33.33333 becomes 33333 after scaling and rounding, then 33.333.
    o[QStringLiteral("loss_pct")] = std::round(f.lossPercent * 1000.0) / 1000.0;
    // Without answers the times are written as null and their keys stay, so a reader finds the
    // same keys for every hop and cannot take a missing time for 0 ms.
    const bool any = f.received > 0;
    o[QStringLiteral("last_ms")] = any ? MsValue(f.lastUs) : QJsonValue();
    o[QStringLiteral("avg_ms")] = any ? MsValue(f.meanUs) : QJsonValue();
    o[QStringLiteral("best_ms")] = any ? MsValue(f.bestUs) : QJsonValue();
    o[QStringLiteral("worst_ms")] = any ? MsValue(f.worstUs) : QJsonValue();
    o[QStringLiteral("stdev_ms")] = any ? MsValue(f.stdDevUs) : QJsonValue();
    o[QStringLiteral("p50_ms")] = any ? MsValue(f.p50Us) : QJsonValue();
    o[QStringLiteral("p95_ms")] = any ? MsValue(f.p95Us) : QJsonValue();
    o[QStringLiteral("jitter_ms")] = f.hasJitter ? MsValue(f.jitterUs) : QJsonValue();
    return o;
}

// Keeps the order of the list; an empty list gives an empty array, not null.
QJsonArray HostsArray(const std::vector<PathReportHost>& hosts)
{
    QJsonArray a;
    for (const PathReportHost& h : hosts) {
        QJsonObject o;
        o[QStringLiteral("address")] = h.address;
        o[QStringLiteral("name")] = h.name.isEmpty() ? QJsonValue() : QJsonValue(h.name);
        o[QStringLiteral("answers")] = qint64(h.answers);
        o[QStringLiteral("share_pct")] = std::round(h.sharePercent * 1000.0) / 1000.0;
        a.append(o);
    }
    return a;
}

QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

} // namespace

QByteArray PathReportText(const PathReport& report)
{
    // Host column as wide as the widest host line, as mtr sizes it.
    int hostWidth = 20;
    // With several hosts each line also carries its share: a blank and up to six characters, as in
    // " 100.0%", make the 7. The 2 is the gap before the figures. A host text of 30 characters
    // thus needs 39 with shares and 32 without.
    for (const PathReportHop& hop : report.hops) {
        const bool shares = hop.hosts.size() > 1;
        for (const PathReportHost& h : hop.hosts)
            hostWidth = std::max<int>(hostWidth, int(HostText(h).size()) + (shares ? 7 : 0) + 2);
    }
    const QStringList heads{QStringLiteral("Loss%"), QStringLiteral("Snt"),  QStringLiteral("Rcv"),
                            QStringLiteral("Last"),  QStringLiteral("Avg"),  QStringLiteral("Best"),
                            QStringLiteral("Wrst"),  QStringLiteral("StDev"), QStringLiteral("p50"),
                            QStringLiteral("p95"),   QStringLiteral("Jttr")};
    // Used by index for both the headings and the cells of each row. All three have eleven
    // entries; a new column must be added to each of them, or the loops below read past the end of
    // this array or lose alignment.
    const int widths[] = {6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7};
    QString out = QStringLiteral("Start: ") + IsoTime(report.startMs) + u'\n';
    out += QStringLiteral("Path to %1 (%2): %3 rounds, interval %4 s, flow %5\n")
               .arg(report.target, report.address)
               .arg(report.rounds)
               .arg(QString::number(report.intervalMs / 1000.0, 'f', 1), report.flow);
    // The 8 matches what stands before the host in a hop's line: three places for the number and
    // the five characters of ".|-- ".
    QString header = PadRight(QStringLiteral("HOP: HOST"), 8 + hostWidth);
    for (int i = 0; i < heads.size(); ++i)
        header += PadLeft(heads[i], widths[i]);
    out += header.trimmed() + u'\n';
    for (const PathReportHop& hop : report.hops) {
        const bool shares = hop.hosts.size() > 1;
        QString host = hop.hosts.empty() ? QStringLiteral("???") : HostText(hop.hosts.front());
        if (shares)
            host += u' ' + ShareText(hop.hosts.front().sharePercent);
        QString line = PadLeft(QString::number(hop.hop), 3) + QStringLiteral(".|-- ") + PadRight(host, hostWidth);
        // Three cells here and eight from TimeCells make the eleven that the widths are meant for.
        QStringList cells{QString::number(hop.run.lossPercent, 'f', 1) + u'%', QString::number(hop.run.sent),
                          QString::number(hop.run.received)};
        const QStringList times = TimeCells(hop.run, 1);
        // A dash marks a missing time, so that the columns stay readable by eye and when split at
        // blanks.
        for (const QString& t : times)
            cells << (t.isEmpty() ? QStringLiteral("-") : t);
        for (int i = 0; i < cells.size(); ++i)
            line += PadLeft(cells[i], widths[i]);
        const QString note = NoteText(hop);
        if (!note.isEmpty())
            line += QStringLiteral("  ") + note;
        out += line + u'\n';
        // The other hosts get a line each with only their share, because the figures belong to the
        // hop as a whole and are not kept per host.
        for (size_t i = 1; i < hop.hosts.size(); ++i)
            out += QStringLiteral("    |-- ") + HostText(hop.hosts[i]) + u' ' + ShareText(hop.hosts[i].sharePercent)
                   + u'\n';
    }
    out += report.reached ? QStringLiteral("The target answered at hop %1.\n").arg(report.targetHop)
                          : QStringLiteral("The target did not answer.\n");
    if (report.late)
        out += QStringLiteral("Late answers: %1\n").arg(report.late);
    // The hop number goes in first and the texts last, together in one call, so a percent sign in
    // them is not taken for a place marker.
    for (const PathReportChange& c : report.changes)
        out += QStringLiteral("Route change at hop %1: %2 to %3 (%4)\n").arg(c.hop).arg(c.from, c.to, IsoTime(c.timeMs));
    return out.toUtf8();
}

QByteArray PathReportJson(const PathReport& report)
{
    // QJsonObject keeps its keys sorted, so the order of the assignments here does not show in the
    // output.
    QJsonObject root;
    root[QStringLiteral("target")] = report.target;
    root[QStringLiteral("address")] = report.address;
    root[QStringLiteral("start")] = IsoTime(report.startMs);
    root[QStringLiteral("end")] = IsoTime(report.endMs);
    root[QStringLiteral("interval_s")] = report.intervalMs / 1000.0;
    root[QStringLiteral("most_hops")] = report.mostHops;
    root[QStringLiteral("silent_hops")] = report.silentHops;
    root[QStringLiteral("flow")] = report.flow;
    root[QStringLiteral("window")] =
        QJsonObject{{QStringLiteral("kind"), report.windowKind}, {QStringLiteral("size"), report.windowSize}};
    root[QStringLiteral("rounds")] = qint64(report.rounds);
    root[QStringLiteral("late")] = qint64(report.late);
    root[QStringLiteral("reached")] = report.reached;
    // Null when the target did not answer, so that the field's default of 0 is not read as a hop.
    root[QStringLiteral("target_hop")] = report.reached ? QJsonValue(report.targetHop) : QJsonValue();
    QJsonArray hops;
    for (const PathReportHop& hop : report.hops) {
        QJsonObject o;
        o[QStringLiteral("hop")] = hop.hop;
        o[QStringLiteral("hosts")] = HostsArray(hop.hosts);
        o[QStringLiteral("run")] = FiguresObject(hop.run);
        // The window has the same figures as the run plus its own hosts and limiting flag; those
        // of the run stand one level up, directly in the hop.
        QJsonObject window = FiguresObject(hop.window);
        window[QStringLiteral("hosts")] = HostsArray(hop.windowHosts);
        window[QStringLiteral("answer_limiting")] = hop.windowAnswerLimiting;
        o[QStringLiteral("window")] = window;
        o[QStringLiteral("late")] = qint64(hop.late);
        o[QStringLiteral("answer_limiting")] = hop.answerLimiting;
        o[QStringLiteral("mark")] = TextOrNull(hop.mark);
        o[QStringLiteral("target")] = hop.target;
        hops.append(o);
    }
    root[QStringLiteral("hops")] = hops;
    QJsonArray changes;
    for (const PathReportChange& c : report.changes)
        changes.append(QJsonObject{{QStringLiteral("time"), IsoTime(c.timeMs)},
                                   {QStringLiteral("round"), qint64(c.round)},
                                   {QStringLiteral("hop"), c.hop},
                                   {QStringLiteral("from"), c.from},
                                   {QStringLiteral("to"), c.to}});
    root[QStringLiteral("route_changes")] = changes;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray PathReportCsv(const PathReport& report)
{
    // Thirty names: four for the hop and its hosts, eleven for the run, eleven for the window and
    // four at the end. The rows below must give their cells in this order.
    QString out = QStringLiteral(
        "hop,address,name,hosts,loss_pct,sent,received,last_ms,avg_ms,best_ms,worst_ms,stdev_ms,p50_ms,p95_ms,"
        "jitter_ms,window_loss_pct,window_sent,window_received,window_last_ms,window_avg_ms,window_best_ms,"
        "window_worst_ms,window_stdev_ms,window_p50_ms,window_p95_ms,window_jitter_ms,late,answer_limiting,mark,"
        "target\r\n");
    for (const PathReportHop& hop : report.hops) {
        // A hop without hosts falls back to an empty one, which leaves address and name blank and
        // the columns in place.
        const PathReportHost main = hop.hosts.empty() ? PathReportHost() : hop.hosts.front();
        // Ten entries make thirty columns, since each CsvFigureCells holds eleven. The name gets
        // the apostrophe guard as well as the quoting.
        QStringList cells{QString::number(hop.hop), CsvCell(main.address, false), CsvCell(main.name, true),
                          CsvCell(CsvHosts(hop.hosts), false), CsvFigureCells(hop.run), CsvFigureCells(hop.window),
                          QString::number(hop.late), hop.answerLimiting ? QStringLiteral("1") : QStringLiteral("0"),
                          CsvCell(hop.mark, false), hop.target ? QStringLiteral("1") : QStringLiteral("0")};
        out += cells.join(u',') + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QByteArray PathReportMarkdown(const PathReport& report)
{
    QString out = QStringLiteral("Path to %1 (%2): %3 rounds, interval %4 s, flow %5, from %6 to %7\n\n")
                      .arg(MarkdownCell(report.target), MarkdownCell(report.address))
                      .arg(report.rounds)
                      .arg(QString::number(report.intervalMs / 1000.0, 'f', 1), report.flow, IsoTime(report.startMs),
                           IsoTime(report.endMs));
    out += QStringLiteral("| Hop | Host | Loss% | Sent | Recv | Last | Avg | Best | Worst | StDev | p50 | p95 | Jitter | Note |\n");
    out += QStringLiteral("|---:|:---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---|\n");
    for (const PathReportHop& hop : report.hops) {
        QStringList hosts;
        // Each host is escaped before the line break tag is put between them; escaping the joined
        // cell would show the tag as text.
        for (const PathReportHost& h : hop.hosts)
            hosts << MarkdownCell(HostText(h)) + (hop.hosts.size() > 1 ? u' ' + ShareText(h.sharePercent) : QString());
        QStringList cells{QString::number(hop.hop), hosts.isEmpty() ? QStringLiteral("???") : hosts.join(QStringLiteral("<br>")),
                          QString::number(hop.run.lossPercent, 'f', 1), QString::number(hop.run.sent),
                          QString::number(hop.run.received)};
        // Missing times stay blank here. Five cells, eight times and the note fill the fourteen
        // columns of the heading.
        cells << TimeCells(hop.run, 1) << MarkdownCell(NoteText(hop));
        out += QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
    }
    // The blank line ends the table; without it the next sentence would be read as another row.
    out += u'\n';
    out += report.reached ? QStringLiteral("The target answered at hop %1.\n").arg(report.targetHop)
                          : QStringLiteral("The target did not answer.\n");
    // Each change starts with its own line break, so the first is set off from the sentence above
    // by a blank line and the last still needs the break added below.
    for (const PathReportChange& c : report.changes)
        out += QStringLiteral("\nRoute change at hop %1: %2 to %3 (%4)").arg(c.hop).arg(MarkdownCell(c.from), MarkdownCell(c.to), IsoTime(c.timeMs));
    if (!report.changes.empty())
        out += u'\n';
    return out.toUtf8();
}

// These names are the "outcome" values of the probe lines, so changing one changes the output
// format.
QString PathProbeKindName(PathProbeOutcome::Kind kind)
{
    switch (kind) {
    case PathProbeOutcome::Kind::Reply: return QStringLiteral("reply");
    case PathProbeOutcome::Kind::TimeExceeded: return QStringLiteral("time_exceeded");
    case PathProbeOutcome::Kind::Unreachable: return QStringLiteral("unreachable");
    case PathProbeOutcome::Kind::Lost: return QStringLiteral("lost");
    case PathProbeOutcome::Kind::Late: return QStringLiteral("late");
    }
    // Reached only by a value outside the enumeration. With no default case above, compilers can
    // warn when a new kind is not handled.
    return QString();
}

// Compact form has no line breaks of its own, so each probe is exactly one line and the output can
// be read line by line while it grows.
QByteArray PathProbeJsonLine(const PathProbeOutcome& probe)
{
    QJsonObject o;
    o[QStringLiteral("time")] = IsoTime(probe.timeMs);
    o[QStringLiteral("round")] = qint64(probe.round);
    o[QStringLiteral("hop")] = probe.hop;
    o[QStringLiteral("outcome")] = PathProbeKindName(probe.kind);
    o[QStringLiteral("address")] = TextOrNull(probe.address);
    // Only a negative time means none; 0 is written as 0, and 1250 as 1.25.
    o[QStringLiteral("rtt_ms")] = probe.rttUs >= 0 ? MsValue(double(probe.rttUs)) : QJsonValue();
    o[QStringLiteral("mark")] = TextOrNull(probe.mark);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::vector<PathRtfLine> PathReportRtf(const PathReport& report)
{
    std::vector<PathRtfLine> lines;
    lines.push_back({LoadString(kTplPathHeading), 5});
    for (const PathReportHop& hop : report.hops) {
        const bool shares = hop.hosts.size() > 1;
        // The share is added before escaping, so the whole cell is escaped once. It shows only
        // where the hop has several hosts, as in the text report.
        auto hostCell = [&](const PathReportHost& h) {
            return RtfEscape(HostText(h) + (shares ? u' ' + ShareText(h.sharePercent) : QString()));
        };
        // The arguments fill the row template by position: hop, host, three counts, eight times
        // and the note, fourteen in all. Missing times are passed as empty strings so that the
        // note keeps its place.
        QList<FormatArg> args{uint32_t(hop.hop), hop.hosts.empty() ? QStringLiteral("???") : hostCell(hop.hosts.front()),
                              QString::number(hop.run.lossPercent, 'f', 1), QString::number(hop.run.sent),
                              QString::number(hop.run.received)};
        for (const QString& t : TimeCells(hop.run, 1))
            args << t;
        args << RtfEscape(NoteText(hop));
        lines.push_back({FillTemplate(kTplPathRow, args), 0});
        for (size_t i = 1; i < hop.hosts.size(); ++i)
            lines.push_back({FillTemplate(kTplPathHostRow, {hostCell(hop.hosts[i])}), 0});
    }
    const QString target = RtfEscape(report.target);
    // The template for a target that did not answer takes no hop number, so it gets one argument
    // less.
    lines.push_back({report.reached ? FillTemplate(kTplPathReached, {target, uint32_t(report.rounds), uint32_t(report.targetHop)})
                                    : FillTemplate(kTplPathNotReached, {target, uint32_t(report.rounds)}),
                     0});
    return lines;
}

// PathReportRtf leaves route changes out; this builds the row for one of them.
PathRtfLine PathRouteChangeRtf(const PathReportChange& change)
{
    // Without a time zone argument this is local time, unlike the UTC times of the other formats.
    const QString when = ReportTimeText(QDateTime::fromMSecsSinceEpoch(change.timeMs));
    return {FillTemplate(kTplPathRouteChange, {RtfEscape(when), uint32_t(change.hop), RtfEscape(change.from), RtfEscape(change.to)}), 0};
}
