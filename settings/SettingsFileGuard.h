#pragma once

#include "settings/IniLines.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Before QSettings reads the settings file, what it would read wrongly is mended in
// the file: lines it cannot be trusted to read (IniLines.h) are taken out, their
// values read as missing; bytes that are no UTF-8 become the Latin-1 characters they
// would be, which QSettings would otherwise read as U+FFFD and write back so.

// The file's bytes without the unsafe lines, as QSettings' INI reader splits them: a
// long section header becomes a section that no name addresses, any other unsafe
// line goes. nullopt when no line is unsafe.
std::optional<QByteArray> WithoutUnsafeLines(const QByteArray& bytes, qsizetype limit = SettingsLineLimit);

// The bytes with every byte that is no part of a UTF-8 sequence written as the
// Latin-1 character of that byte, in UTF-8. nullopt when all is UTF-8 already.
std::optional<QByteArray> AsUtf8(const QByteArray& bytes);

enum class GuardResult {
    Clean,      // nothing to do (also: no file)
    Rewritten,  // the file was mended
    Unsafe,     // the file needs mending and could not be mended: do not let QSettings read it
};

struct GuardOutcome
{
    GuardResult m_result = GuardResult::Clean;
    // Unsafe: what QSettings may read of the file (nullopt when it cannot be read),
    // and the system's error number for why the file could not be mended.
    std::optional<QByteArray> m_readable;
    int m_error = 0;
};

// Mends the settings file at path, atomically and under QSettings' own lock file,
// waited for at most lockTimeoutMs.
GuardOutcome GuardSettingsFile(const QString& path, int lockTimeoutMs = 10000);
