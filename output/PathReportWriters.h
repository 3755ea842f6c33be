#pragma once
// The report of a path run in every format: text aligned as mtr aligns its report,
// one JSON document (the run's parameters and every figure of every hop), CSV (a
// row per hop; RFC 4180, cells a spreadsheet would take for a formula guarded as
// the record files guard them), Markdown (a table) and JSON Lines (a line per
// probe). Host names come from the name service, so every writer escapes them for
// its format; the RTF lines escape them with RtfEscape.
#include "output/PathReport.h"

#include <QByteArray>
#include <QString>

#include <vector>

QByteArray PathReportText(const PathReport& report);
QByteArray PathReportJson(const PathReport& report);
QByteArray PathReportCsv(const PathReport& report);
QByteArray PathReportMarkdown(const PathReport& report);
// One line, with its line feed.
QByteArray PathProbeJsonLine(const PathProbeOutcome& probe);
QString PathProbeKindName(PathProbeOutcome::Kind kind);

// The per-hop table for Results and the log, as fragments to write in order, each
// with its style (see ResultsSink).
struct PathRtfLine
{
    QString fragment;
    int style = 0;
};
std::vector<PathRtfLine> PathReportRtf(const PathReport& report);
// The line of a route change, as it happens.
PathRtfLine PathRouteChangeRtf(const PathReportChange& change);
