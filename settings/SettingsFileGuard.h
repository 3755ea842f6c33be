#pragma once

#include "settings/IniLines.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Lines of the settings file longer than SettingsLineLimit (IniLines.h) are taken
// out before QSettings reads the file; their values read as missing.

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
