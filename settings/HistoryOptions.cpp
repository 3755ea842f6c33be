/*
 * Loads, clamps and saves the history limits through one table that ties each stored value name to
 * its member and range. All three operations loop over that table, so a new limit needs a row here
 * besides its member. Loading and saving both end in Clamped's ranges: a stored raw age of 40000
 * days is used as 36500.
 */
#include "settings/HistoryOptions.h"

#include "settings/SettingsStore.h"

#include <algorithm>

namespace {

struct Number {
    const char* name;
    int HistoryOptions::*member;
    HistoryOptions::Range range;
};

constexpr Number kNumbers[] = {
    {"Raw Days", &HistoryOptions::m_rawDays, HistoryOptions::kDays},
    {"Minute Days", &HistoryOptions::m_minuteDays, HistoryOptions::kDays},
    {"Hour Days", &HistoryOptions::m_hourDays, HistoryOptions::kDays},
    {"Size Limit MB", &HistoryOptions::m_sizeLimitMb, HistoryOptions::kSizeLimitMb},
};

} // namespace

HistoryOptions HistoryOptions::Clamped() const
{
    HistoryOptions clamped = *this;
    for (const Number& number : kNumbers)
        clamped.*number.member = std::clamp(clamped.*number.member, number.range.minimum, number.range.maximum);
    return clamped;
}

HistoryOptions LoadHistoryOptions(const SettingsStore& store)
{
    HistoryOptions options;
    for (const Number& number : kNumbers)
        options.*number.member = store.ReadInt(kHistorySection, QString::fromLatin1(number.name), options.*number.member);
    return options.Clamped();
}

bool SaveHistoryOptions(SettingsStore& store, const HistoryOptions& options)
{
    const HistoryOptions clamped = options.Clamped();
    SettingsStore::Batch batch(store);
    bool ok = true;
    // The write stands before "&& ok" so that one refused value does not keep the later ones from
    // being tried.
    for (const Number& number : kNumbers)
        ok = store.WriteInt(kHistorySection, QString::fromLatin1(number.name), clamped.*number.member) && ok;
    return ok;
}
