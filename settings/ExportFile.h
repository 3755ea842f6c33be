#pragma once
// The one file that settings are exported to and imported from: "KorvexExport.kvx"
// in the program's home directory.
#include <QString>

inline const QString ExportFileName = QStringLiteral("KorvexExport.kvx");

// homeDirectory ends with a separator (ProgramHomeDirectory()).
QString ExportFilePath(const QString& homeDirectory);
bool ExportFileExists(const QString& homeDirectory);
