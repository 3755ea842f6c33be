// The SeqScan options pane on its own: the octet field rules and keys, the group
// list with its button, and the controls, captions and tips. Groups live in a real
// settings file in a temporary directory.
#include "support/QStringPrinter.h"
#include "OptionPaneTestSupport.h"
#include "shell/scans/CSeqScanListCtrl.h"
#include "scans/SeqScanGroupStore.h"
#include "settings/COptionState.h"
#include "settings/SettingsStore.h"
#include "shell/KvoLimitEdit.h"
#include "shell/KvoSeqScanOptionsPaneDialog.h"
#include "shell/KvoSpinButton.h"
#include "shell/OptionPaneIds.h"
#include "support/ModalDriver.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The value is stored outside the test's temporary directory and outlasts the test, which is why
// SetUp sets it again each time. The sync writes it out at once, so that another QSettings object
// can see it.
void SetBalloonTips(bool on)
{
    QSettings shell("Microsoft", "Windows");
    shell.setValue("CurrentVersion/Explorer/Advanced/EnableBalloonTips", on ? 1 : 0);
    shell.sync();
}

// The balloon is a window of its own, so it is looked up among the top-level widgets by object
// name. Returns null when none is showing.
QWidget* VisibleBalloon()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "BalloonTip" && top->isVisible())
            return top;
    return nullptr;
}

// These are the messages for errors made while typing. Adding a group has its own wording, with 1
// as the lower bound instead of 0.
const QString kLeadingZero = "IP Address octets cannot begin with 0.";
const QString kRange = "IP Address octets must be between 0 and 255.";
const QString kStart3 = "IP Start address octet 3 cannot be greater than end address octet 3.";
const QString kStart4 = "IP Start address octet 4 cannot be greater than end address octet 4.";

// The members form a chain: the store works on a file in the directory, and the pane is built on
// the state and the store. Declaring them in that order makes destruction run backwards, so the
// pane goes first and the directory is removed last.
class SeqScanPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With balloons off, field errors come up as modal boxes, which ModalDriver records. Tests
        // that want balloons turn them on themselves.
        SetBalloonTips(false);
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_unique<SettingsStore>(m_dir.filePath("Korvex.ini"));
        m_pane = std::make_unique<CKvoSeqScanOptionsPaneDialog>(m_state, *m_store);
        m_pane->resize(400, 700);
        m_pane->show();
        m_pane->activateWindow();
        // Being visible is not enough here: the tests check keyboard focus, and
        // QApplication::focusWidget() needs an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pane.get()));
    }
    void TearDown() override
    {
        // A balloon left open would still be a top-level widget when the next test calls
        // VisibleBalloon().
        if (QWidget* balloon = VisibleBalloon())
            balloon->close();
    }
    CKvoSeqScanOptionsPaneDialog& pane() { return *m_pane; }
    QWidget* field(int id) { return m_pane->Control(id); }
    QStringList Fields()
    {
        QStringList texts;
        // Screen order: the four start octets, then the four end octets. 1090 and 1125 are the
        // read-only copies of the first two start octets, so they change along with 1119 and 1120.
        for (int id : {1119, 1120, 1121, 1122, 1090, 1125, 1123, 1124})
            texts << pane().BoxText(id);
        return texts;
    }
    void Name(const QString& name) { pane().GroupNameBox()->setText(name); }
    // The same button adds or deletes, depending on whether the name in the box is already in the
    // list, so call Name() first. Qt's click() does nothing while the button is disabled.
    void Press() { pane().AddDeleteButton()->click(); }

    QTemporaryDir m_dir;
    COptionState m_state;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<CKvoSeqScanOptionsPaneDialog> m_pane;
};

// --- the octet fields --------------------------------------------------------------

