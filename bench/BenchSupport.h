#pragma once
// Small measures shared by the benchmarks.
#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <ctime>
#include <vector>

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
