#include "shell/KorvexApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CKorvexApp korvex;
    if (!korvex.InitInstance())
        return 1;
    return app.exec();
}