TEST_F(SeqScanPane, OctetRulesAsTheUserTypes)
{
    ModalDriver driver;
    struct Case {
        // Six strings: the four start octets, then end octets 3 and 4. End octets 1 and 2 are not
        // part of the range because they repeat the start.
        SeqScanRange before;
        int id;
        const char* typed;
        QStringList after;   // 1119, 1120, 1121, 1122, 1090, 1125, 1123, 1124
        QString message;
        int focus;           // where the focus is afterwards
    };
    // Three starting points for the start/end rules. In r the third octets differ (2 and 50), so
    // octet 4 is free; in low3 the end is 5, so a typed 9 is lowered to 5; in same3 both third
    // octets are 5, so start octet 4 may not pass 100.
    const SeqScanRange r{"10", "1", "2", "7", "50", "9"};
    const SeqScanRange low3{"10", "1", "2", "7", "5", "9"};
    const SeqScanRange same3{"10", "1", "5", "7", "5", "100"};
    // Rules act after each key. For "300" the field accepts "30", then the third digit breaks the
    // range and is dropped, and the focus stays. A third digit that is accepted moves the focus
    // on, as "123" does from 1119 to 1120. In same3, "200" is lowered to 100, which still has
    // three digits, so the focus moves despite the error.
    const Case cases[] = {
        {r, 1119, "12", {"12", "1", "2", "7", "12", "1", "50", "9"}, {}, 1119},
        {r, 1119, "123", {"123", "1", "2", "7", "123", "1", "50", "9"}, {}, 1120},
        {r, 1120, "200", {"10", "200", "2", "7", "10", "200", "50", "9"}, {}, 1121},
        {r, 1121, "07", {"10", "1", "7", "7", "10", "1", "50", "9"}, kLeadingZero, 1121},
        {r, 1121, "00", {"10", "1", "", "7", "10", "1", "50", "9"}, kLeadingZero, 1121},
        {r, 1122, "0", {"10", "1", "2", "0", "10", "1", "50", "9"}, {}, 1122},
        {r, 1122, "300", {"10", "1", "2", "30", "10", "1", "50", "9"}, kRange, 1122},
        {r, 1123, "256", {"10", "1", "2", "7", "10", "1", "25", "9"}, kRange, 1123},
        {low3, 1121, "9", {"10", "1", "5", "7", "10", "1", "5", "9"}, kStart3, 1121},
        {low3, 1121, "07", {"10", "1", "5", "7", "10", "1", "5", "9"}, kStart3, 1121},   // both rules, in turn: the last told
        {same3, 1122, "200", {"10", "1", "5", "100", "10", "1", "5", "100"}, kStart4, 1123},
        {r, 1122, "200", {"10", "1", "2", "200", "10", "1", "50", "9"}, {}, 1123},   // end in a later block
        {r, 1123, "1", {"10", "1", "2", "7", "10", "1", "1", "9"}, {}, 1123},   // the end is not held against the start
        {r, 1124, "x.", {"10", "1", "2", "7", "10", "1", "50", "9"}, {}, 1119},  // digits only; "." moves on
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.id) + " " + c.typed;
        // Resets all the fields, so a case does not inherit the result of the one before; the
        // recorded messages are cleared for the same reason.
        pane().SetRange(c.before);
        driver.clear();
        TypeOver(field(c.id), c.typed);
        QApplication::processEvents();
        EXPECT_EQ(Fields(), c.after) << name;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(driver.seen().isEmpty()) << name;
        } else {
            ASSERT_FALSE(driver.seen().isEmpty()) << name;
            // Looks at the last message because one entry can break two rules in turn: in low3,
            // "07" first loses its zero, and the remaining 7 is then lowered to 5.
            EXPECT_EQ(driver.seen().last().title, "IP Address Error") << name;
            EXPECT_EQ(driver.seen().last().text, c.message) << name;
        }
        // Asks the pane and not the application: a widget remembers its focused child even while
        // its window is not the active one, as can happen around a modal box.
        EXPECT_EQ(pane().focusWidget(), field(c.focus)) << name;
        const Options state = m_state.Snapshot();
        // Indices 4 and 5 are left out because the copied end octets have no option of their own.
        EXPECT_EQ((QStringList{state.m_seqScanStart1, state.m_seqScanStart2, state.m_seqScanStart3,
                               state.m_seqScanStart4, state.m_seqScanEnd3, state.m_seqScanEnd4}),
                  (QStringList{c.after[0], c.after[1], c.after[2], c.after[3], c.after[6], c.after[7]}))
            << name << ": the fields are the option values";
    }
}

