/*
 * Gives a centred text list its header, starting width and sort tips, while the base class does
 * the storing and sorting.
 */
#include "shell/scans/CListScanListCtrl.h"

CListScanListCtrl::CListScanListCtrl(QWidget* parent)
    : CScanListCtrl(QStringLiteral("IP Address/DNS Name"), 239, parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString CListScanListCtrl::SortTip(SortState state) const
{
    // The tip names the order the next header click brings, not the current one.
    switch (state) {
    case SortState::Ascending: return QStringLiteral("Sort the ListScan addresses in descending order.");
    case SortState::Descending: return QStringLiteral("Sort the ListScan addresses in ascending order.");
    case SortState::Unsorted: break;
    }
    return QStringLiteral("Click here to sort the ListScan addresses.");
}
