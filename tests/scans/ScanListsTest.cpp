// The ListScan list and the SeqScan groups of the real main window against its real
// settings file: what the panes add and delete, what a restart reads back, and the
// scan options loaded into the panes and saved at close.
#include "shell/FrameTestSupport.h"

#include "shell/scans/CListScanListCtrl.h"
#include "shell/scans/CSeqScanListCtrl.h"
#include "settings/COptionState.h"
#include "settings/ExportFile.h"
#include "probes/CommandIds.h"
#include "shell/KvoListScanOptionsPaneDialog.h"
#include "shell/KvoSeqScanOptionsPaneDialog.h"
#include "shell/OptionPaneFactories.h"
#include "support/ModalDriver.h"
#include "support/QStringPrinter.h"
#include "support/WaitUntil.h"
#include "probes/CWorkerChannel.h"
#include <QLineEdit>

#include <QAbstractButton>
#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Opens the main window with its option panes on a real settings file, changes the ListScan list,
// the SeqScan groups and the scan options, and checks what the panes show and what the file holds
// afterwards. Data goes from the store into the panes when a window opens, and options go back
// when it closes. A restart is played by closing one window, dropping it and opening another. Add
// and AddGroup press a button that adds a name not yet listed and deletes one that is, so the same
// call twice undoes itself.
const QString kOptions = "Options";

class ScanListsTest : public FrameTest {
protected:
    // The option panes are supplied through factories and must be added before the frame is made;
    // List and Seq reach their dialogs through it.
    CMainFrame* Open()
    {
        CMainFrame::PaneFactories panes;
        AddOptionPaneFactories(panes);
        return MakeFrame(std::move(panes));
    }
    static CKvoListScanOptionsPaneDialog& List(CMainFrame* frame) { return *frame->OptionPaneDialogs().m_listScan; }
    static CKvoSeqScanOptionsPaneDialog& Seq(CMainFrame* frame) { return *frame->OptionPaneDialogs().m_seqScan; }
    static void Add(CKvoListScanOptionsPaneDialog& pane, const QString& address)
    {
        pane.AddressBox()->setText(address);
        pane.AddDeleteButton()->click();
    }
    static void AddGroup(CKvoSeqScanOptionsPaneDialog& pane, const QString& name)
    {
        pane.GroupNameBox()->setText(name);
        pane.AddDeleteButton()->click();
    }
};

TEST_F(ScanListsTest, EntriesAndGroupsOfAnyNameComeBackAfterARestart)
{
    ModalDriver driver;
    // The accented letter is given as its two UTF-8 bytes, so the test does not depend on the
    // encoding of the source.
    const QString accented = QString::fromUtf8("caf\xc3\xa9.example");
    const QString longName = QString(130, 'L');
    // Punctuation, a non-ASCII letter, 130 letters and inner blanks must all survive as stored
    // names. The groups keep the six names; the list ends with five, because k=v is deleted again
    // below.
    const QStringList names = {"a/b", "50%", "k=v", accented, longName, "with blanks"};
    {
        CMainFrame* frame = Open();
        ASSERT_TRUE(frame);
        for (const QString& n : names)
            Add(List(frame), n);
        Add(List(frame), "x\\y");   // the button is disabled: refused
        Add(List(frame), "k=v");    // the button deletes it again
        // Set before the groups are added, since a new group takes the range the pane shows at
        // that moment.
        Seq(frame).SetRange({"10", "1", "2", "250", "3", "2"});
        for (const QString& n : names)
            AddGroup(Seq(frame), n);
        // Typed, a backslash is taken out at once.
        Seq(frame).GroupNameBox()->setText("g\\h");
        EXPECT_EQ(Seq(frame).GroupNameBox()->text(), "gh");
        ASSERT_TRUE(frame->close());
        EXPECT_EQ(driver.seen().size(), 1) << "the group name's error only";
    }
    QStringList expectedList = names;
    expectedList.removeAll("k=v");
    // The closed window is dropped before the store is replaced. The new store then has to get its
    // content from the file, so values that were merely held in memory would be missing.
    m_frames.clear();
    m_store = std::make_unique<SettingsStore>();   // read afresh from the file

    CMainFrame* frame = Open();
    ASSERT_TRUE(frame);
    QStringList list = List(frame).List()->Texts();
    // Both sides are sorted because this test is about which names come back, not about their
    // order.
    list.sort();
    expectedList.sort();
    EXPECT_EQ(list, expectedList);
    QStringList groups = Seq(frame).GroupList()->Texts();
    QStringList expectedGroups = names;
    groups.sort();
    expectedGroups.sort();
    EXPECT_EQ(groups, expectedGroups);

    // Each group loads its range.
    Seq(frame).SetRange({"1", "1", "1", "1", "1", "1"});
    // The pane now shows a range of ones, so the check below can pass only if the click loads the
    // group's own range.
    CSeqScanListCtrl* groupList = Seq(frame).GroupList();
    groupList->SelectAndFocus(groupList->FindExact(longName));
    // Selecting the row in code is no mouse click, so the signal that loads the group is sent by
    // hand.
    emit groupList->entryClicked(groupList->FocusedText());
    EXPECT_EQ(Seq(frame).Range(), (SeqScanRange{"10", "1", "2", "250", "3", "2"}));
    EXPECT_EQ(Seq(frame).GroupNameBox()->text(), longName);
}

