/*
 * Moves a whole window layout between a struct and five values of one store section. Reading and
 * writing share the value names below, so a renamed one no longer finds what was stored under the
 * old name.
 */
#include "settings/WindowLayout.h"

#include "settings/SettingsStore.h"

namespace {

const QString kState = QStringLiteral("MainWindowState");
const QString kGeometry = QStringLiteral("MainWindowGeometry");
const QString kStatusBar = QStringLiteral("StatusBar");
const QString kOptionTabs = QStringLiteral("OptionTabs");
const QString kAccelerators = QStringLiteral("Accelerators");

} // namespace

std::optional<WindowLayout> ReadWindowLayout(const SettingsStore& store, const QString& section)
{
    WindowLayout layout;
    layout.m_state = store.ReadBinary(section, kState);
    // The window state alone decides whether a layout exists: without it the other four values are
    // ignored, and a layout written with an empty state reads back as nullopt.
    if (layout.m_state.isEmpty())
        return std::nullopt;
    layout.m_geometry = store.ReadBinary(section, kGeometry);
    layout.m_statusBar = store.ReadInt(section, kStatusBar, 1) != 0;
    layout.m_optionTabs = store.ReadText(section, kOptionTabs);
    layout.m_accelerators = store.ReadText(section, kAccelerators);
    return layout;
}

bool WriteWindowLayout(SettingsStore& store, const QString& section, const WindowLayout& layout)
{
    SettingsStore::Batch batch(store);
    bool ok = store.WriteBinary(section, kState, layout.m_state);
    // The write stands left of && so that it runs even after an earlier one was refused.
    ok = store.WriteBinary(section, kGeometry, layout.m_geometry) && ok;
    ok = store.WriteInt(section, kStatusBar, layout.m_statusBar ? 1 : 0) && ok;
    ok = store.WriteText(section, kOptionTabs, layout.m_optionTabs) && ok;
    ok = store.WriteText(section, kAccelerators, layout.m_accelerators) && ok;
    return ok;
}
