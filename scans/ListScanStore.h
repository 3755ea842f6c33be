#pragma once
// The ListScan address list in the settings store: section "ListScan\Hosts", one text
// value per address whose name and data are both the address as typed.
#include <QString>
#include <QStringList>

class SettingsStore;

// The data of every value of the section, in the store's order; a value without
// text gives an empty entry. Names of any length are read.
QStringList LoadListScanAddresses(const SettingsStore& store);
// False when the store refuses the value.
bool StoreListScanAddress(SettingsStore& store, const QString& address);
// False when there was no such value or the store refuses.
bool RemoveListScanAddress(SettingsStore& store, const QString& address);
