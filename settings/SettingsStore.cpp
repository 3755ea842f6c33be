/*
 * Keeps typed values in named sections of one INI file through QSettings. Section and name are
 * escaped into a key, and integers and texts are stored as tagged strings that Classify tells
 * apart on reading. A write is skipped when the file already holds the value; otherwise it is set
 * and synced at once, or by the outermost batch when one is open. Opening the file, and syncing
 * after someone else changed it, go through the file guard first. A file that cannot be mended
 * makes the store read-only, and what can be read of it is served from a temporary copy.
 */
#include "settings/SettingsStore.h"

#include "settings/SettingsFileGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QPair>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// An INI file gives numbers back as strings, so the type travels in the text. A text that itself
// begins with "int:" is stored behind "text:" and so stays a text.
const QString IntTag = QStringLiteral("int:");
const QString TextTag = QStringLiteral("text:");
constexpr QChar Escape = u'%';
constexpr QChar PartSeparator = u'\\';

// The slash separates groups in a QSettings key, the backslash separates the parts of a section
// path, and the percent sign starts the escape itself. Unescaped, a name holding one of them would
// be read as something else.
bool MustEscape(QChar c)
{
    return c.unicode() < 0x20 || c == Escape || c == u'/' || c == u'\\';
}

int HexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;  // lower case is not produced by the escape, so it is not accepted
}

// A decimal 32-bit integer and nothing else.
std::optional<int> ParseInt(QStringView text)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative)
        ++i;
    // An empty text or a lone minus sign is no number.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // The limit is one above the largest int, so that the digits of -2147483648 pass; without
        // the minus sign they fail the range check below. Stopping here also keeps a long row of
        // digits from overflowing the 64-bit sum.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

// Only the field that belongs to the kind has a meaning; the others keep their defaults.
struct StoredValue
{
    SettingsStore::ValueKind kind = SettingsStore::ValueKind::Missing;
    int integer = 0;
    QString text;
    QByteArray binary;
};

// Whether the file line of this value stays within what the file guard lets
// QSettings read, counted for the longest escapes: "%UXXXX" per character of a key
// and four bytes per character or byte of a value.
bool FitsOneLine(const QString& key, qsizetype valueSize)
{
    // A key of 10 characters with a value of 16 counts as 60 + 64 + 32 = 156.
    return 6 * key.size() + 4 * valueSize + 32 <= SettingsLineLimit;
}

StoredValue Classify(const QSettings& settings, const QString& key)
{
    StoredValue stored;
    if (!settings.contains(key))
        return stored;
    const QVariant value = settings.value(key);
    // Holds until a branch below recognises the value. "int:abc" therefore stays unreadable and is
    // not taken for a text.
    stored.kind = SettingsStore::ValueKind::Unreadable;
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong) {
        // Written through QSettings directly by this process and not yet reloaded.
        bool fits = false;
        // A number outside the int range is left unreadable instead of being cut down.
        const qlonglong number = value.toLongLong(&fits);
        if (fits && number >= std::numeric_limits<int>::min()
            && number <= std::numeric_limits<int>::max()) {
            stored.kind = SettingsStore::ValueKind::Integer;
            stored.integer = int(number);
        }
    } else if (value.typeId() == QMetaType::QByteArray) {
        stored.kind = SettingsStore::ValueKind::Binary;
        stored.binary = value.toByteArray();
    } else if (value.typeId() == QMetaType::QString) {
        const QString raw = value.toString();
        if (raw.startsWith(IntTag)) {
            if (const auto number = ParseInt(QStringView(raw).mid(IntTag.size()))) {
                stored.kind = SettingsStore::ValueKind::Integer;
                stored.integer = *number;
            }
        } else {
            // A string without a tag, such as one typed into the file by hand, counts as text.
            // Only one tag is taken off, so "text:text:a" gives "text:a".
            stored.kind = SettingsStore::ValueKind::Text;
            stored.text = raw.startsWith(TextTag) ? raw.mid(TextTag.size()) : raw;
        }
    }
    return stored;
}

}  // namespace

SystemError SystemError::Last()
{
    // An errno of 0 would describe a failure as success, so a general input/output error takes its
    // place.
    return Of(errno != 0 ? errno : EIO);
}

SystemError SystemError::Of(int code)
{
    return {code, QString::fromLocal8Bit(std::strerror(code))};
}

const QString SettingsStore::CompanyName = QStringLiteral("Ostrel Software");
const QString SettingsStore::ApplicationName = QStringLiteral("Korvex");

