#pragma once
// One whole window layout as it is kept in a section of the store ("Workspace",
// "GUIRecovery"): docking and toolbars, window placement, status bar, option
// tabs and keys.
#include <QByteArray>
#include <QString>

#include <optional>

class SettingsStore;

struct WindowLayout
{
    QByteArray m_state;     // QMainWindow::saveState
    QByteArray m_geometry;  // QWidget::saveGeometry; empty: the window stays where it is
    bool m_statusBar = true;
    QString m_optionTabs;   // COptionsTabbedPane::SaveTabState
    QString m_accelerators; // CAcceleratorTable::Serialize

    bool operator==(const WindowLayout&) const = default;
};

// nullopt when the section holds no window state.
std::optional<WindowLayout> ReadWindowLayout(const SettingsStore& store, const QString& section);
// In one file write; false when the store refused.
bool WriteWindowLayout(SettingsStore& store, const QString& section, const WindowLayout& layout);
