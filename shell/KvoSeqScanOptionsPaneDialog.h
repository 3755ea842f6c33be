#pragma once
// The SeqScan options pane (315): the six octet fields of the range with their rules
// and keys, packets, timeout and report switches, and the stored groups of ranges.
#include "scans/SeqScanRange.h"
#include "shell/KvoAddDeleteButton.h"
#include "shell/KvoOptionsPaneDialog.h"

#include <array>
#include <functional>
#include <optional>

class CKvoLimitEdit;
class CKvoScanListCluster;
class CSeqScanListCtrl;
class QLineEdit;
class SettingsStore;

class CKvoSeqScanOptionsPaneDialog : public CKvoOptionsPaneDialog {
    Q_OBJECT
public:
    // Shows the option state's values; changes go back into it. Every add and delete
    // of a group reaches the store at once.
    CKvoSeqScanOptionsPaneDialog(COptionState& options, SettingsStore& store, QWidget* parent = nullptr);

    CSeqScanListCtrl* GroupList() const { return m_groups; }
    QLineEdit* GroupNameBox() const { return m_groupName; }
    // Button 450, updated whenever the typed name or the list changes.
    CKvoAddDeleteButton* AddDeleteButton() const { return m_addDelete; }
    CKvoLimitEdit* Field(SeqScanField field) const { return m_fields[size_t(field)]; }

    // The six range fields as they read now.
    SeqScanRange Range() const;
    // Puts a whole range into the fields: each field's own rules run as it is set, the
    // rules of start against end once all six are in.
    void SetRange(const SeqScanRange& range);

    // The stored groups, sorted when "Autosort:" is checked (a step of the option load).
    void LoadGroups(const SettingsStore& store);

    // The check that adding a group runs first; it shows its own error and gives the
    // range checked. By default the range check alone, with its error at the field.
    void SetStartCheck(std::function<std::optional<SeqScanRange>()> check) { m_startCheck = std::move(check); }
    // The field error of a failed check at its field, then the focus there.
    void ShowCheckFailure(const SeqScanCheckFailure& failure);

signals:
    // A double click on a group, once it is loaded: start or cancel the SeqScan.
    void runRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeOctetField(SeqScanField field, const QString& text);
    void OnOctetChanged(SeqScanField field);
    // Start octets 3 and 4 against the end's: corrected with their field error.
    bool ApplyStartAgainstEnd(SeqScanField field);
    void OnGroupNameChanged();
    void OnAddDelete();
    void AddGroup(const QString& name);
    void DeleteGroup(const QString& name);
    void LoadFocusedGroup();

    SettingsStore& m_store;
    std::array<CKvoLimitEdit*, 6> m_fields{};
    QLineEdit* m_end1 = nullptr;
    QLineEdit* m_end2 = nullptr;
    CSeqScanListCtrl* m_groups = nullptr;
    QLineEdit* m_groupName = nullptr;
    CKvoAddDeleteButton* m_addDelete = nullptr;
    CKvoScanListCluster* m_cluster = nullptr;
    bool m_settingRange = false;
    bool m_correcting = false;
    // The field the third digit of the one before moved the focus to, until another
    // key is typed or the focus leaves it.
    QObject* m_movedOnTo = nullptr;
    std::function<std::optional<SeqScanRange>()> m_startCheck;
};
