// Order, sort marks and header tips of the Profile Manager's rows.
#include "shell/profiles/CProfileListModel.h"

#include "support/QStringPrinter.h"

#include <QPersistentModelIndex>
#include <gtest/gtest.h>

namespace {

QStringList Names(const CProfileListModel& model)
{
    QStringList names;
    for (const Profile& p : model.Rows())
        names << p.m_name;
    return names;
}

QString Tip(const CProfileListModel& model, int column)
{
    return model.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
}

} // namespace

// Small and capital ASCII letters compare equal, and other characters go by their code units. That
// is why É (0xC9) comes before é (0xE9) instead of matching it.
TEST(ProfileListModel, CompareFoldsOnlyAsciiLetters)
{
    const struct {
        QString a;
        QString b;
        int sign;
    } cases[] = {
        {"router", "Router", 0},
        {"ABC", "abd", -1},
        {"a", "ab", -1},
        {"", "", 0},
        {"_x", "ax", -1},           // '_' (0x5F) before 'a' once 'A'..'Z' fold down
        {"[", "a", -1},
        {QString::fromUtf8("É"), QString::fromUtf8("é"), -1},  // by code unit
        {"Z", "a", 1},
    };
    for (const auto& c : cases) {
        const int got = CProfileListModel::CompareNoCase(c.a, c.b);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before comparing.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a.toStdString() << " vs " << c.b.toStdString();
    }
}

// Rows whose keys compare equal keep the order they had. A persistent index follows its row only
// if the model reports where each row went, so it stands in here for the list's focus.
TEST(ProfileListModel, SortsStablyAndKeepsTheFocusedRow)
{
    CProfileListModel model;
    model.SetRows({{"b", "2"}, {"Router", "1"}, {"a", "3"}, {"router", "0"}});
    const QPersistentModelIndex focused = model.index(2, 0);  // "a"
    model.Sort(0, true);
    EXPECT_EQ(Names(model), (QStringList{"a", "b", "Router", "router"}));
    EXPECT_EQ(focused.row(), 0);
    model.Sort(0, false);
    // Descending is not the ascending list read backwards: Router stays before router, because
    // equal names keep their order in this direction too.
    EXPECT_EQ(Names(model), (QStringList{"Router", "router", "b", "a"}));
    EXPECT_EQ(focused.row(), 3);
    model.Sort(1, true);
    // Hosts 0, 1, 2, 3 belong to router, Router, b and a.
    EXPECT_EQ(Names(model), (QStringList{"router", "Router", "b", "a"}));
}

TEST(ProfileListModel, HeaderTipsFollowTheSortState)
{
    CProfileListModel model;
    model.SetRows({{"a", "1"}});
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Profile Name");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "IP Address/DNS Name");
    EXPECT_EQ(Tip(model, 0), "Click here to sort the Profile Names.");
    EXPECT_EQ(Tip(model, 1), "Click here to sort the Profile Addresses.");
    model.Sort(0, true);
    EXPECT_EQ(Tip(model, 0), "Sort the Profile Names in descending order.");
    EXPECT_EQ(Tip(model, 1), "Click here to sort the Profile Addresses.");
    // Sorting by one column takes the mark off the other, so the tip of column 0 goes back to the
    // plain invitation.
    model.Sort(1, false);
    EXPECT_EQ(Tip(model, 0), "Click here to sort the Profile Names.");
    EXPECT_EQ(Tip(model, 1), "Sort the Profile Addresses in ascending order.");
    model.Sort(1, true);
    EXPECT_EQ(Tip(model, 1), "Sort the Profile Addresses in descending order.");
    EXPECT_EQ(model.ColumnSortState(1), CProfileListModel::SortState::Ascending);
    EXPECT_EQ(model.ColumnSortState(0), CProfileListModel::SortState::None);
}

TEST(ProfileListModel, OnlyNamesAreEditedAndOnlyThroughTheHandler)
{
    CProfileListModel model;
    model.SetRows({{"a", "1"}});
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    // Without a rename handler there is nobody to accept the name, so the edit is refused.
    EXPECT_FALSE(model.setData(model.index(0, 0), "b", Qt::EditRole));
    QList<std::pair<int, QString>> asked;
    model.SetRenameHandler([&](int row, const QString& name) {
        asked.append({row, name});
        // The handler refuses. The model must have passed on the row and the name, reported
        // failure and left its own text alone, as the last check shows.
        return false;
    });
    EXPECT_FALSE(model.setData(model.index(0, 0), "b", Qt::EditRole));
    EXPECT_EQ(asked, (QList<std::pair<int, QString>>{{0, "b"}}));
    EXPECT_EQ(model.Rows().at(0).m_name, "a");
}
