/*
 * Checks how the option set travels between the Options struct and the "Options" section of a
 * settings file. The option table is the common reference: its names, types, defaults and
 * corrections are compared with the struct's defaults, with the save order and with what a save
 * really writes. Loading must correct out-of-range numbers without disturbing other options, and
 * must not write to the store. Tests that need proof from the file itself first write through one
 * store, then read through another opened on a copy.
 */
#include "settings/OptionValues.h"

#include "settings/OptionTable.h"
#include "settings/SettingsStore.h"

#include "support/QStringPrinter.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class OptionValuesTest : public ::testing::Test
{
protected:
    QString StorePath() const { return m_dir.filePath("Korvex.ini"); }
    // Opens a copy under a path not used before, so the values must come from the file and not
    // from anything held for the original path. The original file must already exist.
    std::unique_ptr<SettingsStore> Reloaded()
    {
        // The counter gives each copy its own name, because QFile::copy refuses to overwrite an
        // existing file.
        const QString copy = m_dir.filePath(QString("reload-%1.ini").arg(++m_reloads));
        // ASSERT_TRUE cannot be used here: it returns without a value, which a function with a
        // result does not allow.
        EXPECT_TRUE(QFile::copy(StorePath(), copy));
        return std::make_unique<SettingsStore>(copy);
    }

    QTemporaryDir m_dir;
    int m_reloads = 0;
};

TEST_F(OptionValuesTest, FirstStartShowsTheDefaults)
{
    SettingsStore store(StorePath());
    const Options loaded = LoadOptionValues(store);
    EXPECT_EQ(loaded.m_packets, 5);
    EXPECT_EQ(loaded.m_timeout, 5);
    EXPECT_EQ(loaded.m_hops, 30);
    EXPECT_TRUE(loaded.m_verbose);
    EXPECT_TRUE(loaded.m_statistics);
    EXPECT_EQ(loaded.m_pingString, DefaultPingString.toString());
    EXPECT_EQ(loaded.m_pingString.size(), 67);
    EXPECT_TRUE(loaded.m_pingString.startsWith("Korvex 2.0"));
    EXPECT_EQ(loaded.m_logString, "KVXlog.rtf");
    EXPECT_FALSE(loaded.m_logCheck);
    EXPECT_EQ(loaded.m_purgeStatus, 1);
    EXPECT_EQ(loaded.m_purgeLog, 4);
    EXPECT_EQ(loaded.m_ispInterval, 10);
    EXPECT_TRUE(loaded.m_warnCurrent);
    // The single checks above pin chosen defaults to literal values; this one covers the remaining
    // fields. Both are needed, since a default changed in the struct and the loader alike would
    // pass this line alone.
    EXPECT_EQ(loaded, Options());
    EXPECT_FALSE(store.SectionExists("Options"));  // reading writes nothing
}

TEST_F(OptionValuesTest, TableDefaultsAgreeWithTheOptionState)
{
    // Every value written with its table default must load as the default state.
    {
        // The inner block ends the store's life before Reloaded copies its file.
        SettingsStore store(StorePath());
        for (const OptionDef& option : OptionTable()) {
            if (option.m_type == OptionType::Text)
                store.WriteText("Options", option.m_name.toString(), option.m_defaultText.toString());
            else
                store.WriteInt("Options", option.m_name.toString(), option.m_defaultInt);
        }
    }
    EXPECT_EQ(LoadOptionValues(*Reloaded()), Options());

    // And a default is a value its own box accepts unchanged.
    for (const OptionDef& option : OptionTable()) {
        // Options without a correction have no rule to test. For the rest, a default that its own
        // box would rewrite could never be shown as it is.
        if (option.m_type == OptionType::Int && option.m_correction != BoxCorrectionKind::None) {
            const BoxCorrection corrected =
                CorrectNumberBox(option.m_correction, QString::number(option.m_defaultInt));
            EXPECT_FALSE(corrected.m_rewrite) << option.m_name.toString().toStdString();
        }
    }
}

TEST_F(OptionValuesTest, TableAndSaveOrderNameEveryOptionOnce)
{
    QSet<QString> tableNames;
    for (const OptionDef& option : OptionTable()) {
        EXPECT_FALSE(tableNames.contains(option.m_name.toString()));
        tableNames.insert(option.m_name.toString());
        // Compares addresses, so FindOption must return a pointer into the table itself and the
        // table must stay in one place between calls.
        EXPECT_EQ(FindOption(option.m_name), &option);
    }
    QSet<QString> saveNames;
    for (const QStringView name : OptionSaveOrder())
        saveNames.insert(name.toString());
    EXPECT_EQ(tableNames.size(), 40);
    EXPECT_EQ(saveNames, tableNames);
    // A set drops duplicates, so the equality above would miss a name listed twice in the save
    // order. Comparing the list's length with the 40 distinct names catches it.
    EXPECT_EQ(qsizetype(OptionSaveOrder().size()), tableNames.size());
    // Lookup is case-sensitive: the option is stored as "Packets".
    EXPECT_EQ(FindOption(u"packets"), nullptr);
}

