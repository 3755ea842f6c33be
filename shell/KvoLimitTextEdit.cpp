/*
 * Enforces the limit where keys, pasted or dropped data and input-method commits come in. Each
 * handler asks Room() how much still fits and holds back the excess from the base class.
 * m_programSet marks text set by the program, so its change is not reported as the user's.
 */
#include "shell/KvoLimitTextEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

CKvoLimitTextEdit::CKvoLimitTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_programSet)
            emit userTextChanged();
    });
}

void CKvoLimitTextEdit::SetProgramText(const QString& text)
{
    // The earlier flag is put back rather than cleared, so a nested call leaves the outer one
    // still marked.
    const bool outer = m_programSet;
    m_programSet = true;
    setPlainText(text);
    m_programSet = outer;
}

QString CKvoLimitTextEdit::Text() const
{
    // toPlainText() would turn no-break spaces into plain ones.
    QString text = document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return text;
}

int CKvoLimitTextEdit::Length() const
{
    // A QTextDocument counts a final paragraph separator even when empty, so an empty box gives 1
    // - 1 = 0.
    return document()->characterCount() - 1;
}

qsizetype CKvoLimitTextEdit::Room() const
{
    if (m_limit == 0)
        return -1;
    const QTextCursor cursor = textCursor();
    const qsizetype selected = cursor.selectionEnd() - cursor.selectionStart();
    // With a limit of 10, 10 characters and 3 selected, 3 may come in. A box holding 12 with no
    // selection gives 0, not -2, so a negative result means only "no limit".
    return std::max<qsizetype>(0, m_limit - (Length() - selected));
}

void CKvoLimitTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && Room() == 0) {
        const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const QString text = event->text();
        const bool printable = !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == u'\t')
            && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        // Backspace, arrows and Ctrl shortcuts are not held back, so a full box can still be
        // edited down.
        if (lineBreak || printable) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CKvoLimitTextEdit::insertFromMimeData(const QMimeData* source)
{
    const qsizetype room = Room();
    if (room < 0 || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    // A Windows line break must count as one character here, as it does in Length().
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.size() <= room) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QMimeData cut;
    cut.setText(text.left(room));
    QPlainTextEdit::insertFromMimeData(&cut);
}

void CKvoLimitTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const qsizetype room = Room();
    if (room < 0 || event->commitString().size() <= room) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    // Only the committed text is cut; the preedit text passes whole.
    cut.setCommitString(event->commitString().left(room), event->replacementStart(),
                        event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
}
