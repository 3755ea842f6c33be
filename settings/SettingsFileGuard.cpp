#include "settings/SettingsFileGuard.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>

#include <optional>

std::optional<QByteArray> WithoutOverlongLines(const QByteArray& bytes, qsizetype limit)
{
    QByteArray kept;
    qsizetype copiedUpTo = 0;
    qsizetype position = 0;
    bool changed = false;
    while (const auto line = IniLines::Next(bytes, position)) {
        if (line->m_end - line->m_start <= limit)
            continue;
        if (!changed)
            kept.reserve(bytes.size());
        changed = true;
        kept.append(bytes.constData() + copiedUpTo, line->m_start - copiedUpTo);
        if (bytes[line->m_start] == '[')
            kept.append("[%25%25long]");  // "%%long" is no escaped name
        copiedUpTo = line->m_end;
    }
    if (!changed)
        return std::nullopt;
    kept.append(bytes.constData() + copiedUpTo, bytes.size() - copiedUpTo);
    return kept;
}

GuardResult GuardSettingsFile(const QString& path, int lockTimeoutMs)
{
    QFile file(path);
    if (!file.exists() || file.size() <= SettingsLineLimit)
        return GuardResult::Clean;
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockTimeoutMs) || !file.open(QIODevice::ReadOnly))
        return GuardResult::Unsafe;
    const std::optional<QByteArray> kept = WithoutOverlongLines(file.readAll());
    file.close();
    if (!kept)
        return GuardResult::Clean;
    QSaveFile replacement(path);
    if (!replacement.open(QIODevice::WriteOnly) || replacement.write(*kept) != kept->size()
        || !replacement.commit())
        return GuardResult::Unsafe;
    return GuardResult::Rewritten;
}
