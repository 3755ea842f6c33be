#include "guireset/LayoutKeys.h"

#include "settings/IniLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>

#include <optional>

namespace Panesweep {

namespace {

const QString kCompany = QStringLiteral("Ostrel Software");

// No settings file of ours comes near this; a bigger one is not read at all.
constexpr qint64 kMaxSettingsFile = 64 * 1024 * 1024;

std::optional<QByteArray> SafeContents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSettingsFile)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A crafted line could crash QSettings' reader: such a file is never read.
    if (file.error() != QFileDevice::NoError || IniLines::AnyLongerThan(bytes))
        return std::nullopt;
    return bytes;
}

// QSettings keeps what it once read of a file by the file's name, even what it
// could not read whole, and answers later readers from that. So it only ever
// reads a fresh copy here. The bytes without the key, or nullopt when they
// cannot be read whole or do not hold it.
std::optional<QByteArray> WithoutKey(const QByteArray& bytes, const QString& key)
{
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/panesweep-XXXXXX.ini"));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return std::nullopt;
    {
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        if (settings.status() != QSettings::NoError || !settings.childGroups().contains(key))
            return std::nullopt;
        settings.beginGroup(key);
        settings.remove(QString());
        settings.endGroup();
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return std::nullopt;
    }
    // QSettings has put a new file in the copy's place.
    return SafeContents(copy.fileName());
}

bool HoldsKey(const QByteArray& bytes, const QString& key)
{
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/panesweep-XXXXXX.ini"));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return true;
    const QSettings settings(copy.fileName(), QSettings::IniFormat);
    return settings.status() != QSettings::NoError || settings.childGroups().contains(key);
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

KeyOutcome DeleteLayoutKey(const QString& settingsFile, const QString& key)
{
    if (!QFileInfo(settingsFile).isFile())
        return KeyOutcome::NoProduct;
    // The product writes its file under the same lock.
    QLockFile lock(settingsFile + QStringLiteral(".lock"));
    if (!QFileInfo(settingsFile).isWritable() || !lock.tryLock(10000))
        return KeyOutcome::NotDeleted;
    const std::optional<QByteArray> before = SafeContents(settingsFile);
    const std::optional<QByteArray> after = before ? WithoutKey(*before, key) : std::nullopt;
    if (!after)
        return KeyOutcome::NotDeleted;
    QSaveFile file(settingsFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(*after) != after->size() || !file.commit())
        return KeyOutcome::NotDeleted;
    lock.unlock();
    const std::optional<QByteArray> written = SafeContents(settingsFile);
    return written && !HoldsKey(*written, key) ? KeyOutcome::Deleted : KeyOutcome::NotDeleted;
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
    for (const auto& k : keys) {
        switch (DeleteLayoutKey(settingsFile, QString::fromLatin1(k.key))) {
        case KeyOutcome::NoProduct:
            break;
        case KeyOutcome::Deleted:
            result += QString::fromLatin1(k.deleted);
            break;
        case KeyOutcome::NotDeleted:
            result += QString::fromLatin1(k.notDeleted);
            break;
        }
    }
    return result + QStringLiteral("\n\nPlease start ") + product + QStringLiteral("...your GUI should be reset.");
}

} // namespace Panesweep
