/*
 * Checks the pane for profile sorting, startup, purge limits and settings export. Clicks and typed
 * text go in through numbered controls; results come back as option values, as signals for work
 * the pane leaves to its owner, or as the enabled state and tips of its controls. Sorting is the
 * part with most state: a check box, two radio buttons and a remembered column, where 0 stands for
 * the profile name and 1 for the address. Some check boxes do not write to the option state when
 * clicked.
 */
#include "support/QStringPrinter.h"
#include "OptionPaneTestSupport.h"
#include "settings/COptionState.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/OptionPaneIds.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The pane works on m_state and gets the temporary folder as its home directory, so the export
// file is looked for there. Both are declared before the pane and outlive it.
class OtherPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_pane.SetHomeDirectory(m_home.path() + "/");
        m_pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_pane));
    }
    Options State() const { return m_state.Snapshot(); }
    // The number must belong to an existing control, since the pointer is used unchecked.
    bool Enabled(int id) const { return m_pane.Control(id)->isEnabled(); }

    QTemporaryDir m_home;
    COptionState m_state;
    CKvoOtherOptionsPaneDialog m_pane{m_state};
};

TEST_F(OtherPane, ControlsAndCaptions)
{
    EXPECT_EQ(m_pane.windowTitle(), "Other Options");
    const struct { int id; const char* caption; } texts[] = {
        {1013, "Profile Manager"}, {1014, "Startup"}, {1001, "Resource Management"},
        {1031, "Export/Import Settings"}, {1050, "Autosort:"}, {1086, "By: Profile Name:"},
        {1087, "IP Addr/DNS Name:"}, {1082, "Warn Before Deleting Profile:"},
        {1107, "Send to System Tray:"}, {1108, "Start ISPinger:"}, {1003, "Reset GUI"},
        {473, "Export Settings"}, {474, "Import Settings"}, {1022, "Mb"}, {2500, "Mb"}};
    for (const auto& t : texts) {
        QWidget* control = m_pane.Control(t.id);
        ASSERT_NE(control, nullptr) << t.id;
        // The object name is the control number as text, which also lets tests find controls with
        // findChild().
        EXPECT_EQ(control->objectName(), QString::number(t.id));
        // Group boxes keep their caption in title(), buttons and labels in text(). Check boxes and
        // radio buttons are QAbstractButtons too. A control of another kind leaves this empty and
        // fails the comparison.
        QString caption;
        if (auto* group = qobject_cast<QGroupBox*>(control))
            caption = group->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            caption = button->text();
        else if (auto* label = qobject_cast<QLabel*>(control))
            caption = label->text();
        EXPECT_EQ(caption, t.caption) << t.id;
    }
    EXPECT_EQ(m_pane.BoxText(1002), "1");
    EXPECT_EQ(m_pane.BoxText(1020), "4");
    EXPECT_TRUE(m_pane.IsChecked(1082));
    EXPECT_TRUE(m_pane.IsChecked(1086));
    // The radios are disabled because Autosort is off at the start, although one of them is
    // already checked.
    EXPECT_FALSE(Enabled(1086));
    EXPECT_FALSE(Enabled(1087));
}

