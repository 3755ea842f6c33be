// Panesweep against real settings files: what it deletes, what it says, and what
// it leaves alone.
#include "guireset/LayoutKeys.h"

#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"
#include "support/ReadOnlyPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

const QStringList kLayoutKeys = {"Workspace", "GUIRecovery", "Version"};

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The file's sections by header, each with its bytes, without the layout keys.
QMap<QByteArray, QByteArray> OtherSections(const QByteArray& bytes)
{
    QMap<QByteArray, QByteArray> sections;
    QByteArray header = "(before any header)";
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.startsWith('['))
            header = line;
        else
            sections[header] += line + '\n';
    }
    for (const QString& key : kLayoutKeys)
        sections.remove('[' + key.toLatin1() + ']');
    // The blank lines at the file's end go with whichever section is last.
    for (QByteArray& section : sections)
        while (section.endsWith("\n\n"))
            section.chop(1);
    return sections;
}

// A settings file as the product writes it, with the chosen layout keys.
void WriteProductFile(const QString& path, const QStringList& layoutKeys)
{
    SettingsStore store(path);
    SettingsStore::Batch batch(store);
    store.WriteText("Options", "Ping String", "data = \"quoted\" ; not a comment");
    store.WriteInt("Options", "Packets", 7);
    store.WriteText("Host Names/IP Addresses", "a/b", "10.0.0.1");
    store.WriteText("Host Names/IP Addresses", QString::fromUtf8("é"), "h");
    store.WriteText("ListScan\\Hosts", "127.0.0.1", "127.0.0.1");
    store.WriteText("SeqScan", "Lab", "Lab");
    store.WriteText("SeqScan\\Lab", "START1", "198");
    store.WriteText("MRU", "Address", "gw");
    for (const QString& key : layoutKeys) {
        if (key == "Version")
            store.WriteText("Version", "ProductVersion", "2.0.0.0");
        else
            store.WriteBinary(key, "MainWindowState", QByteArray(300, '\x07'));
    }
    if (layoutKeys.contains("Workspace"))
        store.WriteInt("Workspace", "ApplicationLook", 216);
}

QString Closing(const QString& product)
{
    return "\n\nPlease start " + product + "...your GUI should be reset.";
}

class LayoutKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const QString& product : Panesweep::Products())
            QFile::remove(Panesweep::ProductSettingsFile(product));
    }
    void TearDown() override { SetUp(); }
};

} // namespace

TEST_F(LayoutKeysTest, TheTwoProductsAndTheirFiles)
{
    EXPECT_EQ(Panesweep::Products(), (QStringList{"Korvine", "Korvex"}));
    // The product's own store is the file that Korvex itself uses.
    EXPECT_EQ(Panesweep::ProductSettingsFile("Korvex"), SettingsStore().FilePath());
    EXPECT_TRUE(Panesweep::ProductSettingsFile("Korvine").endsWith("/Ostrel Software/Korvine.ini"));
}

TEST_F(LayoutKeysTest, EachKeyIsReportedAndNothingElseChanges)
{
    const struct {
        const char* name;
        QStringList keys;  // layout keys present before
        bool file;
        const char* text;
    } cases[] = {
        {"all keys", kLayoutKeys, true,
         "Workspace Key Deleted.\nGUIRecovery Key Deleted.\nVersion Key Deleted."},
        {"some keys", {"Workspace", "Version"}, true,
         "Workspace Key Deleted.\nGUIRecovery Key Not Deleted.\nVersion Key Deleted."},
        {"no keys", {}, true,
         "Workspace Key Not Deleted.\nGUIRecovery Key Not Deleted.\nVersion Key Not Deleted."},
        {"no file", {}, false, ""},
    };
    for (const QString& product : Panesweep::Products()) {
        for (const auto& c : cases) {
            const std::string label = product.toStdString() + " / " + c.name;
            const QString path = Panesweep::ProductSettingsFile(product);
            QFile::remove(path);
            if (c.file)
                WriteProductFile(path, c.keys);
            const QByteArray before = Read(path);

            EXPECT_EQ(Panesweep::ResetLayout(path, product), QString::fromLatin1(c.text) + Closing(product)) << label;
            EXPECT_EQ(QFileInfo::exists(path), c.file) << label;  // a missing file is never created
            const QByteArray after = Read(path);
            EXPECT_EQ(OtherSections(after), OtherSections(before)) << label;
            SettingsStore store(path);
            for (const QString& key : kLayoutKeys)
                EXPECT_FALSE(store.SectionExists(key)) << label << " " << key.toStdString();

            // Once more: nothing is left to delete.
            if (c.file) {
                EXPECT_EQ(Panesweep::ResetLayout(path, product),
                          "Workspace Key Not Deleted.\nGUIRecovery Key Not Deleted.\nVersion Key Not Deleted."
                              + Closing(product))
                    << label;
            }
            EXPECT_EQ(Read(path), after) << label;
        }
    }
}

