/*
 * Decides at start whether the stored window layout stays in force, by comparing the stored
 * product version and then letting the caller's apply try the layout. Either check failing leads
 * to the same reset of both layout sections and the version.
 */
#include "settings/LayoutVersion.h"

#include "settings/SettingsStore.h"

namespace {

const QString kProductVersion = QStringLiteral("ProductVersion");

} // namespace

QString StoredLayoutVersion(const SettingsStore& store)
{
    return store.ReadText(StoreSection::Version, kProductVersion);
}

bool CheckLayoutVersion(SettingsStore& store, const WindowLayout& defaultLayout, const QString& version,
                        const std::function<bool(const WindowLayout&)>& apply)
{
    SettingsStore::Batch batch(store);
    if (StoredLayoutVersion(store) == version) {
        const std::optional<WindowLayout> stored = ReadWindowLayout(store, StoreSection::Workspace);
        if (stored && apply(*stored)) {
            // A recovery layout that is missing or unreadable also compares unequal to the default
            // and is written anew; an equal one costs no write.
            if (ReadWindowLayout(store, StoreSection::GuiRecovery) != defaultLayout)
                WriteWindowLayout(store, StoreSection::GuiRecovery, defaultLayout);
            return true;
        }
    }
    store.DeleteSection(StoreSection::Workspace);
    store.DeleteSection(StoreSection::GuiRecovery);
    store.WriteText(StoreSection::Version, kProductVersion, version);
    WriteWindowLayout(store, StoreSection::GuiRecovery, defaultLayout);
    WriteWindowLayout(store, StoreSection::Workspace, defaultLayout);
    return false;
}
