/*
 * The buttons, the arrow keys and outside callers all end in StepBy, which takes the number from
 * the buddy's text, adds the step, clamps it and writes the text back; no value is kept here.
 */
#include "shell/KvoSpinButton.h"

#include "settings/OptionCorrections.h"
#include "shell/KvoLimitEdit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

CKvoSpinButton::CKvoSpinButton(CKvoLimitEdit* buddy, QWidget* parent)
    : QWidget(parent), m_buddy(buddy), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {m_up, m_down}) {
        button->setArrowType(button == m_up ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        // A click on a button leaves the keyboard focus where it was, so typing in the box can go
        // on.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setFixedWidth(16);
        layout->addWidget(button);
    }
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    connect(m_up, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { StepBy(-1); });
    setFixedHeight(m_buddy->sizeHint().height());
    m_buddy->installEventFilter(this);
}

void CKvoSpinButton::SetRange(int minimum, int maximum)
{
    // Bounds given the wrong way round are put in order, because std::clamp in StepBy needs them
    // so.
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
}

void CKvoSpinButton::StepBy(int steps)
{
    if (!isEnabled() || m_buddy->isReadOnly())
        return;
    // Added in 64 bits, so a number near the int limit cannot overflow before the clamp. With the
    // range 0 to 100, 100 plus 1 gives 101 and is clamped back to 100.
    const qint64 next = qint64(BoxNumber(m_buddy->text())) + steps;
    const int value = int(std::clamp<qint64>(next, m_minimum, m_maximum));
    m_buddy->SetProgramText(QString::number(value));
}

bool CKvoSpinButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepBy(key == Qt::Key_Up ? 1 : -1);
            // The key stops here, even when StepBy declined because the box is read-only.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
