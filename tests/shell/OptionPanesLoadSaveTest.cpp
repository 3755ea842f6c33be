/*
 * Loads and saves options through LoadOptions and SaveOptions with the four panes standing alone,
 * without a main window. A value travels from an ini file in a temporary directory through the
 * pane boxes, which correct it, into the shared option state, and back to the file on saving.
 * LoadOptionValues reads the same file without panes and serves as the yardstick: after a load,
 * the option state has to equal its result. The tests also pin down which source wins on saving,
 * the control or the option state, and that both functions work with no panes at all.
 */
#include "support/QStringPrinter.h"
#include "OptionPaneTestSupport.h"
#include "output/LogFile.h"
#include "settings/COptionState.h"
#include "settings/OptionTable.h"
#include "settings/SettingsStore.h"
#include "shell/KvoEditBrowseControl.h"
#include "shell/KvoISPingerOptionsPaneDialog.h"
#include "shell/KvoLimitTextEdit.h"
#include "shell/KvoLogOptionsPaneDialog.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/KvoPingOptionsPaneDialog.h"
#include "shell/KvoSpinButton.h"
#include "shell/OptionPanesLoadSave.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kOptions = QStringLiteral("Options");

// The panes over one option state and log, as the main window holds them.
struct Panes {
    // The state and the log are declared above the panes because the panes are constructed with
    // them; members are built in this order and destroyed in reverse.
    COptionState m_state;
    LogFile m_log;
    CKvoPingOptionsPaneDialog m_ping{m_state};
    CKvoOtherOptionsPaneDialog m_other{m_state};
    CKvoLogOptionsPaneDialog m_logPane{m_state, m_log};
    CKvoISPingerOptionsPaneDialog m_isp{m_state};

    // The pointers lead to members of this object, so the result may be used only while it lives.
    OptionPanes All() { return OptionPanes{&m_ping, &m_other, &m_logPane, &m_isp}; }
    Options State() const { return m_state.Snapshot(); }
};

class OptionPanesLoadSave : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Gives the same path on each call within a test, so a second store opened on it finds what
    // the first one wrote.
    QString StorePath() const { return m_dir.path() + "/Korvex.ini"; }

    QTemporaryDir m_dir;
};

TEST_F(OptionPanesLoadSave, FirstStartShowsTheDefaults)
{
    SettingsStore store(StorePath());
    Panes panes;
    // Spoils the state first. Without this, a load that left the state alone would pass, as a new
    // state may already hold the defaults.
    panes.m_state.Update([](Options& o) { o.m_packets = 77; o.m_ispInterval = 3; });
    LoadOptions(store, panes.m_state, panes.All());

    // Box 1000 shows the length of the packet data in box 1048, which is 67 characters for the
    // default text.
    const struct { CKvoOptionsPaneDialog* pane; int id; const char* text; } boxes[] = {
        {&panes.m_ping, 1088, "5"},     {&panes.m_ping, 1010, "5"},   {&panes.m_ping, 1079, "30"},
        {&panes.m_ping, 1005, "2"},     {&panes.m_ping, 1000, "67"},  {&panes.m_logPane, 1027, "KVXlog.rtf"},
        {&panes.m_other, 1002, "1"},    {&panes.m_other, 1020, "4"},  {&panes.m_isp, 1070, ""},
        {&panes.m_isp, 1043, "10"},
    };
    for (const auto& b : boxes)
        EXPECT_EQ(b.pane->BoxText(b.id), b.text) << b.id;
    EXPECT_EQ(panes.m_ping.BoxText(1048), DefaultPingString.toString());
    const struct { CKvoOptionsPaneDialog* pane; int id; bool checked; } checks[] = {
        {&panes.m_ping, 1033, true},   {&panes.m_ping, 1077, true},    {&panes.m_ping, 1078, false},
        {&panes.m_ping, 1080, false},  {&panes.m_ping, 1038, false},   {&panes.m_ping, 1004, false},
        {&panes.m_ping, 1040, false},  {&panes.m_logPane, 1044, false}, {&panes.m_other, 1050, false},
        {&panes.m_other, 1086, true},  {&panes.m_other, 1087, false},  {&panes.m_other, 1082, true},
        {&panes.m_other, 1107, false}, {&panes.m_other, 1108, false},
    };
    for (const auto& c : checks)
        EXPECT_EQ(c.pane->IsChecked(c.id), c.checked) << c.id;
    // Checked but disabled: the sort column keeps its choice while autosort is off.
    EXPECT_FALSE(panes.m_other.Control(1086)->isEnabled());
    EXPECT_EQ(panes.m_log.fileName(), "KVXlog.rtf");
    EXPECT_EQ(panes.State(), Options());
    EXPECT_EQ(panes.State().m_ispInterval, 10);
}

