// The history's limits in a real settings file: defaults, clamps, the trip through
// an export and an import, and the limits the store takes from them.
#include "settings/HistoryOptions.h"

#include "history/HistoryDatabase.h"
#include "settings/ExportFile.h"
#include "settings/SettingsStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(HistoryOptions, DefaultsClampsAndTheExport)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Korvex.ini"));
    // A store whose file holds none of these values must load equal to a default-constructed
    // HistoryOptions, so the struct's initial values and the loader's fallbacks have to change
    // together.
    EXPECT_EQ(LoadHistoryOptions(store), HistoryOptions());
    const HistoryLimits limits = HistoryLimitsOf(HistoryOptions());
    EXPECT_EQ(limits.rawMs, 30 * kDayMs);
    EXPECT_EQ(limits.minuteMs, 400 * kDayMs);
    EXPECT_EQ(limits.hourMs, 1826 * kDayMs);
    // Two gibibytes are 2,147,483,648 bytes, one more than a 32-bit int can hold, hence the cast
    // before the shift.
    EXPECT_EQ(limits.sizeBytes, qint64(2) << 30);

    const struct {
        const char* name;
        QString stored;
        // A pointer to member lets one loop check whichever field the row is about.
        int HistoryOptions::*member;
        int loaded;
    } cases[] = {
        {"Raw Days", "0", &HistoryOptions::m_rawDays, 0},
        {"Raw Days", "-3", &HistoryOptions::m_rawDays, 0},
        {"Minute Days", "99999", &HistoryOptions::m_minuteDays, 36'500},
        {"Hour Days", "soon", &HistoryOptions::m_hourDays, 1826},
        {"Size Limit MB", "1", &HistoryOptions::m_sizeLimitMb, 16},
        {"Size Limit MB", "4096", &HistoryOptions::m_sizeLimitMb, 4096},
    };
    for (const auto& c : cases) {
        QTemporaryDir each;
        SettingsStore s(each.filePath("Korvex.ini"));
        bool number = false;
        const int value = c.stored.toInt(&number);
        // "soon" is not a number, so it is stored as text and has to load as the default 1826,
        // while "-3" is stored as an integer and clamped to 0.
        if (number)
            s.WriteInt(kHistorySection, c.name, value);
        else
            s.WriteText(kHistorySection, c.name, c.stored);
        EXPECT_EQ(LoadHistoryOptions(s).*c.member, c.loaded) << c.name << " " << c.stored.toStdString();
    }

    HistoryOptions options;
    options.m_rawDays = 0;
    options.m_minuteDays = 90;
    options.m_hourDays = 100'000;
    options.m_sizeLimitMb = 512;
    ASSERT_TRUE(SaveHistoryOptions(store, options));
    EXPECT_EQ(store.Kind(kHistorySection, "Raw Days"), SettingsStore::ValueKind::Integer);
    HistoryOptions expected = options;
    // 100'000 days must come back as 36'500. The final comparison does not tell whether the save
    // or the load applies the limit.
    expected.m_hourDays = 36'500;
    const QString exportPath = dir.filePath("home/KorvexExport.kvx");
    // The returned optional holds a value on failure, so an empty one means the export was
    // written. The test never creates the "home" folder, so the write has to cope with its
    // absence.
    ASSERT_FALSE(WriteExportFile(exportPath, store.Contents().value_or(QByteArray())).has_value());
    SettingsStore other(dir.filePath("Other.ini"));
    const std::optional<QByteArray> exported = ReadExportFile(exportPath);
    ASSERT_TRUE(exported.has_value());
    ASSERT_TRUE(other.ReplaceContents(*exported));
    EXPECT_EQ(LoadHistoryOptions(other), expected);
    EXPECT_EQ(HistoryLimitsOf(LoadHistoryOptions(other)).rawMs, 0) << "no age limit";
    // The megabyte limit is scaled by 2^20: 512 gives 536,870,912 bytes.
    EXPECT_EQ(HistoryLimitsOf(LoadHistoryOptions(other)).sizeBytes, qint64(512) << 20);
}
