#pragma once
// The Profile Manager's list: a two-column report whose name labels can be
// edited in place (F2, or a click on the selected row), with sortable headers.
#include <QTreeView>

class CViewListCtrl : public QTreeView
{
    Q_OBJECT
public:
    explicit CViewListCtrl(QWidget* parent = nullptr);

signals:
    // A right click or the menu key, at this point of the screen.
    void contextMenuWanted(const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
