/*
 * Mends the bytes of a settings file before QSettings reads them: unsafe lines are cut first, then
 * stray bytes are recoded as UTF-8. Each step answers nullopt when it changes nothing, so a file
 * that needs no mending is neither locked nor rewritten. GuardSettingsFile mends an unlocked read
 * first, then repeats the work on a fresh read under the lock, and only that second result is put
 * in the file.
 */
#include "settings/SettingsFileGuard.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>

#include <cerrno>
#include <optional>

std::optional<QByteArray> WithoutUnsafeLines(const QByteArray& bytes, qsizetype limit)
{
    QByteArray kept;
    // Everything before this offset is already copied or deliberately left out; the stretches
    // between unsafe lines are copied whole.
    qsizetype copiedUpTo = 0;
    qsizetype position = 0;
    bool changed = false;
    while (const auto line = IniLines::Next(bytes, position)) {
        if (!IniLines::IsUnsafe(bytes, *line, limit))
            continue;
        if (!changed)
            kept.reserve(bytes.size());
        changed = true;
        kept.append(bytes.constData() + copiedUpTo, line->m_start - copiedUpTo);
        // Dropping a header outright would hand the keys below it to the section before, so
        // another header takes its place.
        if (bytes[line->m_start] == '[')
            kept.append("[%25%25long]");  // "%%long" is no escaped name
        copiedUpTo = line->m_end;
    }
    if (!changed)
        return std::nullopt;
    kept.append(bytes.constData() + copiedUpTo, bytes.size() - copiedUpTo);
    return kept;
}

namespace {

// Length of the UTF-8 sequence at i, 0 when none starts there.
qsizetype Utf8SequenceAt(const QByteArray& bytes, qsizetype i)
{
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms, surrogates and codes past the Unicode range. The bytes C0 AF, for
    // example, give 0x2F, below the 0x80 that a two-byte form must reach.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::optional<QByteArray> AsUtf8(const QByteArray& bytes)
{
    if (bytes.isValidUtf8())
        return std::nullopt;
    QByteArray out;
    out.reserve(bytes.size() + 64);
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = Utf8SequenceAt(bytes, i);
        if (length > 0) {
            out.append(bytes.constData() + i, length);
            i += length;
            continue;
        }
        // Only bytes from 0x80 up get here, so two output bytes are enough: E9 becomes C3 A9.
        const auto c = static_cast<unsigned char>(bytes[i++]);
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

namespace {

// Gives nullopt only when neither step changed anything.
std::optional<QByteArray> Mended(const QByteArray& bytes)
{
    std::optional<QByteArray> kept = WithoutUnsafeLines(bytes);
    if (std::optional<QByteArray> utf8 = AsUtf8(kept ? *kept : bytes))
        kept = std::move(utf8);
    return kept;
}

std::optional<QByteArray> ReadAll(const QString& path, int& error)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        error = errno != 0 ? errno : EIO;
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = EIO;
        return std::nullopt;
    }
    return bytes;
}

} // namespace

GuardOutcome GuardSettingsFile(const QString& path, int lockTimeoutMs)
{
    if (!QFile::exists(path))
        return {};
    GuardOutcome outcome;
    // Set in advance, so that each early return after a failure reports it.
    outcome.m_result = GuardResult::Unsafe;
    // Most files need nothing: looked at first without the lock.
    std::optional<QByteArray> bytes = ReadAll(path, outcome.m_error);
    if (!bytes)
        return outcome;
    std::optional<QByteArray> mended = Mended(*bytes);
    if (!mended)
        return {};
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockTimeoutMs)) {
        outcome.m_readable = std::move(mended);
        outcome.m_error = lock.error() == QLockFile::LockFailedError ? EBUSY : EACCES;
        return outcome;
    }
    // The file as it is under the lock.
    bytes = ReadAll(path, outcome.m_error);
    if (!bytes)
        return outcome;
    // Another process may have mended or changed the file since the first look.
    mended = Mended(*bytes);
    if (!mended)
        return {};
    QSaveFile replacement(path);
    errno = 0;
    // QSaveFile writes beside the target and renames on commit, so a failure leaves the old file
    // whole.
    if (!replacement.open(QIODevice::WriteOnly) || replacement.write(*mended) != mended->size()
        || !replacement.commit()) {
        outcome.m_readable = std::move(mended);
        outcome.m_error = errno != 0 ? errno : EIO;
        return outcome;
    }
    return {GuardResult::Rewritten, std::nullopt, 0};
}
