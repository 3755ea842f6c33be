// The ISPinger's alert values in a real settings file: defaults, clamps, and the
// trip through an export and an import.
#include "settings/ISPingerAlertOptions.h"

#include "settings/ExportFile.h"
#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ISPingerAlertOptions, DefaultsWhenMissing)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Korvex.ini"));
    const ISPingerAlertOptions options = LoadISPingerAlertOptions(store);
    EXPECT_TRUE(options.m_enabled);
    EXPECT_EQ(options.m_downAfter, 3);
    EXPECT_EQ(options.m_upAfter, 2);
    EXPECT_EQ(options.m_window, 10);
    EXPECT_EQ(options.m_lossPercent, 30);
    EXPECT_EQ(options.m_latencyMs, 0);
    EXPECT_EQ(options.m_renotify, 30);
}

TEST(ISPingerAlertOptions, StoredValuesAreClamped)
{
    // The rows probe just past or well past the limits: 101 failures load as 100, a window of 1 as
    // 3, a loss of -1 as 0. Renotify 0 lies inside its range and must stay 0, so zero must not be
    // taken for a missing value.
    const struct {
        const char* name;
        QString stored;  // written as text unless it is a number
        int ISPingerAlertOptions::*member;
        int loaded;
    } cases[] = {
        {"DownAfter", "0", &ISPingerAlertOptions::m_downAfter, 1},
        {"DownAfter", "101", &ISPingerAlertOptions::m_downAfter, 100},
        {"UpAfter", "-4", &ISPingerAlertOptions::m_upAfter, 1},
        {"Window", "1", &ISPingerAlertOptions::m_window, 3},
        {"Window", "5000", &ISPingerAlertOptions::m_window, 1000},
        {"LossPercent", "-1", &ISPingerAlertOptions::m_lossPercent, 0},
        {"LossPercent", "250", &ISPingerAlertOptions::m_lossPercent, 100},
        {"LatencyMs", "99999", &ISPingerAlertOptions::m_latencyMs, 2000},
        {"Renotify", "2000", &ISPingerAlertOptions::m_renotify, 1440},
        {"Renotify", "0", &ISPingerAlertOptions::m_renotify, 0},
        {"Renotify", "soon", &ISPingerAlertOptions::m_renotify, 30},
    };
    for (const auto& c : cases) {
        // A new directory per row keeps a value stored by an earlier row from reaching this one.
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("Korvex.ini"));
        bool number = false;
        const int value = c.stored.toInt(&number);
        // Numeric rows are stored as integers and so test the clamp. "soon" is stored as text and
        // tests the fallback: Renotify loads as its default 30, not as a range limit.
        if (number)
            store.WriteInt(kISPingerAlertsSection, c.name, value);
        else
            store.WriteText(kISPingerAlertsSection, c.name, c.stored);
        EXPECT_EQ(LoadISPingerAlertOptions(store).*c.member, c.loaded) << c.name << " " << c.stored.toStdString();
    }
    // A stored 7 must count as on, so the flag is read as nonzero and not compared with 1.
    for (const int enabled : {0, 1, 7}) {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("Korvex.ini"));
        store.WriteInt(kISPingerAlertsSection, "Enabled", enabled);
        EXPECT_EQ(LoadISPingerAlertOptions(store).m_enabled, enabled != 0) << enabled;
    }
}

TEST(ISPingerAlertOptions, SavedClampedAndCarriedByTheExport)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Korvex.ini"));
    ISPingerAlertOptions options;
    options.m_enabled = false;
    options.m_downAfter = 5;
    options.m_upAfter = 4;
    options.m_window = 20;
    // Zero is a legal loss percentage but differs from the default 30, so the last comparison
    // fails if a stored 0 is replaced by the default.
    options.m_lossPercent = 0;
    options.m_latencyMs = 150;
    options.m_renotify = 5000;
    ASSERT_TRUE(SaveISPingerAlertOptions(store, options));
    // ReadInt bypasses LoadISPingerAlertOptions and its clamp, so finding 1440 here proves that
    // the save itself already cut 5000 down.
    EXPECT_EQ(store.ReadInt(kISPingerAlertsSection, "Renotify", 0), 1440) << "written clamped";
    // The values must be stored as integers, not as digits in text, and the other checks would not
    // notice the difference.
    EXPECT_EQ(store.Kind(kISPingerAlertsSection, "Window"), SettingsStore::ValueKind::Integer);
    ISPingerAlertOptions expected = options;
    expected.m_renotify = 1440;
    // A second store object over the same path must see the saved values, so they cannot live just
    // in the object that wrote them.
    EXPECT_EQ(LoadISPingerAlertOptions(SettingsStore(dir.filePath("Korvex.ini"))), expected);

    const QString exportPath = dir.filePath("home/KorvexExport.kvx");
    // An empty optional is the success result. The whole settings contents are exported, not just
    // the alert section.
    ASSERT_FALSE(WriteExportFile(exportPath, store.Contents().value_or(QByteArray())).has_value());
    SettingsStore other(dir.filePath("Other.ini"));
    const std::optional<QByteArray> exported = ReadExportFile(exportPath);
    ASSERT_TRUE(exported.has_value());
    // Other.ini starts without any values, so whatever loads from it below that differs from the
    // defaults came through the export.
    ASSERT_TRUE(other.ReplaceContents(*exported));
    EXPECT_EQ(LoadISPingerAlertOptions(other), expected);
}
