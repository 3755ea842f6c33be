#pragma once
// The list of a scan options pane with its name box and Add/Delete button under it,
// and the Autosort switch that keeps it sorted: the ListScan addresses and the
// SeqScan groups. The pane makes the list and the box, registers the parts and
// does what a press of the button means for its list.
#include "shell/KvoAddDeleteButton.h"

#include <QWidget>

class CKvoPaneToolTip;
class CScanListCtrl;
class QCheckBox;
class QLineEdit;
class QVBoxLayout;

class CKvoScanListCluster : public QWidget {
    Q_OBJECT
public:
    CKvoScanListCluster(CScanListCtrl* list, QLineEdit* nameBox, CKvoAddDeleteButton::Texts buttonTexts,
                        QWidget* parent);

    CScanListCtrl* List() const { return m_list; }
    QLineEdit* NameBox() const { return m_nameBox; }
    CKvoAddDeleteButton* AddDeleteButton() const { return m_addDelete; }

    // Ticking the switch sorts the list. With `below` it is shown under the name box;
    // else the pane places it.
    void SetAutoSortBox(QCheckBox* box, bool below);
    // Sorts the list when Autosort is ticked.
    void SortIfAutoSort();

    // The tips of the list, its header and the button.
    void SetToolTips(CKvoPaneToolTip* tips, const QString& listTip);

private:
    CScanListCtrl* m_list;
    QLineEdit* m_nameBox;
    CKvoAddDeleteButton* m_addDelete;
    QCheckBox* m_autoSort = nullptr;
    QVBoxLayout* m_layout;
};
