/*
 * Stacks a scan list above a row with its name box and Add/Delete button, and sorts the list when
 * the autosort box asks for it. The list and name box come from the caller; the button is made
 * here and works on both. Tips are computed when shown, so they follow the current state of the
 * list and button.
 */
#include "shell/KvoScanListCluster.h"

#include "shell/KvoPaneToolTip.h"
#include "shell/scans/CScanListCtrl.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>

CKvoScanListCluster::CKvoScanListCluster(CScanListCtrl* list, QLineEdit* nameBox,
                                         CKvoAddDeleteButton::Texts buttonTexts, QWidget* parent)
    : QWidget(parent), m_list(list), m_nameBox(nameBox),
      m_addDelete(new CKvoAddDeleteButton(nameBox, list, std::move(buttonTexts), parent)),
      m_layout(new QVBoxLayout(this))
{
    // No frame of its own: the parts sit in the pane's group as if placed there.
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The row has no parent yet; its widgets become children of this cluster when the row is added
    // to m_layout.
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_nameBox, 1);
    nameRow->addWidget(m_addDelete);
    m_layout->addWidget(m_list, 1);
    m_layout->addLayout(nameRow);
}

void CKvoScanListCluster::SetAutoSortBox(QCheckBox* box, bool below)
{
    m_autoSort = box;
    if (below)
        m_layout->addWidget(box, 0, Qt::AlignLeft);
    // QCheckBox emits clicked for a user's click but not for setChecked, so setting the box from
    // stored options does not sort. Unticking leaves the order as it is.
    connect(box, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_list->Sort(true);
    });
}

void CKvoScanListCluster::SortIfAutoSort()
{
    // The box is optional: without SetAutoSortBox the pointer stays null and the list is left
    // unsorted.
    if (m_autoSort && m_autoSort->isChecked())
        m_list->Sort(true);
}

void CKvoScanListCluster::SetToolTips(CKvoPaneToolTip* tips, const QString& listTip)
{
    // An entry cut short in the list shows whole in its tip.
    tips->SetTextAtFunction(m_list->viewport(), [this, listTip](const QPoint& at) {
        // Positions are those of the viewport, which is the widget that receives the tooltip
        // event.
        const QString whole = m_list->ElidedTextAt(at);
        return whole.isEmpty() ? listTip : whole;
    });
    tips->SetTextFunction(m_list->header()->viewport(), [this] { return m_list->HeaderTip(); });
    tips->SetTextFunction(m_addDelete, [this] { return m_addDelete->Tip(); });
}
