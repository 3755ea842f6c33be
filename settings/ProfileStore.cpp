/*
 * Turns profiles and column widths into reads and writes of the settings store. It refers to that
 * store and caches nothing, so the store must outlive it and Load shows what the store holds at
 * that moment.
 */
#include "settings/ProfileStore.h"

#include "settings/SettingsStore.h"

namespace {

const QString kNameColumn = QStringLiteral("ProfNameCol");
const QString kHostColumn = QStringLiteral("IPDNSCol");

} // namespace

QList<Profile> ProfileStore::Load() const
{
    const QStringList names = m_store.ValueNames(StoreSection::Profiles);
    QList<Profile> profiles;
    profiles.reserve(names.size());
    for (const QString& name : names)
        profiles.append({name, m_store.ReadText(StoreSection::Profiles, name)});
    return profiles;
}

bool ProfileStore::Write(const Profile& profile)
{
    return m_store.WriteText(StoreSection::Profiles, profile.m_name, profile.m_host);
}

bool ProfileStore::Remove(const QString& name)
{
    return m_store.DeleteValue(StoreSection::Profiles, name);
}

bool ProfileStore::Rename(const QString& oldName, const Profile& renamed)
{
    if (!Write(renamed))
        return false;
    // With an unchanged name the write has already replaced the host, and removing would delete
    // the profile just written.
    if (oldName != renamed.m_name)
        Remove(oldName);
    return true;
}

int ProfileStore::ColumnWidth(int column) const
{
    const int width =
        m_store.ReadInt(StoreSection::Screen, column == 0 ? kNameColumn : kHostColumn, kDefaultColumnWidth);
    // A stored width of 0 or less counts as missing.
    return width > 0 ? width : kDefaultColumnWidth;
}

bool ProfileStore::WriteColumnWidths(int nameWidth, int hostWidth)
{
    SettingsStore::Batch batch(m_store);
    const bool name = m_store.WriteInt(StoreSection::Screen, kNameColumn, nameWidth);
    // The second write stands before the &&, so it runs even when the first failed.
    return m_store.WriteInt(StoreSection::Screen, kHostColumn, hostWidth) && name;
}
