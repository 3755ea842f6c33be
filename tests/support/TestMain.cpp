// Shared main of every test executable: offscreen Qt, and a settings tree and
// working directory in a fresh temporary directory so that no test ever touches
// the real home or the build tree.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The main window looks its own host name up at start; as "localhost" that is
    // answered from /etc/hosts, so no test ever asks the machine's name server.
    if (geteuid() == 0 && unshare(CLONE_NEWUTS) == 0)
        sethostname("localhost", 9);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir configHome(QDir::tempPath() + "/korvex-test-XXXXXX");
    if (!configHome.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    // The export file of the settings lives in the user's data folder.
    qputenv("XDG_DATA_HOME", (configHome.path() + "/data").toLocal8Bit());

    // Files a test names without a folder (a default log file) land there too.
    QDir::setCurrent(configHome.path());

    QApplication app(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome.path());

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