TEST_F(OptionValuesTest, StoredValuesOutOfRangeAreCorrectedAsTheBoxesDo)
{
    struct Case { const char* name; int stored; int loaded; };
    // Loading follows the box rules, including their odd cases: a ContPingInterval of 150 is cut
    // to 15, and a timeout of 0 becomes 1 for the list scan but stays 0 for the sequential scan.
    // RadioSort is not clamped to the nearest limit: 2 falls back to 0, not to 1.
    const Case cases[] = {
        {"ListScanTimeout20", 150, 99}, {"SeqScanTimeout20", 150, 99},
        {"SeqScanTimeout20", 0, 0},     {"SeqScanTimeout20", -5, 0},
        {"ListScanTimeout20", 0, 1},    {"ListScanPackets", 250, 99},
        {"ContPingInterval", 150, 15},  {"ISPInterval", 1000, 999},
        {"Packets", 0, 1},              {"Packets", 6000, 5000},
        {"Timeout", -1, 1},             {"Hops", 300, 255},
        {"PurgeStatus", 7, 5},          {"PurgeLog", 150, 99},
        {"RadioSort", 2, 0},            {"RadioSort", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        // The rows share one path, so the previous row's file has to go before a new store opens
        // it. In the first row there is nothing to remove and the result is ignored.
        QFile::remove(StorePath());
        SettingsStore store(StorePath());
        store.WriteInt("Options", c.name, c.stored);
        const Options loaded = LoadOptionValues(store);
        const Options defaults;
        Options expected = defaults;
        const QString name = c.name;
        // The row's name selects the one field expected to differ. Comparing whole structs then
        // also proves that correcting one option leaves the others at their defaults. A name added
        // to the table above needs a line here as well.
        if (name == "ListScanTimeout20") expected.m_listScanTimeout = c.loaded;
        if (name == "SeqScanTimeout20") expected.m_seqScanTimeout = c.loaded;
        if (name == "ListScanPackets") expected.m_listScanPackets = c.loaded;
        if (name == "ContPingInterval") expected.m_contPingInterval = c.loaded;
        if (name == "ISPInterval") expected.m_ispInterval = c.loaded;
        if (name == "Packets") expected.m_packets = c.loaded;
        if (name == "Timeout") expected.m_timeout = c.loaded;
        if (name == "Hops") expected.m_hops = c.loaded;
        if (name == "PurgeStatus") expected.m_purgeStatus = c.loaded;
        if (name == "PurgeLog") expected.m_purgeLog = c.loaded;
        if (name == "RadioSort") expected.m_radioSort = c.loaded;
        EXPECT_EQ(loaded, expected);
    }
}

TEST_F(OptionValuesTest, SavedOptionsLoadBackWithTheirKinds)
{
    Options values;
    values.m_listScanAutoSort = true;
    values.m_listScanPackets = 3;
    values.m_listScanTimeout = 7;
    values.m_seqScanStart1 = "10";
    values.m_seqScanStart2 = "1";
    values.m_seqScanStart3 = "2";
    values.m_seqScanStart4 = "250";
    values.m_seqScanEnd3 = "3";
    values.m_seqScanEnd4 = "2";
    // A stored 0 must come back as 0 and not be raised to 1 on the way.
    values.m_seqScanTimeout = 0;
    values.m_seqDns = true;
    values.m_pingString = "12345";
    values.m_packets = 4000;
    values.m_hops = 64;
    values.m_beep = true;
    values.m_contPingInterval = 9;
    values.m_logCheck = true;
    // Quotes, a comma and an equals sign have a meaning in INI files, and the umlauts are outside
    // ASCII, so this path comes back intact only if writing and reading agree on escaping and
    // encoding.
    values.m_logString = QString::fromUtf8("/home/me/logs/Grüße, \"a\" = b.rtf");
    values.m_ispAddress = "http://isp.example";
    values.m_ispInterval = 999;
    values.m_autoSort = true;
    values.m_radioSort = 1;
    values.m_warnCurrent = false;
    values.m_purgeStatus = 5;
    values.m_startTask = true;
    {
        SettingsStore store(StorePath());
        ASSERT_TRUE(SaveOptionValues(store, values));
    }
    auto reloaded = Reloaded();
    Options expected = values;
    expected.m_sort = true;  // written from the AutoSort check box
    EXPECT_EQ(LoadOptionValues(*reloaded), expected);
    // A save writes the full set of 40, including options still at their defaults, and no further
    // names.
    EXPECT_EQ(reloaded->ValueNames("Options").size(), 40);
    for (const OptionDef& option : OptionTable()) {
        // The kind is checked because a number stored as text could still load correctly and go
        // unnoticed.
        const auto kind = reloaded->Kind("Options", option.m_name.toString());
        EXPECT_EQ(kind, option.m_type == OptionType::Text ? SettingsStore::ValueKind::Text
                                                        : SettingsStore::ValueKind::Integer)
            << option.m_name.toString().toStdString();
    }
}

TEST_F(OptionValuesTest, AutoSortTurnedOnStoresBothSortValues)
{
    SettingsStore store(StorePath());
    Options values = LoadOptionValues(store);
    values.m_autoSort = true;
    ASSERT_TRUE(SaveOptionValues(store, values));
    // Sort must follow AutoSort even though m_sort is never set here. The fallback 0 makes a value
    // that was not written fail the check.
    EXPECT_EQ(store.ReadInt("Options", "Sort", 0), 1);
    EXPECT_EQ(store.ReadInt("Options", "AutoSort", 0), 1);
}

TEST_F(OptionValuesTest, SavingToAStoreThatCannotBeWrittenFails)
{
    // A plain file stands where the store's path needs a directory, so the settings file cannot be
    // created. Unlike permission bits, this also stops a privileged user.
    QFile blocker(m_dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore store(m_dir.filePath("file/Korvex.ini"));
    EXPECT_FALSE(SaveOptionValues(store, Options()));
}

}  // namespace
