#pragma once
// What every test process does before its tests, with Qt Core alone: the host's own
// name becomes "localhost", and settings, data and the working directory live in a
// fresh temporary directory, so that no test ever touches the real home or the
// build tree.
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <sched.h>
#include <unistd.h>

// The window and the session look their own host name up at start; as "localhost"
// that is answered from /etc/hosts, so no test ever asks the machine's name server.
inline void NameHostLocalhost()
{
    if (geteuid() == 0 && unshare(CLONE_NEWUTS) == 0)
        sethostname("localhost", 9);
}

// Before the application object. False when the directory could not be made.
inline bool EnterTestHome(const QTemporaryDir& home)
{
    if (!home.isValid())
        return false;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    // The export file of the settings lives in the user's data folder.
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    // Files a test names without a folder (a default log file) land there too.
    QDir::setCurrent(home.path());
    return true;
}

// After the application object.
inline void PointSettingsAt(const QTemporaryDir& home)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
}
