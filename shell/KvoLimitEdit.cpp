#include "shell/KvoLimitEdit.h"

#include <QValidator>

#include <algorithm>

// QLineEdit's own maxLength would also cut the text the program sets, and cut a
// longer text the moment the limit is given. This validator sees every change and
// knows the text before it from the box's last reported text: what a change keeps
// of that text plus what it brings in may not pass the limit. Of an insertion that
// does not fit, its start goes in.
class CKvoLimitValidator : public QValidator {
public:
    explicit CKvoLimitValidator(QLineEdit* box) : QValidator(box)
    {
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { m_lastText = text; });
    }

    State validate(QString& input, int& pos) const override
    {
        if (m_programSet)
            return Acceptable;
        // The change replaced the middle of the old text: kept = prefix + suffix.
        const qsizetype shorter = std::min(input.size(), m_lastText.size());
        qsizetype prefix = 0;
        while (prefix < shorter && input[prefix] == m_lastText[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix
               && input[input.size() - 1 - suffix] == m_lastText[m_lastText.size() - 1 - suffix])
            ++suffix;
        const qsizetype inserted = input.size() - prefix - suffix;
        if (m_digitsOnly) {
            const QStringView brought = QStringView(input).mid(prefix, inserted);
            if (!std::all_of(brought.begin(), brought.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
                return Invalid;
        }
        if (m_limit <= 0 || input.size() <= m_limit || input.size() <= m_lastText.size())
            return Acceptable;
        const qsizetype room = std::max<qsizetype>(0, m_limit - (prefix + suffix));
        if (inserted <= room)
            return Acceptable;
        input.remove(prefix + room, inserted - room);
        pos = int(prefix + room);
        return input == m_lastText ? Invalid : Acceptable;
    }

    int m_limit = 0;
    bool m_digitsOnly = false;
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

void CKvoLimitEdit::SetDigitsOnly(bool digitsOnly)
{
    m_validator->m_digitsOnly = digitsOnly;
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
