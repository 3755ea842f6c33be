#pragma once
// The options of a path run, in the store's section "Path": "Interval" (ms
// between rounds, 100 to 60,000), "Most Hops" (1 to 64), "Silent Hops" (silent
// hops in a row that end a round, 1 to 64) and "Flow" (0: constant, 1: classic,
// every request a flow of its own). Values out of range read as the nearest
// allowed one; a flow the program does not know reads as constant.
#include "settings/SettingsStore.h"

namespace StoreSection {
inline const QString Path = QStringLiteral("Path");
}

enum class PathFlow { Constant = 0, Classic = 1 };

inline constexpr int kPathMinIntervalMs = 100;
inline constexpr int kPathMaxIntervalMs = 60'000;
inline constexpr int kPathMaxHops = 64;
// A probe without an answer when its round ends is lost: the round lasts the
// interval and this grace, and ends this long after the target answered.
inline constexpr int kPathGraceMs = 100;

struct PathOptions
{
    int intervalMs = 1000;
    int mostHops = 30;
    int silentHops = 5;
    PathFlow flow = PathFlow::Constant;

    bool operator==(const PathOptions&) const = default;
};

class PathSetting
{
public:
    static PathOptions Clamped(PathOptions options);
    static PathOptions Load(const SettingsStore& store);
    // False when the store refuses.
    static bool Save(SettingsStore& store, const PathOptions& options);
};

QString PathFlowName(PathFlow flow);  // "constant", "classic"
