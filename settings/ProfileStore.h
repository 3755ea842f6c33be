#pragma once
// Where the profiles and the Profile Manager's column widths are kept: section
// "Host Names/IP Addresses" (value name = profile name, value = host) and the
// values "ProfNameCol" and "IPDNSCol" of section "Screen". Names of any length and
// any characters are stored as they are.
#include "settings/Profile.h"

#include <QList>

class SettingsStore;

class ProfileStore
{
public:
    static constexpr int kDefaultColumnWidth = 150;

    explicit ProfileStore(SettingsStore& store) : m_store(store) {}

    // Every stored profile, in the store's order of value names.
    QList<Profile> Load() const;
    // Creates or replaces the value; false when the store refused it.
    bool Write(const Profile& profile);
    // False when the value was missing or the store refused.
    bool Remove(const QString& name);
    // The new value is written before the old one goes, so that a failed write
    // loses nothing; the old one stays when the new one could not be written.
    bool Rename(const QString& oldName, const Profile& renamed);

    // Width of column 0 (profile name) or 1 (host).
    int ColumnWidth(int column) const;
    bool WriteColumnWidths(int nameWidth, int hostWidth);

private:
    SettingsStore& m_store;
};
