#pragma once
// The Log options pane (319): the log file box with its folder button and the
// Start/Stop logging check box. The box keeps the log's file name equal to its
// text; logging itself is switched by the main window, which owns the log.
#include "shell/KvoOptionsPaneDialog.h"

class CKvoEditBrowseControl;
class LogFile;
class QCheckBox;

class CKvoLogOptionsPaneDialog : public CKvoOptionsPaneDialog {
    Q_OBJECT
public:
    CKvoLogOptionsPaneDialog(COptionState& options, LogFile& log, QWidget* parent = nullptr);

    CKvoEditBrowseControl* FileBox() const { return m_fileBox; }
    QCheckBox* LogCheckBox() const { return m_logCheck; }

    // Shows the log's state: the check box is checked while logging, the file box
    // is read-only and without its folder button while logging. Call after every
    // change of logging.
    void SyncFromLog();

    // Open-file dialog entries of the folder button.
    static QStringList BrowseFilters();

signals:
    // The user clicked "Start/Stop logging:"; the window runs ToggleLogging. The pane
    // shows the log's state again once the signal returns.
    void toggleLoggingRequested();

private:
    void OnFileBoxChanged(const QString& text);
    void OnLogCheckClicked();

    LogFile& m_log;
    CKvoEditBrowseControl* m_fileBox = nullptr;
    QCheckBox* m_logCheck = nullptr;
};
