// Main of the tests of the core alone: a QCoreApplication, no display and no GUI
// platform plugin, and the test home of every test (support/TestHome.h).
#include "support/TestHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    NameHostLocalhost();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        qunsetenv(name);

    QTemporaryDir configHome(QDir::tempPath() + "/korvex-test-XXXXXX");
    if (!EnterTestHome(configHome))
        return 2;

    QCoreApplication app(argc, argv);
    PointSettingsAt(configHome);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
