#pragma once
// The history's limits, in a store section of their own: how many days each tier
// is kept (0: no age limit) and how large the file may grow. Each number is
// clamped to its range as it is read and as it is written.
#include <QString>

class SettingsStore;

inline const QString kHistorySection = QStringLiteral("History");

struct HistoryOptions {
    struct Range {
        int minimum;
        int maximum;
    };
    static constexpr Range kDays{0, 36'500};
    static constexpr Range kSizeLimitMb{16, 1'048'576};

    int m_rawDays = 30;
    int m_minuteDays = 400;
    int m_hourDays = 1826;     // five years
    int m_sizeLimitMb = 2048;

    HistoryOptions Clamped() const;
    bool operator==(const HistoryOptions&) const = default;
};

HistoryOptions LoadHistoryOptions(const SettingsStore& store);
// In one file write; false when the store refused.
bool SaveHistoryOptions(SettingsStore& store, const HistoryOptions& options);
