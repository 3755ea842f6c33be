// Start-up of the real program: from the process start (as the kernel counts it)
// to the main window shown and the first idle turn of the event loop, and the
// resident memory then. Runs offscreen in child processes, N times (argument,
// default 5), and prints the medians:
// - over a fresh, empty settings tree;
// - over a large one (10,000 profiles, 20,000 ListScan hosts, 2,000 SeqScan groups,
//   written as plain store data), after one unmeasured start has stored its layout;
//   in that same window, the import of an export of that tree (taken after that
//   start), from the command to its success message; then the close, from the
//   window's close to the end of the program's objects, and the memory that it
//   adds at its peak.
// Last line: startup_bench: ms=<t> rss_mb=<r> full_ms=<t2> full_rss_mb=<r2> import_ms=<i>
//            exit_ms=<e> exit_rss_mb=<m>
#include "shell/profiles/CHostViewPane.h"
#include "settings/ExportFile.h"
#include "settings/SettingsStore.h"
#include "shell/KorvexApp.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/MainFrame.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Milliseconds since this process started.
double SinceProcessStart()
{
    QFile stat("/proc/self/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();   // field 22 of the whole line
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9) * 1000.0 - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The program's environment over a home folder: settings and data below it.
void UseHome(const QString& home)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
    QDir::setCurrent(home);   // the default log name lands here
}

constexpr int kProfiles = 10000;
constexpr int kHosts = 20000;
constexpr int kGroups = 2000;

struct Measure {
    double ms = 0;
    double rssMb = 0;
    double importMs = 0;
    double exitMs = 0;
    double exitRssMb = 0;
};

// Starts the count of peak resident memory afresh.
void ResetPeakRss()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

int ProfileRows(CMainFrame& frame)
{
    auto* pane = qobject_cast<CHostViewPane*>(frame.ProfileManagerDock()->widget());
    return pane ? pane->Model().rowCount() : -1;
}

// Accepts the modal message that ends the import and notes when it came; -1 when
// the import did not succeed.
double ImportMeasured(CMainFrame& frame)
{
    double importMs = -1;
    QElapsedTimer elapsed;
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (box->windowTitle() == "Import Settings")
                importMs = double(elapsed.nsecsElapsed()) / 1e6;
            box->accept();
        }
    });
    answer.start();
    elapsed.start();
    frame.ImportSettings();
    return ProfileRows(frame) == kProfiles ? importMs : -1;
}

// One start in this (child) process, and its close; writes
// "ms rss import_ms exit_ms exit_rss_mb" to pipeFd.
int RunOnce(int argc, char** argv, const QString& home, int pipeFd, bool import)
{
    UseHome(home);
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home);
    Measure m;
    QElapsedTimer exit;
    double rssBeforeExit = 0;
    {
        CKorvexApp korvex;
        if (!korvex.InitInstance())
            return 1;
        QTimer::singleShot(0, [&] {
            m.ms = SinceProcessStart();
            m.rssMb = RssMb();
            if (import)
                m.importMs = ProfileRows(*korvex.MainWindow()) == kProfiles ? ImportMeasured(*korvex.MainWindow()) : -1;
            // One changed value: the close writes the whole file once.
            korvex.MainWindow()->ProfileNameBox()->setText(QStringLiteral("changed before closing"));
            ResetPeakRss();
            rssBeforeExit = RssMb();
            exit.start();
            korvex.MainWindow()->close();
            app.quit();
        });
        app.exec();
    }
    m.exitMs = double(exit.nsecsElapsed()) / 1e6;
    m.exitRssMb = std::max(0.0, PeakRssMb() - rssBeforeExit);
    if (pipeFd >= 0)
        dprintf(pipeFd, "%.1f %.1f %.1f %.1f %.1f\n", m.ms, m.rssMb, m.importMs, m.exitMs, m.exitRssMb);
    return 0;
}

