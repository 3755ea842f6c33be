/*
 * Keeps the latency window in the settings store as two integers, kind and size, and passes both
 * what it reads and what it writes through Clamped, so that a size out of range for its kind gets
 * neither way.
 */
#include "probes/LatencyWindowSetting.h"

#include <algorithm>

namespace {
const QString kKind = QStringLiteral("Window Kind");
const QString kSize = QStringLiteral("Window Size");
} // namespace

LatencyWindow LatencyWindowSetting::Clamped(LatencyWindow window)
{
    // The limits depend on the kind: 100,000 stays as a number of requests but becomes 86,400 as
    // seconds.
    if (window.kind == LatencyWindow::Kind::Seconds)
        window.size = std::clamp(window.size, kLatencyMinSeconds, kLatencyMaxSeconds);
    else
        window.size = std::clamp(window.size, kLatencyMinRequests, kLatencyMaxRequests);
    return window;
}

LatencyWindow LatencyWindowSetting::Load(const SettingsStore& store)
{
    const int kind = store.ReadInt(StoreSection::Latency, kKind, 0);
    // Checked before the cast; the stored size is ignored too, as it means nothing without its
    // kind.
    if (kind != int(LatencyWindow::Kind::Requests) && kind != int(LatencyWindow::Kind::Seconds))
        return LatencyWindow();
    LatencyWindow window;
    window.kind = LatencyWindow::Kind(kind);
    window.size = store.ReadInt(StoreSection::Latency, kSize, window.size);
    return Clamped(window);
}

bool LatencyWindowSetting::Save(SettingsStore& store, const LatencyWindow& window)
{
    const LatencyWindow clamped = Clamped(window);
    SettingsStore::Batch batch(store);
    return store.WriteInt(StoreSection::Latency, kKind, int(clamped.kind))
           && store.WriteInt(StoreSection::Latency, kSize, clamped.size);
}