TEST_F(OptionPanesLoadSave, SpinRangesAndLimitsComeFromTheOptionTable)
{
    SettingsStore store(StorePath());
    Panes panes;
    for (CKvoOptionsPaneDialog* pane : {static_cast<CKvoOptionsPaneDialog*>(&panes.m_ping),
                                        static_cast<CKvoOptionsPaneDialog*>(&panes.m_other)}) {
        // Sets the limits to 0, so the right limits found later must have been put there by
        // LoadOptions and not by the pane's construction. Box 1088 belongs to the ping pane and
        // 1002 to the other pane.
        pane->SetBoxLimit(1088, 0);
        pane->SetBoxLimit(1002, 0);
    }
    LoadOptions(store, panes.m_state, panes.All());
    // Counts the boxes compared, so that a loop which skips everything cannot pass.
    int checked = 0;
    for (const OptionDef& def : OptionTable()) {
        for (CKvoOptionsPaneDialog* pane : {static_cast<CKvoOptionsPaneDialog*>(&panes.m_ping),
                                            static_cast<CKvoOptionsPaneDialog*>(&panes.m_other),
                                            static_cast<CKvoOptionsPaneDialog*>(&panes.m_logPane),
                                            static_cast<CKvoOptionsPaneDialog*>(&panes.m_isp)}) {
            // Each option is tried on each pane. A pane without the control gives null and is
            // passed over, and so are buttons, which have no text limit.
            QWidget* control = pane->Control(def.m_controlId);
            if (!control || qobject_cast<QAbstractButton*>(control))
                continue;
            ++checked;
            EXPECT_EQ(pane->BoxLimit(def.m_controlId), def.m_lengthLimit) << def.m_controlId;
            if (def.HasSpin()) {
                ASSERT_NE(pane->Spin(def.m_controlId), nullptr) << def.m_controlId;
                EXPECT_EQ(pane->Spin(def.m_controlId)->Minimum(), def.m_spinMinimum);
                EXPECT_EQ(pane->Spin(def.m_controlId)->Maximum(), def.m_spinMaximum);
            }
        }
    }
    EXPECT_EQ(checked, 10);  // seven number boxes, the packet data, the log file and the server
}

TEST_F(OptionPanesLoadSave, StoredValuesAreCorrectedByTheirBoxes)
{
    // Two kinds of correction appear here. Most values are moved to the nearest bound: Timeout 150
    // becomes 99 and Hops 300 becomes 255. ContPingInterval 150 is cut to its first two digits and
    // becomes 15, while 0 is still raised to 1.
    const struct { const char* name; int stored; int id; const char* shown; int Options::* member; } cases[] = {
        {"Packets", 0, 1088, "1", &Options::m_packets},
        {"Packets", 6000, 1088, "5000", &Options::m_packets},
        {"Packets", -4, 1088, "1", &Options::m_packets},
        {"Timeout", 150, 1010, "99", &Options::m_timeout},
        {"Timeout", 0, 1010, "1", &Options::m_timeout},
        {"Hops", 300, 1079, "255", &Options::m_hops},
        {"Hops", 128, 1079, "128", &Options::m_hops},
        {"ContPingInterval", 150, 1005, "15", &Options::m_contPingInterval},
        {"ContPingInterval", 0, 1005, "1", &Options::m_contPingInterval},
        {"ContPingInterval", 7, 1005, "7", &Options::m_contPingInterval},
        {"PurgeStatus", 9, 1002, "5", &Options::m_purgeStatus},
        {"PurgeStatus", 0, 1002, "1", &Options::m_purgeStatus},
        {"PurgeLog", 150, 1020, "99", &Options::m_purgeLog},
        {"PurgeLog", 0, 1020, "1", &Options::m_purgeLog},
        {"ISPInterval", 1000, 1043, "999", &Options::m_ispInterval},
        {"ISPInterval", 0, 1043, "1", &Options::m_ispInterval},
    };
    for (const auto& c : cases) {
        // The store and the panes are new for each case, but the file is the same one.
        SettingsStore store(StorePath());
        ASSERT_TRUE(store.WriteInt(kOptions, c.name, c.stored));
        Panes panes;
        LoadOptions(store, panes.m_state, panes.All());
        // Finds the pane by asking which one owns the control; what neither the ping nor the ISP
        // pane has is taken from the other pane.
        CKvoOptionsPaneDialog* pane = panes.m_ping.Control(c.id)    ? static_cast<CKvoOptionsPaneDialog*>(&panes.m_ping)
                                      : panes.m_isp.Control(c.id) ? static_cast<CKvoOptionsPaneDialog*>(&panes.m_isp)
                                                                  : &panes.m_other;
        EXPECT_EQ(pane->BoxText(c.id), c.shown) << c.name << " " << c.stored;
        // The corrected value must be in the option state too, not just in the box, so both are
        // compared with the same text.
        EXPECT_EQ(QString::number(panes.State().*c.member), c.shown) << c.name << " " << c.stored;
        EXPECT_EQ(panes.State(), LoadOptionValues(store)) << c.name << " " << c.stored;
        // Takes the value out of the shared file again, so the next case starts with defaults for
        // all other options.
        ASSERT_TRUE(store.DeleteValue(kOptions, c.name));
    }
}

