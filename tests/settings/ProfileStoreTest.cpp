// Profiles and the Profile Manager's column widths in a real settings file.
#include "settings/ProfileStore.h"

#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"
#include "support/ReadOnlyPath.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ProfileStoreTest : public ::testing::Test {
protected:
    QString Path() const { return m_dir.filePath("Korvex.ini"); }
    // A store over a copy under a new name: nothing cached, the file is really read.
    std::unique_ptr<SettingsStore> Restarted()
    {
        // A new number for each copy is needed because QFile::copy fails if the target exists.
        const QString copy = m_dir.filePath(QString("restart-%1.ini").arg(++m_restarts));
        EXPECT_TRUE(QFile::copy(Path(), copy));
        return std::make_unique<SettingsStore>(copy);
    }

    // Members are built in the order declared, and this order matters: Path() needs the directory,
    // m_store needs Path(), and m_profiles is built on m_store.
    QTemporaryDir m_dir;
    SettingsStore m_store{Path()};
    ProfileStore m_profiles{m_store};
    int m_restarts = 0;
};

} // namespace

TEST_F(ProfileStoreTest, NamesOfAnyLengthAndCharacterSurviveARestart)
{
    // The names hold characters that could clash with key syntax or escaping, such as slash,
    // backslash, percent and equals, plus non-ASCII text, 2000 symbols in a row and an empty name.
    // An empty host is legal too.
    const QList<Profile> profiles = {
        {"a/b", "10.0.0.1"},      {"c\\d", "host.example"}, {"50%", "h"},
        {"x=y", "h2"},            {QString::fromUtf8("é"), QString::fromUtf8("hôte")},
        {QString(150, 'n'), "long.example"}, {QString(2000, QChar(0x263A)), "smiles"},
        {"", "empty name"},       {"Router", ""},
    };
    for (const Profile& p : profiles)
        ASSERT_TRUE(m_profiles.Write(p)) << p.m_name.left(20).toStdString();
    auto restarted = Restarted();
    QList<Profile> loaded = ProfileStore(*restarted).Load();
    QList<Profile> expected = profiles;
    auto byName = [](const Profile& a, const Profile& b) { return a.m_name < b.m_name; };
    // Just the expected list is sorted, so Load itself must return profiles ordered by QString's
    // comparison: the empty name comes first and "Router" before "a/b", as capitals have lower
    // code values.
    std::sort(expected.begin(), expected.end(), byName);
    EXPECT_EQ(loaded, expected);
    // Nothing else lands in the profiles' section.
    EXPECT_EQ(restarted->ValueNames(StoreSection::Profiles).size(), profiles.size());
}

TEST_F(ProfileStoreTest, RenameWritesTheNewNameBeforeTheOldGoes)
{
    ASSERT_TRUE(m_profiles.Write({"old", "h"}));
    ASSERT_TRUE(m_profiles.Rename("old", {"new", "h"}));
    EXPECT_EQ(m_profiles.Load(), (QList<Profile>{{"new", "h"}}));

    // A new name the store refuses (too long for one line) keeps the old one.
    const QString huge(20000, QChar(0x263A));
    // This fails if Rename removes the old name first: the refused write would then leave neither
    // name in the store.
    EXPECT_FALSE(m_profiles.Rename("new", {huge, "h"}));
    EXPECT_EQ(m_profiles.Load(), (QList<Profile>{{"new", "h"}}));
}

TEST_F(ProfileStoreTest, ReadOnlyStoreKeepsWhatItHas)
{
    ASSERT_TRUE(m_profiles.Write({"kept", "h"}));
    // The profile is written before this line because the file cannot take it afterwards.
    ReadOnlyPath readOnly(Path());
    if (!readOnly.ok())
        GTEST_SKIP() << "the file cannot be made read-only here";
    // A separate store is opened once the file is read-only, instead of using m_store from the
    // fixture.
    auto store = std::make_unique<SettingsStore>(Path());
    ProfileStore profiles(*store);
    EXPECT_FALSE(profiles.Write({"new", "h"}));
    EXPECT_FALSE(profiles.Remove("kept"));
    EXPECT_FALSE(profiles.Rename("kept", {"other", "h"}));
    // The failed calls must leave no trace in the store's own view either: "new" and "other" must
    // not appear, and "kept" must still be listed.
    EXPECT_EQ(profiles.Load(), (QList<Profile>{{"kept", "h"}}));
}

TEST_F(ProfileStoreTest, ColumnWidthsDefaultAndPersist)
{
    EXPECT_EQ(m_profiles.ColumnWidth(0), 150);
    EXPECT_EQ(m_profiles.ColumnWidth(1), 150);
    ASSERT_TRUE(m_profiles.WriteColumnWidths(90, 320));
    auto restarted = Restarted();
    // Reads the raw value to pin the stored name for column 0, which existing settings files
    // depend on.
    EXPECT_EQ(restarted->ReadInt("Screen", "ProfNameCol", 0), 90);
    EXPECT_EQ(ProfileStore(*restarted).ColumnWidth(0), 90);
    EXPECT_EQ(ProfileStore(*restarted).ColumnWidth(1), 320);
    // A width that no column can have gives the default.
    m_store.WriteInt("Screen", "IPDNSCol", -4);
    // The invalid -4 gives the default 150, neither a width clamped to 0 nor the 320 stored before
    // it.
    EXPECT_EQ(m_profiles.ColumnWidth(1), 150);
}
