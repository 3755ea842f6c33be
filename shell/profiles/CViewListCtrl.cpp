/*
 * Sets up a tree view as a flat list with single, whole-row selection, and turns its context menu
 * events into one signal with a screen point.
 */
#include "shell/profiles/CViewListCtrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>

CViewListCtrl::CViewListCtrl(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("ProfileList"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(true);
    // Section -1 shows no arrow until a sort sets one.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    // The columns keep the widths the user gives them.
    header()->setStretchLastSection(false);
}

void CViewListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint at = event->globalPos();
    // For the menu key the point is taken from the middle of the current cell, whose rectangle is
    // in viewport coordinates.
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        at = viewport()->mapToGlobal(visualRect(currentIndex()).center());
    emit contextMenuWanted(at);
    event->accept();
}