TEST_F(OtherPane, AutosortEnablesTheRadiosAndSortsWhenItBecomesOn)
{
    QSignalSpy sorts(&m_pane, &CKvoOtherOptionsPaneDialog::sortProfilesRequested);
    Click(m_pane, 1050);
    EXPECT_TRUE(State().m_autoSort);
    EXPECT_TRUE(Enabled(1086));
    EXPECT_TRUE(Enabled(1087));
    ASSERT_EQ(sorts.size(), 1);
    // takeFirst() also removes the signal from the spy, so each later size counts only what came
    // after it.
    EXPECT_EQ(sorts.takeFirst().at(0).toInt(), 0);

    Click(m_pane, 1087);
    EXPECT_EQ(State().m_radioSort, 1);
    ASSERT_EQ(sorts.size(), 1);
    EXPECT_EQ(sorts.takeFirst().at(0).toInt(), 1);

    Click(m_pane, 1050);
    EXPECT_FALSE(State().m_autoSort);
    EXPECT_FALSE(Enabled(1086));
    EXPECT_FALSE(Enabled(1087));
    // Switching Autosort off asks for no sorting.
    EXPECT_EQ(sorts.size(), 0);
    // Only "Sort" at load and the check box at save know about the shared box.
    EXPECT_FALSE(State().m_sort);

    // On again: sorted by the column chosen before.
    Click(m_pane, 1050);
    ASSERT_EQ(sorts.size(), 1);
    // Column 1 was chosen before Autosort went off, and it survives the time in which the radios
    // were disabled.
    EXPECT_EQ(sorts.takeFirst().at(0).toInt(), 1);
}

TEST_F(OtherPane, HeaderColumnShownInTheRadiosLeavesTheAutosortColumn)
{
    QSignalSpy sorts(&m_pane, &CKvoOtherOptionsPaneDialog::sortProfilesRequested);
    Click(m_pane, 1050);
    Click(m_pane, 1087);
    // One request came from switching Autosort on, the other from choosing the second radio.
    ASSERT_EQ(sorts.size(), 2);
    m_pane.ShowSortColumn(0);
    EXPECT_TRUE(m_pane.IsChecked(1086));
    EXPECT_FALSE(m_pane.IsChecked(1087));
    // Showing a column moves the radio mark only: the remembered column stays 1 and no sort is
    // requested.
    EXPECT_EQ(State().m_radioSort, 1);
    EXPECT_EQ(sorts.size(), 2);
    // A click on the shown radio makes it the Autosort column.
    Click(m_pane, 1086);
    EXPECT_EQ(State().m_radioSort, 0);
    ASSERT_EQ(sorts.size(), 3);
    EXPECT_EQ(sorts.at(2).at(0).toInt(), 0);
}

TEST_F(OtherPane, BoxesWithoutHandlerLeaveTheOptionStateAlone)
{
    for (int id : {1082, 1107, 1108}) {
        // Read first because the boxes do not all need the same starting state; what counts is
        // that a click inverts it.
        const bool shown = m_pane.IsChecked(id);
        Click(m_pane, id);
        EXPECT_EQ(m_pane.IsChecked(id), !shown) << id;
    }
    // Equal to default options: none of the three clicks has reached the state.
    EXPECT_EQ(State(), Options());
    // This reads the check box itself, which started checked and was cleared by the click on 1082.
    EXPECT_FALSE(m_pane.WarnBeforeDeleting());
}

TEST_F(OtherPane, PurgeLimitsAreCorrected)
{
    // The member pointer lets one loop check both limits. Box 1002 takes 1 to 5 and one digit, box
    // 1020 takes 1 to 99. So 9 is lowered to 5, whereas 34 ends as 3 because its second digit is
    // refused.
    const struct { int id; const char* typed; const char* shown; int Options::* member; int value; } cases[] = {
        {1002, "9", "5", &Options::m_purgeStatus, 5},
        {1002, "0", "1", &Options::m_purgeStatus, 1},
        {1002, "34", "3", &Options::m_purgeStatus, 3},  // limit 1
        {1020, "0", "1", &Options::m_purgeLog, 1},
        {1020, "75", "75", &Options::m_purgeLog, 75},
    };
    for (const auto& c : cases) {
        TypeOver(m_pane.Control(c.id), c.typed);
        EXPECT_EQ(m_pane.BoxText(c.id), c.shown) << c.id << " typed " << c.typed;
        EXPECT_EQ(State().*c.member, c.value) << c.id << " typed " << c.typed;
    }
    // Program text is not held to two digits, so 150 arrives whole and is lowered to 99.
    m_pane.SetBoxText(1020, "150");
    EXPECT_EQ(m_pane.BoxText(1020), "99");
    EXPECT_EQ(State().m_purgeLog, 99);
}