// Runs fn in a child process and waits for it; false when it failed.
bool InChild(const std::function<int()>& fn)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(fn());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<Measure> Measured(int argc, char** argv, const QString& home, bool import)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        _exit(RunOnce(argc, argv, home, fds[1], import));
    }
    close(fds[1]);
    char buffer[128] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Measure m;
    if (n <= 0
        || std::sscanf(buffer, "%lf %lf %lf %lf %lf", &m.ms, &m.rssMb, &m.importMs, &m.exitMs, &m.exitRssMb) != 5)
        return std::nullopt;
    return m;
}

// The large tree as the program stores it (write), or its export into the data
// folder (export), in a child process of its own.
int LargeStore(const QString& home, bool write)
{
    UseHome(home);
    int argc = 1;
    char name[] = "startup_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    CKorvexApp::SetIdentity();
    SettingsStore store(home + "/" + SettingsStore::CompanyName + "/" + SettingsStore::ApplicationName + ".ini");
    if (write) {
        SettingsStore::Batch batch(store);
        for (int i = 0; i < kProfiles; ++i)
            store.WriteText(StoreSection::Profiles, QString("Profile %1").arg(i, 5, 10, QChar('0')),
                            QString("host-%1.example").arg(i));
        for (int i = 0; i < kHosts; ++i) {
            const QString host = QString("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
            store.WriteText(StoreSection::ListScanHosts, host, host);
        }
        for (int i = 0; i < kGroups; ++i) {
            const QString group = QString("Group %1").arg(i, 4, 10, QChar('0'));
            store.WriteText(StoreSection::SeqScan, group, group);
            const QString section = StoreSection::SeqScan + "\\" + group;
            for (const char* value : {"START1", "START2", "START3", "START4", "END3", "END4"})
                store.WriteText(section, value, QString::number(i % 250 + 1));
        }
        store.WriteText("Options", "Log String", "");
        return 0;
    }
    const std::optional<QByteArray> contents = store.Contents();
    if (!contents || WriteExportFile(ExportFilePath(ExportDirectory()), *contents))
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> ms, rss, fullMs, fullRss, importMs, exitMs, exitRss;

    QTemporaryDir large(QDir::tempPath() + "/korvex-startup-large-XXXXXX");
    // One start stores the layout and version, as any later start finds them.
    if (!large.isValid() || !InChild([&] { return LargeStore(large.path(), true); })
        || !InChild([&] { return RunOnce(argc, argv, large.path(), -1, false); })
        || !InChild([&] { return LargeStore(large.path(), false); })) {
        std::fprintf(stderr, "startup_bench: the large store could not be prepared\n");
        return 1;
    }

    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home(QDir::tempPath() + "/korvex-startup-XXXXXX");
        const std::optional<Measure> empty = home.isValid() ? Measured(argc, argv, home.path(), false) : std::nullopt;
        const std::optional<Measure> full = Measured(argc, argv, large.path(), true);
        if (!empty || !full || full->importMs <= 0) {
            std::fprintf(stderr, "startup_bench: run %d gave no measure\n", i + 1);
            return 1;
        }
        std::printf("run %d: %.1f ms, %.1f MB; large store %.1f ms, %.1f MB, import %.1f ms, exit %.1f ms, +%.1f MB\n",
                    i + 1, empty->ms, empty->rssMb, full->ms, full->rssMb, full->importMs, full->exitMs,
                    full->exitRssMb);
        ms.push_back(empty->ms);
        rss.push_back(empty->rssMb);
        fullMs.push_back(full->ms);
        fullRss.push_back(full->rssMb);
        importMs.push_back(full->importMs);
        exitMs.push_back(full->exitMs);
        exitRss.push_back(full->exitRssMb);
    }
    std::printf("startup_bench: ms=%.1f rss_mb=%.1f full_ms=%.1f full_rss_mb=%.1f import_ms=%.1f exit_ms=%.1f "
                "exit_rss_mb=%.1f\n",
                Median(ms), Median(rss), Median(fullMs), Median(fullRss), Median(importMs), Median(exitMs),
                Median(exitRss));
    return 0;
}
