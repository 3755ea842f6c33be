/*
 * Tries the balloon and falls back on the message box, each with its own text; a null field gives
 * a box without parent.
 */
#include "shell/FieldError.h"

#include "shell/DesktopWidgets.h"
#include "settings/BalloonTipSetting.h"
#include "shell/HtmlDialogs.h"

#include <QWidget>

void ShowFieldError(QWidget* field, const QString& title, const QString& balloonText,
                    const QString& boxText)
{
    if (BalloonTipsEnabled() && ShowBalloonTip(field, title, balloonText))
        return;
    HtmlMessageBox(field ? field->window() : nullptr, title, boxText, kStatusError);
}
