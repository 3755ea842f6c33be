/*
 * Enters the Qt event loop only if InitInstance() succeeds; otherwise exits with 0.
 */
#include "guireset/PanesweepApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CPanesweepApp panesweep;
    return panesweep.InitInstance() ? app.exec() : 0;
}
