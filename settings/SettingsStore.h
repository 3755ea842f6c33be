#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSettings;
class QTemporaryFile;
class QVariant;

// A failure that the system reports: its error number and the text for it.
struct SystemError
{
    int m_code = 0;
    QString m_text;

    // The error of the last failed system call (errno), EIO when there is none.
    static SystemError Last();
    static SystemError Of(int code);
};

// Names of the sections directly below the settings root.
namespace StoreSection {
inline const QString Options = QStringLiteral("Options");
inline const QString ListScanHosts = QStringLiteral("ListScan\\Hosts");
inline const QString SeqScan = QStringLiteral("SeqScan");
inline const QString Profiles = QStringLiteral("Host Names/IP Addresses");
inline const QString Screen = QStringLiteral("Screen");
inline const QString Mru = QStringLiteral("MRU");
inline const QString Workspace = QStringLiteral("Workspace");
inline const QString GuiRecovery = QStringLiteral("GUIRecovery");
inline const QString Version = QStringLiteral("Version");
}

// The per-user settings tree "Software\Ostrel Software\Korvex", kept in one INI
// file through QSettings: the user-scope IniFormat file of organisation "Ostrel
// Software" and application "Korvex", and only that file (no organisation-wide or
// system-wide fallbacks).
//
// Section paths separate their parts with "\" ("ListScan\Hosts", "SeqScan\Lab");
// an empty path is the root. A "/" inside a part belongs to that part, so
// "Host Names/IP Addresses" is one section. Value names and section parts are
// opaque and case-sensitive ("router" and "Router" are two values); they may be
// empty and may hold any character. QSettings treats "/" and "\" as separators and
// drops empty names, so every name and part is escaped on its way into the file:
//   "%" -> "%25", "/" -> "%2F", "\" -> "%5C", any character below U+0020 -> "%XX"
//   (two upper-case hex digits), and the empty name -> a lone "%".
// Names without these characters ("Options", "Workspace", "Ping String") appear in
// the file as QSettings writes them. A key in the file that is not a valid escape
// of some name (for example "%zz") cannot be addressed and is left out of listings.
//
// Every value keeps its kind across a reload: integers are written as "int:<n>",
// texts as "text:<text>", binary values as QSettings' own @ByteArray. A string
// value without a tag (a hand-edited file) is a text. Reading an integer as text
// gives its decimal form; reading a text as an integer gives its number when the
// whole text is a decimal 32-bit integer, else the default. A value that cannot be
// read (damaged file, foreign value type) reads as the default.
//
// Before QSettings reads the file, at opening and whenever another program has
// changed it, what QSettings would read wrongly is mended in the file
// (SettingsFileGuard.h): a crafted value could otherwise crash QSettings' reader.
// When the file cannot be mended (a read-only file), the store reads the mended
// bytes from a private copy and refuses writes. Temporary files that a killed writer
// left beside the file are removed when the store opens.
//
// Each write reaches the file at once, by QSettings' atomic replace of the whole
// file, unless a Batch is open; then the file is written once when the outermost
// Batch ends. A damaged file loads what can be read; the next write rewrites the
// file with what was readable.
//
// Not thread-safe: one user-interface thread uses a store.
class SettingsStore
{
public:
    enum class ValueKind { Missing, Integer, Text, Binary, Unreadable };

    static const QString CompanyName;      // "Ostrel Software"
    static const QString ApplicationName;  // "Korvex"
    static QString RootPath();             // "Software\Ostrel Software\Korvex"

    // The user's store.
    SettingsStore();
    // A store kept in the given file (a copy of the tree, or a test's own file).
    explicit SettingsStore(const QString& filePath);
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString FilePath() const;

    int ReadInt(const QString& section, const QString& name, int defaultValue) const;
    QString ReadText(const QString& section, const QString& name,
                     const QString& defaultValue = QString()) const;
    QByteArray ReadBinary(const QString& section, const QString& name,
                          const QByteArray& defaultValue = QByteArray()) const;
    ValueKind Kind(const QString& section, const QString& name) const;

