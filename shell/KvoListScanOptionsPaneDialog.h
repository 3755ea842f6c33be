#pragma once
// The ListScan options pane (317): packets, timeout and the report switches of a
// ListScan, and the address list with its add/delete button.
#include "shell/KvoLimitEdit.h"
#include "shell/KvoOptionsPaneDialog.h"

class CListScanListCtrl;
class QPushButton;
class SettingsStore;

class CKvoListScanOptionsPaneDialog : public CKvoOptionsPaneDialog {
    Q_OBJECT
public:
    // Shows the option state's values; changes go back into it. Every add and delete
    // of an address reaches the store at once.
    CKvoListScanOptionsPaneDialog(COptionState& options, SettingsStore& store, QWidget* parent = nullptr);

    CListScanListCtrl* List() const { return m_list; }
    QLineEdit* AddressBox() const { return m_address; }
    QPushButton* AddDeleteButton() const { return m_addDelete; }

    // The stored list, sorted when "Autosort:" is checked (a step of the option load).
    void LoadAddresses(const SettingsStore& store);
    // Button 451 from the typed address: disabled for an empty text or one with a
    // backslash, else "Delete Address" when the list holds the text, "Add Address" when not.
    void UpdateAddDeleteButton();

signals:
    // A double click on an entry: ping it.
    void pingRequested(const QString& address);

private:
    void OnAddDelete();
    QString AddDeleteTip() const;

    SettingsStore& m_store;
    CListScanListCtrl* m_list = nullptr;
    CKvoLimitEdit* m_address = nullptr;
    QPushButton* m_addDelete = nullptr;
    bool m_inList = false;
};
