/*
 * Collects the settings that fit no other pane and passes commands on as signals. The pane itself
 * changes only option values and its own controls; sorting profiles, resetting the windows, export
 * and import are left to whoever receives the signals. The sort handlers store their choice first
 * and then request a sort if Autosort is on. The export directory is set as the home directory
 * early in the constructor, because the import button's state and both transfer tooltips depend on
 * it.
 */
#include "shell/KvoOtherOptionsPaneDialog.h"

#include "resources/StringTable.h"
#include "settings/COptionState.h"
#include "settings/ExportFile.h"
#include "shell/KvoPaneToolTip.h"
#include "shell/OptionPaneIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CKvoOtherOptionsPaneDialog::CKvoOtherOptionsPaneDialog(COptionState& options, QWidget* parent)
    : CKvoOptionsPaneDialog(kPaneOtherOptions, kStrOtherOptionsPane, options, parent)
{
    setObjectName(QStringLiteral("OtherOptionsPane"));
    // The export file lives in the user's data folder, not beside the program.
    SetHomeDirectory(ExportDirectory());
    const Options shown = options.Snapshot();

    QGroupBox* profiles = MakeGroup(kIdcProfileGroup, QStringLiteral("Profile Manager"));
    auto* profileGrid = new QGridLayout(profiles);
    // No member is passed, because OnAutoSortClicked inverts the option itself; passing one as
    // well would invert it twice per click.
    QCheckBox* autoSort = MakeCheckBox(kIdcAutoSort, QStringLiteral("Autosort:"), shown.m_autoSort);
    connect(autoSort, &QCheckBox::clicked, this, &CKvoOtherOptionsPaneDialog::OnAutoSortClicked);
    // Both buttons end up in the same group box, and sibling radio buttons exclude each other in
    // Qt, so no QButtonGroup is needed. A stored sort column of 1 selects the host button and
    // other values the name button.
    m_byName = new QRadioButton(QStringLiteral("By: Profile Name:"), this);
    m_byHost = new QRadioButton(QStringLiteral("IP Addr/DNS Name:"), this);
    Register(kIdcSortByName, m_byName);
    Register(kIdcSortByHost, m_byHost);
    (shown.m_radioSort == 1 ? m_byHost : m_byName)->setChecked(true);
    // The sort column can be chosen only while Autosort is on; OnAutoSortClicked keeps this up
    // after each click.
    m_byName->setEnabled(shown.m_autoSort);
    m_byHost->setEnabled(shown.m_autoSort);
    // The clicked signal comes even when the button is already checked, so clicking the shown
    // column again stores it and repeats the sort.
    connect(m_byName, &QRadioButton::clicked, this, [this] { OnSortRadioClicked(0); });
    connect(m_byHost, &QRadioButton::clicked, this, [this] { OnSortRadioClicked(1); });
    profileGrid->addWidget(autoSort, 0, 0, 1, 2, Qt::AlignLeft);
    profileGrid->addWidget(m_byName, 1, 0, Qt::AlignLeft);
    profileGrid->addWidget(m_byHost, 1, 1, Qt::AlignLeft);
    // Read when a profile is deleted; no handler.
    profileGrid->addWidget(MakeCheckBox(kIdcWarnCurrent, QStringLiteral("Warn Before Deleting Profile:"),
                                        shown.m_warnCurrent),
                           2, 0, 1, 2, Qt::AlignLeft);

    QGroupBox* startup = MakeGroup(kIdcStartupGroup, QStringLiteral("Startup"));
    auto* startupGrid = new QGridLayout(startup);
    // Both are used at the next start; no handler.
    startupGrid->addWidget(MakeCheckBox(kIdcStartTask, QStringLiteral("Send to System Tray:"),
                                        shown.m_startTask),
                           0, 0, Qt::AlignLeft);
    startupGrid->addWidget(MakeCheckBox(kIdcStartIsp, QStringLiteral("Start ISPinger:"), shown.m_startIsp),
                           1, 0, Qt::AlignLeft);
    m_resetGui = new QPushButton(QStringLiteral("Reset GUI"), this);
    Register(kIdcResetGui, m_resetGui);
    // Signal joined to signal: the pane adds no step of its own, and the same holds for the
    // export, import and history buttons.
    connect(m_resetGui, &QPushButton::clicked, this, &CKvoOtherOptionsPaneDialog::resetGuiRequested);
    startupGrid->addWidget(m_resetGui, 0, 1, 2, 1, Qt::AlignVCenter);

    QGroupBox* resources = MakeGroup(kIdcResourceGroup, QStringLiteral("Resource Management"));
    auto* resourceGrid = new QGridLayout(resources);
    // The base class handles the rest of these rows: spin range, length limit, correction and
    // storing the value.
    AddNumberRow(resourceGrid, 0, QStringLiteral("Purge Results Text At:"), kIdcPurgeStatus,
                 kIdcPurgeStatusSpin, u"PurgeStatus", &Options::m_purgeStatus, shown.m_purgeStatus,
                 kIdcPurgeStatusUnit, QStringLiteral("Mb"));
    AddNumberRow(resourceGrid, 1, QStringLiteral("Purge Log At:"), kIdcPurgeLog, kIdcPurgeLogSpin,
                 u"PurgeLog", &Options::m_purgeLog, shown.m_purgeLog, kIdcPurgeLogUnit,
                 QStringLiteral("Mb"));

    QGroupBox* transfer = MakeGroup(kIdcExportGroup, QStringLiteral("Export/Import Settings"));
    auto* transferRow = new QHBoxLayout(transfer);
    m_export = new QPushButton(QStringLiteral("Export Settings"), this);
    m_import = new QPushButton(QStringLiteral("Import Settings"), this);
    Register(kIdcExportSettings, m_export);
    Register(kIdcImportSettings, m_import);
    // Looks in the home directory set above, so it must come after that call. The state is taken
    // once; when the file appears or goes away later, SetImportEnabled has to be called.
    m_import->setEnabled(ExportFileExists());
    connect(m_export, &QPushButton::clicked, this, &CKvoOtherOptionsPaneDialog::exportSettingsRequested);
    connect(m_import, &QPushButton::clicked, this, &CKvoOtherOptionsPaneDialog::importSettingsRequested);
    transferRow->addWidget(m_export);
    transferRow->addWidget(m_import);
    // The history's limits live in a section of their own, edited in a dialog.
    m_history = new QPushButton(QStringLiteral("History..."), this);
    // This button has no id and is not registered, so SetToolTipText could not find it; the tip is
    // set on the widget directly.
    m_history->setToolTip(QStringLiteral("How long the history of the monitoring runs is kept, and its size"));
    connect(m_history, &QPushButton::clicked, this, &CKvoOtherOptionsPaneDialog::historyOptionsRequested);
    transferRow->addWidget(m_history);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(profiles);
    layout->addWidget(startup);
    layout->addWidget(resources);
    layout->addWidget(transfer);
    layout->addStretch(1);

    SetToolTipText(kIdcExportSettings, QStringLiteral("Export Korvex's settings to a file."));
    SetToolTipText(kIdcImportSettings, QStringLiteral("Import Korvex's settings from an import file."));
    // Both name the export file's state and place at the moment they are shown.
    ToolTip()->SetTextFunction(m_export, [this] { return ExportToolTip(); });
    ToolTip()->SetTextFunction(m_import, [this] { return ImportToolTip(); });
    SetToolTipText(kIdcResetGui, QStringLiteral("Reset the user interface to it's original configuration."));
    SetToolTipText(kIdcPurgeStatus,
                   QStringLiteral("Clear all text in the 'Results' window.\nRange is 1 - 5 Megabytes."));
    SetToolTipText(kIdcPurgeLog, QStringLiteral("Clear all text in the Log.\nRange is 1 - 99 Megabytes."));
    SetToolTipText(kIdcStartTask, QStringLiteral("When Korvex is started, send it directly to the System Tray."));
    SetToolTipText(kIdcStartIsp, QStringLiteral("When Korvex is started, start ISPinger automatically."));
    SetToolTipText(kIdcAutoSort, QStringLiteral("Automatically sort the Profile Manager by\n Profile Name or "
                                                "IP Address/DNS Name."));
    SetToolTipText(kIdcWarnCurrent, QStringLiteral("Should Korvex seek confirmation before you delete\n a "
                                                   "profile from the Profile Manager?"));
}

