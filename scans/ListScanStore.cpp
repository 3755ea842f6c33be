/*
 * Keeps a list of addresses in one section of the settings store, which holds all the state.
 */
#include "scans/ListScanStore.h"

#include "settings/SettingsStore.h"

QStringList LoadListScanAddresses(const SettingsStore& store)
{
    QStringList addresses;
    for (const QString& name : store.ValueNames(StoreSection::ListScanHosts))
        addresses << store.ReadText(StoreSection::ListScanHosts, name);
    return addresses;
}

bool StoreListScanAddress(SettingsStore& store, const QString& address)
{
    // Name and data are the same text, so an address read back by LoadListScanAddresses is also
    // the key to remove it.
    return store.WriteText(StoreSection::ListScanHosts, address, address);
}

bool RemoveListScanAddress(SettingsStore& store, const QString& address)
{
    return store.DeleteValue(StoreSection::ListScanHosts, address);
}
