#pragma once
// ListScan and SeqScan: their commands, update rules and workers. Lives on the UI
// thread, owned by the session, beside the runs of probes/ whose foreground echo
// handle, flags and worker channel the scans share (one foreground run at a time).
#include "probes/RunController.h"

#include <QObject>
#include <optional>

class IRunWindow;
class IScanWindow;
struct SeqScanRange;

class CScanController : public QObject {
    Q_OBJECT
public:
    CScanController(IRunWindow& window, IScanWindow& scans, CRunController& runs,
                    QObject* parent = nullptr);

    // Starts the command's scan, or cancels it while it runs.
    void OnCommand(int id);
    // The update rule of a scan command (CommandRules).
    CommandUi CommandState(int id) const;

    // The check of the range fields before a SeqScan starts or a group is added, with
    // its status texts and field error. The range checked, or nullopt.
    std::optional<SeqScanRange> SeqScanStartCheck();

private:
    void OnListScanCommand();
    void OnSeqScanCommand();
    void SetStatus(const QString& text);
    // No scan starts beside another foreground run, nor once the window closes.
    bool MayStart() const;

    IRunWindow& m_window;
    IScanWindow& m_scans;
    CRunController& m_runs;
};
