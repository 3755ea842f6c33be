/*
 * Checks that the length limit of CKvoLimitEdit restrains typing and pasting but not text set by
 * the program, and that program text is signalled each time it is set. The first test plays a
 * table of user steps on a new box per row and compares the final text; the second counts change
 * signals.
 */
#include "support/QStringPrinter.h"
#include "shell/KvoLimitEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

enum class Step { Type, Paste, Home, Backspace, SelectAll };

TEST(KvoLimitEdit, TheLimitBindsOnlyWhatTheUserBringsIn)
{
    const struct {
        int limit;
        const char* start;  // put in by the program
        // The text is used by Type and Paste only; the other steps carry an empty one.
        std::vector<std::pair<Step, const char*>> steps;
        const char* result;
    } cases[] = {
        {2, "", {{Step::Type, "123"}}, "12"},
        {4, "12", {{Step::Paste, "345678"}}, "1234"},
        {4, "12", {{Step::Home, ""}, {Step::Paste, "abc"}}, "ab12"},
        {4, "1234", {{Step::Home, ""}, {Step::Paste, "x"}}, "1234"},
        // Beyond the limit by the program: no growth, but deleting and replacing work.
        {2, "150", {{Step::Type, "9"}}, "150"},
        {2, "150", {{Step::Backspace, ""}, {Step::Type, "7"}}, "15"},
        {2, "150", {{Step::SelectAll, ""}, {Step::Type, "7"}}, "7"},
        {2, "150", {{Step::SelectAll, ""}, {Step::Paste, "98765"}}, "98"},
        {0, "", {{Step::Paste, "no limit at all"}}, "no limit at all"},
    };
    for (const auto& c : cases) {
        CKvoLimitEdit box;
        box.show();
        // The limit is set before the program text, so a start such as 150 under limit 2 proves
        // that the limit does not cut it.
        box.SetLimitText(c.limit);
        box.SetProgramText(c.start);
        ASSERT_EQ(box.text(), c.start);
        box.setFocus();
        for (const auto& [step, text] : c.steps) {
            switch (step) {
            case Step::Type: QTest::keyClicks(&box, text); break;
            case Step::Paste:
                QApplication::clipboard()->setText(text);
                box.paste();
                break;
            case Step::Home: QTest::keyClick(&box, Qt::Key_Home); break;
            case Step::Backspace: QTest::keyClick(&box, Qt::Key_Backspace); break;
            case Step::SelectAll: box.selectAll(); break;
            }
        }
        // A paste is cut to the room left: with limit 4 and 12 in the box, abc pasted at the start
        // gives ab12. A selection frees its room first.
        EXPECT_EQ(box.text(), c.result) << c.limit << " " << c.start;
    }
}

TEST(KvoLimitEdit, ProgramTextIsReportedEvenWhenUnchanged)
{
    CKvoLimitEdit box;
    box.SetLimitText(1);
    QSignalSpy changes(&box, &QLineEdit::textChanged);
    box.SetProgramText("123");
    box.SetProgramText("123");
    // QLineEdit::setText alone would not signal the second, equal text.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(1).at(0).toString(), "123");
    EXPECT_EQ(box.text(), "123");
}

}  // namespace
