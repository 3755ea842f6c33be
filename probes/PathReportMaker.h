#pragma once
// A path run's model as report data (output/PathReport), and its rounds as the
// per-probe lines.
#include "output/PathReport.h"
#include "probes/PathModel.h"

PathReport MakePathReport(const PathModel& model, qint64 endMs);
// Every probe of a finished round, hop by hop.
std::vector<PathProbeOutcome> ProbeOutcomes(const PathRoundResult& round);
PathReportChange MakeReportChange(const RouteChange& change);
