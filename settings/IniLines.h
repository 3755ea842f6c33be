#pragma once
// The lines of a settings file as QSettings' INI reader splits them. Header-only:
// Panesweep guards the same files without linking anything of Korvex.
#include <QByteArray>

#include <algorithm>
#include <optional>

// QSettings turns a value written "@Variant(...)" into a QVariant through
// QDataStream, which recurses once per nesting level: a crafted value of a few
// hundred kilobytes overflows the stack while the file is read. No value of ours
// comes near this limit (the longest are the 5000-character packet data and the
// window layout), so no longer line of that kind is ever given to QSettings to
// read. Other long lines are read plainly and kept.
inline constexpr qsizetype SettingsLineLimit = 64 * 1024;

namespace IniLines {

struct Span
{
    qsizetype m_start;
    qsizetype m_end;
};

inline bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || IsLineEnd(c);
}

// The next line from position on: a backslash takes the next byte (a line break
// included) into the line, double quotes hold line breaks, and a ";" outside
// quotes ends the line or, at its start, makes it a comment to the end of the
// text line. nullopt at the end of the data.
inline std::optional<Span> Next(const QByteArray& data, qsizetype& position)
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
    return Span{start, i};
}

// A line that QSettings cannot be trusted to read: too long, and holding a value it
// would decode through QDataStream, plainly or through escapes.
inline bool IsUnsafe(const QByteArray& data, const Span& line, qsizetype limit = SettingsLineLimit)
{
    if (line.m_end - line.m_start <= limit)
        return false;
    const QByteArrayView text = QByteArrayView(data).sliced(line.m_start, line.m_end - line.m_start);
    return text.contains('\\') || text.contains("@Variant(");
}

inline bool AnyUnsafe(const QByteArray& data, qsizetype limit = SettingsLineLimit)
{
    qsizetype position = 0;
    while (const std::optional<Span> line = Next(data, position))
        if (IsUnsafe(data, *line, limit))
            return true;
    return false;
}

} // namespace IniLines
