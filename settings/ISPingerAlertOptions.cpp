/*
 * Reads, writes and clamps the alert values through one table of value names, members and ranges,
 * and hands out the same defaults and ranges as a list of rules. The on/off value is no row of the
 * table, so loading, the rules and saving each handle it separately before their loop.
 */
#include "settings/ISPingerAlertOptions.h"

#include "settings/SettingsStore.h"
#include "settings/StoredValueRules.h"

#include <algorithm>

namespace {

struct Number {
    const char* name;
    int ISPingerAlertOptions::*member;
    ISPingerAlertOptions::Range range;
};

constexpr Number kNumbers[] = {
    {"DownAfter", &ISPingerAlertOptions::m_downAfter, ISPingerAlertOptions::kDownAfter},
    {"UpAfter", &ISPingerAlertOptions::m_upAfter, ISPingerAlertOptions::kUpAfter},
    {"Window", &ISPingerAlertOptions::m_window, ISPingerAlertOptions::kWindow},
    {"LossPercent", &ISPingerAlertOptions::m_lossPercent, ISPingerAlertOptions::kLossPercent},
    {"LatencyMs", &ISPingerAlertOptions::m_latencyMs, ISPingerAlertOptions::kLatencyMs},
    {"Renotify", &ISPingerAlertOptions::m_renotify, ISPingerAlertOptions::kRenotify},
};

const QString kEnabled = QStringLiteral("Enabled");

} // namespace

ISPingerAlertOptions ISPingerAlertOptions::Clamped() const
{
    ISPingerAlertOptions clamped = *this;
    for (const Number& number : kNumbers)
        clamped.*number.member = std::clamp(clamped.*number.member, number.range.minimum, number.range.maximum);
    return clamped;
}

ISPingerAlertOptions LoadISPingerAlertOptions(const SettingsStore& store)
{
    ISPingerAlertOptions options;
    // The fallback 1 repeats the default of m_enabled, and the first rule below repeats it again:
    // the three must change together.
    options.m_enabled = store.ReadInt(kISPingerAlertsSection, kEnabled, 1) != 0;
    // The member still holds its default here and is passed as the fallback for a missing value.
    for (const Number& number : kNumbers)
        options.*number.member =
            store.ReadInt(kISPingerAlertsSection, QString::fromLatin1(number.name), options.*number.member);
    return options.Clamped();
}

QList<StoredNumberRule> ISPingerAlertNumberRules()
{
    const ISPingerAlertOptions defaults;
    QList<StoredNumberRule> rules{
        {kISPingerAlertsSection, kEnabled, 1, [](const SettingsStore&, int stored) { return stored != 0 ? 1 : 0; }}};
    // Each rule must give the number that loading would use, hence the same default and the same
    // clamp: a stored DownAfter of 0 becomes 1, while a LossPercent of 0 stays 0 (off).
    for (const Number& number : kNumbers)
        rules.append({kISPingerAlertsSection, QString::fromLatin1(number.name), defaults.*number.member,
                      [range = number.range](const SettingsStore&, int stored) {
                          return std::clamp(stored, range.minimum, range.maximum);
                      }});
    return rules;
}

bool SaveISPingerAlertOptions(SettingsStore& store, const ISPingerAlertOptions& options)
{
    const ISPingerAlertOptions clamped = options.Clamped();
    SettingsStore::Batch batch(store);
    bool ok = store.WriteInt(kISPingerAlertsSection, kEnabled, clamped.m_enabled ? 1 : 0);
    // Writing first and testing ok afterwards keeps one refusal from skipping the remaining
    // values.
    for (const Number& number : kNumbers)
        ok = store.WriteInt(kISPingerAlertsSection, QString::fromLatin1(number.name), clamped.*number.member) && ok;
    return ok;
}
