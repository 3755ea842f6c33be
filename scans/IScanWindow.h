#pragma once
// What the scans need of the main window beyond the runs' interface: the ListScan
// list and the SeqScan range fields of their panes. UI thread only.
#include "scans/SeqScanRange.h"

#include <QStringList>

class IScanWindow {
public:
    virtual ~IScanWindow() = default;

    // The ListScan entries in display order; empty without the pane.
    virtual QStringList ListScanEntries() = 0;
    // The six SeqScan range fields as they read now; all empty without the pane.
    virtual SeqScanRange SeqScanFields() = 0;
    // Shows why the range may not run: the pane brought forward when the failure asks
    // for it, the field error at the field, then the focus on the field.
    virtual void ShowSeqScanCheckFailure(const SeqScanCheckFailure& failure) = 0;
};
