// The ListScan options pane on its own: the add/delete button with its captions,
// tips and backslash rule, the list kept in a real settings file, Autosort, the
// number boxes, clicks on entries, and the controls' captions and tips.
#include "support/QStringPrinter.h"
#include "OptionPaneTestSupport.h"
#include "shell/scans/CListScanListCtrl.h"
#include "scans/ListScanStore.h"
#include "settings/COptionState.h"
#include "settings/SettingsStore.h"
#include "shell/KvoListScanOptionsPaneDialog.h"
#include "shell/KvoSpinButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test an empty settings file in its own temporary folder and an active pane working on
// it. The helpers act through the pane's own controls, so a test sees the same chain as a user:
// text in the box decides what the button does, and the button changes both the list and the file.
class ListScanPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_unique<SettingsStore>(m_dir.filePath("Korvex.ini"));
        m_pane = std::make_unique<CKvoListScanOptionsPaneDialog>(m_state, *m_store);
        m_pane->resize(400, 600);
        m_pane->show();
        m_pane->activateWindow();
        // An active window is needed, not just a visible one, because a test checks which widget
        // has the keyboard focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pane.get()));
    }
    CKvoListScanOptionsPaneDialog& pane() { return *m_pane; }
    CListScanListCtrl& list() { return *m_pane->List(); }
    // Replaces the whole text at once, without key events.
    void Type(const QString& text) { pane().AddressBox()->setText(text); }
    // click() does nothing on a disabled button, so an empty or refused address leaves the list as
    // it is.
    void Press() { pane().AddDeleteButton()->click(); }
    // The addresses must not be in the list yet: for one that is, the same button press would
    // delete it.
    void Add(const QStringList& addresses)
    {
        for (const QString& a : addresses) {
            Type(a);
            Press();
        }
    }
    QStringList Stored() const
    {
        // Reads through a second SettingsStore on the same path, so the result comes from what has
        // reached the file and not from the state of m_store. Sorting makes the result independent
        // of the order in which the file lists its entries.
        QStringList stored = LoadListScanAddresses(SettingsStore(m_store->FilePath()));
        stored.sort();
        return stored;
    }
    void ClickEntry(int index, bool twice = false)
    {
        // visualItemRect() gives viewport coordinates, so the mouse events below go to the
        // viewport and not to the list itself.
        const QPoint at = list().visualItemRect(list().topLevelItem(index)).center();
        if (twice)
            QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // pane goes before the store and the state it was given, and the folder is removed when
    // nothing uses it any more.
    QTemporaryDir m_dir;
    COptionState m_state;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<CKvoListScanOptionsPaneDialog> m_pane;
};

TEST_F(ListScanPane, ButtonCaptionsAndTipsFollowTheTypedText)
{
    list().SetTexts({"10.0.0.1"});
    struct Case {
        const char* typed;
        bool enabled;
        const char* caption;
        const char* buttonTip;
        const char* editTip;
    };
    const Case cases[] = {
        {"", false, "Add Address", "There is no address specified.", "Type a ListScan address here."},
        {"10.0.0.1", true, "Delete Address", "Delete this address from the list.", ""},
        {"10.0.0.2", true, "Add Address", "Add this address to the list.", ""},
        {"10.0.0.1 ", true, "Add Address", "Add this address to the list.", ""},
        {"a\\b", false, "Add Address", "ListScan addresses cannot contain the backslash character (\\).", ""},
    };
    for (const Case& c : cases) {
        Type(c.typed);
        EXPECT_EQ(pane().AddDeleteButton()->isEnabled(), c.enabled) << c.typed;
        EXPECT_EQ(pane().AddDeleteButton()->text(), c.caption) << c.typed;
        EXPECT_EQ(pane().ToolTipText(451), c.buttonTip) << c.typed;
        EXPECT_EQ(pane().ToolTipText(1143), c.editTip) << c.typed;
    }
    Type("");
    EXPECT_EQ(ShowToolTip(pane().AddressBox()), CKvoPaneToolTip::TipMarkup("Type a ListScan address here."));
}

