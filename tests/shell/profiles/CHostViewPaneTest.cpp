// The Profile Manager pane in the real main window, driven through its commands,
// its list and the Hosts toolbar's boxes.
#include "shell/profiles/CHostViewPane.h"

#include "probes/CommandIds.h"
#include "shell/profiles/CViewListCtrl.h"
#include "settings/ProfileStore.h"
#include "shell/FrameTestSupport.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/OptionPaneFactories.h"
#include "shell/OptionPaneIds.h"
#include "support/ModalDriver.h"
#include "support/ReadOnlyPath.h"
#include "support/QStringPrinter.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QAbstractButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>

namespace {

// Settings section that holds the profiles, with the name as key and the host as value. Tests seed
// it before Make, so that the pane finds the profiles when it loads.
const QString kProfiles = QStringLiteral("Host Names/IP Addresses");

// Fixture for tests that need the pane inside a running main window. The helpers use m_frame and
// m_pane without checking them, so a test has to call Make first and stop if it fails.
class ProfilePaneTest : public FrameTest {
protected:
    // Gives null both when no window comes up and when the dock holds something other than a
    // CHostViewPane, so ASSERT_TRUE(Make()) covers either failure before a helper can use a null
    // pointer.
    CMainFrame* Make()
    {
        CMainFrame::PaneFactories panes;
        AddOptionPaneFactories(panes);
        // The frame calls this factory while it is being built, and Make then reads the pane back
        // from the dock. The test never creates a pane of its own beside the window's.
        panes.profileManager = [](CMainFrame& frame) -> QWidget* { return new CHostViewPane(frame); };
        m_frame = MakeActiveFrame(std::move(panes));
        if (m_frame)
            m_pane = qobject_cast<CHostViewPane*>(m_frame->ProfileManagerDock()->widget());
        return m_pane ? m_frame : nullptr;
    }

