// The ListScan list and the SeqScan groups in a real settings file.
#include "scans/ListScanStore.h"
#include "scans/SeqScanGroupStore.h"
#include "settings/SettingsStore.h"

#include "support/QStringPrinter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ScanStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString File() const { return m_dir.filePath("Korvex.ini"); }
    QTemporaryDir m_dir;
};

TEST_F(ScanStoreTest, AddressesOfAnyTextComeBackAfterAReload)
{
    const QStringList addresses = {"10.0.0.1", "a/b", "100%", "x=y", QString::fromUtf8("h\xc3\xa9te"), " spaced ",
                                   QString(150, 'n') + ".example"};
    {
        SettingsStore store(File());
        for (const QString& a : addresses)
            ASSERT_TRUE(StoreListScanAddress(store, a)) << a.toStdString();
        ASSERT_TRUE(RemoveListScanAddress(store, "x=y"));
        EXPECT_FALSE(RemoveListScanAddress(store, "x=y")) << "gone already";
    }
    SettingsStore reloaded(File());
    QStringList expected = addresses;
    expected.removeAll("x=y");
    QStringList loaded = LoadListScanAddresses(reloaded);
    loaded.sort();
    expected.sort();
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(reloaded.ReadText("ListScan\\Hosts", "a/b"), "a/b") << "name and data are the address";
}

TEST_F(ScanStoreTest, AGroupIsWrittenWholeAndReadBack)
{
    const QString name = QString::fromUtf8("Lab/1 %=\xc3\xa9 ") + QString(120, 'g');
    const SeqScanRange range{"10", "1", "2", "250", "3", "2"};
    {
        SettingsStore store(File());
        ASSERT_TRUE(WriteSeqScanGroup(store, "Lab", range));
        ASSERT_TRUE(WriteSeqScanGroup(store, name, range));
    }
    SettingsStore store(File());
    EXPECT_EQ(LoadSeqScanGroupNames(store), QStringList({"Lab", name}));
    EXPECT_EQ(store.ReadText("SeqScan", "Lab"), "Lab");
    EXPECT_EQ(store.ReadText("SeqScan\\Lab", "START4"), "250");
    EXPECT_EQ(ReadSeqScanGroup(store, name), range);

    DeleteSeqScanGroup(store, "Lab");
    EXPECT_EQ(LoadSeqScanGroupNames(store), QStringList({name}));
    EXPECT_FALSE(store.SectionExists("SeqScan\\Lab"));
    EXPECT_TRUE(store.SectionExists("SeqScan\\" + name));
}

TEST_F(ScanStoreTest, ARefusedGroupLeavesNothingBehind)
{
    SettingsStore store(File());
    // A name whose index value (name and data both the name) no longer fits one line
    // of the file, while the group's own values (the name in the key only) still do:
    // refused after those went in.
    const QString tooLong(8000, 'x');
    EXPECT_FALSE(WriteSeqScanGroup(store, tooLong, {"10", "1", "2", "3", "4", "5"}));
    // A backslash would name a section below another group.
    EXPECT_FALSE(WriteSeqScanGroup(store, "a\\b", {"10", "1", "2", "3", "4", "5"}));
    SettingsStore reloaded(File());
    EXPECT_TRUE(LoadSeqScanGroupNames(reloaded).isEmpty());
    EXPECT_TRUE(reloaded.SubSections("SeqScan").isEmpty());
    EXPECT_FALSE(reloaded.SectionExists("SeqScan"));
}

TEST_F(ScanStoreTest, MissingValuesOfAGroupReadAsEmpty)
{
    SettingsStore store(File());
    store.WriteText("SeqScan", "Old", "Old");
    store.WriteText("SeqScan\\Old", "START1", "10");
    EXPECT_EQ(ReadSeqScanGroup(store, "Old"), (SeqScanRange{"10", "", "", "", "", ""}));
}

} // namespace
