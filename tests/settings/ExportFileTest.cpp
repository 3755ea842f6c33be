// The export file: written whole or not at all, read back only when it is whole.
#include "settings/ExportFile.h"

#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"
#include "support/ReadOnlyPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Keeps the settings file, the export and all the files the tests put in their way inside one
// temporary directory, removed with the fixture.
class ExportFileTest : public ::testing::Test {
protected:
    // The folder "home" is not made by the fixture. The round trip writes without making it, so
    // the export has to create it; tests that put something there first make it themselves.
    QString ExportPath() const { return m_dir.filePath("home/KorvexExport.kvx"); }

    // Holds texts, a number and binary data, with a slash in both a section and a value name. The
    // length of 3 is given because the binary data starts with a zero byte, where a plain C string
    // would end.
    QByteArray Settings()
    {
        SettingsStore store(m_dir.filePath("Korvex.ini"));
        store.WriteText("Options", "Ping String", "hello");
        store.WriteInt("Options", "Packets", 9);
        store.WriteText("Host Names/IP Addresses", "a/b", "10.0.0.1");
        store.WriteBinary("Workspace", "MainWindowState", QByteArray("\0\1\2", 3));
        return store.Contents().value_or(QByteArray());
    }

    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so compare the result with contents that
        // are not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
};

// Builds the header by hand, with the true size and SHA-256 of the given bytes. Bad settings can
// thus be wrapped in a header that matches them, and the refusal must come from the settings
// themselves.
QByteArray Header(const QByteArray& settings, qsizetype size = -1)
{
    return "KorvexSettings 1\nsize " + QByteArray::number(size < 0 ? settings.size() : size) + "\nsha256 "
        + QCryptographicHash::hash(settings, QCryptographicHash::Sha256).toHex() + "\n\n";
}

} // namespace

TEST_F(ExportFileTest, RoundTripAndPlace)
{
    EXPECT_TRUE(ExportDirectory().endsWith('/'));
    EXPECT_EQ(ExportFilePath("/x/y/"), "/x/y/KorvexExport.kvx");
    EXPECT_EQ(ExportFilePath("/x/y"), "/x/y/KorvexExport.kvx");

    const QByteArray settings = Settings();
    ASSERT_FALSE(settings.isEmpty());
    EXPECT_FALSE(WriteExportFile(ExportPath(), settings));
    EXPECT_TRUE(ExportFileExists(m_dir.filePath("home")));
    EXPECT_EQ(ReadExportFile(ExportPath()), settings);

    // An empty store exports and imports as empty.
    EXPECT_FALSE(WriteExportFile(ExportPath(), QByteArray()));
    // An empty byte array is a successful read here, distinct from the nullopt of a refused file.
    EXPECT_EQ(ReadExportFile(ExportPath()), QByteArray());
}

TEST_F(ExportFileTest, AnythingButAWholeExportIsRefused)
{
    const QByteArray settings = Settings();
    const QByteArray good = Header(settings) + settings;
    QByteArray flipped = good;
    // Flips one bit in the third byte from the end. The length stays the same, so the size line
    // still fits and only the hash gives the change away.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] ^ 0x20;
    // One line of more than 100000 bytes, under a header that fits it.
    const QByteArray crafted = "[Options]\nx=@Variant(" + QByteArray(100000, '\x01') + ")\n";
    const QByteArray notIni = "[Options\nnot a line\n";
    const struct {
        const char* what;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"foreign", "[Options]\nPackets=int:5\n", EBADMSG},
        {"empty file", "", EBADMSG},
        {"cut in the header", good.left(20), EBADMSG},
        {"cut in the settings", good.left(good.size() - 10), EBADMSG},
        {"a byte changed", flipped, EBADMSG},
        {"bytes added", good + "[Extra]\nx=1\n", EBADMSG},
        {"size that is no number", "KorvexSettings 1\nsize ten\nsha256 00\n\n", EBADMSG},
        {"settings with a line too long to read safely", Header(crafted) + crafted, EBADMSG},
        {"settings QSettings cannot read", Header(notIni) + notIni, EBADMSG},
        {"over the size limit", good + QByteArray(kMaxExportFileSize, 'x'), EFBIG},
    };
    for (const auto& c : cases) {
        Write(m_dir.filePath("bad.kvx"), c.bytes);
        // New for each row, so a code or text left from the row before cannot pass for this one.
        SystemError error;
        EXPECT_EQ(ReadExportFile(m_dir.filePath("bad.kvx"), &error), std::nullopt) << c.what;
        EXPECT_EQ(error.m_code, c.code) << c.what;
        EXPECT_FALSE(error.m_text.isEmpty()) << c.what;
    }
    SystemError missing;
    EXPECT_EQ(ReadExportFile(m_dir.filePath("none.kvx"), &missing), std::nullopt);
    // A missing file keeps its own code, so it can be told apart from a damaged one (EBADMSG) and
    // one that is too large (EFBIG).
    EXPECT_EQ(missing.m_code, ENOENT);
}

