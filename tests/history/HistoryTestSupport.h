/*
 * Gives tests a store whose time and messages they control, and ways to read back all it holds.
 * StoreConfig wires a FakeClock and a Messages into the configuration as callbacks; both capture a
 * bare pointer, so the two objects must outlive the store and are best declared before it. The
 * atomic time and the mutex let the callbacks run on another thread while the test sets the clock
 * or looks at the messages.
 */
#pragma once
// A history store in a temporary directory, on a clock the test sets, with the
// messages it gave.
#include "history/HistoryReader.h"
#include "history/HistoryStore.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct FakeClock
{
    std::atomic<qint64> nowMs{0};
    std::function<qint64()> Function()
    {
        return [this] { return nowMs.load(); };
    }
};

class Messages
{
public:
    std::function<void(const HistoryMessage&)> Sink()
    {
        return [this](const HistoryMessage& message) {
            std::lock_guard lock(m_mutex);
            m_all.push_back(message);
        };
    }
    // Returns a copy made under the lock, so the caller can walk it while further messages arrive.
    std::vector<HistoryMessage> All() const
    {
        std::lock_guard lock(m_mutex);
        return m_all;
    }
    int Count(HistoryMessage::Kind kind) const
    {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_all.begin(), m_all.end(), [&](const HistoryMessage& m) { return m.kind == kind; }));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<HistoryMessage> m_all;
};

inline HistoryStore::Config StoreConfig(const QString& path, FakeClock& clock, Messages& messages)
{
    HistoryStore::Config config;
    config.path = path;
    config.clock = clock.Function();
    config.onMessage = messages.Sink();
    config.retryMs = 50;
    return config;
}

// Every raw sample of the series, in time order.
inline std::vector<HistorySample> AllSamples(HistoryReader& reader, int64_t series)
{
    std::vector<HistorySample> samples;
    // 2 to the power of 62 lies far beyond any time in milliseconds used here, so the range has no
    // practical end.
    reader.Samples(series, 0, qint64(1) << 62, [&](const HistorySample& s) { samples.push_back(s); });
    return samples;
}

inline std::vector<HistoryRollup> AllRollups(HistoryReader& reader, int64_t series, HistoryTier tier)
{
    std::vector<HistoryRollup> rollups;
    reader.Rollups(series, tier, 0, qint64(1) << 62, [&](const HistoryRollup& r) { rollups.push_back(r); });
    return rollups;
}

// A fixed day: 2026-12-17 00:00 UTC.
inline constexpr qint64 kDay0 = 1'797'465'600'000;
