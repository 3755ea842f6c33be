#pragma once
// A small file system of its own (tmpfs) mounted on a folder while it lives, for the
// faults of a full disk. Needs root; ok() is false otherwise, and why() tells.
#include <QString>

class SmallDisk {
public:
    SmallDisk(const QString& folder, int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return m_mounted; }
    QString why() const { return m_why; }
    // Takes up every byte that is left with a file of its own.
    void Fill() const;

private:
    QString m_folder;
    QString m_why;
    bool m_mounted = false;
};
