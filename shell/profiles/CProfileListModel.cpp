/*
 * Holds the profiles as a flat list, serves them to a view as two columns and announces its
 * changes, so that the view's indexes and selection stay right. An edit is not applied directly:
 * setData passes the text to the rename handler, which calls SetName if it accepts. Sort orders
 * the rows once; a row inserted or renamed later stays where it is until the next Sort.
 */
#include "shell/profiles/CProfileListModel.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace {

const QString& Key(const Profile& profile, int column)
{
    return column == 0 ? profile.m_name : profile.m_host;
}

char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

CProfileListModel::CProfileListModel(QObject* parent)
    : QAbstractTableModel(parent), m_rowIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon))
{
}

void CProfileListModel::SetRows(QList<Profile> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CProfileListModel::InsertFront(const Profile& profile)
{
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.prepend(profile);
    endInsertRows();
}

// A row out of range is ignored, so callers can pass FindName's -1 without a check.
void CProfileListModel::RemoveAt(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

// Duplicate names are not looked for here; the caller has to do that beforehand.
void CProfileListModel::SetName(int row, const QString& name)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].m_name = name;
    emit dataChanged(index(row, 0), index(row, 0));
}

int CProfileListModel::FindName(const QString& name) const
{
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].m_name == name)
            return row;
    return -1;
}

// The first differing character decides, then the length: "abc" comes before "ABD" because c is
// less than d, and "ab" comes before "abc".
int CProfileListModel::CompareNoCase(const QString& a, const QString& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = FoldAscii(a[i].unicode());
        const char16_t y = FoldAscii(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

void CProfileListModel::Sort(int column, bool ascending)
{
    if (column < 0 || column > 1)
        return;
    // This goes out before the rows move, so that views can still save their state against the old
    // order.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(size_t(m_rows.size()));
    std::iota(order.begin(), order.end(), 0);
    // Descending order swaps the test rather than reversing an ascending result, which would also
    // turn round rows that compare equal.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = CompareNoCase(Key(m_rows[a], column), Key(m_rows[b], column));
        return ascending ? c < 0 : c > 0;
    });
    QList<Profile> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newRow(order.size());
    // order gives the old row for each new place, and newRow is its inverse. Names C, A, B sorted
    // ascending give order 1, 2, 0 and newRow 2, 0, 1.
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.append(m_rows[order[i]]);
        newRow[size_t(order[i])] = int(i);
    }
    m_rows = std::move(sorted);
    // Persistent indexes, such as those behind the selection, are moved to the new row of the same
    // profile; otherwise they would point at whatever now stands in the old place.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRow[size_t(old.row())], old.column()));
    changePersistentIndexList(before, after);
    // One column at most counts as sorted, so the other is reset as well.
    m_sortStates = {SortState::None, SortState::None};
    m_sortStates[size_t(column)] = ascending ? SortState::Ascending : SortState::Descending;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // The header tooltips depend on the sort states, so both sections are announced as changed.
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}

int CProfileListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children; a tree view would otherwise see rows
    // nested under rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CProfileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant CProfileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Profile& profile = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Key(profile, index.column());
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(m_rowIcon) : QVariant();
    default:
        return {};
    }
}

QVariant CProfileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 1)
        return {};
    if (role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Profile Name") : QStringLiteral("IP Address/DNS Name");
    if (role != Qt::ToolTipRole)
        return {};
    const QString what = section == 0 ? QStringLiteral("Names") : QStringLiteral("Addresses");
    // The tip names the direction the next click gives, the opposite of the present one.
    switch (m_sortStates[size_t(section)]) {
    case SortState::Ascending:
        return QStringLiteral("Sort the Profile %1 in descending order.").arg(what);
    case SortState::Descending:
        return QStringLiteral("Sort the Profile %1 in ascending order.").arg(what);
    case SortState::None:
        break;
    }
    return QStringLiteral("Click here to sort the Profile %1.").arg(what);
}

Qt::ItemFlags CProfileListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

// The result is the handler's own answer. The dataChanged signal comes from SetName, so a refused
// edit emits none.
bool CProfileListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0 || !m_renameHandler)
        return false;
    return m_renameHandler(index.row(), value.toString());
}
