// Shared main of every test executable: offscreen Qt, and a settings tree and
// working directory in a fresh temporary directory (support/TestHome.h).
#include "support/TestHome.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    NameHostLocalhost();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir configHome(QDir::tempPath() + "/korvex-test-XXXXXX");
    if (!EnterTestHome(configHome))
        return 2;

    QApplication app(argc, argv);
    PointSettingsAt(configHome);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
