// Main of the tests of the engine alone: a QCoreApplication, no display and no GUI
// platform plugin, settings and working directory in a fresh temporary directory.
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The session looks its own host name up at start; as "localhost" that is
    // answered from /etc/hosts, so no test ever asks the machine's name server.
    if (geteuid() == 0 && unshare(CLONE_NEWUTS) == 0)
        sethostname("localhost", 9);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        qunsetenv(name);

    QTemporaryDir configHome(QDir::tempPath() + "/korvex-test-XXXXXX");
    if (!configHome.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (configHome.path() + "/data").toLocal8Bit());
    QDir::setCurrent(configHome.path());

    QCoreApplication app(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome.path());

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