    // Writes create the section as needed and replace a value of the same name
    // whatever its kind. False when the store cannot be written, or when the value
    // with its section and name might not fit one file line that the file guard lets
    // through (names up to 5,000 characters with values up to 8,000 always fit);
    // nothing changes then.
    bool WriteInt(const QString& section, const QString& name, int value);
    bool WriteText(const QString& section, const QString& name, const QString& value);
    bool WriteBinary(const QString& section, const QString& name, const QByteArray& value);

    // Value names and sub-section names of a section, in code-unit order.
    QStringList ValueNames(const QString& section) const;
    QStringList SubSections(const QString& section) const;

    // A section exists while it holds a value somewhere below it.
    bool SectionExists(const QString& section) const;
    bool HasValue(const QString& section, const QString& name) const;

    // Whether the section can be written (the file can be written or created).
    bool CanWrite(const QString& section) const;

    // Told once, at the first change that cannot be saved, with the reason.
    using WriteFailureHandler = std::function<void(const SystemError& why)>;
    void SetWriteFailureHandler(WriteFailureHandler handler) { m_onWriteFailure = std::move(handler); }
    // Why the file cannot be written now, as the system says it.
    SystemError WhyNotWritable() const;

    // Deletes one value; a sub-section of the same name stays. False when the value
    // is missing or the store cannot be written.
    bool DeleteValue(const QString& section, const QString& name);
    // Deletes a section with everything below it; a value of the same name in the
    // parent section stays. The root cannot be deleted. False when the section is
    // missing or the store cannot be written.
    bool DeleteSection(const QString& section);

    // Writes pending changes to the file and picks up changes made by others.
    // False when the file could not be written. Inside a Batch it only tells
    // whether the file can be written; the batch's end writes.
    bool Sync();

    // The whole file as it is after pending writes; empty for a store that has no
    // file yet. nullopt when the file cannot be read, or holds lines that the file
    // guard could not take out.
    std::optional<QByteArray> Contents();
    // Whether bytes make a file that this store reads completely: no line too long
    // for the file guard and nothing that QSettings reports as malformed.
    static bool IsReadableContents(const QByteArray& bytes);
    // Replaces the whole file by bytes at once (under QSettings' lock) and reads
    // it. On failure the file and the store are as they were and error says why.
    bool ReplaceContents(const QByteArray& bytes, SystemError* error = nullptr);

    // Collects the writes made while it lives into one file write. Values equal to
    // what the file holds are not written at all.
    class Batch
    {
    public:
        explicit Batch(SettingsStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        SettingsStore& m_store;
    };

    // The escape of one name or section part, and its inverse (nullopt for a key
    // that is not the escape of any name).
    static QString EncodeName(const QString& name);
    static std::optional<QString> DecodeName(const QString& key);

private:
    static QStringList DecodedNames(const QStringList& keys);
    void Open();
    void Use(const struct GuardOutcome& guard);
    void RemoveStaleTemporaries() const;
    bool Writable() const;
    bool Refused();
    bool FileChanged() const;
    bool Holds(const QString& key, const QVariant& raw);
    void RememberFileState();
    QString SectionKey(const QString& section) const;
    QString ValueKey(const QString& section, const QString& name) const;
    bool Written();

    QString m_filePath;
    std::unique_ptr<QSettings> m_settings;
    qint64 m_seenSize = -1;
    qint64 m_seenModified = -1;
    int m_batchDepth = 0;
    bool m_batchWrote = false;
    // Set while the file cannot be mended: why, and the mended copy that is read.
    std::optional<SystemError> m_readOnly;
    std::unique_ptr<QTemporaryFile> m_copy;
    WriteFailureHandler m_onWriteFailure;
    bool m_writeFailureTold = false;
};
