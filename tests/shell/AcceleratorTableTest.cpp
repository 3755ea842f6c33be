/*
 * Checks the table that maps key sequences to command ids, looked up in both directions. A key
 * belongs to one command, but a command may have several keys. The default table is compared key
 * by key, then written to text and parsed back. Parsing reports success through a flag and can
 * return entries even when it fails.
 */
#include "probes/CommandIds.h"
#include "shell/AcceleratorTable.h"

#include <gtest/gtest.h>

TEST(AcceleratorTable, FirstEntryForAKeyWins)
{
    const CAcceleratorTable table({{QKeySequence("Ctrl+P"), ID_PING},
                                   {QKeySequence("Ctrl+P"), ID_MENU_PING},
                                   {QKeySequence(), ID_LOOKUP},
                                   {QKeySequence("Ctrl+Ins"), ID_EDIT_COPY},
                                   {QKeySequence("Ctrl+C"), ID_EDIT_COPY}});
    // Of the five entries given, the second Ctrl+P and the one without a key are dropped, which
    // leaves three.
    EXPECT_EQ(table.Entries().size(), 3);
    EXPECT_EQ(table.CommandFor(QKeySequence("Ctrl+P")), ID_PING);
    EXPECT_EQ(table.KeysFor(ID_MENU_PING).size(), 0);
    EXPECT_EQ(table.KeysFor(ID_EDIT_COPY).size(), 2);
}

TEST(AcceleratorTable, DefaultKeysSendTheToolbarCommands)
{
    const CAcceleratorTable table = CAcceleratorTable::Default();
    const struct {
        const char* key;
        int command;
    } cases[] = {
        {"Ctrl+P", 400},   {"Ctrl+L", 401},    {"Ctrl+T", 402},     {"Ctrl+S", 403},
        {"Ctrl+I", 404},   {"Ctrl+N", 440},    {"Ctrl+O", 431},     {"Ctrl+W", 433},
        {"Ctrl+G", 432},   {"Ctrl+H", 11016},  {"Ctrl+F", 11017},   {"Ctrl+Y", 11024},
        {"Ctrl+E", 57665}, {"F1", 57667},      {"Shift+F1", 57669}, {"Ctrl+A", 57642},
        {"Shift+Del", 57633}, {"Ctrl+C", 57634}, {"Ctrl+Ins", 57634}, {"Ctrl+X", 57635},
        {"Ctrl+V", 57637}, {"Shift+Ins", 57637}, {"Ctrl+Z", 57643}, {"Alt+Backspace", 57643},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.CommandFor(QKeySequence(c.key)), c.command) << c.key;
    // The equal count shows that the defaults hold no key beyond those listed.
    EXPECT_EQ(table.Entries().size(), std::size(cases));
}

TEST(AcceleratorTable, StoredTextRoundTrips)
{
    const CAcceleratorTable table = CAcceleratorTable::Default();
    bool ok = false;
    EXPECT_EQ(CAcceleratorTable::Parse(table.Serialize(), &ok), table);
    EXPECT_TRUE(ok);

    // An emptied table stays empty; it is not the same as nothing stored.
    EXPECT_EQ(CAcceleratorTable().Serialize(), "-");
    EXPECT_TRUE(CAcceleratorTable::Parse("-", &ok).Entries().isEmpty());
    EXPECT_TRUE(ok);

    // An entry is an id, a tab and a key, one to a line. In the last case the good first line is
    // kept although the second makes the parse fail.
    const struct {
        const char* text;
        int entries;
    } bad[] = {{"", 0}, {"garbage", 0}, {"400\t", 0}, {"x\tCtrl+P", 0}, {"-5\tCtrl+P", 0},
               {"400\tCtrl+P\nnonsense", 1}};
    for (const auto& c : bad) {
        const CAcceleratorTable parsed = CAcceleratorTable::Parse(c.text, &ok);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(parsed.Entries().size(), c.entries) << c.text;
    }
}
