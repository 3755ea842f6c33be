#pragma once
// Takes CAP_NET_RAW out of this thread's effective set (threads started from here
// inherit that) and puts it back at the end. Permitted stays, so it can come back.
// Together with a ping group range that leaves the user out, no ICMP socket opens.
#include <QFile>
#include <QString>
#include <QStringList>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class NoRawSocketsHere {
public:
    NoRawSocketsHere() { m_ok = Set(false); }
    ~NoRawSocketsHere() { Set(true); }
    NoRawSocketsHere(const NoRawSocketsHere&) = delete;
    NoRawSocketsHere& operator=(const NoRawSocketsHere&) = delete;
    bool ok() const { return m_ok; }

    // Whether net.ipv4.ping_group_range leaves this process's group out.
    static bool DatagramSocketsRefused()
    {
        QFile range("/proc/sys/net/ipv4/ping_group_range");
        if (!range.open(QIODevice::ReadOnly))
            return false;
        const QStringList parts = QString::fromLatin1(range.readAll()).simplified().split(' ');
        return parts.size() == 2 && (parts[0].toLong() > long(getgid()) || parts[1].toLong() < long(getgid()));
    }

private:
    static bool Set(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return false;
        if (on)
            data[0].effective |= 1u << CAP_NET_RAW;
        else
            data[0].effective &= ~(1u << CAP_NET_RAW);
        return syscall(SYS_capset, &header, data) == 0;
    }
    bool m_ok = false;
};
