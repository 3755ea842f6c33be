/*
 * Supplies the header, starting width and sort tips of the group list; order and selection are
 * kept by the base class.
 */
#include "shell/scans/CSeqScanListCtrl.h"

CSeqScanListCtrl::CSeqScanListCtrl(QWidget* parent)
    : CScanListCtrl(QStringLiteral("             Group"), 125, parent)
{
}

QString CSeqScanListCtrl::SortTip(SortState state) const
{
    switch (state) {
    case SortState::Ascending: return QStringLiteral("Sort the SeqScan address group list in descending order.");
    case SortState::Descending: return QStringLiteral("Sort the SeqScan address group list in ascending order.");
    // Unsorted leaves the switch for the tip below, which names no direction.
    case SortState::Unsorted: break;
    }
    return QStringLiteral("Click here to sort the SeqScan address group list.");
}
