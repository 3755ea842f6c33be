#pragma once
// The ISPinger's alert values, kept in a store section of their own ("Options"
// keeps its fixed order). Each number is clamped to its range as it is read and
// as it is written; a threshold of 0 is off.
#include <QList>
#include <QString>

class SettingsStore;
struct StoredNumberRule;

inline const QString kISPingerAlertsSection = QStringLiteral("ISPinger Alerts");

struct ISPingerAlertOptions {
    struct Range {
        int minimum;
        int maximum;
    };
    static constexpr Range kDownAfter{1, 100};      // unanswered requests in a row
    static constexpr Range kUpAfter{1, 100};        // answered requests in a row
    static constexpr Range kWindow{3, 1000};        // requests judged for loss and p95
    static constexpr Range kLossPercent{0, 100};
    // The monitor's requests time out after 2000 ms: a slower p95 cannot be seen.
    static constexpr Range kLatencyMs{0, 2000};
    static constexpr Range kRenotify{0, 1440};      // minutes between reminders

    bool m_enabled = true;
    int m_downAfter = 3;
    int m_upAfter = 2;
    int m_window = 10;
    int m_lossPercent = 30;
    int m_latencyMs = 0;
    int m_renotify = 30;

    // Every number within its range.
    ISPingerAlertOptions Clamped() const;

    bool operator==(const ISPingerAlertOptions&) const = default;
};

// Missing values give their defaults; Enabled is on for any value but 0.
ISPingerAlertOptions LoadISPingerAlertOptions(const SettingsStore& store);
// Every alert value as LoadISPingerAlertOptions uses it.
QList<StoredNumberRule> ISPingerAlertNumberRules();
// In one file write; false when the store refused.
bool SaveISPingerAlertOptions(SettingsStore& store, const ISPingerAlertOptions& options);
