#include "shell/CommandLine.h"
#include "shell/KorvexApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Answered on the terminal, without a window (and without a display).
    if (IsConsoleCommandLine(argc, argv))
        return RunConsoleCommandLine(argc, argv);

    QApplication app(argc, argv);
    CKorvexApp korvex;
    if (!korvex.InitInstance())
        return 1;
    return app.exec();
}
