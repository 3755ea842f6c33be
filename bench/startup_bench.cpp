// Start-up of the real program: from the process start (as the kernel counts it)
// to the main window shown and the first idle turn of the event loop, and the
// resident memory then. Runs offscreen over a fresh settings tree in a temporary
// directory, N times (argument, default 5) in child processes; prints the median.
// Last line: startup_bench: ms=<t> rss_mb=<r>
#include "shell/KorvexApp.h"
#include "shell/MainFrame.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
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

int RunOnce(int argc, char** argv, const QString& home, int pipeFd)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.toLocal8Bit());
    QDir::setCurrent(home);   // the default log name lands here
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home);
    CKorvexApp korvex;
    if (!korvex.InitInstance())
        return 1;
    QTimer::singleShot(0, [&] {
        const double ms = SinceProcessStart();
        const double rss = RssMb();
        dprintf(pipeFd, "%.1f %.1f\n", ms, rss);
        korvex.MainWindow()->close();
        app.quit();
    });
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> ms, rss;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home(QDir::tempPath() + "/korvex-startup-XXXXXX");
        int fds[2];
        if (!home.isValid() || pipe(fds) != 0)
            return 2;
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            _exit(RunOnce(argc, argv, home.path(), fds[1]));
        }
        close(fds[1]);
        char buffer[128] = {};
        const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        double t = 0, r = 0;
        if (n <= 0 || std::sscanf(buffer, "%lf %lf", &t, &r) != 2) {
            std::fprintf(stderr, "startup_bench: run %d gave no measure\n", i + 1);
            return 1;
        }
        std::printf("run %d: %.1f ms, %.1f MB\n", i + 1, t, r);
        ms.push_back(t);
        rss.push_back(r);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(rss.begin(), rss.end());
    std::printf("startup_bench: ms=%.1f rss_mb=%.1f\n", ms[ms.size() / 2], rss[rss.size() / 2]);
    return 0;
}
