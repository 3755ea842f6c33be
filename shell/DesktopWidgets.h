#pragma once
// Desktop services that need the GUI: the beep, the balloon notice on a field, and
// the desktop's opener of links and documents.
#include <QString>

class QWidget;

void SystemBeep();

// A non-modal notice anchored under a field, with a title, a text and an error icon;
// it closes itself after a while or on the next click. Returns false when it cannot
// be shown (no field, or the field is not visible).
bool ShowBalloonTip(QWidget* field, const QString& title, const QString& text);

// Lets ShellOpen and its kin reach the desktop (QDesktopServices).
void InstallDesktopUrlOpener();
