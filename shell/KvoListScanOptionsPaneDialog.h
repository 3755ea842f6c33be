#pragma once
// The ListScan options pane (317): packets, timeout and the report switches of a
// ListScan, and the address list with its add/delete button.
#include "shell/KvoAddDeleteButton.h"
#include "shell/KvoLimitEdit.h"
#include "shell/KvoOptionsPaneDialog.h"

class CKvoScanListCluster;
class CListScanListCtrl;
class SettingsStore;

class CKvoListScanOptionsPaneDialog : public CKvoOptionsPaneDialog {
    Q_OBJECT
public:
    // Shows the option state's values; changes go back into it. Every add and delete
    // of an address reaches the store at once.
    CKvoListScanOptionsPaneDialog(COptionState& options, SettingsStore& store, QWidget* parent = nullptr);

    CListScanListCtrl* List() const { return m_list; }
    QLineEdit* AddressBox() const { return m_address; }
    // Button 451, updated whenever the typed address or the list changes.
    CKvoAddDeleteButton* AddDeleteButton() const { return m_addDelete; }

    // The stored list, sorted when "Autosort:" is checked (a step of the option load).
    void LoadAddresses(const SettingsStore& store);

signals:
    // A double click on an entry: ping it.
    void pingRequested(const QString& address);

private:
    void OnAddDelete();

    SettingsStore& m_store;
    CListScanListCtrl* m_list = nullptr;
    CKvoLimitEdit* m_address = nullptr;
    CKvoAddDeleteButton* m_addDelete = nullptr;
    CKvoScanListCluster* m_cluster = nullptr;
};