TEST_F(SeqScanPane, FieldErrorsAreBalloonsWhenTheUserWantsThem)
{
    ModalDriver driver;
    // The pane was already built with balloons off, so this passes only if the setting is not
    // fixed at construction.
    SetBalloonTips(true);
    pane().SetRange({"10", "1", "2", "7", "50", "9"});
    TypeOver(field(1121), "07");
    QWidget* balloon = VisibleBalloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->findChild<QLabel*>("BalloonTitle")->text(), "IP Address Error");
    EXPECT_EQ(balloon->findChild<QLabel*>("BalloonText")->text(), kLeadingZero);
    // The balloon replaces the modal box; the user must not get both.
    EXPECT_TRUE(driver.seen().isEmpty());
}

TEST_F(SeqScanPane, PeriodAndRightArrowMoveThroughTheFieldsInACycle)
{
    pane().SetRange({"10", "1", "2", "7", "5", "9"});
    // Seven entries describe six moves, the last one wrapping from 1124 to 1119. The read-only
    // copies 1090 and 1125 are skipped.
    const int cycle[] = {1119, 1120, 1121, 1122, 1123, 1124, 1119};
    field(1119)->setFocus();
    for (int i = 0; i < 6; ++i) {
        // Alternates the two keys: period leaves 1119, 1121 and 1123, right arrow leaves 1120,
        // 1122 and 1124.
        QTest::keyClick(field(cycle[i]), i % 2 ? Qt::Key_Right : Qt::Key_Period);
        EXPECT_EQ(QApplication::focusWidget(), field(cycle[i + 1])) << cycle[i];
    }
    EXPECT_EQ(Fields(), QStringList({"10", "1", "2", "7", "10", "1", "5", "9"})) << "never typed";
}

TEST_F(SeqScanPane, TheStartRulesRunOnceAGroupIsLoadedWhole)
{
    ModalDriver driver;
    // A group is stored in two places: a value in the SeqScan section that lists its name, and a
    // subsection of that name with its octets.
    ASSERT_TRUE(m_store->WriteText("SeqScan", "High", "High"));
    for (const auto& [value, text] : {std::pair{"START1", "10"}, {"START2", "1"}, {"START3", "200"},
                                      {"START4", "250"}, {"END3", "201"}, {"END4", "2"}})
        m_store->WriteText("SeqScan\\High", value, text);
    // The store was filled after the pane was built, so the list has to be loaded explicitly.
    pane().LoadGroups(*m_store);
    // Sets a low end on purpose. If the fields were checked one by one while loading, START3 = 200
    // would be held against the old end of 5 and lowered with an error.
    pane().SetRange({"10", "1", "2", "7", "5", "9"});
    pane().GroupList()->SelectAndFocus(0);
    const QRect row = pane().GroupList()->visualItemRect(pane().GroupList()->topLevelItem(0));
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list widget.
    QTest::mouseClick(pane().GroupList()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(Fields(), QStringList({"10", "1", "200", "250", "10", "1", "201", "2"}));
    EXPECT_TRUE(driver.seen().isEmpty()) << "a valid group loads without an error";
    EXPECT_EQ(pane().GroupNameBox()->text(), "High");
}

// --- groups ------------------------------------------------------------------------

TEST_F(SeqScanPane, GroupButtonCaptionsAndTips)
{
    pane().GroupList()->SetTexts({"Lab"});
    struct Case {
        const char* name;
        bool enabled;
        const char* caption;
        const char* tip;
    };
    // The match with the list is exact: other case or a trailing blank makes a different name, so
    // "lab" and "Lab " offer adding while "Lab" offers deletion.
    const Case cases[] = {
        {"", false, "Add Group", "There is no SeqScan address group name specified."},
        {"Lab", true, "Delete Group", "Delete this SeqScan address group from the list."},
        {"lab", true, "Add Group", "Add this SeqScan address group to the list."},
        {"Lab ", true, "Add Group", "Add this SeqScan address group to the list."},
    };
    for (const Case& c : cases) {
        Name(c.name);
        EXPECT_EQ(pane().AddDeleteButton()->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(pane().AddDeleteButton()->text(), c.caption) << c.name;
        EXPECT_EQ(pane().ToolTipText(450), c.tip) << c.name;
    }
    // The loop ended with "Lab ", so the tip on screen must be the one for adding; this checks
    // that the shown tip follows the current state.
    EXPECT_EQ(ShowToolTip(pane().AddDeleteButton()),
              CKvoPaneToolTip::TipMarkup("Add this SeqScan address group to the list."));
}

TEST_F(SeqScanPane, ABackslashInTheGroupNameIsTakenOutAtOnce)
{
    ModalDriver driver;
    TypeOver(pane().GroupNameBox(), "a\\b\\");
    EXPECT_EQ(pane().GroupNameBox()->text(), "ab");
    ASSERT_FALSE(driver.seen().isEmpty());
    EXPECT_EQ(driver.seen().last().title, "SeqScan Address Group Error");
    EXPECT_EQ(driver.seen().last().text, "The SeqScan address group name cannot contain backslashes (\\).");
}

TEST_F(SeqScanPane, AddingChecksTheRangeStoresTheGroupAndOffersItsDelete)
{
    ModalDriver driver;
    // An empty last octet is allowed while editing but not when adding. The refusal puts the focus
    // on the faulty field and leaves both list and store untouched.
    pane().SetRange({"10", "1", "2", "250", "3", ""});
    Name("Lab");
    Press();
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].text, "IP Address octets must be between 1 and 255.");
    EXPECT_EQ(pane().focusWidget(), field(1124));
    EXPECT_EQ(pane().GroupList()->Count(), 0);
    EXPECT_FALSE(m_store->SectionExists("SeqScan"));

    driver.clear();
    pane().Field(SeqScanField::End4)->setText("2");
    Press();
    EXPECT_TRUE(driver.seen().isEmpty());
    EXPECT_EQ(pane().GroupList()->Texts(), QStringList({"Lab"}));
    EXPECT_EQ(pane().GroupList()->FocusedText(), "Lab");
    EXPECT_EQ(m_store->ReadText("SeqScan", "Lab"), "Lab");
    // The names are expected in alphabetical order, so the END values come first.
    EXPECT_EQ(m_store->ValueNames("SeqScan\\Lab"),
              QStringList({"END3", "END4", "START1", "START2", "START3", "START4"}));
    EXPECT_EQ(m_store->ReadText("SeqScan\\Lab", "START4"), "250");
    EXPECT_EQ(m_store->ReadText("SeqScan\\Lab", "END4"), "2");
    // The name is still in the box and is now in the list, so another press would delete the
    // group.
    EXPECT_EQ(pane().AddDeleteButton()->text(), "Delete Group");
}

