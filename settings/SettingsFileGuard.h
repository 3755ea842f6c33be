#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// QSettings turns a value written "@Variant(...)" into a QVariant through
// QDataStream, which recurses once per nesting level: a crafted value of a few
// hundred kilobytes overflows the stack while the file is read. No value of ours
// comes near the limit below (the longest are the 5000-character packet data and
// the window layout), so longer lines are taken out of the file before QSettings
// reads it; their values read as missing.

// The longest line, in bytes, that QSettings is given to read.
inline constexpr qsizetype SettingsLineLimit = 64 * 1024;

// The file's bytes without the lines, as QSettings' INI reader splits them, that are
// longer than limit: a long section header becomes a section that no name addresses,
// any other long line goes. nullopt when no line is too long.
std::optional<QByteArray> WithoutOverlongLines(const QByteArray& bytes,
                                               qsizetype limit = SettingsLineLimit);

enum class GuardResult {
    Clean,      // nothing to do (also: no file)
    Rewritten,  // overlong lines were taken out
    Unsafe,     // overlong lines that could not be taken out: do not let QSettings read it
};

// Rewrites the settings file at path without its overlong lines, atomically and
// under QSettings' own lock file, waited for at most lockTimeoutMs.
GuardResult GuardSettingsFile(const QString& path, int lockTimeoutMs = 10000);
