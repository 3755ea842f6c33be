/*
 * Mounts a size-limited tmpfs in the constructor and detaches it in the destructor; a failed mount
 * leaves m_mounted false, so nothing is unmounted.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(const QString& folder, int kilobytes) : m_folder(folder)
{
    if (geteuid() != 0) {
        m_why = QStringLiteral("a file system of its own needs root to mount");
        return;
    }
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    m_mounted = mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    if (!m_mounted)
        m_why = QStringLiteral("tmpfs cannot be mounted here: ") + QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH works even with files still open, where a plain unmount fails with EBUSY.
    if (m_mounted)
        umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

void SmallDisk::Fill() const
{
    QFile filler(m_folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    // QFile buffers writes; flush() makes a full disk show at once and end the loop.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}
