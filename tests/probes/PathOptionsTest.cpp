// The Path options in the store: a section of their own, in the file that the
// export copies whole.
#include "probes/PathOptions.h"
#include "settings/ExportFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Takes one store file through defaults, out-of-range values, a save and an export, each step
// reusing the store the one before left behind; the chosen options must come back equal from a
// reopened store and from a copy rebuilt out of the export.
TEST(PathOptions, RoundTripRepairAndExport)
{
    // Declared before the store so that the folder, deleted by its destructor, outlives it.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Korvex.ini")));
    EXPECT_EQ(PathSetting::Load(store), PathOptions()) << "nothing stored: the defaults";
    EXPECT_EQ(PathOptions().intervalMs, 1000);
    EXPECT_EQ(PathOptions().mostHops, 30);
    EXPECT_EQ(PathOptions().silentHops, 5);
    EXPECT_EQ(PathOptions().flow, PathFlow::Constant);

    // Numbers out of range move to the nearest limit: 99 loads as 100, 60'001 as 60'000, 65 hops
    // as 64. The flow doesn't: 2 loads as Constant, not as its neighbour Classic (1).
    const struct { int interval, most, silent, flow; PathOptions loaded; } cases[] = {
        {250, 12, 3, 1, {250, 12, 3, PathFlow::Classic}},
        {99, 0, 0, 0, {100, 1, 1, PathFlow::Constant}},
        {60'001, 65, 65, 2, {60'000, 64, 64, PathFlow::Constant}},
        {-5, -1, -1, -1, {100, 1, 1, PathFlow::Constant}},
    };
    // Every case writes all four keys, so nothing carries over from the previous one.
    for (const auto& c : cases) {
        store.WriteInt(StoreSection::Path, QStringLiteral("Interval"), c.interval);
        store.WriteInt(StoreSection::Path, QStringLiteral("Most Hops"), c.most);
        store.WriteInt(StoreSection::Path, QStringLiteral("Silent Hops"), c.silent);
        store.WriteInt(StoreSection::Path, QStringLiteral("Flow"), c.flow);
        EXPECT_EQ(PathSetting::Load(store), c.loaded) << c.interval;
    }
    const PathOptions chosen{5000, 20, 4, PathFlow::Classic};
    ASSERT_TRUE(PathSetting::Save(store, chosen));
    // A second store on the same path shows that the values reached the file.
    EXPECT_EQ(PathSetting::Load(SettingsStore(store.FilePath())), chosen);

    const std::optional<QByteArray> contents = store.Contents();
    ASSERT_TRUE(contents.has_value());
    const QString exportPath = ExportFilePath(dir.path() + u'/');
    // An empty result means success here; a value is the failure.
    ASSERT_FALSE(WriteExportFile(exportPath, *contents).has_value());
    const std::optional<QByteArray> imported = ReadExportFile(exportPath);
    ASSERT_TRUE(imported.has_value());
    const QString importedPath = dir.filePath(QStringLiteral("Imported.ini"));
    QFile file(importedPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*imported);
    // Closing flushes the buffered bytes before the store below opens the path.
    file.close();
    EXPECT_EQ(PathSetting::Load(SettingsStore(importedPath)), chosen);
}