TEST_F(ExportFileTest, FailedExportKeepsTheOldFileByteForByte)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("home")));
    Write(ExportPath(), "the old export");
    // Only after the old export is in place, since nothing can be created in the folder from here
    // on. Settings() still works, as its file lies one level up.
    ReadOnlyPath readOnly(m_dir.filePath("home"));
    if (!readOnly.ok())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    const std::optional<ExportWriteFailure> failure = WriteExportFile(ExportPath(), Settings());
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->m_error.m_code, 0);
    EXPECT_FALSE(failure->m_error.m_text.isEmpty());
    EXPECT_EQ(Read(ExportPath()), "the old export");
    // Hidden files are listed too, so a temporary file left behind by the failed write would show.
    EXPECT_EQ(QDir(m_dir.filePath("home")).entryList(QDir::Files | QDir::Hidden), QStringList{"KorvexExport.kvx"});
}

// What stands at the export's name is replaced, never what a link there points to;
// a device, a pipe or a folder at the name itself is never written into.
TEST_F(ExportFileTest, ALinkIsReplacedAndNoDevicePipeOrFolderIsWrittenInto)
{
    const QByteArray settings = Settings();
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("home")));
    const QString other = m_dir.filePath("other.txt");
    Write(other, "someone else's file");
    const QString fifo = m_dir.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = m_dir.filePath("null");
    // Making a device node needs privileges. Where it fails, the device is left out of the targets
    // and the test reports itself as skipped at its end, after the other checks have run.
    const bool haveDevice = mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    auto kind = [](const QString& path) {
        struct stat st {};
        // lstat looks at the name itself and does not follow a link, so a link still in place
        // would not count as a regular file. Returns 0 where nothing stands at the path.
        return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0u;
    };
    struct Target { QString path; unsigned kind; };
    QList<Target> targets = {{other, S_IFREG}, {fifo, S_IFIFO}};
    if (haveDevice)
        targets.append({device, S_IFCHR});
    for (const Target& target : targets) {
        // Clears what the round before left, as a link cannot be made over an existing name.
        // Removing a link leaves its target alone.
        QFile::remove(ExportPath());
        ASSERT_TRUE(QFile::link(target.path, ExportPath()));
        EXPECT_FALSE(WriteExportFile(ExportPath(), settings)) << target.path.toStdString();
        EXPECT_EQ(kind(ExportPath()), unsigned(S_IFREG)) << target.path.toStdString();
        EXPECT_EQ(ReadExportFile(ExportPath()), settings) << target.path.toStdString();
        EXPECT_EQ(kind(target.path), target.kind) << target.path.toStdString();
    }
    // The kind alone would not show a write through the link, as the target would still be a
    // regular file; its text does.
    EXPECT_EQ(Read(other), "someone else's file");

    const struct { const char* what; std::function<bool(const QString&)> make; int code; } places[] = {
        {"pipe", [](const QString& p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, ENODEV},
        {"folder", [](const QString& p) { return QDir().mkdir(p); }, EISDIR},
    };
    for (const auto& place : places) {
        QFile::remove(ExportPath());
        ASSERT_TRUE(place.make(ExportPath())) << place.what;
        // An ordinary open of a pipe for writing waits for a reader, and none comes here, so the
        // refusal has to happen without such a wait.
        const std::optional<ExportWriteFailure> failure = WriteExportFile(ExportPath(), settings);
        ASSERT_TRUE(failure) << place.what;
        EXPECT_EQ(failure->m_error.m_code, place.code) << place.what;
        EXPECT_FALSE(failure->m_error.m_text.isEmpty());
        EXPECT_NE(kind(ExportPath()), unsigned(S_IFREG)) << place.what;
        // QFile::remove does not take away a folder, so it is removed here; for the pipe this does
        // nothing.
        QDir().rmdir(ExportPath());
    }
    if (!haveDevice)
        GTEST_SKIP() << "device nodes can be made only by root; links to a file and a pipe were checked";
}