TEST_F(OtherPane, CommandButtonsSignalAndTakeTheirEnabledState)
{
    QSignalSpy reset(&m_pane, &CKvoOtherOptionsPaneDialog::resetGuiRequested);
    QSignalSpy exportSpy(&m_pane, &CKvoOtherOptionsPaneDialog::exportSettingsRequested);
    QSignalSpy importSpy(&m_pane, &CKvoOtherOptionsPaneDialog::importSettingsRequested);
    // Import is enabled explicitly, so that its click counts whatever state the button starts in.
    m_pane.SetImportEnabled(true);
    Click(m_pane, 1003);
    Click(m_pane, 473);
    Click(m_pane, 474);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(exportSpy.size(), 1);
    EXPECT_EQ(importSpy.size(), 1);

    m_pane.SetResetGuiEnabled(false);
    m_pane.SetExportEnabled(false);
    m_pane.SetImportEnabled(false);
    Click(m_pane, 1003);
    Click(m_pane, 473);
    Click(m_pane, 474);
    // Still the three signals from above: clicks on the disabled buttons add none.
    EXPECT_EQ(reset.size() + exportSpy.size() + importSpy.size(), 3);
}

TEST_F(OtherPane, ExportAndImportToolTipsFollowTheExportFile)
{
    const QString home = m_home.path() + "/";
    EXPECT_FALSE(m_pane.ExportFileExists());
    // The pane does not enable Import by itself here; the test passes on whether the file exists,
    // and does so again after creating it.
    m_pane.SetImportEnabled(m_pane.ExportFileExists());
    EXPECT_EQ(m_pane.ToolTipText(473),
              "Export Korvex's settings to the file KorvexExport.kvx.\nThis file will be placed in the Korvex "
              "home directory...\n" + home);
    EXPECT_EQ(m_pane.ToolTipText(474),
              "There is no import file KorvexExport.kvx\n in the Korvex home directory...\n" + home);
    // The Import button is disabled at this point and must still show why.
    EXPECT_EQ(ShowToolTip(m_pane.Control(474)), CKvoPaneToolTip::TipMarkup(m_pane.ToolTipText(474)));

    // An empty file is enough, because only its existence is checked. From then on the export tip
    // announces that the current file will be deleted.
    QFile file(home + "KorvexExport.kvx");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(m_pane.ExportFileExists());
    m_pane.SetImportEnabled(m_pane.ExportFileExists());
    EXPECT_EQ(m_pane.ToolTipText(473),
              "Delete the current export file and export Korvex's settings to the file KorvexExport.kvx.\nThis "
              "file will be placed in the Korvex home directory...\n" + home);
    EXPECT_EQ(m_pane.ToolTipText(474), "Import Korvex's settings.");
    EXPECT_EQ(ShowToolTip(m_pane.Control(473)), CKvoPaneToolTip::TipMarkup(m_pane.ToolTipText(473)));
}

TEST_F(OtherPane, StaticToolTips)
{
    // These texts are read with the pane as it starts, without any option or file being changed
    // first.
    const struct { int id; const char* text; } cases[] = {
        {1003, "Reset the user interface to it's original configuration."},
        {1002, "Clear all text in the 'Results' window.\nRange is 1 - 5 Megabytes."},
        {1020, "Clear all text in the Log.\nRange is 1 - 99 Megabytes."},
        {1050, "Automatically sort the Profile Manager by\n Profile Name or IP Address/DNS Name."},
        {1082, "Should Korvex seek confirmation before you delete\n a profile from the Profile Manager?"},
        {1107, "When Korvex is started, send it directly to the System Tray."},
        {1108, "When Korvex is started, start ISPinger automatically."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_pane.ToolTipText(c.id), c.text) << c.id;
}

}  // namespace