// Inverts the option and copies out what the rest needs in the same Update, so flag and column
// belong together. With Autosort off and column 1 stored, a click turns it on, enables both radio
// buttons and requests a sort by host. Turning it off only disables the buttons; the profiles keep
// their order.
void CKvoOtherOptionsPaneDialog::OnAutoSortClicked()
{
    bool nowOn = false;
    int column = 0;
    // The locals are captured by reference and read right after, which relies on Update running
    // the lambda before it returns.
    m_options.Update([&](Options& o) {
        o.m_autoSort = !o.m_autoSort;
        nowOn = o.m_autoSort;
        column = o.m_radioSort;
    });
    m_byName->setEnabled(nowOn);
    m_byHost->setEnabled(nowOn);
    // Sent after Update has finished, so a receiver that reads the options finds the new values.
    if (nowOn)
        emit sortProfilesRequested(column);
}

// The column is stored in any case and is used the next time Autosort is switched on. Whether to
// sort now is read from the option, not from the check box.
void CKvoOtherOptionsPaneDialog::OnSortRadioClicked(int column)
{
    bool autoSort = false;
    m_options.Update([&](Options& o) {
        o.m_radioSort = column;
        autoSort = o.m_autoSort;
    });
    if (autoSort)
        emit sortProfilesRequested(column);
}

