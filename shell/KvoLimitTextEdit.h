#pragma once
// A multi-line box with a length limit on what the user types, pastes or drops.
// Text the program puts in goes in whole and is not reported: userTextChanged
// comes only from the user's edits.
#include <QPlainTextEdit>

class CKvoLimitTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CKvoLimitTextEdit(QWidget* parent = nullptr);

    // Most characters the box takes from the user; 0 for no limit.
    void SetLimitText(int limit) { m_limit = limit > 0 ? limit : 0; }
    int LimitText() const { return m_limit; }

    void SetProgramText(const QString& text);
    // The text as the user sees it: lines separated by "\n", every other character
    // (no-break spaces included) as it is.
    QString Text() const;
    // Characters in the box, each line break counting as one.
    int Length() const;

signals:
    void userTextChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Characters that may still come in in place of the selection; -1 for no limit.
    qsizetype Room() const;

    int m_limit = 0;
    bool m_programSet = false;
};
