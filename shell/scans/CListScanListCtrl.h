#pragma once
// The ListScan address list (control 1141): header "IP Address/DNS Name", no
// horizontal scroll bar.
#include "shell/scans/CScanListCtrl.h"

class CListScanListCtrl : public CScanListCtrl {
    Q_OBJECT
public:
    explicit CListScanListCtrl(QWidget* parent = nullptr);

protected:
    QString SortTip(SortState state) const override;
};