TEST_F(OptionPanesLoadSave, OptionStateMatchesTheValuesReadWithoutPanes)
{
    SettingsStore store(StorePath());
    // Includes flags that are neither 0 nor 1, such as Verbose 7 and Fragment 3, and numbers out
    // of range, such as -5 and 5000. Both ways of reading must treat them alike.
    const struct { const char* name; int value; } numbers[] = {
        {"Verbose", 7},          {"Statistics", 0},       {"Beep", 1},          {"Fragment", 3},
        {"RetData", 1},          {"TraceDNS", 1},         {"Sort", 1},          {"ContPing", 1},
        {"Log Check", 1},        {"AutoSort", 1},         {"RadioSort", 2},     {"Warn Current", 0},
        {"StartISP", 1},         {"StartTask", 1},        {"ListScanTimeout20", 150},
        {"SeqScanTimeout20", -5}, {"ListScanPackets", 0}, {"ISPInterval", 5000}, {"SeqScanShowFail", 1},
    };
    for (const auto& n : numbers)
        ASSERT_TRUE(store.WriteInt(kOptions, n.name, n.value));
    // Numbers stored as text: "12" is read as 12, while "soon" is no number and gives the default.
    ASSERT_TRUE(store.WriteText(kOptions, "Packets", "12"));
    ASSERT_TRUE(store.WriteText(kOptions, "Timeout", "soon"));
    ASSERT_TRUE(store.WriteText(kOptions, "Ping String", QString(5200, u'd')));
    ASSERT_TRUE(store.WriteText(kOptions, "Log String", m_dir.path() + "/x.rtf"));
    ASSERT_TRUE(store.WriteText(kOptions, "SeqScanStart1", "010"));
    ASSERT_TRUE(store.WriteText(kOptions, "ISPAddress", "isp.example"));

    Panes panes;
    LoadOptions(store, panes.m_state, panes.All());
    // The main check; the ones below show single values so that a shared mistake in both readers
    // would still be noticed.
    EXPECT_EQ(panes.State(), LoadOptionValues(store));
    EXPECT_EQ(panes.m_ping.BoxText(1088), "12");
    EXPECT_EQ(panes.m_ping.BoxText(1010), "5");  // default: no number stored
    EXPECT_EQ(panes.m_ping.BoxText(1048).size(), 5200);
    EXPECT_EQ(panes.m_ping.BoxText(1000), "5200");
    EXPECT_TRUE(panes.m_other.IsChecked(1050));
    // AutoSort was stored as 1, which enables the sort column buttons.
    EXPECT_TRUE(panes.m_other.Control(1086)->isEnabled());
    EXPECT_TRUE(panes.m_other.IsChecked(1086));  // RadioSort 2 is not the host column
    EXPECT_TRUE(panes.m_logPane.IsChecked(1044));
    EXPECT_EQ(panes.m_log.fileName(), m_dir.path() + "/x.rtf");
    EXPECT_EQ(panes.m_isp.BoxText(1070), "isp.example");
    // The stored 5000 is brought down to the maximum of the box.
    EXPECT_EQ(panes.m_isp.BoxText(1043), "999");

    COptionState alone;
    // With no panes to fill, the loaded values must still reach the option state, corrected the
    // same way.
    LoadOptions(store, alone, OptionPanes{});
    EXPECT_EQ(alone.Snapshot(), LoadOptionValues(store));
}