TEST_F(ScanListsTest, AutosortIsKeptAndSortsTheListsAtStart)
{
    // Stored out of order, so that a sorted list can be told from one in the order of storing.
    for (const char* a : {"zeta", "Alpha", "beta"}) {
        m_store->WriteText("ListScan\\Hosts", a, a);
        m_store->WriteText("SeqScan", a, a);
    }
    {
        CMainFrame* frame = Open();
        ASSERT_TRUE(frame);
        EXPECT_EQ(List(frame).List()->SortOrder(), CScanListCtrl::SortState::Unsorted);
        // The click sorts the existing entries at once and also sets the option that the next
        // start reads.
        qobject_cast<QAbstractButton*>(List(frame).Control(1140))->click();
        qobject_cast<QAbstractButton*>(Seq(frame).Control(1158))->click();
        EXPECT_EQ(List(frame).List()->Texts(), QStringList({"Alpha", "beta", "zeta"}));
        ASSERT_TRUE(frame->close());
    }
    // The default of -1 tells a missing value from a stored 0.
    EXPECT_EQ(m_store->ReadInt(kOptions, "ListScanAutoSort", -1), 1);
    EXPECT_EQ(m_store->ReadInt(kOptions, "SeqScanAutoSort", -1), 1);
    m_frames.clear();
    // An entry that sorts first but is stored after the others.
    m_store->WriteText("ListScan\\Hosts", "~last", "aardvark");
    CMainFrame* frame = Open();
    ASSERT_TRUE(frame);
    // The list shows the stored text, not its key ~last. Sorting ignores case: by character code,
    // Alpha would come before aardvark.
    EXPECT_EQ(List(frame).List()->Texts(), QStringList({"aardvark", "Alpha", "beta", "zeta"}));
    EXPECT_EQ(Seq(frame).GroupList()->Texts(), QStringList({"Alpha", "beta", "zeta"}));
    // The tip names what the next click would do, so descending here means that the list is now
    // ascending.
    EXPECT_EQ(List(frame).List()->HeaderTip(), "Sort the ListScan addresses in descending order.");
}

TEST_F(ScanListsTest, StoredOptionsAreShownCorrectedAndSavedFromTheirSources)
{
    ModalDriver driver;
    // Packets and timeouts are held to 1 to 99: 250 and 150 become 99, and 0 becomes 1. The panes
    // and the option state must both show the corrected values.
    m_store->WriteInt(kOptions, "ListScanPackets", 250);
    m_store->WriteInt(kOptions, "ListScanTimeout20", 150);
    m_store->WriteInt(kOptions, "ListDNS", 1);
    m_store->WriteInt(kOptions, "SeqScanPackets", 0);
    m_store->WriteInt(kOptions, "SeqScanTimeout20", 150);
    m_store->WriteInt(kOptions, "SeqScanShowFail", 1);
    for (const auto& [name, text] : {std::pair{"SeqScanStart1", "10"}, {"SeqScanStart2", "1"},
                                     {"SeqScanStart3", "200"}, {"SeqScanStart4", "250"},
                                     {"SeqScanEnd3", "201"}, {"SeqScanEnd4", "2"}})
        m_store->WriteText(kOptions, name, text);
    CMainFrame* frame = Open();
    ASSERT_TRUE(frame);
    EXPECT_EQ(List(frame).BoxText(1148), "99");
    EXPECT_EQ(List(frame).BoxText(1145), "99");
    EXPECT_TRUE(List(frame).IsChecked(1156));
    EXPECT_EQ(Seq(frame).BoxText(1135), "1");
    EXPECT_EQ(Seq(frame).BoxText(1144), "99");
    EXPECT_TRUE(Seq(frame).IsChecked(1134));
    EXPECT_EQ(Seq(frame).Range(), (SeqScanRange{"10", "1", "200", "250", "201", "2"}));
    EXPECT_EQ(Seq(frame).BoxText(1090), "10");
    // An address part may have three characters, a packet count two, which fits its maximum of 99.
    EXPECT_EQ(Seq(frame).BoxLimit(1119), 3);
    EXPECT_EQ(List(frame).BoxLimit(1148), 2);
    const Options state = frame->OptionState().Snapshot();
    EXPECT_EQ(state.m_listScanPackets, 99);
    EXPECT_EQ(state.m_listScanTimeout, 99);
    EXPECT_EQ(state.m_seqScanPackets, 1);
    EXPECT_EQ(state.m_seqScanTimeout, 99);
    EXPECT_EQ(state.m_seqScanStart3, "200");
    // The corrections are made without a message to the user.
    EXPECT_TRUE(driver.seen().isEmpty());

    List(frame).SetBoxText(1148, "3");
    Seq(frame).SetRange({"10", "1", "4", "5", "6", "7"});
    ASSERT_TRUE(frame->close());
    EXPECT_EQ(m_store->ReadInt(kOptions, "ListScanPackets", -1), 3);
    // The timeout was not edited, yet 99 replaces the stored 150: closing saves the corrected
    // state.
    EXPECT_EQ(m_store->ReadInt(kOptions, "ListScanTimeout20", -1), 99);
    EXPECT_EQ(m_store->ReadInt(kOptions, "ListDNS", -1), 1);
    EXPECT_EQ(m_store->ReadInt(kOptions, "SeqScanTimeout20", -1), 99);
    EXPECT_EQ(m_store->ReadText(kOptions, "SeqScanStart3"), "4");
    EXPECT_EQ(m_store->ReadText(kOptions, "SeqScanEnd4"), "7");
    // The parts of an address must stay text in the file, although they look like numbers.
    EXPECT_EQ(m_store->Kind(kOptions, "SeqScanStart3"), SettingsStore::ValueKind::Text);
}

