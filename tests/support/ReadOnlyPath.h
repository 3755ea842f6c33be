#pragma once
// Makes a file or a folder read-only while it lives, also for root: root is held
// back only by the file system's immutable flag, which is used then; others by the
// file's mode. ok() is false where neither can be set.
#include <QString>

class ReadOnlyPath {
public:
    explicit ReadOnlyPath(const QString& path);
    ~ReadOnlyPath();
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    bool ok() const { return m_ok; }

private:
    bool SetImmutable(bool on);

    QString m_path;
    bool m_ok = false;
    bool m_immutable = false;
    unsigned m_mode = 0;
};
