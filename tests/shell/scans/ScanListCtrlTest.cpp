// The two scan lists: the comparison that folds only A to Z, sorting by Autosort and
// by the header, the header's tips, the column and the entries.
#include "shell/scans/CListScanListCtrl.h"
#include "shell/scans/CSeqScanListCtrl.h"

#include "support/QStringPrinter.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks the text comparison of the scan lists, then drives real list widgets with calls and mouse
// clicks on the header and entries. Sorting, by call or by click, changes the order of the texts,
// the sort state and the header tip together, so the tests look at them after each step. This
// helper reduces a comparison result to -1, 0 or 1, since only its sign matters.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(ScanListCtrlTest, ComparisonFoldsOnlyAToZ)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"a", "A", 0},   {"Alpha", "alpha", 0}, {"b", "A", 1},     {"beta", "Gamma", -1},
        {"ab", "abc", -1}, {"", "a", -1},       {"10.0.0.9", "10.0.0.10", 1},
        // "_" (0x5F) lies between "Z" and "a": folded "A" is "a", so "_" comes first.
        {"_x", "Ax", -1},  {"[", "a", -1},
        // Letters beyond A to Z are compared as they are.
        {"\xc3\xa9", "\xc3\x89", 1},   // é after É
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(Sign(CScanListCtrl::CompareTexts(a, b)), c.sign) << c.a << " vs " << c.b;
        // Swapping the two texts must flip the sign, which sorting relies on.
        EXPECT_EQ(Sign(CScanListCtrl::CompareTexts(b, a)), -c.sign) << c.b << " vs " << c.a;
    }
}

// The tip names what the next header click will do, not the present order: after an ascending sort
// it offers descending.
TEST(ScanListCtrlTest, SortingAndTheHeaderTips)
{
    CListScanListCtrl list;
    list.resize(300, 200);
    list.show();
    EXPECT_EQ(list.headerItem()->text(0), "IP Address/DNS Name");
    EXPECT_EQ(list.headerItem()->textAlignment(0), int(Qt::AlignCenter));
    list.SetTexts({"b", "A", "c", "a"});
    EXPECT_EQ(list.SortOrder(), CScanListCtrl::SortState::Unsorted);
    EXPECT_EQ(list.HeaderTip(), "Click here to sort the ListScan addresses.");

    list.Sort(true);   // what Autosort does
    const QStringList ascending = list.Texts();
    EXPECT_EQ(ascending.last(), "c");
    EXPECT_EQ(ascending.mid(2, 1), QStringList({"b"}));
    // "A" and "a" may come in either order since they compare equal, so only their lower-case
    // forms are checked.
    EXPECT_EQ(QStringList(ascending.mid(0, 2)).join("").toLower(), "aa") << "A and a compare equal";
    EXPECT_EQ(list.HeaderTip(), "Sort the ListScan addresses in descending order.");

    // A header click reverses the direction.
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, QPoint(list.header()->sectionSize(0) / 2, 5));
    EXPECT_EQ(list.SortOrder(), CScanListCtrl::SortState::Descending);
    EXPECT_EQ(list.Texts().first(), "c");
    EXPECT_EQ(list.HeaderTip(), "Sort the ListScan addresses in ascending order.");
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, QPoint(list.header()->sectionSize(0) / 2, 5));
    EXPECT_EQ(list.SortOrder(), CScanListCtrl::SortState::Ascending);
    EXPECT_EQ(list.Texts().last(), "c");
}

TEST(ScanListCtrlTest, GroupListTipsAndAnUnsortedFirstClickSortsAscending)
{
    CSeqScanListCtrl list;
    list.resize(200, 200);
    list.show();
    EXPECT_EQ(list.headerItem()->text(0), "             Group");
    EXPECT_EQ(list.HeaderTip(), "Click here to sort the SeqScan address group list.");
    list.SetTexts({"gamma", "Alpha", "beta"});
    // The list has not been sorted yet, so there is no direction to reverse and the first click
    // sorts ascending.
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(list.Texts(), QStringList({"Alpha", "beta", "gamma"}));
    EXPECT_EQ(list.HeaderTip(), "Sort the SeqScan address group list in descending order.");
    list.Sort(false);
    EXPECT_EQ(list.HeaderTip(), "Sort the SeqScan address group list in ascending order.");
}

TEST(ScanListCtrlTest, EntriesClicksAndTheColumnWidth)
{
    CListScanListCtrl list;
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.SetTexts({"one", "two", "two", "three"});
    // With duplicates the first match is returned, so index 1 and not 2. RemoveAt(1) then takes
    // out just that entry and leaves the other "two".
    EXPECT_EQ(list.FindExact("two"), 1);
    EXPECT_EQ(list.FindExact("Two"), -1) << "exact, case-sensitive";
    EXPECT_EQ(list.FindExact("tw"), -1) << "the whole text";
    list.RemoveAt(1);
    EXPECT_EQ(list.Texts(), QStringList({"one", "two", "three"}));
    list.SelectAndFocus(2);
    EXPECT_EQ(list.FocusedText(), "three");

    QSignalSpy clicked(&list, &CScanListCtrl::entryClicked);
    QSignalSpy doubleClicked(&list, &CScanListCtrl::entryDoubleClicked);
    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    const QRect second = list.visualItemRect(list.topLevelItem(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), "two");
    // A simulated double click also sends ordinary presses and releases, so only the double click
    // signal is counted from here on.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(doubleClicked.size(), 1);
    EXPECT_EQ(doubleClicked[0][0].toString(), "two");

    // The column keeps the list's width, wider or narrower.
    list.resize(500, 200);
    QApplication::processEvents();
    // Compared with the viewport's width and not with 500, since the list's frame takes up part of
    // that.
    EXPECT_EQ(list.columnWidth(0), list.viewport()->width());
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

} // namespace