TEST_F(ScanListsTest, AnImportShowsTheImportedListsAndGroups)
{
    // Removed at the start too, so that an export left by an earlier run cannot be imported here.
    QDir(ExportDirectory()).removeRecursively();
    ModalDriver driver;
    CMainFrame* frame = Open();
    ASSERT_TRUE(frame);
    Add(List(frame), "10.0.0.1");
    Add(List(frame), "10.0.0.2");
    Seq(frame).SetRange({"10", "1", "2", "3", "4", "5"});
    AddGroup(Seq(frame), "Lab");
    ASSERT_TRUE(frame->Commands().Execute(ID_EXPORT_SETTINGS));

    // After the export one entry and one group are deleted and another of each added. The import
    // must bring back the first and drop the second, so it has to replace the lists and not merge
    // into them.
    Add(List(frame), "10.0.0.2");   // deletes it
    Add(List(frame), "10.0.0.3");
    AddGroup(Seq(frame), "Lab");    // deletes it
    AddGroup(Seq(frame), "Other");
    ASSERT_TRUE(frame->Commands().Execute(ID_IMPORT_SETTINGS));
    EXPECT_EQ(List(frame).List()->Texts(), QStringList({"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(Seq(frame).GroupList()->Texts(), QStringList({"Lab"}));
    EXPECT_EQ(driver.seen().size(), 2) << "the two success messages";
    QDir(ExportDirectory()).removeRecursively();
}

TEST_F(ScanListsTest, ADoubleClickOnAnEntryPingsItThroughThePingCommand)
{
    CMainFrame* frame = Open();
    ASSERT_TRUE(frame);
    frame->show();
    // One packet keeps the real ping short.
    frame->OptionState().Update([](Options& o) { o.m_packets = 1; o.m_timeout = 1; });
    Add(List(frame), "127.0.0.1");
    int pings = 0;
    // The comparison yields 0 or 1, so pings counts just the commands with id 400. It is connected
    // before the double click, as the command runs during the emit.
    QObject::connect(&frame->Commands(), &CCommandTable::commandExecuted, [&](int id) { pings += id == 400; });
    emit List(frame).List()->entryDoubleClicked("127.0.0.1");
    EXPECT_EQ(frame->HostEdit()->text(), "127.0.0.1");
    EXPECT_EQ(pings, 1);
    // Right after the double click either sign will do: the run marked as active or its worker
    // already going.
    EXPECT_TRUE(frame->Runs().IsActive(ForegroundRun::Ping) || frame->Runs().WorkerRunning(kPingWorker));
    // Waits for the run and its threads to end, so that the Results text is complete and no worker
    // outlives the test.
    ASSERT_TRUE(WaitUntil([&] { return !frame->Runs().Busy() && frame->Workers().LiveThreads() == 0; }));
    EXPECT_TRUE(ResultsText(*frame).contains("Starting ping to 127.0.0.1"));
}

} // namespace
