// The address family setting in a real settings file: default, unknown values,
// the trip through an export, and the correction of an import.
#include "settings/AddressFamilySetting.h"

#include "settings/ExportFile.h"
#include "settings/SettingsStore.h"
#include "shell/ImportCorrections.h"
#include "support/QStringPrinter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using P = AddressFamilyPreference;

TEST(AddressFamilySetting, StoredValues)
{
    // Numbers outside 0 to 4 and a text that is no number load as IPv4First, the same as a missing
    // value.
    const struct { QString stored; P loaded; } cases[] = {
        {"", P::IPv4First},   // missing
        {"0", P::IPv4First}, {"1", P::SystemOrder}, {"2", P::IPv6First}, {"3", P::IPv4Only}, {"4", P::IPv6Only},
        {"5", P::IPv4First}, {"-1", P::IPv4First}, {"99999", P::IPv4First}, {"six", P::IPv4First},
    };
    for (const auto& c : cases) {
        // A fresh directory for each row, so the missing value is really missing and no row sees
        // the value of another.
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("Korvex.ini"));
        bool number = false;
        const int value = c.stored.toInt(&number);
        // Texts that parse as a number are stored as integers, "six" is stored as text, and for
        // the empty text nothing is written at all.
        if (number)
            store.WriteInt(kNetworkSection, "Address Family", value);
        else if (!c.stored.isEmpty())
            store.WriteText(kNetworkSection, "Address Family", c.stored);
        EXPECT_EQ(AddressFamilySetting::Load(store), c.loaded) << c.stored.toStdString();
    }
}

TEST(AddressFamilySetting, SavedAndCarriedByTheExport)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Korvex.ini"));
    ASSERT_TRUE(AddressFamilySetting::Save(store, P::IPv6First));
    EXPECT_EQ(store.Kind(kNetworkSection, "Address Family"), SettingsStore::ValueKind::Integer);
    EXPECT_EQ(AddressFamilySetting::Load(SettingsStore(dir.filePath("Korvex.ini"))), P::IPv6First);
    // 7 is none of the five known values. Save stores 0, the value Load falls back to; the default
    // of -1 would show if nothing had been stored.
    ASSERT_TRUE(AddressFamilySetting::Save(store, P(7)));
    EXPECT_EQ(store.ReadInt(kNetworkSection, "Address Family", -1), 0) << "written as it is read";

    ASSERT_TRUE(AddressFamilySetting::Save(store, P::IPv6Only));
    const QString exportPath = dir.filePath("home/KorvexExport.kvx");
    // The writer returns a failure, so no value means success.
    ASSERT_FALSE(WriteExportFile(exportPath, store.Contents().value_or(QByteArray())).has_value());
    const std::optional<QByteArray> exported = ReadExportFile(exportPath);
    ASSERT_TRUE(exported.has_value());
    SettingsStore other(dir.filePath("Other.ini"));
    ASSERT_TRUE(other.ReplaceContents(*exported));
    // IPv6Only is not the fallback, so a value lost on the way would load as IPv4First and fail
    // here.
    EXPECT_EQ(AddressFamilySetting::Load(other), P::IPv6Only);
}

TEST(AddressFamilySetting, ImportCorrectsAnUnknownValue)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Korvex.ini"));
    // Written with WriteInt, because Save would already turn the unknown 9 into 0.
    ASSERT_TRUE(store.WriteInt(kNetworkSection, "Address Family", 9));
    const std::optional<CorrectedSettings> corrected = CorrectImportedSettings(store.Contents().value_or(QByteArray()));
    ASSERT_TRUE(corrected.has_value());
    ASSERT_EQ(corrected->corrections.size(), 1);
    EXPECT_EQ(corrected->corrections[0].section, kNetworkSection);
    EXPECT_EQ(corrected->corrections[0].now, QStringLiteral("0"));
    SettingsStore imported(dir.filePath("Imported.ini"));
    ASSERT_TRUE(imported.ReplaceContents(corrected->contents));
    // Reads 0 only if the corrected contents hold the value; had the correction dropped it, the
    // default of -1 would come back.
    EXPECT_EQ(imported.ReadInt(kNetworkSection, "Address Family", -1), 0);
}
