#pragma once
// A single-line box whose length limit binds only what the user types, pastes or
// drops: text the program puts in (stored values, spin steps, corrections) goes in
// whole, so the box's change handler sees it and corrects it. A box already beyond
// its limit accepts deletions but no growth.
#include <QLineEdit>

class CKvoLimitValidator;

class CKvoLimitEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CKvoLimitEdit(QWidget* parent = nullptr);

    // Most characters the user may bring in; 0 for no limit.
    void SetLimitText(int limit);
    int LimitText() const;
    // The user may bring in digits only; what the program puts in is not checked.
    void SetDigitsOnly(bool digitsOnly);

    // Replaces the text, past the limit if need be, and reports the change through
    // textChanged even when the text stays the same.
    void SetProgramText(const QString& text);

private:
    CKvoLimitValidator* m_validator;
};
