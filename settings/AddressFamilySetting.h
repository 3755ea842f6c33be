#pragma once
// The "Address family" of name lookups, in a store section of its own ("Network",
// value "Address Family"): which addresses of a name the runs use, and in which
// order. A value the program does not know reads as the default, IPv4 first, which
// gives the addresses and rows of a program that knew only IPv4.
#include "platform/HostLookup.h"

#include <QList>
#include <QString>

class SettingsStore;
struct StoredNumberRule;

inline const QString kNetworkSection = QStringLiteral("Network");

class AddressFamilySetting {
public:
    static constexpr AddressFamilyPreference kDefault = AddressFamilyPreference::IPv4First;

    static AddressFamilyPreference FromStored(int stored);
    static AddressFamilyPreference Load(const SettingsStore& store);
    // False when the store refuses.
    static bool Save(SettingsStore& store, AddressFamilyPreference preference);
    // The value as Load uses it, for an import's corrections.
    static QList<StoredNumberRule> NumberRules();
};
