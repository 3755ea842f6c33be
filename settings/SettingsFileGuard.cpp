#include "settings/SettingsFileGuard.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>

#include <optional>

namespace {

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || IsLineEnd(c);
}

struct LineSpan
{
    qsizetype m_start;
    qsizetype m_end;
};

// The next line as QSettings' INI reader sees it: a backslash takes the next byte
// (a line break included) into the line, double quotes hold line breaks, and a ";"
// outside quotes ends the line or, at its start, makes it a comment to the end of
// the text line.
std::optional<LineSpan> NextLine(const QByteArray& data, qsizetype& position)
{
    const qsizetype size = data.size();
    qsizetype start = position;
    for (;;) {
        while (start < size && IsSpace(data[start]))
            ++start;
        if (start < size && data[start] == ';') {
            while (start < size && !IsLineEnd(data[start]))
                ++start;
            continue;
        }
        break;
    }
    if (start >= size) {
        position = size;
        return std::nullopt;
    }
    bool inQuotes = false;
    qsizetype i = start;
    while (i < size) {
        const char c = data[i];
        if (IsLineEnd(c) && !inQuotes)
            break;
        if (c == ';' && !inQuotes)
            break;
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '"')
            inQuotes = !inQuotes;
        ++i;
    }
    i = std::min(i, size);
    position = i;
    return LineSpan{start, i};
}

}  // namespace

std::optional<QByteArray> WithoutOverlongLines(const QByteArray& bytes, qsizetype limit)
{
    QByteArray kept;
    qsizetype copiedUpTo = 0;
    qsizetype position = 0;
    bool changed = false;
    while (const auto line = NextLine(bytes, position)) {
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
