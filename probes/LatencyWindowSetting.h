#pragma once
// The latency window the user chose, in the store's section "Latency": "Window
// Kind" (0: the last N requests, 1: the last T seconds) and "Window Size". Values
// out of range read as the nearest allowed one; a kind the program does not know
// reads as the default window.
#include "probes/LatencyStats.h"
#include "settings/SettingsStore.h"

namespace StoreSection {
inline const QString Latency = QStringLiteral("Latency");
}

inline constexpr int kLatencyMinRequests = 2;
inline constexpr int kLatencyMaxRequests = 1'000'000;
inline constexpr int kLatencyMinSeconds = 1;
inline constexpr int kLatencyMaxSeconds = 86'400;

class LatencyWindowSetting
{
public:
    static LatencyWindow Clamped(LatencyWindow window);
    static LatencyWindow Load(const SettingsStore& store);
    // False when the store refuses.
    static bool Save(SettingsStore& store, const LatencyWindow& window);
};
