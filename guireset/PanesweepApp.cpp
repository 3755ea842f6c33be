#include "guireset/PanesweepApp.h"

#include "guireset/PanesweepDlg.h"

#include <QCoreApplication>

bool CPanesweepApp::InitInstance()
{
    QCoreApplication::setApplicationName(QStringLiteral("Panesweep"));
    CPanesweepDlg dialog;
    dialog.exec();
    return false;
}
