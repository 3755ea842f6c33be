#include "shell/KvoLeftTextCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

// The style places box and caption by the option's direction; the painter keeps
// the widget's, so the caption is not reordered as right-to-left text.
void CKvoLeftTextCheckBox::InitMirroredOption(QStyleOptionButton* option) const
{
    initStyleOption(option);
    option->direction = layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight;
}

void CKvoLeftTextCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    InitMirroredOption(&option);
    painter.drawControl(QStyle::CE_CheckBox, option);
}

bool CKvoLeftTextCheckBox::hitButton(const QPoint& pos) const
{
    QStyleOptionButton option;
    InitMirroredOption(&option);
    return style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, this).contains(pos);
}