QString SettingsStore::RootPath()
{
    return QStringLiteral("Software\\") + CompanyName + PartSeparator + ApplicationName;
}

SettingsStore::SettingsStore()
{
    // Where QSettings keeps the user's file, learnt from a name that has no file, so
    // that the real file is guarded before QSettings first reads it.
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, CompanyName,
                          ApplicationName + QStringLiteral(".path-probe"));
    // Only the folder comes from the probe; the file name is put together here.
    m_filePath = QFileInfo(probe.fileName()).absolutePath() + u'/' + ApplicationName
        + QStringLiteral(".ini");
    RemoveStaleTemporaries();
    Open();
}

SettingsStore::SettingsStore(const QString& filePath)
    : m_filePath(QFileInfo(filePath).absoluteFilePath())
{
    RemoveStaleTemporaries();
    Open();
}

SettingsStore::~SettingsStore()
{
    // Batches must be gone by now: they refer to the store, and with one open this call would
    // write nothing.
    Sync();
}

QString SettingsStore::FilePath() const
{
    return m_filePath;
}

void SettingsStore::Open()
{
    Use(GuardSettingsFile(m_filePath));
}

void SettingsStore::Use(const GuardOutcome& guard)
{
    // QSettings goes before the temporary file it may be reading, because that file is deleted
    // together with m_copy.
    m_settings.reset();
    m_copy.reset();
    m_readOnly.reset();
    if (guard.m_result == GuardResult::Unsafe) {
        // This being set is what makes the store read-only; it also keeps the reason for
        // WhyNotWritable.
        m_readOnly = SystemError::Of(guard.m_error != 0 ? guard.m_error : EIO);
        // QSettings reads only files: what can be read is shown from a copy of ours.
        m_copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/korvex-store-XXXXXX.ini"));
        const QByteArray readable = guard.m_readable.value_or(QByteArray());
        if (m_copy->open() && m_copy->write(readable) == readable.size() && m_copy->flush())
            m_settings = std::make_unique<QSettings>(m_copy->fileName(), QSettings::IniFormat);
        else  // below a path that is a file nothing can be read or created
            m_settings = std::make_unique<QSettings>(m_filePath + QStringLiteral("/unreadable.ini"),
                                                     QSettings::IniFormat);
    } else {
        m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
    }
    // Later calls of FileChanged compare with the state noted here.
    RememberFileState();
}

// A writer killed between writing its copy of the file and putting it in place
// leaves "<file>.XXXXXX" behind. Under the writers' lock no copy is in the making.
// Names of lower-case letters only ("Korvex.ini.backup") are more likely the
// user's than a copy's, and stay.
void SettingsStore::RemoveStaleTemporaries() const
{
    const QFileInfo file(m_filePath);
    const QDir folder = file.absoluteDir();
    const QStringList candidates = folder.entryList({file.fileName() + QStringLiteral(".??????")},
                                                    QDir::Files | QDir::Hidden | QDir::System);
    static const QRegularExpression copyName(QStringLiteral("\\.(?=[a-z]*[A-Z0-9])[A-Za-z0-9]{6}$"));
    QStringList stale;
    // Matching starts where the file's own name ends, so only the suffix is judged.
    for (const QString& name : candidates)
        if (copyName.match(name, file.fileName().size()).hasMatch())
            stale << name;
    if (stale.isEmpty())
        return;
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    // Does not wait: while another process holds the lock, a copy may be in use, and the leftovers
    // stay for a later start.
    if (!lock.tryLock(0))
        return;
    for (const QString& name : stale)
        QFile::remove(folder.filePath(name));
}

bool SettingsStore::Writable() const
{
    return !m_readOnly && m_settings->isWritable();
}

// Tries the steps of a write one after another, since QSettings tells only that access failed, not
// why. The first step that fails gives the reason: opening the file, making its folder, creating a
// file beside it, then free space. When all of them work, the answer is a general input/output
// error.
SystemError SettingsStore::WhyNotWritable() const
{
    if (m_readOnly)
        return *m_readOnly;
    const QFileInfo file(m_filePath);
    const QByteArray native = QFile::encodeName(m_filePath);
    errno = 0;
    if (file.exists()) {
        // Nothing is truncated or written by this open, and O_NONBLOCK keeps it from waiting if
        // the path is a pipe.
        const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return SystemError::Last();
        ::close(fd);
    }
    // The file is replaced through a new file beside it.
    if (!QDir().mkpath(file.absolutePath()))
        return SystemError::Last();
    {
        // The inner block deletes the probe file again before the free space is measured.
        QTemporaryFile probe(file.absolutePath() + QStringLiteral("/.korvex-probe-XXXXXX"));
        errno = 0;
        if (!probe.open())
            return SystemError::Last();
    }
    struct statvfs fs {};
    // The old file stays until the new one is complete, so there must be room for a second copy of
    // it and 64 KiB more.
    if (::statvfs(QFile::encodeName(file.absolutePath()).constData(), &fs) == 0
        && qint64(fs.f_bavail) * qint64(fs.f_frsize) < file.size() + 64 * 1024)
        return SystemError::Of(ENOSPC);
    return SystemError::Of(EIO);
}

