/*
 * Loads and saves the address family preference as a number; loading, saving and the import rule
 * all go through FromStored, so they agree on what is valid.
 */
#include "settings/AddressFamilySetting.h"

#include "settings/SettingsStore.h"
#include "settings/StoredValueRules.h"

namespace {
const QString kAddressFamily = QStringLiteral("Address Family");
} // namespace

AddressFamilyPreference AddressFamilySetting::FromStored(int stored)
{
    // The range is tested before the cast: -1 and kAddressFamilyPreferenceCount itself both give
    // kDefault.
    return stored >= 0 && stored < kAddressFamilyPreferenceCount ? AddressFamilyPreference(stored) : kDefault;
}

AddressFamilyPreference AddressFamilySetting::Load(const SettingsStore& store)
{
    return FromStored(store.ReadInt(kNetworkSection, kAddressFamily, int(kDefault)));
}

bool AddressFamilySetting::Save(SettingsStore& store, AddressFamilyPreference preference)
{
    return store.WriteInt(kNetworkSection, kAddressFamily, int(FromStored(int(preference))));
}

QList<StoredNumberRule> AddressFamilySetting::NumberRules()
{
    return {{kNetworkSection, kAddressFamily, int(kDefault),
             [](const SettingsStore&, int stored) { return int(FromStored(stored)); }}};
}