TEST_F(ListScanPane, AddingStoresTheAddressAndSelectsIt)
{
    Add({"10.0.0.1", "b.example", " http://a.example "});
    EXPECT_EQ(list().Texts(), QStringList({"10.0.0.1", "b.example", " http://a.example "})) << "kept as typed";
    // The new entry is selected and the focus moves from the button to the list.
    EXPECT_EQ(list().FocusedText(), " http://a.example ");
    EXPECT_EQ(QApplication::focusWidget(), &list());
    // Stored() sorts by character code, so the address with the leading blank comes first here
    // although it was added last.
    EXPECT_EQ(Stored(), QStringList({" http://a.example ", "10.0.0.1", "b.example"}));
    // An address serves as both the name and the value of its entry.
    EXPECT_EQ(m_store->ReadText("ListScan\\Hosts", "b.example"), "b.example");
    // The box still holds the address just added, which is now in the list, so a second press
    // would delete it.
    EXPECT_EQ(pane().AddDeleteButton()->text(), "Delete Address");
}

TEST_F(ListScanPane, DeletingSelectsTheEntryThatTakesItsPlace)
{
    Add({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    Type("10.0.0.2");
    ASSERT_EQ(pane().AddDeleteButton()->text(), "Delete Address");
    Press();
    EXPECT_EQ(list().Texts(), QStringList({"10.0.0.1", "10.0.0.3"}));
    // Index 1 was removed, so the entry that moved up to index 1 is selected. It is also copied
    // into the address box, which is why the next presses delete without anything being typed.
    EXPECT_EQ(list().FocusedText(), "10.0.0.3");
    EXPECT_EQ(pane().AddressBox()->text(), "10.0.0.3");
    EXPECT_EQ(Stored(), QStringList({"10.0.0.1", "10.0.0.3"}));
    // The last one: the new last is selected.
    Press();
    EXPECT_EQ(list().Texts(), QStringList({"10.0.0.1"}));
    EXPECT_EQ(pane().AddressBox()->text(), "10.0.0.1");
    // The only one: the address box is emptied.
    Press();
    EXPECT_EQ(list().Count(), 0);
    EXPECT_EQ(pane().AddressBox()->text(), "");
    EXPECT_TRUE(Stored().isEmpty());
    EXPECT_FALSE(pane().AddDeleteButton()->isEnabled());
}

TEST_F(ListScanPane, AutosortSortsAtOnceAndAfterEveryChange)
{
    Add({"b", "C"});
    Click(pane(), 1140);
    EXPECT_TRUE(m_state.Snapshot().m_listScanAutoSort);
    // The order is unchanged, yet it shows that case is ignored: by character code C would come
    // before b.
    EXPECT_EQ(list().Texts(), QStringList({"b", "C"}));
    Add({"a"});
    EXPECT_EQ(list().Texts(), QStringList({"a", "b", "C"}));
    EXPECT_EQ(list().FocusedText(), "a");
    // The list is now ascending, so the header offers the opposite order.
    EXPECT_EQ(list().HeaderTip(), "Sort the ListScan addresses in descending order.");
    Click(pane(), 1140);
    Add({"B0"});
    // Sorted, B0 would stand between b and C.
    EXPECT_EQ(list().Texts(), QStringList({"a", "b", "C", "B0"})) << "off: appended at the end";
}

TEST_F(ListScanPane, LoadingReadsTheStoreAndSortsWhenAutosortIsOn)
{
    for (const char* a : {"zeta", "Alpha", "beta"})
        StoreListScanAddress(*m_store, a);
    // Set before loading, because the load looks at Autosort to decide whether to sort.
    pane().SetChecked(1140, true);
    pane().LoadAddresses(*m_store);
    EXPECT_EQ(list().Texts(), QStringList({"Alpha", "beta", "zeta"}));
    pane().SetChecked(1140, false);
    pane().LoadAddresses(*m_store);
    // Still three and not six: loading replaces the entries instead of adding to them. The order
    // is left open with Autosort off.
    EXPECT_EQ(list().Count(), 3);
}

TEST_F(ListScanPane, ClicksOnEntries)
{
    Add({"10.0.0.1", "10.0.0.2"});
    Type("");
    QSignalSpy ping(&pane(), &CKvoListScanOptionsPaneDialog::pingRequested);
    // A double-click begins with a click, as the user's does.
    ClickEntry(1);
    EXPECT_TRUE(ping.isEmpty());
    ClickEntry(1, true);
    EXPECT_EQ(pane().AddressBox()->text(), "10.0.0.2");
    // The whole click and double-click sequence asks for one ping, not one for each press.
    ASSERT_EQ(ping.size(), 1);
    EXPECT_EQ(ping[0][0].toString(), "10.0.0.2");
    // A click after the double-click time.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    ClickEntry(0);
    EXPECT_EQ(pane().AddressBox()->text(), "10.0.0.1");
    EXPECT_EQ(pane().AddDeleteButton()->text(), "Delete Address");
    EXPECT_EQ(ping.size(), 1);
}

TEST_F(ListScanPane, NumberBoxesAreCorrectedAndTakeDigitsOnly)
{
    // Each row holds the box, the typed text, the text shown afterwards, the option member and its
    // expected value. 0 is raised to 1, and the letter in 3a is dropped.
    ExpectTypedNumbers(pane(), {
        {1148, "0", "1", &Options::m_listScanPackets, 1},
        {1148, "7", "7", &Options::m_listScanPackets, 7},
        {1145, "0", "1", &Options::m_listScanTimeout, 1},
        {1145, "3a", "3", &Options::m_listScanTimeout, 3},
    });
    // A stored value beyond the limit of two digits is put in whole and corrected.
    pane().SetBoxText(1148, "250");
    EXPECT_EQ(pane().BoxText(1148), "99");
}

TEST_F(ListScanPane, ControlsCaptionsAndTips)
{
    EXPECT_EQ(pane().windowTitle(), "ListScan Options");
    EXPECT_EQ(pane().findChild<QGroupBox*>("1035")->title(), "Ping Options");
    EXPECT_EQ(pane().findChild<QGroupBox*>("1036")->title(), "ListScan Addresses");
    // The first entry names std::pair so that the element type can be deduced; the others are
    // converted to it.
    for (const auto& [id, caption] : {std::pair{1139, "Only show failures:"}, {1156, "Show DNS Names:"},
                                      {1140, "Autosort:"}})
        EXPECT_EQ(qobject_cast<QCheckBox*>(pane().Control(id))->text(), caption);
    // Spin() takes the number of the box, while the spin button has a number of its own as its
    // object name.
    EXPECT_EQ(pane().Spin(1148), pane().findChild<CKvoSpinButton*>("1153"));
    EXPECT_EQ(pane().Spin(1145), pane().findChild<CKvoSpinButton*>("2501"));
    EXPECT_TRUE(HasLabel(pane(), pane().Control(1148), "Packets/Ping:"));
    EXPECT_TRUE(HasLabel(pane(), pane().Control(1145), "Timeout (sec):"));
    EXPECT_EQ(list().headerItem()->text(0), "IP Address/DNS Name");
    const struct {
        int id;
        const char* tip;
    } tips[] = {
        {1148, "Sets the number of packets to send when pinging each address."},
        {1145, "Sets the number of seconds to wait before timing out a ping."},
        {1139, "Don't show successful pings in the 'Results' window."},
        {1156, "Find the DNS name of each server?"},
        {1140, "Automatically sort the ListScan address list?"},
    };
    for (const auto& t : tips)
        EXPECT_EQ(pane().ToolTipText(t.id), t.tip) << t.id;
    // The mouse is over the viewports of the list and its header, so the tips are looked up for
    // those and not for the outer widgets.
    EXPECT_EQ(pane().ToolTip()->TextFor(list().viewport()), "ListScan addresses.");
    EXPECT_EQ(pane().ToolTip()->TextFor(list().header()->viewport()), "Click here to sort the ListScan addresses.");
    EXPECT_EQ(ShowToolTip(list().header()->viewport()),
              CKvoPaneToolTip::TipMarkup("Click here to sort the ListScan addresses."));
}

} // namespace