TEST_F(OptionPanesLoadSave, SavedValuesComeBackAtTheNextLoad)
{
    {
        // The inner scope ends the first store and panes before the file is opened again, so the
        // checks after it cannot draw on these objects.
        SettingsStore store(StorePath());
        Panes panes;
        LoadOptions(store, panes.m_state, panes.All());
        TypeOver(panes.m_ping.Control(1088), "12");
        // The box turns 0 into its minimum, so 1 is what gets stored for Timeout below.
        TypeOver(panes.m_ping.Control(1010), "0");
        TypeOver(panes.m_ping.Control(1079), "64");
        TypeOver(panes.m_ping.PingDataBox(), "payload");
        TypeOver(panes.m_ping.Control(1005), "9");
        // A click flips a box from its default: 1033 starts checked and ends as Verbose 0, while
        // 1078 starts unchecked and ends as Beep 1.
        for (int id : {1033, 1078, 1038, 1004, 1040})
            Click(panes.m_ping, id);
        // Autosort comes before 1087, which cannot be clicked until autosort has enabled it.
        Click(panes.m_other, 1050);
        Click(panes.m_other, 1087);
        for (int id : {1082, 1107, 1108})
            Click(panes.m_other, id);
        TypeOver(panes.m_other.Control(1002), "3");
        TypeOver(panes.m_other.Control(1020), "20");
        TypeOver(panes.m_logPane.FileBox(), m_dir.path() + "/kept.rtf");
        TypeOver(panes.m_isp.Control(1043), "45");
        TypeOver(panes.m_isp.ServerBox(), "isp.example");
        // Set directly in the option state, because no box in these panes holds this option.
        panes.m_state.Update([](Options& o) { o.m_seqScanStart1 = "10"; });
        ASSERT_TRUE(SaveOptions(store, panes.m_state, panes.All()));
    }
    SettingsStore store(StorePath());
    const struct { const char* name; int value; } stored[] = {
        {"Packets", 12},    {"Timeout", 1},     {"Hops", 64},         {"ContPingInterval", 9},
        {"Verbose", 0},     {"Beep", 1},        {"Fragment", 1},      {"ContPing", 1},
        {"TraceDNS", 1},    {"AutoSort", 1},    {"Sort", 1},          {"RadioSort", 1},
        {"Warn Current", 0}, {"StartTask", 1},  {"StartISP", 1},      {"PurgeStatus", 3},
        {"PurgeLog", 20},   {"ISPInterval", 45}, {"Log Check", 0},
    };
    // -1 stands for a value that was not written, as none of the expected numbers is negative.
    for (const auto& s : stored)
        EXPECT_EQ(store.ReadInt(kOptions, s.name, -1), s.value) << s.name;
    EXPECT_EQ(store.ReadText(kOptions, "Ping String"), "payload");
    EXPECT_EQ(store.ReadText(kOptions, "Log String"), m_dir.path() + "/kept.rtf");
    EXPECT_EQ(store.ReadText(kOptions, "SeqScanStart1"), "10");
    EXPECT_EQ(store.ReadText(kOptions, "ISPAddress"), "isp.example");

    Panes panes;
    LoadOptions(store, panes.m_state, panes.All());
    EXPECT_EQ(panes.State(), LoadOptionValues(store));
    EXPECT_EQ(panes.m_ping.BoxText(1088), "12");
    // Seven is the length of "payload"; the count is worked out from the loaded text.
    EXPECT_EQ(panes.m_ping.BoxText(1000), "7");
    EXPECT_TRUE(panes.m_ping.IsChecked(1078));
    EXPECT_TRUE(panes.m_other.IsChecked(1087));
    EXPECT_TRUE(panes.m_other.Control(1087)->isEnabled());
    EXPECT_FALSE(panes.m_other.IsChecked(1082));
    EXPECT_EQ(panes.m_logPane.BoxText(1027), m_dir.path() + "/kept.rtf");
}

