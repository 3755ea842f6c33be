#include "shell/KvoLimitEdit.h"

#include <QValidator>

#include <algorithm>

// QLineEdit's own maxLength would also cut the text the program sets, and cut a
// longer text the moment the limit is given. This validator sees every change; it
// knows the text before the change from the box's last reported text and lets a
// change grow the box only up to the limit, keeping the start of an insertion.
class CKvoLimitValidator : public QValidator {
public:
    explicit CKvoLimitValidator(QLineEdit* box) : QValidator(box)
    {
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { m_lastText = text; });
    }

    State validate(QString& input, int& pos) const override
    {
        if (m_programSet || m_limit <= 0)
            return Acceptable;
        const qsizetype allowed = std::max<qsizetype>(m_limit, m_lastText.size());
        const qsizetype excess = input.size() - allowed;
        if (excess <= 0)
            return Acceptable;
        // The inserted characters end at the cursor: drop the last ones that do not fit.
        if (pos < excess)
            return Invalid;
        input.remove(pos - excess, excess);
        pos -= int(excess);
        return input == m_lastText ? Invalid : Acceptable;
    }

    int m_limit = 0;
    bool m_programSet = false;
    QString m_lastText;
};

CKvoLimitEdit::CKvoLimitEdit(QWidget* parent) : QLineEdit(parent), m_validator(new CKvoLimitValidator(this))
{
    setValidator(m_validator);
}

void CKvoLimitEdit::SetLimitText(int limit)
{
    m_validator->m_limit = std::max(limit, 0);
}

int CKvoLimitEdit::LimitText() const
{
    return m_validator->m_limit;
}

void CKvoLimitEdit::SetProgramText(const QString& text)
{
    const bool outer = m_validator->m_programSet;
    m_validator->m_programSet = true;
    if (text == QLineEdit::text())
        emit textChanged(text);
    else
        setText(text);
    m_validator->m_programSet = outer;
}
