#pragma once
// The guard of the stored window layout: the section "Version" names the product
// version that wrote "Workspace" and "GUIRecovery". A layout of another version,
// or one that cannot be applied, is replaced by the program's default layout.
#include "settings/WindowLayout.h"

#include <functional>

class SettingsStore;

// The version text kept in "Version" / "ProductVersion"; empty when missing.
QString StoredLayoutVersion(const SettingsStore& store);

// True when the stored version is `version` and `apply` took the layout stored
// under "Workspace": that layout stays in force. Otherwise "Workspace" and
// "GUIRecovery" are emptied, "Version" gets `version`, both layout sections get
// defaultLayout, and false comes back (apply was not given anything then, or
// refused what it was given). "GUIRecovery" always ends up holding defaultLayout.
bool CheckLayoutVersion(SettingsStore& store, const WindowLayout& defaultLayout, const QString& version,
                        const std::function<bool(const WindowLayout&)>& apply);