    // Puts a name and a host into the toolbar's boxes. What the profile commands do depends on
    // these texts, so the command states are refreshed before a test reads a label or executes
    // anything.
    void Fields(const QString& name, const QString& host)
    {
        m_frame->ProfileNameBox()->setText(name);
        m_frame->HostEdit()->setText(host);
        m_frame->RefreshCommandStates();
    }
    QStringList Rows() const
    {
        QStringList rows;
        for (const Profile& p : m_pane->Model().Rows())
            rows << p.m_name + "=" + p.m_host;
        return rows;
    }
    // Loads through a new ProfileStore, so the result is what the settings hold rather than what
    // the pane remembers. The order is the store's own, by code unit of the name, not the order on
    // screen.
    QStringList Stored() const
    {
        QStringList rows;
        for (const Profile& p : ProfileStore(*m_store).Load())
            rows << p.m_name + "=" + p.m_host;
        return rows;
    }
    // The row that is both current and selected. A row that has only the focus gives -1, and so
    // does an empty list, whose current index is invalid.
    int CurrentRow() const
    {
        const QModelIndex current = m_pane->List()->currentIndex();
        const bool selected = m_pane->List()->selectionModel()->isRowSelected(current.row(), QModelIndex());
        return current.isValid() && selected ? current.row() : -1;
    }
    QString FieldsText() const { return m_frame->ProfileNameBox()->text() + "/" + m_frame->HostEdit()->text(); }
    CKvoOtherOptionsPaneDialog* Other() const { return m_frame->OptionPaneDialogs().m_other; }
    // Writes the two sort options straight into the option state. Column 0 sorts by name and 1 by
    // host, the same numbers that SortProfiles takes.
    void SetAutoSort(bool on, int column)
    {
        m_frame->OptionState().Update([&](Options& o) {
            o.m_autoSort = on;
            o.m_radioSort = column;
        });
    }
    // The editor of a name, opened as F2 opens it.
    QLineEdit* EditName(int row)
    {
        // Editors of earlier edits go only when the event loop lets them.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // F2 edits the current cell, so the name cell of the wanted row is made current before the
        // key is sent.
        m_pane->List()->setFocus();
        m_pane->List()->setCurrentIndex(m_pane->Model().index(row, 0));
        QTest::keyClick(m_pane->List(), Qt::Key_F2);
        // Qt's item views make their editors children of the viewport. Anything but exactly one
        // line edit gives null, so a leftover from an earlier edit cannot be taken for the new
        // editor.
        const QList<QLineEdit*> editors = m_pane->List()->viewport()->findChildren<QLineEdit*>();
        return editors.size() == 1 ? editors.first() : nullptr;
    }
    // Enter in the editor: the list takes the text once the event loop turns.
    static void Commit(QLineEdit* editor)
    {
        // The view may delete the editor while the wait runs. The guarded pointer turns null then,
        // where a plain one would be left dangling.
        QPointer<QLineEdit> watched(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(WaitUntil([&] { return watched.isNull() || !watched->isVisible(); }, 5000));
        // One more turn of the event loop lets work that was queued while the editor closed take
        // place before the caller compares rows.
        QApplication::processEvents();
    }

    // Both pointers are set by Make. A test that opens a second window has to call Make again
    // before it uses them, since they still point to the first.
    CMainFrame* m_frame = nullptr;
    CHostViewPane* m_pane = nullptr;
};

} // namespace

// The name is looked up first, with case: an unknown one means Add. For a known name the host
// decides, the stored one meaning Delete and a different one Update. The commands are enabled only
// when both boxes have text, so "Router" with an empty host reads Update but is disabled.
TEST_F(ProfilePaneTest, EachPlaceShowsTheModeOfTheTwoFields)
{
    m_store->WriteText(kProfiles, "Router", "10.0.0.1");
    ASSERT_TRUE(Make());
    QAction* hostsButton = m_frame->Commands().Elements(ID_ADD_PROFILE).value(0);
    QAction* menuItem = nullptr;
    // The menu command can have several elements. The one wanted here is the item that sits in the
    // menu shared by the docks.
    for (QAction* a : m_frame->Commands().Elements(ID_MENU_ADD_PROFILE))
        if (m_frame->DockContextMenu()->actions().contains(a))
            menuItem = a;
    QAction* paneButton = m_pane->PaneButton();
    ASSERT_TRUE(hostsButton && menuItem && paneButton);
    EXPECT_EQ(m_frame->ProfileManagerDock()->windowTitle(), "Profile Manager");

    const struct {
        const char* name;
        const char* host;
        bool enabled;
        const char* toolbar;
        const char* menu;
        const char* pane;
        ProfileAction action;
    } cases[] = {
        {"", "", false, "      Add Profile      ", "Add Profile", "Add Profile", ProfileAction::Add},
        {"Lab", "", false, "      Add Profile      ", "Add Profile", "Add Profile", ProfileAction::Add},
        {"Lab", "lab.example", true, "      Add Profile      ", "Add Profile", "Add Profile", ProfileAction::Add},
        {"Router", "10.0.0.2", true, "    Update Profile    ", "Update Pro&file", "Update Profile",
         ProfileAction::Update},
        {"Router", "10.0.0.1", true, "    Delete Profile    ", "Delete Pro&file", "Delete Profile",
         ProfileAction::Delete},
        {"router", "10.0.0.1", true, "      Add Profile      ", "Add Profile", "Add Profile", ProfileAction::Add},
        {"Router", "", false, "    Update Profile    ", "Update Pro&file", "Update Profile",
         ProfileAction::Update},
    };
    for (const auto& c : cases) {
        Fields(c.name, c.host);
        // The menu is not opened in this test, so its items are brought up to date by hand, with
        // the list as the widget they are for.
        m_frame->Commands().UpdateElements(m_frame->DockContextMenu()->actions(), m_pane->List());
        const std::string label = std::string(c.name) + "/" + c.host;
        EXPECT_EQ(hostsButton->isEnabled(), c.enabled) << label;
        EXPECT_EQ(hostsButton->iconText(), c.toolbar) << label;
        EXPECT_EQ(menuItem->isEnabled(), c.enabled) << label;
        EXPECT_EQ(menuItem->text(), c.menu) << label;
        EXPECT_EQ(paneButton->isEnabled(), c.enabled) << label;
        EXPECT_EQ(paneButton->iconText(), c.pane) << label;
        EXPECT_EQ(paneButton->toolTip(), ProfileModeTip(c.action)) << label;
        EXPECT_FALSE(paneButton->icon().isNull()) << label;
        // A disabled command does nothing from any place.
        if (!c.enabled) {
            EXPECT_FALSE(m_frame->Commands().Execute(ID_PROFILE_PANE_BUTTON)) << label;
        }
    }
    // The loop only looks at states and tries disabled commands, so the seeded profile must still
    // be the one row.
    EXPECT_EQ(Rows(), QStringList{"Router=10.0.0.1"});
}

// The steps build on each other: each starts from the rows the one before left behind. The three
// command ids are mixed on purpose, since the two boxes and not the place of the click decide
// between add, update and delete.
TEST_F(ProfilePaneTest, AddUpdateDeleteFromEveryPlace)
{
    ASSERT_TRUE(Make());
    // With the warning on, a delete step would open a modal box, and this test has no driver to
    // answer it.
    Other()->SetChecked(kIdcWarnCurrent, false);
    const struct {
        const char* name;
        const char* host;
        int command;
        QStringList rows;
        int current;     // focused and selected row, -1 for none
        QString fields;  // the two boxes afterwards
    } steps[] = {
        {"Router", "10.0.0.1", ID_ADD_PROFILE, {"Router=10.0.0.1"}, 0, "Router/10.0.0.1"},
        {"Lab", "lab.example", ID_MENU_ADD_PROFILE, {"Lab=lab.example", "Router=10.0.0.1"}, 0, "Lab/lab.example"},
        // An update moves the profile to the top.
        {"Router", "10.0.0.2", ID_PROFILE_PANE_BUTTON, {"Router=10.0.0.2", "Lab=lab.example"}, 0,
         "Router/10.0.0.2"},
        {"router", "x", ID_ADD_PROFILE, {"router=x", "Router=10.0.0.2", "Lab=lab.example"}, 0, "router/x"},
        // Deleting the bottom row selects the top one and copies it into the boxes.
        {"Lab", "lab.example", ID_ADD_PROFILE, {"router=x", "Router=10.0.0.2"}, 0, "router/x"},
        {"router", "x", ID_MENU_ADD_PROFILE, {"Router=10.0.0.2"}, 0, "Router/10.0.0.2"},
        // Deleting the only row leaves the boxes as they were.
        {"Router", "10.0.0.2", ID_PROFILE_PANE_BUTTON, {}, -1, "Router/10.0.0.2"},
    };
    for (const auto& s : steps) {
        const std::string label = std::string(s.name) + "/" + s.host;
        Fields(s.name, s.host);
        ASSERT_TRUE(m_frame->Commands().Execute(s.command)) << label;
        EXPECT_EQ(Rows(), s.rows) << label;
        EXPECT_EQ(CurrentRow(), s.current) << label;
        EXPECT_EQ(FieldsText(), s.fields) << label;
        QStringList stored = s.rows;
        // The expected rows are in screen order while Stored gives code-unit order, so they are
        // sorted first. After the fourth step router, Router, Lab becomes Lab, Router, router,
        // capitals coming before small letters.
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(Stored(), stored) << label;
        // The list ends up with the keyboard focus whichever of the three commands ran.
        EXPECT_TRUE(m_pane->List()->hasFocus()) << label;
    }

    // Ctrl+F from the pane is the same command.
    Fields("Key", "key.example");
    m_pane->List()->setFocus();
    QTest::keyClick(m_pane->List(), Qt::Key_F, Qt::ControlModifier);
    // The steps above ended with an empty list, so the new profile is the only row.
    EXPECT_EQ(Rows(), QStringList{"Key=key.example"});
}

TEST_F(ProfilePaneTest, AProfileTooLongToStoreIsRefusedNotShown)
{
    ASSERT_TRUE(Make());
    // Answers the modal boxes that open while it lives and records their title and text. Without
    // it the command would wait inside the box.
    ModalDriver driver;
    // The name alone is long enough to be refused; the host is a single letter.
    Fields(QString(20000, QChar(0x263A)), "h");
    ASSERT_TRUE(m_frame->Commands().Execute(ID_ADD_PROFILE));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Profile Manager");
    EXPECT_EQ(driver.seen()[0].text, "This profile cannot be stored: its name and host are too long.");
    // A refused profile must leave no trace on either side, unlike one that is merely not saved,
    // which stays on screen.
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_TRUE(Stored().isEmpty());
}

// A profile that the store cannot save still shows, and the user is told once why
// it will not be kept.
TEST_F(ProfilePaneTest, AProfileThatCannotBeSavedIsToldOnce)
{
    ASSERT_TRUE(Make());
    // The file is made read-only after the window is up, so the two adds below are what meets the
    // failure.
    ReadOnlyPath readOnly(m_store->FilePath());
    if (!readOnly.ok())
        GTEST_SKIP() << "the settings file cannot be made read-only here";
    ModalDriver driver;
    // Both adds fail to save, yet a single box is expected: the second failure has to stay silent.
    for (const char* name : {"First", "Second"}) {
        Fields(name, "10.0.0.1");
        ASSERT_TRUE(m_frame->Commands().Execute(ID_ADD_PROFILE));
    }
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Settings Error");
    // The reason is asked of the store instead of being spelled out, so the check holds whatever
    // the system reports.
    EXPECT_EQ(driver.seen()[0].text, "The settings cannot be saved.\n" + m_store->FilePath() + ": "
                                         + m_store->WhyNotWritable().m_text);
    // Both profiles show, the newer one on top, although the store has neither.
    EXPECT_EQ(Rows(), QStringList({"Second=10.0.0.1", "First=10.0.0.1"}));
    EXPECT_TRUE(Stored().isEmpty());
}

TEST_F(ProfilePaneTest, CancelInTheDeleteWarningChangesNothing)
{
    m_store->WriteText(kProfiles, "a", "1");
    m_store->WriteText(kProfiles, "b", "2");
    ASSERT_TRUE(Make());
    // The warning is on without any setting having been written. The rest of the test depends on
    // that, so it is asserted.
    ASSERT_TRUE(Other()->WarnBeforeDeleting());
    const QStringList rows = Rows();
    // The raw contents of the file are kept, so that the later comparison catches any change to it
    // and not just to the profiles. A store without contents gives "none" both times.
    const QByteArray file = m_store->Contents().value_or("none");
    // Name and host both match the stored profile, which turns the Add command into Delete.
    Fields("a", "1");
    ModalDriver driver(ModalDriver::Reject);
    ASSERT_TRUE(m_frame->Commands().Execute(ID_ADD_PROFILE));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Profile Manager Delete Warning");
    EXPECT_EQ(driver.seen()[0].text, "Are you sure you want to delete this item from the Profile Manager?");
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(m_store->Contents().value_or("none"), file);
    // The focus the window gives back once the box has gone; the combo box takes
    // it for its edit field.
    QWidget* focus = m_frame->focusWidget();
    EXPECT_TRUE(focus == m_frame->HostEdit() || focus == m_frame->HostBox()) << focus;
    EXPECT_EQ(m_frame->HostEdit()->cursorPosition(), 0);

    // The boxes still hold a and 1 after the cancel, so the same command asks again and this time
    // deletes.
    driver.setAnswer(ModalDriver::Accept);
    ASSERT_TRUE(m_frame->Commands().Execute(ID_ADD_PROFILE));
    EXPECT_EQ(Rows(), QStringList{"b=2"});
    EXPECT_EQ(Stored(), QStringList{"b=2"});
}

TEST_F(ProfilePaneTest, StoredProfilesLoadInReverseOrSorted)
{
    m_store->WriteText(kProfiles, "b", "2");
    m_store->WriteText(kProfiles, "A", "3");
    m_store->WriteText(kProfiles, QString(150, 'z'), "long");
    // The slash belongs to the name and must come back as it was, not split the key.
    m_store->WriteText(kProfiles, "c/d", "1");
    ASSERT_TRUE(Make());
    // Code-unit order of the store, shown the other way round.
    EXPECT_EQ(Rows(), (QStringList{QString(150, 'z') + "=long", "c/d=1", "b=2", "A=3"}));
    // The first window is let go before the sort options are written; the second one then starts
    // from them.
    m_frames.clear();

    m_store->WriteInt("Options", "AutoSort", 1);
    m_store->WriteInt("Options", "RadioSort", 1);
    ASSERT_TRUE(Make());
    // Ordered by host, ascending: 1, 2, 3, long. By name, A would come first.
    EXPECT_EQ(Rows(), (QStringList{"c/d=1", "b=2", "A=3", QString(150, 'z') + "=long"}));
    EXPECT_EQ(m_pane->List()->header()->sortIndicatorSection(), 1);
}

TEST_F(ProfilePaneTest, HeaderClicksSortAndShowTheColumnWithoutChangingAutosort)
{
    m_store->WriteText(kProfiles, "b", "1");
    m_store->WriteText(kProfiles, "a", "3");
    m_store->WriteText(kProfiles, "C", "2");
    ASSERT_TRUE(Make());
    QHeaderView* header = m_pane->List()->header();
    auto click = [header](int column) {
        // Header sections are placed in viewport coordinates. The point lies a few pixels inside
        // the left edge, so the click lands on the wanted section whatever its width.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    auto tip = [this](int column) {
        return m_pane->Model().headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
    };
    // Starts from a known order, by name ascending. C comes last because letter case does not
    // count.
    m_pane->SortProfiles(0, true);
    EXPECT_EQ(Rows(), (QStringList{"a=3", "b=1", "C=2"}));
    // A click on a column that is not sorted sorts it ascending, and a further click on the same
    // column turns the order round. By host that is b, C, a and then a, C, b.
    click(1);
    EXPECT_EQ(Rows(), (QStringList{"b=1", "C=2", "a=3"}));
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The tip tells what the next click will do, so an ascending column offers the descending
    // order.
    EXPECT_EQ(tip(1), "Sort the Profile Addresses in descending order.");
    EXPECT_EQ(tip(0), "Click here to sort the Profile Names.");
    EXPECT_TRUE(Other()->IsChecked(kIdcSortByHost));
    EXPECT_FALSE(Other()->IsChecked(kIdcSortByName));
    // The click moves the radio button in the Other pane, but the option that Autosort goes by
    // keeps the name column.
    EXPECT_EQ(m_frame->OptionState().Snapshot().m_radioSort, 0);
    click(1);
    EXPECT_EQ(Rows(), (QStringList{"a=3", "C=2", "b=1"}));
    EXPECT_EQ(tip(1), "Sort the Profile Addresses in ascending order.");
    click(1);
    EXPECT_EQ(Rows(), (QStringList{"b=1", "C=2", "a=3"}));
    click(0);
    EXPECT_EQ(Rows(), (QStringList{"a=3", "b=1", "C=2"}));
    EXPECT_TRUE(Other()->IsChecked(kIdcSortByName));

    // Turning Autosort on in the Other pane sorts by the column it keeps.
    m_pane->SortProfiles(0, false);
    // The rows were just put in descending order, so the ascending result below can only come from
    // this click.
    qobject_cast<QAbstractButton*>(Other()->Control(kIdcAutoSort))->click();
    EXPECT_TRUE(m_frame->OptionState().Snapshot().m_autoSort);
    EXPECT_EQ(Rows(), (QStringList{"a=3", "b=1", "C=2"}));
}

TEST_F(ProfilePaneTest, RenameInPlace)
{
    m_store->WriteText(kProfiles, "b", "2");
    m_store->WriteText(kProfiles, "a", "1");
    ASSERT_TRUE(Make());
    ASSERT_EQ(Rows(), (QStringList{"b=2", "a=1"}));

    QLineEdit* editor = EditName(1);
    ASSERT_TRUE(editor);
    editor->setText("a/renamed");
    Commit(editor);
    // Without Autosort the renamed row keeps its place on screen. The host goes with the new name,
    // and the old key is gone from the store.
    EXPECT_EQ(Rows(), (QStringList{"b=2", "a/renamed=1"}));
    EXPECT_EQ(Stored(), (QStringList{"a/renamed=1", "b=2"}));
    EXPECT_EQ(m_frame->ProfileNameBox()->text(), "a/renamed");

    // A name another row has: a warning, and the label goes back.
    ModalDriver driver;
    editor = EditName(1);
    ASSERT_TRUE(editor);
    editor->setText("b");
    Commit(editor);
    // The warning may open only after the editor has closed, from the event loop, so the test
    // waits for it.
    ASSERT_TRUE(WaitUntil([&] { return !driver.seen().isEmpty(); }, 5000));
    EXPECT_EQ(driver.seen()[0].text, "Profile Name \"b\" already exists.");
    EXPECT_EQ(Rows(), (QStringList{"b=2", "a/renamed=1"}));
    EXPECT_EQ(Stored(), (QStringList{"a/renamed=1", "b=2"}));

    // The same name changes nothing; an empty one is a name like any other.
    editor = EditName(0);
    ASSERT_TRUE(editor);
    Commit(editor);
    editor = EditName(0);
    ASSERT_TRUE(editor);
    editor->clear();
    Commit(editor);
    QApplication::processEvents();
    EXPECT_EQ(Rows(), (QStringList{"=2", "a/renamed=1"}));
    EXPECT_EQ(Stored(), (QStringList{"=2", "a/renamed=1"}));
    // Still the one box from the duplicate name: neither the unchanged name nor the empty one
    // raised a warning.
    EXPECT_EQ(driver.seen().size(), 1);

    // Leaving the editor commits too (once the window is active again after the box).
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
    editor = EditName(1);
    ASSERT_TRUE(editor);
    editor->setText(QString::fromUtf8("é"));
    // Moving the focus to another widget takes it from the editor, which is the second way to end
    // an edit.
    m_frame->HostEdit()->setFocus();
    EXPECT_TRUE(WaitUntil([&] { return Rows() == QStringList{"=2", QString::fromUtf8("é=1")}; }, 5000));
}

TEST_F(ProfilePaneTest, AutosortRenameReloadsOnlyAfterTheEdit)
{
    for (const char* name : {"d", "c", "b", "a"})
        m_store->WriteText(kProfiles, name, QString(name) + ".example");
    ASSERT_TRUE(Make());
    SetAutoSort(true, 0);
    m_pane->SortProfiles(0, true);
    ASSERT_EQ(Rows(), (QStringList{"a=a.example", "b=b.example", "c=c.example", "d=d.example"}));

    // By name: reloaded from the store and sorted, once the editor has gone.
    for (auto commit : {+[](QLineEdit* e) { Commit(e); },
                        +[](QLineEdit* e) { e->clearFocus(); }}) {
        QLineEdit* editor = EditName(0);
        ASSERT_TRUE(editor);
        // A name that sorts behind the others, so the top row has to travel to the bottom. The
        // first round renames a to dz, the second b to dzz.
        const QString next = m_pane->Model().Rows().last().m_name + "z";
        editor->setText(next);
        QPointer<QLineEdit> watched(editor);
        commit(editor);
        ASSERT_TRUE(WaitUntil([&] { return m_pane->Model().Rows().last().m_name == next; }, 5000));
        EXPECT_TRUE(watched.isNull() || !watched->isVisible());
        // The reload replaces the rows; were they added to the old ones, the count would grow past
        // four.
        EXPECT_EQ(m_pane->Model().rowCount(), 4);
    }
    EXPECT_EQ(Rows(), (QStringList{"c=c.example", "d=d.example", "dz=a.example", "dzz=b.example"}));

    // By host: the row stays where it is.
    SetAutoSort(true, 1);
    QLineEdit* editor = EditName(0);
    ASSERT_TRUE(editor);
    editor->setText("zz");
    Commit(editor);
    QApplication::processEvents();
    // The rows are not in host order here, since a.example stands third. A sort by host would have
    // put that one on top, so zz in the first place shows that nothing was reordered.
    EXPECT_EQ(Rows().first(), "zz=c.example");
}

TEST_F(ProfilePaneTest, ClicksCopyTheProfileAndDoubleClickPings)
{
    // One packet keeps the ping at the end of the test short.
    m_store->WriteInt("Options", "Packets", 1);
    m_store->WriteText(kProfiles, "loop", "127.0.0.1");
    m_store->WriteText(kProfiles, "other", "other.example");
    ASSERT_TRUE(Make());
    CViewListCtrl* list = m_pane->List();
    // Centre of a row's name cell in viewport coordinates, which is what the mouse events below
    // are sent in.
    auto rowCentre = [list](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_EQ(FieldsText(), "other/other.example");
    // The click also puts the host at the head of the host box's list.
    EXPECT_EQ(m_frame->HostBox()->findText("other.example"), 0);

    QSignalSpy executed(&m_frame->Commands(), &CCommandTable::commandExecuted);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(FieldsText(), "loop/127.0.0.1");
    // The name box is emptied so that the double click has to copy the profile again for the next
    // check to hold.
    m_frame->ProfileNameBox()->clear();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(FieldsText(), "loop/127.0.0.1");
    ASSERT_FALSE(executed.isEmpty());
    EXPECT_EQ(executed.first().at(0).toInt(), int(ID_PING));
    // The ping runs to its end before the window goes.
    EXPECT_TRUE(WaitUntil([&] { return !m_frame->Runs().Busy(); }, 20000));
}

TEST_F(ProfilePaneTest, ContextMenuWithoutEditItems)
{
    ASSERT_TRUE(Make());
    QList<int> visible;
    // Opening the menu holds up the sendEvent call below until the menu is closed. The timer is
    // therefore started first, and reads the visible items and closes the menu from within that
    // wait.
    QTimer::singleShot(50, [&] {
        QMenu* menu = m_frame->DockContextMenu();
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                visible << a->property("korvexCommandId").toInt();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            m_pane->List()->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_pane->List()->viewport(), &event);
    EXPECT_EQ(visible, (QList<int>{ID_MENU_PING, ID_MENU_LOOKUP, ID_MENU_TRACE, ID_MENU_SEQSCAN, ID_MENU_LISTSCAN,
                                   ID_MENU_LOGGING, ID_MENU_SHOW_LOG, ID_MENU_CLEAR_LOG, ID_SHOW_ALL_OPTIONS,
                                   ID_MENU_ADD_PROFILE, ID_MENU_ISPINGER, ID_HELP_FINDER, ID_APP_EXIT}));
    // The Results pane keeps them.
    QMenu* menu = m_frame->DockContextMenu();
    QTimer::singleShot(50, [menu] { menu->close(); });
    // Both panes use the same menu object, so items hidden for the profile list have to be made
    // visible again for the results.
    m_frame->ShowDockContextMenu(m_frame->ResultsPane(), QPoint(5, 5));
    EXPECT_TRUE(m_frame->Commands().Elements(ID_EDIT_COPY).value(0)->isVisible());
}

TEST_F(ProfilePaneTest, ColumnWidthsPersist)
{
    ASSERT_TRUE(Make());
    QHeaderView* header = m_pane->List()->header();
    EXPECT_EQ(header->sectionSize(0), 150);
    EXPECT_EQ(header->sectionSize(1), 150);
    // The two widths differ from the default and from each other, so columns that were swapped or
    // never saved would show.
    header->resizeSection(0, 90);
    header->resizeSection(1, 260);
    // Closing the window is what writes the widths; they are read back from the store and then
    // through a second window.
    ASSERT_TRUE(m_frame->close());
    EXPECT_EQ(m_store->ReadInt("Screen", "ProfNameCol", 0), 90);
    EXPECT_EQ(m_store->ReadInt("Screen", "IPDNSCol", 0), 260);
    ASSERT_TRUE(Make());
    EXPECT_EQ(m_pane->List()->header()->sectionSize(0), 90);
    EXPECT_EQ(m_pane->List()->header()->sectionSize(1), 260);
}