// Whatever else the file holds (values QSettings must not read, lines nobody can
// parse, text that is no UTF-8, sheer size) stays byte for byte; only the layout
// keys go.
TEST_F(LayoutKeysTest, EveryOtherByteStaysWhateverTheFileHolds)
{
    const QString path = Panesweep::ProductSettingsFile("Korvex");
    const QByteArray deleted = "Workspace Key Deleted.\nGUIRecovery Key Deleted.\nVersion Key Deleted.";
    const QByteArray layout = "[Version]\nProductVersion=text:2.0.0.0\n\n[Workspace]\nx=1\n\n[GUIRecovery]\nx=1\n";
    const struct {
        const char* name;
        QByteArray rest;
    } cases[] = {
        // QSettings' reader would recurse once per nesting level of this value.
        {"crafted value", "[Options]\nx=@Variant(" + QByteArray(400000, '\x01') + ")\n"},
        {"crafted value over continued lines",
         "[Options]\nx=@Variant(" + QByteArray(100000, '\x01').replace("\x01\x01", "\x01\\\n") + ")\n"},
        {"malformed", "[Options\nnot a line at all\n[Options]\n=no name\nPackets=int:7\n"},
        {"no UTF-8", "[Options]\nDNS=text:caf\xe9\n"},
        {"over 64 MB", "[Big]\nx=text:" + QByteArray(65 * 1024 * 1024, 'b') + "\n"},
    };
    for (const auto& c : cases) {
        Write(path, c.rest + layout + "[Screen]\nWidth=int:5\n");
        EXPECT_EQ(Panesweep::ResetLayout(path, "Korvex"), QString::fromLatin1(deleted) + Closing("Korvex"))
            << c.name;
        EXPECT_TRUE(Read(path) == c.rest + "[Screen]\nWidth=int:5\n") << c.name;
    }
}

// A file that cannot be written is left alone, and the text says which and why
// below the three lines.
TEST_F(LayoutKeysTest, AFileThatCannotBeWrittenIsLeftAloneAndTheReasonShown)
{
    const QString path = Panesweep::ProductSettingsFile("Korvex");
    const QByteArray notDeleted = "Workspace Key Not Deleted.\nGUIRecovery Key Not Deleted.\nVersion Key Not Deleted.";
    WriteProductFile(path, kLayoutKeys);
    const QByteArray before = Read(path);
    ReadOnlyPath readOnly(path);
    if (!readOnly.ok())
        GTEST_SKIP() << "the file cannot be made read-only here";
    const QString result = Panesweep::ResetLayout(path, "Korvex");
    const QString reasonLine = result.section('\n', 3, 3);
    EXPECT_TRUE(result.startsWith(QString::fromLatin1(notDeleted) + '\n')) << result.toStdString();
    EXPECT_TRUE(reasonLine == path + ": " + QString::fromLocal8Bit(strerror(EACCES))
                || reasonLine == path + ": " + QString::fromLocal8Bit(strerror(EPERM)))
        << reasonLine.toStdString();
    EXPECT_TRUE(result.endsWith(Closing("Korvex")));
    EXPECT_EQ(result.count('\n'), 5);
    EXPECT_EQ(Read(path), before);
}