TEST_F(SeqScanPane, AutosortKeepsTheGroupsInOrder)
{
    ModalDriver driver;
    Click(pane(), 1158);
    EXPECT_TRUE(m_state.Snapshot().m_seqScanAutoSort);
    pane().SetRange({"10", "1", "2", "3", "2", "3"});
    // Added out of order on purpose: without sorting the list would read beta, Alpha, gamma.
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        Name(name);
        Press();
    }
    EXPECT_EQ(pane().GroupList()->Texts(), QStringList({"Alpha", "beta", "gamma"}));
    // The header offers the opposite of the present order, so a list sorted upwards announces a
    // descending sort.
    EXPECT_EQ(pane().GroupList()->HeaderTip(), "Sort the SeqScan address group list in descending order.");
}

TEST_F(SeqScanPane, DeletingSelectsAndLoadsTheGroupThatTakesItsPlace)
{
    ModalDriver driver;
    const SeqScanRange ranges[] = {{"10", "1", "1", "1", "1", "9"}, {"10", "2", "2", "2", "2", "9"},
                                   {"10", "3", "3", "3", "3", "9"}};
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        pane().SetRange(ranges[i]);
        Name(names[i]);
        Press();
    }
    // The last of three: the new last one is selected and loaded.
    Name("three");
    // The name is in the list by now, so this press deletes. Row 2 no longer exists, and the
    // selection falls back to row 1, "two", whose name and range are loaded.
    Press();
    EXPECT_EQ(pane().GroupList()->Texts(), QStringList({"one", "two"}));
    EXPECT_EQ(pane().GroupList()->FocusedText(), "two");
    EXPECT_EQ(pane().GroupNameBox()->text(), "two");
    EXPECT_EQ(pane().Range(), ranges[1]);
    // Both places must be cleared: a leftover name would bring the group back on the next load,
    // and a leftover subsection would keep its octets.
    EXPECT_FALSE(m_store->SectionExists("SeqScan\\three"));
    EXPECT_FALSE(m_store->HasValue("SeqScan", "three"));

    // A missing END4 empties its field.
    m_store->DeleteValue("SeqScan\\one", "END4");
    const QRect first = pane().GroupList()->visualItemRect(pane().GroupList()->topLevelItem(0));
    QTest::mouseClick(pane().GroupList()->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(pane().BoxText(1124), "");
    EXPECT_EQ(pane().GroupNameBox()->text(), "one");

    // The only one left: the name goes, the range stays.
    Name("two");
    Press();
    Name("one");
    Press();
    EXPECT_EQ(pane().GroupList()->Count(), 0);
    EXPECT_EQ(pane().GroupNameBox()->text(), "");
    // This is the second octet of group "one", which was loaded when "two" was deleted. With no
    // group left to load, the fields keep it.
    EXPECT_EQ(pane().BoxText(1120), "1");
    EXPECT_TRUE(LoadSeqScanGroupNames(*m_store).isEmpty());
}

