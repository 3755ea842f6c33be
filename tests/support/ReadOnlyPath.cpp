/*
 * Makes a path read-only for the object's lifetime, then puts it back. Root gets the immutable
 * flag and other users lose the write bits; the destructor undoes only what succeeded.
 */
#include "ReadOnlyPath.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

ReadOnlyPath::ReadOnlyPath(const QString& path) : m_path(path)
{
    if (geteuid() == 0) {
        // Mode bits do not stop root from writing, the immutable flag does.
        m_immutable = SetImmutable(true);
        m_ok = m_immutable;
        return;
    }
    struct stat info {};
    const QByteArray native = m_path.toLocal8Bit();
    if (stat(native.constData(), &info) != 0)
        return;
    m_mode = info.st_mode & 07777;
    // Clears the three write bits: 0644 becomes 0444.
    m_ok = chmod(native.constData(), m_mode & ~0222u) == 0;
}

ReadOnlyPath::~ReadOnlyPath()
{
    if (m_immutable)
        SetImmutable(false);
    else if (m_ok)
        chmod(m_path.toLocal8Bit().constData(), m_mode);
}

bool ReadOnlyPath::SetImmutable(bool on)
{
    const int fd = open(m_path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Changes one flag and keeps the others as read.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}
