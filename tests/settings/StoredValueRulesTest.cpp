// Correcting a real settings file by the rules of the options and the alert values:
// the program reads the same values before and after, and afterwards the file holds
// only numbers that need no correction.
#include "settings/StoredValueRules.h"

#include "settings/ISPingerAlertOptions.h"
#include "settings/OptionValues.h"
#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One stored value and what the correction must make of it. The flag tells whether a correction is
// expected; the last number is what the file holds afterwards, in corrected and untouched rows
// alike.
struct Stored {
    const char* section;
    const char* name;
    QString value;  // an integer when it is one, else a text
    bool corrected;
    int after;
};

// The rows reach past both ends of a range and stay inside it: 0 packets rise to 1, 6000 fall to
// 5000, and 12 stays. Zero is a valid SeqScanTimeout20, so only -3 changes there.
const Stored kStored[] = {
    {"Options", "Packets", "0", true, 1},
    {"Options", "Packets", "6000", true, 5000},
    {"Options", "Packets", "12", false, 12},
    {"Options", "ContPingInterval", "150", true, 15},
    {"Options", "SeqScanTimeout20", "-3", true, 0},
    {"Options", "SeqScanTimeout20", "0", false, 0},
    {"Options", "Verbose", "7", true, 1},
    {"Options", "RadioSort", "2", true, 0},
    {"Options", "PurgeLog", "x", true, 4},
    {"Options", "ISPInterval", "99999999999", true, 10},
    {"ISPinger Alerts", "DownAfter", "0", true, 1},
    {"ISPinger Alerts", "UpAfter", "-7", true, 1},
    {"ISPinger Alerts", "Window", "5000", true, 1000},
    {"ISPinger Alerts", "LatencyMs", "abc", true, 0},
    {"ISPinger Alerts", "Enabled", "2", true, 1},
    {"ISPinger Alerts", "Renotify", "60", false, 60},
};

// Stores the value in the kind its text suggests: "6000" goes in as an integer, "x" as a text.
// toInt also fails on overflow, which sends 99999999999 down the text path.
void Write(SettingsStore& store, const Stored& s)
{
    bool number = false;
    const int value = s.value.toInt(&number);
    if (number)
        store.WriteInt(s.section, s.name, value);
    else
        store.WriteText(s.section, s.name, s.value);
}

QList<StoredNumberRule> Rules()
{
    return OptionNumberRules() + ISPingerAlertNumberRules();
}

} // namespace

TEST(StoredValueRules, EachNumberBecomesWhatTheProgramUses)
{
    for (const Stored& s : kStored) {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("Korvex.ini"));
        Write(store, s);
        // Both loads must come before the correction, as they record what the program made of the
        // uncorrected value for the comparison below.
        const Options options = LoadOptionValues(store);
        const ISPingerAlertOptions alerts = LoadISPingerAlertOptions(store);

        const QList<StoredCorrection> corrections = CorrectStoredNumbers(store, Rules());
        // Ending the test here on a wrong size keeps corrections[0] below from reading an empty
        // list.
        ASSERT_EQ(corrections.size(), s.corrected ? 1 : 0) << s.name << " " << s.value.toStdString();
        if (s.corrected) {
            EXPECT_EQ(corrections[0].section, s.section);
            EXPECT_EQ(corrections[0].name, s.name);
            EXPECT_EQ(corrections[0].was, s.value);
            EXPECT_EQ(corrections[0].now, QString::number(s.after));
            // Even a value that was a text, such as "abc", must be an integer afterwards.
            EXPECT_EQ(store.Kind(s.section, s.name), SettingsStore::ValueKind::Integer);
        }
        // The fallback -99 is no row's expected number, so a value that went missing fails here.
        EXPECT_EQ(store.ReadInt(s.section, s.name, -99), s.after) << s.name;
        EXPECT_EQ(LoadOptionValues(store), options) << s.name;
        EXPECT_EQ(LoadISPingerAlertOptions(store), alerts) << s.name;
        EXPECT_TRUE(CorrectStoredNumbers(store, Rules()).isEmpty()) << s.name;
    }
}

// As the range's fields leave them once they have shown them, without their errors.
TEST(StoredValueRules, OctetsBecomeWhatTheirFieldsMakeOfThem)
{
    // A lone "0" is kept, while "007" loses its leading zeros. "999" is cut to "99" rather than
    // lowered to 255; "abc" and "-5" become empty, which is itself accepted.
    const struct { QString stored; bool corrected; QString after; } cases[] = {
        {"192", false, "192"}, {"0", false, "0"},    {"", false, ""},       {"999", true, "99"},
        {"0300", true, "30"},  {"abc", true, ""},    {"-5", true, ""},      {"007", true, "7"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("Korvex.ini"));
        store.WriteText("Options", "SeqScanStart3", c.stored);
        const QList<StoredCorrection> corrections = CorrectStoredTexts(store, OptionTextRules());
        ASSERT_EQ(corrections.size(), c.corrected ? 1 : 0) << c.stored.toStdString();
        EXPECT_EQ(store.ReadText("Options", "SeqScanStart3"), c.after) << c.stored.toStdString();
        // The field's own correction must leave the result alone too, so that file and field agree
        // on what is final.
        EXPECT_FALSE(CorrectOctetField(c.after).m_rewrite) << c.after.toStdString();
        EXPECT_TRUE(CorrectStoredTexts(store, OptionTextRules()).isEmpty()) << c.stored.toStdString();
    }
    // A number where a text is kept reads as its text, and stays.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Korvex.ini"));
    store.WriteInt("Options", "SeqScanEnd4", 20);
    EXPECT_TRUE(CorrectStoredTexts(store, OptionTextRules()).isEmpty());
}

TEST(StoredValueRules, MissingValuesStayMissingAndNumbersAsTextStay)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Korvex.ini"));
    // Unlike the "x" of PurgeLog above, a text that spells a number in range is not turned into an
    // integer.
    store.WriteText("Options", "Packets", "12");
    store.WriteText("Options", "Ping String", "0");
    EXPECT_TRUE(CorrectStoredNumbers(store, Rules()).isEmpty());
    EXPECT_EQ(store.Kind("Options", "Packets"), SettingsStore::ValueKind::Text);
    EXPECT_EQ(store.ValueNames("Options"), (QStringList{"Packets", "Ping String"}));
    // Rules() covers the alerts as well, yet checking them must not create their section.
    EXPECT_FALSE(store.SectionExists("ISPinger Alerts"));
}
