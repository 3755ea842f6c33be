#pragma once
// The rows of the Profile Manager list in the order shown: column 0 the profile
// name (editable in place), column 1 the host. The header remembers per column
// whether it is sorted ascending, descending or not at all, and its tooltips
// say what a click will do.
#include "settings/Profile.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

#include <array>
#include <functional>

class CProfileListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class SortState { None, Ascending, Descending };
    // Asked when an edit of a name ends with new text; the row keeps its name
    // unless the handler renames it (SetName).
    using RenameHandler = std::function<bool(int row, const QString& newName)>;

    explicit CProfileListModel(QObject* parent = nullptr);

    const QList<Profile>& Rows() const { return m_rows; }
    void SetRows(QList<Profile> rows);
    void InsertFront(const Profile& profile);
    void RemoveAt(int row);
    void SetName(int row, const QString& name);
    // The first row with exactly this name, -1 when none.
    int FindName(const QString& name) const;

    // Orders the rows by one column; rows that compare equal keep their order, and
    // the selection and editors follow their rows.
    void Sort(int column, bool ascending);
    SortState ColumnSortState(int column) const { return m_sortStates.at(size_t(column)); }
    // Letters A-Z equal a-z; every other character compares by its code unit.
    static int CompareNoCase(const QString& a, const QString& b);

    void SetRenameHandler(RenameHandler handler) { m_renameHandler = std::move(handler); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    QList<Profile> m_rows;
    std::array<SortState, 2> m_sortStates {SortState::None, SortState::None};
    RenameHandler m_renameHandler;
    QIcon m_rowIcon;
};
