#pragma once
// Typing, clicking and tooltip helpers for the option pane tests.
#include "shell/KvoOptionsPaneDialog.h"
#include "settings/COptionState.h"
#include "shell/KvoPaneToolTip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

// Replaces the whole text of a box by typing, as the user does after selecting all.
inline void TypeOver(QWidget* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        QTest::keyClicks(box, text);
}

// Whether a label with exactly this text names the box (as its buddy).
inline bool HasLabel(const QWidget& pane, const QWidget* box, const QString& text)
{
    for (const QLabel* label : pane.findChildren<QLabel*>())
        if (label->buddy() == box && label->text() == text)
            return true;
    return false;
}

// A number typed over a box: what the box shows then and what the option takes.
struct TypedNumber {
    int id;
    const char* typed;
    const char* shown;
    int Options::* member;
    int value;
};
inline void ExpectTypedNumbers(CKvoOptionsPaneDialog& pane, std::initializer_list<TypedNumber> cases)
{
    for (const TypedNumber& c : cases) {
        TypeOver(pane.Control(c.id), c.typed);
        EXPECT_EQ(pane.BoxText(c.id), c.shown) << c.id << " typed " << c.typed;
        EXPECT_EQ(pane.OptionState().Snapshot().*c.member, c.value) << c.id << " typed " << c.typed;
    }
}

inline void Click(CKvoOptionsPaneDialog& pane, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(pane.Control(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Asks the control for its tooltip as the mouse resting on it does; the text shown.
inline QString ShowToolTip(QWidget* control)
{
    QToolTip::hideText();
    const QPoint local(2, 2);
    QHelpEvent event(QEvent::ToolTip, local, control->mapToGlobal(local));
    QApplication::sendEvent(control, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
