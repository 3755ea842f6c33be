#pragma once
// The one file that settings are exported to and imported from: "KorvexExport.kvx"
// in the program's home directory, which is the user's data folder for Korvex
// (the program's own folder cannot be written once installed).
//
// The file is a short header and then the settings file exactly as the store
// keeps it:
//   "KorvexSettings 1\n" "size <bytes>\n" "sha256 <hex>\n" "\n" <settings file>
// so that an import can tell a foreign, cut short, damaged or swollen file from an
// export before anything is replaced.
#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

inline const QString ExportFileName = QStringLiteral("KorvexExport.kvx");

// The largest export file an import reads, and so the largest export written: over
// three times a store of 10,000 profiles, 20,000 ListScan addresses and 2,000
// SeqScan groups, and read, checked and put in place in about half a second.
inline constexpr qint64 kMaxExportFileSize = 4 * 1024 * 1024;

// The user's data folder for Korvex, with a trailing separator.
QString ExportDirectory();

// homeDirectory ends with a separator (ExportDirectory()).
QString ExportFilePath(const QString& homeDirectory);
bool ExportFileExists(const QString& homeDirectory);

// Writes the export of a settings file beside the old export and puts it in its
// place only when complete: a failure leaves the old export as it was. Settings
// that would make a file above kMaxExportFileSize are refused (EFBIG).
struct ExportWriteFailure
{
    SystemError m_error;
    bool m_replacingOld = false;  // the new file was complete, the old one could not go
};
std::optional<ExportWriteFailure> WriteExportFile(const QString& path, const QByteArray& settings);

// The settings file that an export holds, checked whole: nullopt and the reason
// when the file cannot be read or is no complete, intact export of readable
// settings.
std::optional<QByteArray> ReadExportFile(const QString& path, SystemError* error = nullptr);