// A change that cannot be saved; the user hears of it once.
bool SettingsStore::Refused()
{
    // Returns false in each case, so that callers can return its result directly. Without a
    // callback the flag stays clear, and one set later still hears of the next failure.
    if (!m_writeFailureTold && m_onWriteFailure) {
        // Set before the call, so that a callback which itself writes to the store does not get
        // called again.
        m_writeFailureTold = true;
        m_onWriteFailure(WhyNotWritable());
    }
    return false;
}

void SettingsStore::RememberFileState()
{
    const QFileInfo info(m_filePath);
    // -1 stands for no file, which no real size equals, so a file that appears or vanishes counts
    // as changed.
    m_seenSize = info.exists() ? info.size() : -1;
    m_seenModified = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
}

QString SettingsStore::EncodeName(const QString& name)
{
    // A lone percent sign cannot clash with another name, since in other keys two hex digits
    // follow it.
    if (name.isEmpty())
        return QString(Escape);
    QString key;
    key.reserve(name.size());
    for (const QChar c : name) {
        if (MustEscape(c)) {
            key += Escape;
            // Two digits are enough, as the escaped characters all lie below 0x80: "a/b" becomes
            // "a%2Fb".
            key += QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            key += c;
        }
    }
    return key;
}

// Accepts only keys that EncodeName can produce, so that no two keys decode to the same name.
std::optional<QString> SettingsStore::DecodeName(const QString& key)
{
    if (key == QString(Escape))
        return QString();
    if (key.isEmpty())
        return std::nullopt;
    QString name;
    name.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        if (c != Escape) {
            if (MustEscape(c))
                return std::nullopt;
            name += c;
            continue;
        }
        if (i + 2 >= key.size())
            return std::nullopt;
        const int high = HexValue(key[i + 1]);
        const int low = HexValue(key[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        const QChar decoded(char16_t(high * 16 + low));
        // An escape for a character that needs none is refused: "%41" would be a second spelling
        // of "A".
        if (!MustEscape(decoded))
            return std::nullopt;
        name += decoded;
        i += 2;
    }
    return name;
}

QString SettingsStore::SectionKey(const QString& section) const
{
    if (section.isEmpty())
        return QString();
    // Split before escaping, so that a slash inside a part is escaped while the parts are joined
    // by real ones: "A\b/c" becomes "A/b%2Fc". Empty parts are kept and become "%", which keeps
    // "A\\B" apart from "A\B".
    const QStringList parts = section.split(PartSeparator, Qt::KeepEmptyParts);
    QStringList encoded;
    encoded.reserve(parts.size());
    for (const QString& part : parts)
        encoded << EncodeName(part);
    return encoded.join(u'/');
}

QString SettingsStore::ValueKey(const QString& section, const QString& name) const
{
    const QString sectionKey = SectionKey(section);
    // An empty section is the root of the file, where the key is the name alone.
    return sectionKey.isEmpty() ? EncodeName(name) : sectionKey + u'/' + EncodeName(name);
}

int SettingsStore::ReadInt(const QString& section, const QString& name, int defaultValue) const
{
    const StoredValue stored = Classify(*m_settings, ValueKey(section, name));
    switch (stored.kind) {
    case ValueKind::Integer:
        return stored.integer;
    case ValueKind::Text:
        // A plain number without a tag, as a person would type it into the file, still counts;
        // other text gives the default.
        return ParseInt(stored.text).value_or(defaultValue);
    default:
        return defaultValue;
    }
}

QString SettingsStore::ReadText(const QString& section, const QString& name,
                                const QString& defaultValue) const
{
    const StoredValue stored = Classify(*m_settings, ValueKey(section, name));
    switch (stored.kind) {
    case ValueKind::Text:
        return stored.text;
    case ValueKind::Integer:
        return QString::number(stored.integer);
    default:
        return defaultValue;
    }
}

QByteArray SettingsStore::ReadBinary(const QString& section, const QString& name,
                                     const QByteArray& defaultValue) const
{
    const StoredValue stored = Classify(*m_settings, ValueKey(section, name));
    return stored.kind == ValueKind::Binary ? stored.binary : defaultValue;
}

SettingsStore::ValueKind SettingsStore::Kind(const QString& section, const QString& name) const
{
    return Classify(*m_settings, ValueKey(section, name)).kind;
}

bool SettingsStore::WriteInt(const QString& section, const QString& name, int value)
{
    const QString key = ValueKey(section, name);
    // 16 covers the longest case, "int:-2147483648" with 15 characters. A value that does not fit
    // returns false without calling Refused, so it does not use up the one notice.
    if (!FitsOneLine(key, 16))
        return false;
    // Asked before Writable, so that writing an unchanged value succeeds even in a read-only
    // store.
    if (Holds(key, IntTag + QString::number(value)))
        return true;
    if (!Writable())
        return Refused();
    m_settings->setValue(key, IntTag + QString::number(value));
    return Written();
}

bool SettingsStore::WriteText(const QString& section, const QString& name, const QString& value)
{
    const QString key = ValueKey(section, name);
    // The tag is part of the stored value and counts towards the line's length.
    if (!FitsOneLine(key, TextTag.size() + value.size()))
        return false;
    if (Holds(key, TextTag + value))
        return true;
    if (!Writable())
        return Refused();
    m_settings->setValue(key, TextTag + value);
    return Written();
}

bool SettingsStore::WriteBinary(const QString& section, const QString& name,
                                const QByteArray& value)
{
    const QString key = ValueKey(section, name);
    if (!FitsOneLine(key, value.size()))
        return false;
    if (Holds(key, value))
        return true;
    if (!Writable())
        return Refused();
    m_settings->setValue(key, value);
    return Written();
}

// Keys that are not our encoding (written by hand) are passed over.
QStringList SettingsStore::DecodedNames(const QStringList& keys)
{
    QStringList names;
    names.reserve(keys.size());
    for (const QString& key : keys) {
        if (auto name = DecodeName(key))
            names << *name;
    }
    // Sorted after decoding, by character code, so the order does not depend on how the keys were
    // escaped.
    std::sort(names.begin(), names.end());
    return names;
}

QStringList SettingsStore::ValueNames(const QString& section) const
{
    // The group is a prefix for the keys QSettings is asked for, so it must be closed again before
    // any other method uses m_settings.
    m_settings->beginGroup(SectionKey(section));
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    return DecodedNames(keys);
}

QStringList SettingsStore::SubSections(const QString& section) const
{
    m_settings->beginGroup(SectionKey(section));
    const QStringList keys = m_settings->childGroups();
    m_settings->endGroup();
    return DecodedNames(keys);
}

bool SettingsStore::SectionExists(const QString& section) const
{
    m_settings->beginGroup(SectionKey(section));
    // allKeys also lists the keys of sub-sections, so a section that holds only sub-sections
    // exists too.
    const bool any = !m_settings->allKeys().isEmpty();
    m_settings->endGroup();
    return any;
}

bool SettingsStore::HasValue(const QString& section, const QString& name) const
{
    return m_settings->contains(ValueKey(section, name));
}

bool SettingsStore::CanWrite(const QString& section) const
{
    Q_UNUSED(section);  // the whole tree is one file
    return Writable();
}

bool SettingsStore::DeleteValue(const QString& section, const QString& name)
{
    const QString key = ValueKey(section, name);
    if (!m_settings->contains(key))
        return false;
    if (!Writable())
        return Refused();
    // QSettings::remove also takes everything below the key: keep a sub-section
    // of the same name (a SeqScan group beside its index value).
    QList<QPair<QString, QVariant>> below;
    // Within the group the keys are relative to the deleted one, which is why the loop after the
    // removal puts the key in front again.
    m_settings->beginGroup(key);
    const QStringList belowKeys = m_settings->allKeys();
    for (const QString& k : belowKeys)
        below.append({k, m_settings->value(k)});
    m_settings->endGroup();
    m_settings->remove(key);
    for (const auto& [k, v] : below)
        m_settings->setValue(key + u'/' + k, v);
    return Written();
}

bool SettingsStore::DeleteSection(const QString& section)
{
    const QString key = SectionKey(section);
    // An empty key means the root, and QSettings::remove with an empty key would clear the whole
    // file.
    if (key.isEmpty() || !SectionExists(section))
        return false;
    if (!Writable())
        return Refused();
    // The key of the section is also the key of a value of the same name in the
    // parent section; that value is not part of the section.
    std::optional<QVariant> sameNamedValue;
    if (m_settings->contains(key))
        sameNamedValue = m_settings->value(key);
    m_settings->remove(key);
    if (sameNamedValue)
        m_settings->setValue(key, *sameNamedValue);
    return Written();
}

// A value the file holds already is not written again: closing rewrites a large
// file only when something changed. What another instance wrote counts.
bool SettingsStore::Holds(const QString& key, const QVariant& raw)
{
    // Inside a batch this Sync reads nothing, so the comparison is with what QSettings held since
    // the batch began.
    if (FileChanged())
        Sync();
    return m_settings->contains(key) && m_settings->value(key) == raw;
}

bool SettingsStore::FileChanged() const
{
    const QFileInfo info(m_filePath);
    const qint64 size = info.exists() ? info.size() : -1;
    const qint64 modified = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
    return size != m_seenSize || modified != m_seenModified;
}

bool SettingsStore::Sync()
{
    if (m_batchDepth > 0)
        return Writable();  // the batch's end writes
    // The guard runs again only after a change from outside; the store's own writes are noted by
    // RememberFileState below.
    if (FileChanged()) {
        const GuardOutcome guard = GuardSettingsFile(m_filePath);
        // A read-only store is opened afresh when its file changes, so later writes can succeed
        // once the file is in order. This call still returns false.
        if (guard.m_result == GuardResult::Unsafe || m_readOnly) {
            Use(guard);
            return false;
        }
    }
    if (m_readOnly)
        return false;
    // Writes pending changes and also takes in what other processes wrote.
    m_settings->sync();
    RememberFileState();
    // A format error does not count as a failed write here; only refused access does.
    return m_settings->status() != QSettings::AccessError && m_settings->isWritable();
}

std::optional<QByteArray> SettingsStore::Contents()
{
    Sync();
    QFile file(m_filePath);
    // A missing file gives empty bytes, whereas nullopt means that the contents cannot be read or
    // hold unsafe lines.
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || IniLines::AnyUnsafe(bytes))
        return std::nullopt;
    return bytes;
}

