/*
 * Keeps the button's enabled state and caption in step with the typed text and the list: Update()
 * works out the state, and Tip() reads the outcome.
 */
#include "shell/KvoAddDeleteButton.h"

#include "shell/scans/CScanListCtrl.h"

#include <QLineEdit>

CKvoAddDeleteButton::CKvoAddDeleteButton(const QLineEdit* edit, const CScanListCtrl* list, Texts texts,
                                         QWidget* parent)
    : QPushButton(texts.add, parent), m_edit(edit), m_list(list), m_texts(std::move(texts))
{
    Update();
}

void CKvoAddDeleteButton::Update()
{
    const QString text = m_edit->text();
    const bool usable = !text.isEmpty() && !text.contains(u'\\');
    m_inList = usable && m_list->FindExact(text) >= 0;
    setEnabled(usable);
    // Unusable text leaves the last caption standing; m_inList is already false by then.
    if (usable)
        setText(m_inList ? m_texts.remove : m_texts.add);
}

QString CKvoAddDeleteButton::Tip() const
{
    if (isEnabled())
        return m_inList ? m_texts.removeTip : m_texts.addTip;
    return m_edit->text().isEmpty() ? m_texts.emptyTip : m_texts.backslashTip;
}
