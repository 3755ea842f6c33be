#pragma once
// The product's and the maker's own texts, in one place.
#include <QString>

namespace MakerInfo {
inline const QString ProductName = QStringLiteral("Korvex");
inline const QString ProductVersion = QStringLiteral("2.0");
inline const QString WindowTitle = QStringLiteral("Korvex 2.0");
inline const QString CompanyName = QStringLiteral("Ostrel Software");             // string 6000
inline const QString HomePage = QStringLiteral("https://www.ostrel-software.example/"); // string 101
inline const QString ContactAddress = QStringLiteral("korvex@ostrel-software.example");
inline const QString MailSubject = QStringLiteral("Korvex 2.0");                   // string 5700
inline const QString ReleaseDate = QStringLiteral("December 2026");
// The help page, looked for beside the program.
inline const QString HelpFileName = QStringLiteral("Korvex.html");
}

// Makes the program's embedded files (icon, help page, About notes) reachable
// under ":/korvex/". Safe to call more than once.
void InitKorvexResources();
