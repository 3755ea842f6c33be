/*
 * Writes and reads a settings export: a magic line, a size line, a SHA-256 line and an empty line,
 * then the settings bytes unchanged. WriteExportFile goes through QSaveFile, so a failed write
 * leaves an old regular file as it was. ReadExportFile checks file size, magic, header, length,
 * digest and readability in that order, and returns settings only when all of them hold. Both
 * sides share the layout and the size limit and must change together.
 */
#include "settings/ExportFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kMagic = "KorvexSettings 1\n";

QByteArray Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// One "<key> <value>\n" line of the header at position; advances past it.
std::optional<QByteArray> HeaderValue(const QByteArray& file, qsizetype& position, const QByteArray& key)
{
    // The space belongs to the prefix, so a line "sizes 5" does not pass for "size".
    const QByteArray prefix = key + ' ';
    const qsizetype end = file.indexOf('\n', position);
    if (end < 0 || !QByteArrayView(file).sliced(position, end - position).startsWith(prefix))
        return std::nullopt;
    // With "size 12" at position 17 the line ends at 24: the value is the 2 bytes from 22, and
    // position moves to 25. On a mismatch position stays where it was.
    QByteArray value = file.mid(position + prefix.size(), end - position - prefix.size());
    position = end + 1;
    return value;
}

SystemError Failure(int code, const char* text)
{
    return {code, QString::fromLatin1(text)};
}

} // namespace

QString ExportDirectory()
{
    QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!directory.endsWith(u'/'))
        directory += u'/';
    return directory;
}

QString ExportFilePath(const QString& homeDirectory)
{
    QString path = homeDirectory;
    // An empty directory gets no slash, so the result is a relative name and not one in the root
    // folder.
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path + ExportFileName;
}

bool ExportFileExists(const QString& homeDirectory)
{
    return QFileInfo(ExportFilePath(homeDirectory)).isFile();
}

std::optional<ExportWriteFailure> WriteExportFile(const QString& path, const QByteArray& settings)
{
    const QByteArray header = kMagic + "size " + QByteArray::number(settings.size()) + "\nsha256 "
        + Digest(settings) + "\n\n";
    // The header counts too, because the reader measures the whole file against the same limit.
    if (header.size() + settings.size() > kMaxExportFileSize)
        return ExportWriteFailure{Failure(EFBIG, "The settings are larger than an import takes (4 MB).")};
    // Cleared so that an old error number is not taken for the cause of a failure below.
    errno = 0;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return ExportWriteFailure{SystemError::Last()};
    // The export replaces what stands at its name, never what that points to: a link
    // goes (as deleting the old export would take it), and a device, a pipe or a
    // folder is never written into.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat looks at a link itself, where stat would report its target. When it fails, usually
    // because nothing is there, the write simply goes on.
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (::unlink(native.constData()) != 0)
                return ExportWriteFailure{SystemError::Last(), true};
        } else if (!S_ISREG(st.st_mode)) {
            return ExportWriteFailure{S_ISDIR(st.st_mode) ? SystemError::Of(EISDIR)
                                                          : Failure(ENODEV, "Not a regular file")};
        }
    }
    QSaveFile file(path);
    // The bytes go to a temporary file; the one at path is replaced only by commit().
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size()
        || file.write(settings) != settings.size())
        return ExportWriteFailure{SystemError::Last()};
    // Asked before the commit, which may change the answer.
    const bool hadOld = QFileInfo::exists(path);
    if (!file.commit())
        return ExportWriteFailure{SystemError::Last(), hadOld};
    return std::nullopt;
}

std::optional<QByteArray> ReadExportFile(const QString& path, SystemError* error)
{
    auto fail = [error](const SystemError& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return fail(SystemError::Last());
    // An early refusal before anything is read; the size is tested again on the bytes that arrive.
    if (file.size() > kMaxExportFileSize)
        return fail(Failure(EFBIG, "The file is larger than any export of Korvex's settings (4 MB)."));
    // One byte more than allowed shows a file that grew while it was read.
    const QByteArray bytes = file.read(kMaxExportFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(SystemError::Last());
    if (bytes.size() > kMaxExportFileSize)
        return fail(Failure(EFBIG, "The file is larger than any export of Korvex's settings (4 MB)."));

    if (!bytes.startsWith(kMagic))
        return fail(Failure(EBADMSG, "The file is not an export of Korvex's settings."));
    qsizetype position = kMagic.size();
    const std::optional<QByteArray> size = HeaderValue(bytes, position, "size");
    // The digest line is looked for only after the size line was found, since only then has
    // position moved on to it.
    const std::optional<QByteArray> digest = size ? HeaderValue(bytes, position, "sha256") : std::nullopt;
    bool sizeOk = false;
    const qsizetype settingsSize = size ? size->toLongLong(&sizeOk) : 0;
    // mid() past the end gives an empty array, so a file cut off in its header fails here too.
    if (!digest || !sizeOk || settingsSize < 0 || bytes.mid(position, 1) != "\n")
        return fail(Failure(EBADMSG, "The file is damaged: its header cannot be read."));
    ++position;
    const QByteArray settings = bytes.mid(position);
    // If the header says 100, then 80 bytes are reported as incomplete and 120 as damaged. The
    // digest is computed only when the length fits.
    if (settings.size() < settingsSize)
        return fail(Failure(EBADMSG, "The file is incomplete: it ends before the settings do."));
    if (settings.size() > settingsSize || Digest(settings) != *digest)
        return fail(Failure(EBADMSG, "The file is damaged: it no longer holds the settings that were exported."));
    // A matching digest shows only that the bytes are unchanged, not that they can be read as
    // settings.
    if (!SettingsStore::IsReadableContents(settings))
        return fail(Failure(EBADMSG, "The file holds settings that cannot be read."));
    return settings;
}
