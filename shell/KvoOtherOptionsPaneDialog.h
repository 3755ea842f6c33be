#pragma once
// The Other options pane (316): Profile Manager sorting and delete warning,
// start-up switches, Reset GUI, purge limits, export and import of the settings.
#include "shell/KvoOptionsPaneDialog.h"

class QPushButton;
class QRadioButton;

class CKvoOtherOptionsPaneDialog : public CKvoOptionsPaneDialog {
    Q_OBJECT
public:
    explicit CKvoOtherOptionsPaneDialog(COptionState& options, QWidget* parent = nullptr);

    // "Warn Before Deleting Profile:", read when a profile is deleted.
    bool WarnBeforeDeleting() const;
    // Shows a sort column in the radio buttons (a header click in the Profile
    // Manager) without changing the column that Autosort uses.
    void ShowSortColumn(int column);

    // Enabled state of the three command buttons. The import button is meant to be
    // enabled only while ExportFileExists().
    void SetResetGuiEnabled(bool enabled);
    void SetExportEnabled(bool enabled);
    void SetImportEnabled(bool enabled);
    bool ExportFileExists() const;

    QPushButton* ResetGuiButton() const { return m_resetGui; }
    QPushButton* ExportButton() const { return m_export; }
    QPushButton* ImportButton() const { return m_import; }
    QPushButton* HistoryButton() const { return m_history; }

signals:
    // Sort the Profile Manager by a column (0 profile name, 1 host), ascending.
    void sortProfilesRequested(int column);
    void resetGuiRequested();
    void exportSettingsRequested();
    void importSettingsRequested();
    void historyOptionsRequested();

private:
    void OnAutoSortClicked();
    void OnSortRadioClicked(int column);
    QString ExportToolTip() const;
    QString ImportToolTip() const;

    QRadioButton* m_byName = nullptr;
    QRadioButton* m_byHost = nullptr;
    QPushButton* m_resetGui = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_history = nullptr;
};
