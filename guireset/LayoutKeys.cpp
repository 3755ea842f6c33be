/*
 * Deletes layout keys from an INI settings file by cutting byte ranges out of it instead of having
 * QSettings rewrite it. ResetLayout takes the keys one by one; for each, DeleteLayoutKey locks the
 * file, reads it, has KeyRanges find the ranges, saves what Without leaves, then reads the file
 * back and searches again before it reports success. A failure hands up a reason beside the
 * outcome, and ResetLayout lists each distinct reason once.
 */
#include "guireset/LayoutKeys.h"

#include "settings/IniLines.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QList>

#include <cerrno>
#include <cstring>
#include <optional>

namespace Panesweep {

namespace {

const QString kCompany = QStringLiteral("Ostrel Software");

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<QByteArray> ReadAll(const QString& path, QString* why)
{
    QFile file(path);
    // Cleared so that an errno from an earlier call is not given as the reason; EIO stands in when
    // the open fails without setting one.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = SystemText(errno != 0 ? errno : EIO);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got even when reading failed. Without this check a cut-off text
    // would pass for the whole file and be written back over it.
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

// Whether a section or key path, as QSettings' INI reader names it, lies in key.
bool InKey(QByteArray path, const QByteArray& key)
{
    // Backslashes become slashes so that one comparison serves both separators. A separator must
    // follow the key: Workspace\Pos lies in Workspace, WorkspaceOld does not.
    path.replace('\\', '/');
    if (path.startsWith(key + "%2F") || path.startsWith(key + "%2f"))
        return true;
    return path == key || path.startsWith(key + '/');
}

// The byte ranges of the file that hold key, found as QSettings' reader splits the
// lines: a section "[key]" or "[key/...]" to the next section, and lines "key\..."
// of the root section ("[General]" or before any section). A line that cannot be
// parsed belongs to no key and stays.
QList<IniLines::Span> KeyRanges(const QByteArray& bytes, const QByteArray& key)
{
    QList<IniLines::Span> ranges;
    const qsizetype size = bytes.size();
    auto lineEnd = [&](qsizetype end) {
        while (end < size && IniLines::IsLineEnd(bytes[end]))
            ++end;
        return end;
    };
    bool root = true;
    qsizetype sectionStart = -1;
    qsizetype position = 0;
    while (const std::optional<IniLines::Span> line = IniLines::Next(bytes, position)) {
        const QByteArray text = bytes.mid(line->m_start, line->m_end - line->m_start);
        if (text.startsWith('[')) {
            // Any new header ends the section being cut. Its range is closed before the new header
            // is judged, so the ranges come out in file order, as Without needs them.
            if (sectionStart >= 0)
                ranges.append({sectionStart, line->m_start});
            // A broken header starts a section of no key: what follows it stays.
            const qsizetype close = text.indexOf(']');
            const QByteArray name = close < 0 ? QByteArray() : text.mid(1, close - 1).trimmed();
            root = close >= 0 && name.compare("General", Qt::CaseInsensitive) == 0;
            sectionStart = close >= 0 && InKey(name, key) ? line->m_start : -1;
            continue;
        }
        const qsizetype equals = text.indexOf('=');
        if (root && equals > 0 && InKey(text.left(equals).trimmed(), key) && text.left(equals).trimmed() != key)
            ranges.append({line->m_start, lineEnd(line->m_end)});
    }
    if (sectionStart >= 0)
        ranges.append({sectionStart, size});
    return ranges;
}

// Copies the stretches between the ranges, which must be ascending and must not overlap. From 100
// bytes with ranges 10-20 and 50-60 it keeps 0-10, 20-50 and 60-100, 80 bytes in all.
QByteArray Without(const QByteArray& bytes, const QList<IniLines::Span>& ranges)
{
    QByteArray kept;
    kept.reserve(bytes.size());
    qsizetype copiedUpTo = 0;
    for (const IniLines::Span& range : ranges) {
        kept.append(bytes.constData() + copiedUpTo, range.m_start - copiedUpTo);
        copiedUpTo = range.m_end;
    }
    kept.append(bytes.constData() + copiedUpTo, bytes.size() - copiedUpTo);
    return kept;
}

} // namespace

const QStringList& Products()
{
    static const QStringList products = {QStringLiteral("Korvine"), QStringLiteral("Korvex")};
    return products;
}

QString ProductSettingsFile(const QString& product)
{
    // Where QSettings keeps the user's files, learnt from a name that has no file,
    // so that no product file is read before it has been checked.
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, kCompany,
                          product + QStringLiteral(".path-probe"));
    return QFileInfo(probe.fileName()).absolutePath() + u'/' + product + QStringLiteral(".ini");
}

KeyOutcome DeleteLayoutKey(const QString& settingsFile, const QString& key, QString* why)
{
    if (!QFileInfo(settingsFile).isFile())
        return KeyOutcome::NoProduct;
    if (!QFileInfo(settingsFile).isWritable()) {
        if (why)
            *why = SystemText(EACCES);
        return KeyOutcome::NotDeleted;
    }
    // The product writes its file under the same lock.
    QLockFile lock(settingsFile + QStringLiteral(".lock"));
    // Waits up to ten seconds for another holder. The early returns below release the lock through
    // its destructor.
    if (!lock.tryLock(10000)) {
        if (why)
            *why = SystemText(lock.error() == QLockFile::LockFailedError ? EBUSY : EACCES);
        return KeyOutcome::NotDeleted;
    }
    // Read only once the lock is held, so that a write finished during the wait is not undone with
    // older text.
    const std::optional<QByteArray> before = ReadAll(settingsFile, why);
    if (!before)
        return KeyOutcome::NotDeleted;
    const QList<IniLines::Span> ranges = KeyRanges(*before, key.toUtf8());
    // The key was missing: the file is not rewritten, and why stays empty, so ResetLayout adds no
    // reason line for it.
    if (ranges.isEmpty())
        return KeyOutcome::NotDeleted;
    const QByteArray after = Without(*before, ranges);
    QSaveFile file(settingsFile);
    errno = 0;
    // QSaveFile writes to a temporary file and replaces the real one only in commit, so a failed
    // open or write leaves the settings as they were.
    if (!file.open(QIODevice::WriteOnly) || file.write(after) != after.size() || !file.commit()) {
        if (why)
            *why = SystemText(errno != 0 ? errno : EIO);
        return KeyOutcome::NotDeleted;
    }
    lock.unlock();
    const std::optional<QByteArray> written = ReadAll(settingsFile, why);
    return written && KeyRanges(*written, key.toUtf8()).isEmpty() ? KeyOutcome::Deleted : KeyOutcome::NotDeleted;
}

QString ResetLayout(const QString& settingsFile, const QString& product)
{
    const struct {
        const char* key;
        const char* deleted;
        const char* notDeleted;
    } keys[] = {
        {"Workspace", "Workspace Key Deleted.", "Workspace Key Not Deleted."},
        {"GUIRecovery", "\nGUIRecovery Key Deleted.", "\nGUIRecovery Key Not Deleted."},
        {"Version", "\nVersion Key Deleted.", "\nVersion Key Not Deleted."},
    };
    QString result;
    QStringList reasons;
    for (const auto& k : keys) {
        QString why;
        const KeyOutcome outcome = DeleteLayoutKey(settingsFile, QString::fromLatin1(k.key), &why);
        // A lock held elsewhere gives the same reason for each key; it is listed once.
        if (!why.isEmpty() && !reasons.contains(why))
            reasons << why;
        switch (outcome) {
        case KeyOutcome::NoProduct:
            // Without a settings file no key gets a line, and the text is only the closing request
            // to start the product.
            break;
        case KeyOutcome::Deleted:
            result += QString::fromLatin1(k.deleted);
            break;
        case KeyOutcome::NotDeleted:
            result += QString::fromLatin1(k.notDeleted);
            break;
        }
    }
    for (const QString& why : reasons)
        result += u'\n' + settingsFile + QStringLiteral(": ") + why;
    return result + QStringLiteral("\n\nPlease start ") + product + QStringLiteral("...your GUI should be reset.");
}

} // namespace Panesweep
