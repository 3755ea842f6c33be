/*
 * Shows the tooltips of the controls it watches by catching Qt's ToolTip event in an event filter.
 * A control has one entry in m_tips holding a fixed text, a function, or a function of the mouse
 * position; a setter replaces that entry whole, and TextFor picks the source when the event
 * arrives. TipMarkup then wraps and escapes the text for QToolTip. Entries are keyed by widget
 * pointer and are dropped when the widget is destroyed.
 */
#include "shell/KvoPaneToolTip.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

CKvoPaneToolTip::CKvoPaneToolTip(QObject* parent) : QObject(parent) {}

void CKvoPaneToolTip::Watch(QWidget* control)
{
    // Must run before a setter writes to m_tips: operator[] there inserts the key, and this test
    // would then skip both the filter and the cleanup. Setting a text again adds no second filter.
    if (!m_tips.contains(control)) {
        control->installEventFilter(this);
        connect(control, &QObject::destroyed, this,
                [this, control] { m_tips.remove(control); });
    }
}

void CKvoPaneToolTip::SetText(QWidget* control, const QString& text)
{
    Watch(control);
    m_tips[control] = Tip{text, {}, {}};
    control->setToolTip(text);
}

void CKvoPaneToolTip::SetTextFunction(QWidget* control, std::function<QString()> function)
{
    Watch(control);
    m_tips[control] = Tip{QString(), std::move(function), {}};
}

void CKvoPaneToolTip::SetTextAtFunction(QWidget* control, std::function<QString(const QPoint&)> function)
{
    Watch(control);
    m_tips[control] = Tip{QString(), {}, std::move(function)};
}

QString CKvoPaneToolTip::TextFor(const QWidget* control, const QPoint& at) const
{
    const auto found = m_tips.constFind(control);
    if (found == m_tips.constEnd())
        return QString();
    // The positional function wins over the plain one, and the fixed text is the fallback when
    // neither is set.
    if (found->m_atFunction)
        return found->m_atFunction(at);
    return found->m_function ? found->m_function() : found->m_text;
}

QStringList CKvoPaneToolTip::WrapLines(const QString& text, const QFontMetrics& metrics, int maxWidth)
{
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString current;
        bool started = false;
        for (const QString& word : paragraph.split(u' ')) {
            const QString candidate = started ? current + u' ' + word : word;
            if (!started || metrics.horizontalAdvance(candidate) <= maxWidth) {
                current = candidate;
                started = true;
            } else {
                lines.append(current);
                current = word;
            }
            // With room for four characters of equal width, "abcdefghij" gives the lines "abcd"
            // and "efgh" and leaves "ij" for the next word to join. A pass removes at least one
            // character, so the loop ends even if maxWidth is narrower than a character.
            while (current.size() > 1 && metrics.horizontalAdvance(current) > maxWidth) {
                qsizetype fit = current.size() - 1;
                while (fit > 1 && metrics.horizontalAdvance(current.left(fit)) > maxWidth)
                    --fit;
                lines.append(current.left(fit));
                current = current.mid(fit);
            }
        }
        lines.append(current);
    }
    return lines;
}

QString CKvoPaneToolTip::TipMarkup(const QString& text)
{
    const QStringList lines = WrapLines(text, QFontMetrics(QToolTip::font()));
    QStringList escaped;
    for (const QString& line : lines)
        escaped.append(line.toHtmlEscaped());
    return QStringLiteral("<p style=\"white-space:pre\">") + escaped.join(u'\n') + QStringLiteral("</p>");
}

bool CKvoPaneToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || !m_tips.contains(control))
        return QObject::eventFilter(watched, event);
    const QString text = TextFor(control, static_cast<QHelpEvent*>(event)->pos());
    control->setToolTip(text);
    // An empty text also closes a tip still open from before. The event counts as handled either
    // way, so Qt does not show its own unwrapped tip.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), TipMarkup(text), control);
    }
    return true;
}
