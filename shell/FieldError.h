#pragma once
// An input error shown at the field it concerns: as a balloon tip on the field when
// the user's "EnableBalloonTips" setting (read anew each time) is 1 and the field can
// show one, else as the program's message box with the error image.
#include <QString>

class QWidget;

void ShowFieldError(QWidget* field, const QString& title, const QString& balloonText,
                    const QString& boxText);
inline void ShowFieldError(QWidget* field, const QString& title, const QString& text)
{
    ShowFieldError(field, title, text, text);
}
