#pragma once
// Small measures shared by the benchmarks.
#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <vector>

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// A memory line of this process's status ("VmRSS:", "VmHWM:") in MB.
inline double StatusMb(const char* field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const qsizetype length = qsizetype(qstrlen(field));
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(length).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Resident memory of this process in MB, now and at its peak.
inline double RssMb() { return StatusMb("VmRSS:"); }
inline double PeakRssMb() { return StatusMb("VmHWM:"); }
