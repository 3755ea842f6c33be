#pragma once
// "Customize...": which toolbars and docking windows are shown, and the keyboard
// shortcuts of the commands. Applied to the main window on OK.
#include <QDialog>
#include <QList>

class CMainFrame;
class QCheckBox;
class QKeySequenceEdit;
class QTableWidget;

class CCustomizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CCustomizeDialog(CMainFrame& frame, QWidget* parent = nullptr);

    // The command of each row of the keyboard page, and its two key editors.
    struct KeyRow {
        int command;
        QKeySequenceEdit* primary;
        QKeySequenceEdit* alternative;
    };
    const QList<KeyRow>& KeyRows() const { return m_keyRows; }
    QList<QCheckBox*> VisibilityBoxes() const;
    // Sets a key in one row's editor as if typed, with the same clean-up.
    void SetKey(int command, bool alternative, const QKeySequence& key);

    void accept() override;

    static QString CommandName(const CMainFrame& frame, int command);

private:
    void KeyEdited(QKeySequenceEdit* edit);

    CMainFrame& m_frame;
    QList<std::pair<QCheckBox*, QWidget*>> m_visibility;
    QList<KeyRow> m_keyRows;
    QTableWidget* m_keyTable = nullptr;
};