TEST_F(OptionPanesLoadSave, SortAndAutoSortAreBothWrittenFromTheAutosortBox)
{
    SettingsStore store(StorePath());
    // Starts with the two values disagreeing, which shows which of them the save follows.
    ASSERT_TRUE(store.WriteInt(kOptions, "Sort", 1));
    ASSERT_TRUE(store.WriteInt(kOptions, "AutoSort", 0));
    Panes panes;
    LoadOptions(store, panes.m_state, panes.All());
    // Loading keeps the two apart: the state has the stored Sort, while the box shows AutoSort.
    EXPECT_TRUE(panes.State().m_sort);
    EXPECT_FALSE(panes.m_other.IsChecked(1050));
    ASSERT_TRUE(SaveOptions(store, panes.m_state, panes.All()));
    // Sort drops from 1 to 0 without a click, since saving takes it from the unchecked autosort
    // box and not from the state.
    EXPECT_EQ(store.ReadInt(kOptions, "Sort", -1), 0);
    EXPECT_EQ(store.ReadInt(kOptions, "AutoSort", -1), 0);

    Click(panes.m_other, 1050);
    ASSERT_TRUE(SaveOptions(store, panes.m_state, panes.All()));
    EXPECT_EQ(store.ReadInt(kOptions, "Sort", -1), 1);
    EXPECT_EQ(store.ReadInt(kOptions, "AutoSort", -1), 1);
}

TEST_F(OptionPanesLoadSave, EachValueIsSavedFromItsSource)
{
    SettingsStore store(StorePath());
    Panes panes;
    LoadOptions(store, panes.m_state, panes.All());
    // Controls are the source: boxes whose option state differs still win.
    Click(panes.m_ping, 1078);
    // Changes the state behind the boxes, so the two sources now differ and the saved values tell
    // which one was used.
    panes.m_state.Update([](Options& o) {
        o.m_verbose = false;
        o.m_warnCurrent = false;
        o.m_logCheck = true;
        o.m_sort = true;
    });
    // The log name comes from the option state, which its box keeps.
    panes.m_state.Update([](Options& o) { o.m_logString = "state.rtf"; });
    ASSERT_TRUE(SaveOptions(store, panes.m_state, panes.All()));
    EXPECT_EQ(store.ReadInt(kOptions, "Beep", -1), 1);
    // Verbose and Warn Current are still checked in their panes and are saved as 1 although the
    // state says false. In the same way Log Check and Sort stay 0 although the state says true.
    EXPECT_EQ(store.ReadInt(kOptions, "Verbose", -1), 1);
    EXPECT_EQ(store.ReadInt(kOptions, "Warn Current", -1), 1);
    EXPECT_EQ(store.ReadInt(kOptions, "Log Check", -1), 0);
    EXPECT_EQ(store.ReadInt(kOptions, "Sort", -1), 0);
    EXPECT_EQ(store.ReadText(kOptions, "Log String"), "state.rtf");

    // Without panes every value comes from the option state.
    SettingsStore other(m_dir.path() + "/other.ini");
    // A second file, so that values saved through the panes cannot pass for values saved without
    // them.
    ASSERT_TRUE(SaveOptions(other, panes.m_state, OptionPanes{}));
    Options expected = panes.State();
    // Sort follows autosort here as well: the state has m_sort true and m_autoSort false, so false
    // is expected back.
    expected.m_sort = expected.m_autoSort;
    EXPECT_EQ(LoadOptionValues(other), expected);
}

TEST_F(OptionPanesLoadSave, LongPacketDataIsLoadedAndSavedWhole)
{
    SettingsStore store(StorePath());
    // 5100 letters, a tab and an accented letter make 5102 characters. The last two check that a
    // control character and one outside ASCII survive the ini file and the box.
    const QString data = QString(5100, u'z') + "\t\u00e9";
    ASSERT_TRUE(store.WriteText(kOptions, "Ping String", data));
    Panes panes;
    LoadOptions(store, panes.m_state, panes.All());
    EXPECT_EQ(panes.m_ping.BoxText(1048), data);
    // Counts characters, not bytes: in UTF-8 the accented letter takes two bytes and the total
    // would be 5103.
    EXPECT_EQ(panes.m_ping.BoxText(1000), "5102");
    EXPECT_EQ(panes.State().m_pingString, data);
    ASSERT_TRUE(SaveOptions(store, panes.m_state, panes.All()));
    // Compares the text after the full way from file to box to state and back, so a cut at any
    // step would show.
    EXPECT_EQ(store.ReadText(kOptions, "Ping String"), data);
}

}  // namespace
