#pragma once
// Small measures shared by the benchmarks.
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Qt offscreen (unless a platform is asked for) over a settings tree in a fresh
// temporary directory: a run never touches the user's settings.
class BenchApplication {
public:
    BenchApplication(int& argc, char** argv)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
        m_app = std::make_unique<QApplication>(argc, argv);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }
    bool IsValid() const { return m_dir.isValid(); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QApplication> m_app;
};

// Wall time of a peer program in ms, from its start to its end; -1 when it cannot
// run or (with mustSucceed) ends with another code than 0.
inline double TimePeer(const QString& program, const QStringList& arguments, bool mustSucceed)
{
    QProcess peer;
    QElapsedTimer timer;
    timer.start();
    peer.start(program, arguments);
    if (!peer.waitForFinished(600000) || peer.exitStatus() != QProcess::NormalExit ||
        (mustSucceed && peer.exitCode() != 0))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// A memory figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"), in MB.
inline double ProcStatusMb(const QByteArray& key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Resident memory of this process in MB.
inline double RssMb()
{
    return ProcStatusMb("VmRSS:");
}

// Peak resident memory of this process so far, in MB.
inline double PeakRssMb()
{
    return ProcStatusMb("VmHWM:");
}

// CPU time of the calling thread in ms: unlike wall time, other load on the machine
// leaves it alone.
inline double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Processes that keep a core busy each until they are killed, the bench ends or
// fifteen minutes are up, whichever comes first: the loaded mode of a bench.
class BusyProcesses {
public:
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                alarm(900);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyProcesses()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;
    bool Started(int count) const { return int(m_pids.size()) == count; }

private:
    std::vector<pid_t> m_pids;
};