TEST_F(SeqScanPane, ControlsCaptionsAndTips)
{
    EXPECT_EQ(pane().windowTitle(), "SeqScan Options");
    for (const auto& [id, caption] : {std::pair{1032, "SeqScan Addresses"}, {1034, "Ping Options"},
                                      {1033, "SeqScan Groups"}})
        EXPECT_EQ(pane().findChild<QGroupBox*>(QString::number(id))->title(), caption);
    for (const auto& [id, caption] : {std::pair{1134, "Only show failures:"}, {1155, "Show DNS Names:"},
                                      {1158, "Autosort:"}})
        EXPECT_EQ(qobject_cast<QCheckBox*>(pane().Control(id))->text(), caption);
    EXPECT_EQ(pane().Spin(1135), pane().findChild<CKvoSpinButton*>("1127"));
    EXPECT_EQ(pane().Spin(1144), pane().findChild<CKvoSpinButton*>("2503"));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(field(1090))->isReadOnly());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(field(1125))->isReadOnly());
    EXPECT_EQ(pane().GroupList()->headerItem()->text(0), "             Group");
    const struct {
        int id;
        const char* tip;
    } tips[] = {
        {1157, "Type a SeqScan address group name here."},
        {1119, "Enter the first octet of the starting address here."},
        {1120, "Enter the second octet of the starting address here."},
        {1121, "Enter the third octet of the starting address here."},
        {1122, "Enter the fourth octet of the starting address here."},
        {1090, "The first octet of the ending address is the same as\n the first octet of the starting address."},
        {1125, "The second octet of the ending address is the same as\n the second octet of the starting address."},
        {1123, "Enter the third octet of the ending address here."},
        {1124, "Enter the fourth octet of the ending address here."},
        {1134, "Don't show successful pings in the 'Results' window."},
        {1155, "Find the DNS name of each server in the sequence scan?"},
        {1158, "Automatically sort the SeqScan address group list?"},
        {1135, "Sets the number of packets to send when pinging each address."},
        {1144, "Sets the number of seconds to wait before timing out a ping."},
    };
    for (const auto& t : tips)
        EXPECT_EQ(pane().ToolTipText(t.id), t.tip) << t.id;
    CSeqScanListCtrl* list = pane().GroupList();
    // In a Qt scroll area the viewport receives the mouse events, so the tips for the list and its
    // header are attached to the viewports.
    EXPECT_EQ(pane().ToolTip()->TextFor(list->viewport()), "SeqScan Address group list.");
    EXPECT_EQ(pane().ToolTip()->TextFor(list->header()->viewport()),
              "Click here to sort the SeqScan address group list.");
    EXPECT_EQ(ShowToolTip(field(1090)), CKvoPaneToolTip::TipMarkup(pane().ToolTipText(1090)));
}

TEST_F(SeqScanPane, NumberBoxesCorrectWhatTheyAreGiven)
{
    // The timeout takes its number unchanged, a zero included; both take digits only.
    ExpectTypedNumbers(pane(), {
        {1135, "0", "1", &Options::m_seqScanPackets, 1},
        {1135, "12", "12", &Options::m_seqScanPackets, 12},
        {1144, "0", "0", &Options::m_seqScanTimeout, 0},
        {1144, "4x", "4", &Options::m_seqScanTimeout, 4},
    });
}

} // namespace
