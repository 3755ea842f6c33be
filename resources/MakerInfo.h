#pragma once
// The product's and the maker's own texts, in one place.
#include <QString>

namespace MakerInfo {
inline const QString ProductName = QStringLiteral("Korvex");
inline const QString ProductVersion = QStringLiteral("2.0");
// The full version; a stored window layout of any other version is discarded.
inline const QString ProductFileVersion = QStringLiteral("2.0.0.0");
inline const QString WindowTitle = QStringLiteral("Korvex 2.0");
// The maker's name, home page, address and the mail subject are strings 6000, 101,
// MakerContactAddress() and 5700 of the string table.
inline const QString ReleaseDate = QStringLiteral("December 2026");
// The help page, looked for beside the program, then in the data folder that an
// installation puts it in (bin/../share/korvex, see packaging/Install.cmake).
inline const QString HelpFileName = QStringLiteral("Korvex.html");
inline const QString InstalledHelpFolder = QStringLiteral("../share/korvex/");
}

// Makes the program's embedded files (icon, help page, About notes) reachable
// under ":/korvex/". Safe to call more than once.
void InitKorvexResources();