// Reads the check box and not the option: no handler here writes a click back to the option state,
// so only the box knows the user's latest choice.
bool CKvoOtherOptionsPaneDialog::WarnBeforeDeleting() const
{
    return IsChecked(kIdcWarnCurrent);
}

// Checking a button in code sends no clicked signal, so OnSortRadioClicked does not run. If column
// 0 is stored and this shows 1, switching Autosort on still requests column 0 until the user
// clicks a radio button. Columns other than 1 show as the name button.
void CKvoOtherOptionsPaneDialog::ShowSortColumn(int column)
{
    (column == 1 ? m_byHost : m_byName)->setChecked(true);
}

void CKvoOtherOptionsPaneDialog::SetResetGuiEnabled(bool enabled)
{
    m_resetGui->setEnabled(enabled);
}

void CKvoOtherOptionsPaneDialog::SetExportEnabled(bool enabled)
{
    m_export->setEnabled(enabled);
}

// The enabled state also picks the text in ImportToolTip, so the caller should set it to match
// ExportFileExists.
void CKvoOtherOptionsPaneDialog::SetImportEnabled(bool enabled)
{
    m_import->setEnabled(enabled);
}

bool CKvoOtherOptionsPaneDialog::ExportFileExists() const
{
    // The leading :: calls the free function; without it the name would mean this method, which
    // takes no argument.
    return ::ExportFileExists(HomeDirectory());
}

QString CKvoOtherOptionsPaneDialog::ExportToolTip() const
{
    // Both texts need the %1, since the directory is filled in after one of them has been chosen.
    // An existing file adds the notice that it will be deleted.
    const QString text = ExportFileExists()
        ? QStringLiteral("Delete the current export file and export Korvex's settings to the file "
                         "KorvexExport.kvx.\nThis file will be placed in the Korvex home directory...\n%1")
        : QStringLiteral("Export Korvex's settings to the file KorvexExport.kvx.\nThis file will be "
                         "placed in the Korvex home directory...\n%1");
    return text.arg(HomeDirectory());
}

QString CKvoOtherOptionsPaneDialog::ImportToolTip() const
{
    // Goes by the button and not by the file, so the tip agrees with what a click can do even if
    // the file has changed since the state was set.
    if (m_import->isEnabled())
        return QStringLiteral("Import Korvex's settings.");
    return QStringLiteral("There is no import file KorvexExport.kvx\n in the Korvex home directory...\n%1")
        .arg(HomeDirectory());
}