bool SettingsStore::IsReadableContents(const QByteArray& bytes)
{
    if (IniLines::AnyUnsafe(bytes))
        return false;
    // QSettings reads only files; a name of its own so that no cached copy answers.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/korvex-check-XXXXXX.ini"));
    // Flushed because QSettings opens the file by name and would not see bytes still in this
    // object's buffer.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    const QSettings settings(file.fileName(), QSettings::IniFormat);
    return settings.status() == QSettings::NoError;
}

bool SettingsStore::ReplaceContents(const QByteArray& bytes, SystemError* error)
{
    // Saves pending changes first. Otherwise the old QSettings object could still write them over
    // the new contents when Open discards it.
    m_settings->sync();
    std::optional<SystemError> failure;
    {
        // Released at the end of this block, since Open may need the same lock to mend the file.
        QLockFile lock(m_filePath + QStringLiteral(".lock"));
        QSaveFile file(m_filePath);
        errno = 0;
        // The folder must exist first, because the lock file is created in it. If making the
        // folder fails, the lock reports no error of its own and errno supplies the reason.
        if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()) || !lock.tryLock(10000))
            failure = lock.error() == QLockFile::LockFailedError ? SystemError::Of(EBUSY) : SystemError::Last();
        else if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            failure = SystemError::Last();
    }
    // Read afresh either way: QSettings must not keep what the file held before.
    Open();
    if (failure && error)
        *error = *failure;
    return !failure;
}

bool SettingsStore::Written()
{
    if (m_batchDepth > 0) {
        // Nothing is saved yet; the mark lets the end of the batch know that a failed sync
        // concerns real changes.
        m_batchWrote = true;
        return true;
    }
    return Sync() || Refused();
}

SettingsStore::Batch::Batch(SettingsStore& store)
    : m_store(store)
{
    // What others wrote meanwhile is read first: the batch's writes are compared
    // with it and go over it.
    if (m_store.m_batchDepth == 0)
        m_store.Sync();
    ++m_store.m_batchDepth;
}

SettingsStore::Batch::~Batch()
{
    // Only the outermost batch goes on, and the count has to be 0 by then for Sync to write.
    if (--m_store.m_batchDepth > 0)
        return;
    // Reads and clears the mark in one step, so that the next batch starts without it.
    const bool wrote = std::exchange(m_store.m_batchWrote, false);
    // A sync that fails with nothing written loses no change, so the user is not told.
    if (!m_store.Sync() && wrote)
        m_store.Refused();
}
