#pragma once
// The add/delete button under a scan list: disabled while the typed text is empty
// or holds a backslash, else "Delete ..." when the list holds that text exactly
// (case-sensitive, whole text) and "Add ..." when not, with a tip for each state.
#include <QPushButton>
#include <QString>

class CScanListCtrl;
class QLineEdit;

class CKvoAddDeleteButton : public QPushButton {
    Q_OBJECT
public:
    struct Texts {
        QString add, remove;                // captions
        QString addTip, removeTip;          // tips while enabled
        QString emptyTip, backslashTip;     // tips while disabled
    };
    CKvoAddDeleteButton(const QLineEdit* edit, const CScanListCtrl* list, Texts texts, QWidget* parent);

    // The button's rule, run whenever the text or the list changes.
    void Update();
    // The typed text is in the list: a press deletes it.
    bool InList() const { return m_inList; }
    QString Tip() const;

private:
    const QLineEdit* m_edit;
    const CScanListCtrl* m_list;
    Texts m_texts;
    bool m_inList = false;
};
