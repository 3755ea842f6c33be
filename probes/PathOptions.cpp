/*
 * Loads and saves the four options of a path run as integers in the store. Clamped is the one
 * place that knows the allowed values: Load applies it after reading and Save before writing, so
 * callers of either need not check. An option is clamped on its own, without regard to the others.
 */
#include "probes/PathOptions.h"

#include <algorithm>

namespace {
const QString kInterval = QStringLiteral("Interval");
const QString kMostHops = QStringLiteral("Most Hops");
const QString kSilentHops = QStringLiteral("Silent Hops");
const QString kFlow = QStringLiteral("Flow");
} // namespace

PathOptions PathSetting::Clamped(PathOptions options)
{
    options.intervalMs = std::clamp(options.intervalMs, kPathMinIntervalMs, kPathMaxIntervalMs);
    options.mostHops = std::clamp(options.mostHops, 1, kPathMaxHops);
    options.silentHops = std::clamp(options.silentHops, 1, kPathMaxHops);
    // A stored flow of 7, say, becomes Constant here.
    if (options.flow != PathFlow::Classic)
        options.flow = PathFlow::Constant;
    return options;
}

PathOptions PathSetting::Load(const SettingsStore& store)
{
    PathOptions options;
    options.intervalMs = store.ReadInt(StoreSection::Path, kInterval, options.intervalMs);
    options.mostHops = store.ReadInt(StoreSection::Path, kMostHops, options.mostHops);
    options.silentHops = store.ReadInt(StoreSection::Path, kSilentHops, options.silentHops);
    // The enum's underlying type is int, so the cast is defined for any stored number; Clamped
    // then settles unknown ones.
    options.flow = PathFlow(store.ReadInt(StoreSection::Path, kFlow, int(options.flow)));
    return Clamped(options);
}

bool PathSetting::Save(SettingsStore& store, const PathOptions& options)
{
    const PathOptions clamped = Clamped(options);
    SettingsStore::Batch batch(store);
    // The chain stops at the first refused write, and the options after it are not written.
    return store.WriteInt(StoreSection::Path, kInterval, clamped.intervalMs)
           && store.WriteInt(StoreSection::Path, kMostHops, clamped.mostHops)
           && store.WriteInt(StoreSection::Path, kSilentHops, clamped.silentHops)
           && store.WriteInt(StoreSection::Path, kFlow, int(clamped.flow));
}

QString PathFlowName(PathFlow flow)
{
    return flow == PathFlow::Classic ? QStringLiteral("classic") : QStringLiteral("constant");
}
