#pragma once
// The SeqScan group list (control 1154): header "             Group".
#include "shell/scans/CScanListCtrl.h"

class CSeqScanListCtrl : public CScanListCtrl {
    Q_OBJECT
public:
    explicit CSeqScanListCtrl(QWidget* parent = nullptr);

protected:
    QString SortTip(SortState state) const override;
};
