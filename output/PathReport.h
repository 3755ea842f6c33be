#pragma once
// The per-hop figures of a path run as plain data, for the report writers: filled
// from the run's model when the report is due (or for a live table), read by the
// text, JSON, CSV, Markdown and RTF writers. Round trips in microseconds.
#include <QString>

#include <cstdint>
#include <vector>

struct PathReportFigures
{
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t lost = 0;
    double lossPercent = 0;
    bool hasLast = false;  // without answers the round trips below mean nothing
    uint32_t lastUs = 0;
    uint32_t bestUs = 0;
    uint32_t worstUs = 0;
    uint32_t p50Us = 0;
    uint32_t p95Us = 0;
    double meanUs = 0;
    double stdDevUs = 0;
    bool hasJitter = false;
    double jitterUs = 0;
};

struct PathReportHost
{
    QString address;
    QString name;  // empty: none known
    uint64_t answers = 0;
    double sharePercent = 0;
};

struct PathReportHop
{
    int hop = 0;
    std::vector<PathReportHost> hosts;        // over the run, most answers first
    std::vector<PathReportHost> windowHosts;  // over the window
    PathReportFigures run;
    PathReportFigures window;
    uint64_t late = 0;
    bool answerLimiting = false;        // over the run
    bool windowAnswerLimiting = false;  // over the window
    QString mark;                       // its last unreachable answer's: "!H" ...
    bool target = false;                // the hop the target answered at
};

struct PathReportChange
{
    int64_t timeMs = 0;
    uint64_t round = 0;
    int hop = 0;
    QString from, to;
};

struct PathReport
{
    QString target;   // as given
    QString address;  // what it resolved to
    int64_t startMs = 0;  // UTC ms since 1970: the first round, and the end
    int64_t endMs = 0;
    int intervalMs = 0;
    int mostHops = 0;
    int silentHops = 0;
    QString flow;  // "constant", "classic"
    QString windowKind;  // "requests", "seconds"
    int windowSize = 0;
    uint64_t rounds = 0;
    uint64_t late = 0;
    bool reached = false;
    int targetHop = 0;
    std::vector<PathReportHop> hops;
    std::vector<PathReportChange> changes;
};

// One probe as it ended: one line of the per-probe output.
struct PathProbeOutcome
{
    enum class Kind : uint8_t { Reply, TimeExceeded, Unreachable, Lost, Late };
    int64_t timeMs = 0;  // when its round was sent
    uint64_t round = 0;
    int hop = 0;
    Kind kind = Kind::Lost;
    QString address;      // empty when lost
    int64_t rttUs = -1;   // < 0: none
    QString mark;         // of an unreachable answer
};
