/*
 * Exercises SettingsStore, a typed store of integers, texts and binaries in sections, kept in an
 * INI file through QSettings. A typical test writes through one store and then checks a fresh
 * store over a copy of the file, because QSettings shares loaded data between instances of one
 * path and could hide what was really written. Other tests put raw bytes in place first, or make
 * writing fail by a bad path, read-only rights, a full disk or a killed process. Outside a batch a
 * write reaches the file before it returns, so the file can be copied at once; inside a batch it
 * waits for the outermost end.
 */
#include "settings/SettingsStore.h"

#include "support/QStringPrinter.h"
#include "support/ReadOnlyPath.h"
#include "support/SmallDisk.h"
#include "settings/SettingsFileGuard.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Kind = SettingsStore::ValueKind;

// Each test gets a fixture object of its own, hence an empty temporary folder and a reload counter
// that starts at 0. The folder is removed together with the fixture.
class SettingsStoreTest : public ::testing::Test
{
protected:
    QString StorePath() const { return m_dir.filePath("Korvex.ini"); }

    // A new store over a copy of the file under a new name, so that QSettings has
    // nothing cached and really parses what was written.
    std::unique_ptr<SettingsStore> Reloaded()
    {
        // QFile::copy does not overwrite, so each copy needs a name not used before: reload-1.ini,
        // then reload-2.ini. The copy holds just what is on disk, so values of a batch that is
        // still open are not in it.
        const QString copy = m_dir.filePath(QString("reload-%1.ini").arg(++m_reloads));
        EXPECT_TRUE(QFile::copy(StorePath(), copy));
        return std::make_unique<SettingsStore>(copy);
    }

    // Replaces the whole file; the QFile closes and flushes on return. The assertion needs a void
    // function and ends this helper alone, so a test goes on after a failed open.
    void WriteFile(const QByteArray& bytes)
    {
        QFile file(StorePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A file that cannot be opened gives an empty array, the same as an empty file. Tests that
    // need the difference have to ask QFile::exists.
    QByteArray FileBytes() const
    {
        QFile file(StorePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    int m_reloads = 0;
};

// Names that hit the separators, the escape character, INI syntax, control characters, non-ASCII
// text, letter case, length and emptiness. "%" is in the list twice, so a caller that compares
// with an enumeration has to drop duplicates first.
QStringList AwkwardNames()
{
    return {
        "/", "\\", "%", "=", " lead", "trail ", "  ", "http://x", "a\\b/c", "a//b", "\\\\",
        "%2F", "%25", "%", "%zz", "x%", "[Options]", ";semi", "#hash", "a,b", "\"q\"", "@at",
        "General", "tab\there", "line\nbreak", QString(QChar(0)) + "nul",
        QString::fromUtf8("Grüße ✓ 😀"), QString::fromUtf8("日本語/テスト"),
        "Router", "router", "ROUTER", "10.0.0.1", QString(3000, QChar('n')) + "/end",
        QString(),
    };
}

TEST_F(SettingsStoreTest, AwkwardNamesRoundTripInEverySectionKind)
{
    // A backslash separates section levels, while a slash is an ordinary character of a name.
    // "SeqScan\a/b%c d" is therefore the section "a/b%c d" below "SeqScan", and "Host Names/IP
    // Addresses" is a single top-level section.
    const QStringList sections = {"Options", "ListScan\\Hosts", "SeqScan\\Lab",
                                  "Host Names/IP Addresses", "SeqScan\\a/b%c d"};
    QStringList names = AwkwardNames();
    names.removeDuplicates();
    {
        SettingsStore store(StorePath());
        for (const QString& section : sections) {
            // The name is part of the data, so two names that fell together on one key would show
            // up as wrong text and not just as a missing entry.
            for (const QString& name : names)
                ASSERT_TRUE(store.WriteText(section, name, "data:" + name));
        }
    }
    // ValueNames answers in QString order, which compares code units and ignores the locale, so
    // the expected list is sorted the same way.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    auto reloaded = Reloaded();
    for (const QString& section : sections) {
        SCOPED_TRACE(section.toStdString());
        EXPECT_TRUE(reloaded->SectionExists(section));
        EXPECT_EQ(reloaded->ValueNames(section), sorted);
        for (const QString& name : names) {
            EXPECT_EQ(reloaded->Kind(section, name), Kind::Text) << name.toStdString();
            EXPECT_EQ(reloaded->ReadText(section, name, "default"), "data:" + name);
        }
    }
    // No name turned into a sub-section: only the sections written exist.
    EXPECT_EQ(reloaded->SubSections(QString()),
              QStringList({"Host Names/IP Addresses", "ListScan", "Options", "SeqScan"}));
    EXPECT_EQ(reloaded->SubSections("SeqScan"), QStringList({"Lab", "a/b%c d"}));
    EXPECT_EQ(reloaded->SubSections("ListScan"), QStringList({"Hosts"}));
    EXPECT_TRUE(reloaded->SubSections("SeqScan\\Lab").isEmpty());
    // Had the slash been taken for a separator, "Host Names" would now exist as a parent section.
    EXPECT_FALSE(reloaded->SectionExists("Host Names"));
    EXPECT_FALSE(reloaded->SectionExists("Host Names\\IP Addresses"));
}

TEST_F(SettingsStoreTest, NamesDifferingOnlyInCaseAreSeparateValues)
{
    {
        SettingsStore store(StorePath());
        store.WriteText("Host Names/IP Addresses", "Router", "10.0.0.1");
        store.WriteText("Host Names/IP Addresses", "router", "10.0.0.2");
        store.WriteText("options", "Packets", "lower-case section");
    }
    auto reloaded = Reloaded();
    EXPECT_EQ(reloaded->ReadText("Host Names/IP Addresses", "Router"), "10.0.0.1");
    EXPECT_EQ(reloaded->ReadText("Host Names/IP Addresses", "router"), "10.0.0.2");
    // The value was written to "options". Section names are case-sensitive like value names, so
    // "Options" has no such value and the default comes back.
    EXPECT_EQ(reloaded->ReadInt("Options", "Packets", 5), 5);
    EXPECT_FALSE(reloaded->HasValue("Host Names/IP Addresses", "ROUTER"));
}

TEST_F(SettingsStoreTest, IntegersStayIntegersAndTextsStayTexts)
{
    // The length is given because the first byte is NUL, where a plain C string would end: three
    // bytes and the seven characters of " layout" make 10.
    const QByteArray binary("\x00\x01\xff layout", 10);
    {
        SettingsStore store(StorePath());
        store.WriteInt("Options", "Packets", 5);
        store.WriteInt("Options", "Min", std::numeric_limits<int>::min());
        store.WriteInt("Options", "Max", std::numeric_limits<int>::max());
        store.WriteText("Options", "Digits", "5");
        // In the file a value carries its kind as a prefix, such as int: or text:. A text that
        // itself looks like a tagged integer must come back unchanged and must not be read as the
        // number 5.
        store.WriteText("Options", "Tagged", "int:5");
        store.WriteText("Options", "Empty", "");
        store.WriteText("Options", "Padded", "  two blanks, a comma; and \"quotes\"  ");
        store.WriteText("Options", "Lines", "first\r\nsecond\ttab\\");
        // QSettings gives a leading @ a meaning of its own, so this text would turn into a byte
        // array if it reached the file without protection.
        store.WriteText("Options", "At", "@ByteArray(not binary)");
        store.WriteText("Options", "Unicode", QString::fromUtf8("Grüße ✓ 😀"));
        store.WriteBinary("Workspace", "State", binary);
    }
    auto reloaded = Reloaded();
    struct Case { const char* name; Kind kind; };
    for (const Case& c : {Case{"Packets", Kind::Integer}, Case{"Min", Kind::Integer},
                          Case{"Max", Kind::Integer}, Case{"Digits", Kind::Text},
                          Case{"Tagged", Kind::Text}, Case{"Empty", Kind::Text},
                          Case{"Padded", Kind::Text}, Case{"Lines", Kind::Text},
                          Case{"At", Kind::Text}, Case{"Unicode", Kind::Text}})
        EXPECT_EQ(reloaded->Kind("Options", c.name), c.kind) << c.name;
    EXPECT_EQ(reloaded->ReadInt("Options", "Packets", 0), 5);
    EXPECT_EQ(reloaded->ReadInt("Options", "Min", 0), std::numeric_limits<int>::min());
    EXPECT_EQ(reloaded->ReadInt("Options", "Max", 0), std::numeric_limits<int>::max());
    EXPECT_EQ(reloaded->ReadText("Options", "Tagged"), "int:5");
    // An empty text is a stored value and not a missing one, so the default must not appear.
    EXPECT_EQ(reloaded->ReadText("Options", "Empty", "default"), "");
    EXPECT_EQ(reloaded->ReadText("Options", "Padded"), "  two blanks, a comma; and \"quotes\"  ");
    EXPECT_EQ(reloaded->ReadText("Options", "Lines"), "first\r\nsecond\ttab\\");
    EXPECT_EQ(reloaded->ReadText("Options", "At"), "@ByteArray(not binary)");
    EXPECT_EQ(reloaded->ReadText("Options", "Unicode"), QString::fromUtf8("Grüße ✓ 😀"));
    EXPECT_EQ(reloaded->Kind("Workspace", "State"), Kind::Binary);
    EXPECT_EQ(reloaded->ReadBinary("Workspace", "State"), binary);
}

TEST_F(SettingsStoreTest, ReadingAcrossKinds)
{
    // Integers and texts convert into each other where that is exact, binaries convert to nothing.
    // A text counts as a number only if all of it is one that fits an int: "42" gives 42, but "
    // 42" fails for its blank and "99999999999" for exceeding 2147483647. In those cases the
    // caller's default is returned, here 7.
    SettingsStore store(StorePath());
    store.WriteInt("Options", "Number", -42);
    store.WriteText("Options", "NumberText", "42");
    store.WriteText("Options", "Word", "abc");
    store.WriteText("Options", "Blank", " 42");
    store.WriteText("Options", "Huge", "99999999999");
    store.WriteBinary("Options", "Bytes", "42");

    EXPECT_EQ(store.ReadText("Options", "Number"), "-42");
    EXPECT_EQ(store.ReadInt("Options", "NumberText", 7), 42);
    EXPECT_EQ(store.ReadInt("Options", "Word", 7), 7);
    EXPECT_EQ(store.ReadInt("Options", "Blank", 7), 7);
    EXPECT_EQ(store.ReadInt("Options", "Huge", 7), 7);
    EXPECT_EQ(store.ReadInt("Options", "Bytes", 7), 7);
    EXPECT_EQ(store.ReadText("Options", "Bytes", "dflt"), "dflt");
    EXPECT_EQ(store.ReadBinary("Options", "Word", "dflt"), "dflt");

    // A later write of another kind replaces the value.
    store.WriteInt("Options", "Word", 3);
    EXPECT_EQ(store.Kind("Options", "Word"), Kind::Integer);
    // The kind is no part of a value's identity, so the integer takes the place of the text and
    // the name is listed once.
    EXPECT_EQ(store.ValueNames("Options").count("Word"), 1);
}

TEST_F(SettingsStoreTest, MissingValuesAndSectionsGiveDefaults)
{
    SettingsStore store(StorePath());
    EXPECT_EQ(store.ReadInt("Options", "Packets", 5), 5);
    EXPECT_EQ(store.ReadText("Options", "Log String", "KVXlog.rtf"), "KVXlog.rtf");
    EXPECT_EQ(store.Kind("Options", "Packets"), Kind::Missing);
    EXPECT_FALSE(store.SectionExists("Options"));
    EXPECT_TRUE(store.ValueNames("Options").isEmpty());
    EXPECT_TRUE(store.SubSections("SeqScan").isEmpty());

    // With this write the section exists, so the reads below test a missing value in a present
    // section, where those above had no section at all.
    store.WriteInt("Options", "Timeout", 9);
    EXPECT_EQ(store.ReadInt("Options", "Packets", 5), 5);
    EXPECT_EQ(store.ReadText("Options", "Ping String", "banner"), "banner");
    EXPECT_EQ(store.ReadInt("Other", "Timeout", 1), 1);
}

TEST_F(SettingsStoreTest, EnumerationOrderIsStableAndIndependentOfWriteOrder)
{
    QStringList names = {"b", "A", "a", "10.0.0.2", "10.0.0.10", " x", "Z", "_", "é"};
    {
        SettingsStore store(StorePath());
        for (const QString& name : names)
            store.WriteText("ListScan\\Hosts", name, name);
    }
    std::sort(names.begin(), names.end());
    SettingsStore store(StorePath());
    EXPECT_EQ(store.ValueNames("ListScan\\Hosts"), names);
    EXPECT_EQ(Reloaded()->ValueNames("ListScan\\Hosts"), names);

    QTemporaryDir other;
    SettingsStore reversed(other.filePath("r.ini"));
    // Writing the same names from last to first shows that the order comes from the names and not
    // from the sequence of writes.
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        reversed.WriteText("ListScan\\Hosts", *it, *it);
    EXPECT_EQ(reversed.ValueNames("ListScan\\Hosts"), names);
}

TEST_F(SettingsStoreTest, DeleteValueKeepsTheSectionOfTheSameName)
{
    SettingsStore store(StorePath());
    // "Lab" is a value of SeqScan and also the name of a section below it. Both live side by side,
    // so deleting the one must leave the other. "Lab/2" is just a value with a slash in its name.
    store.WriteText("SeqScan", "Lab", "Lab");
    store.WriteText("SeqScan", "Lab/2", "Lab/2");
    store.WriteText("SeqScan\\Lab", "START1", "10");
    store.WriteText("SeqScan\\Lab", "END4", "20");
    store.WriteText("SeqScan\\Lab\\deeper", "x", "y");

    EXPECT_TRUE(store.DeleteValue("SeqScan", "Lab"));
    EXPECT_FALSE(store.HasValue("SeqScan", "Lab"));
    // The result tells whether something was deleted, so a second call for the same name gives
    // false.
    EXPECT_FALSE(store.DeleteValue("SeqScan", "Lab"));
    EXPECT_EQ(store.ValueNames("SeqScan"), QStringList({"Lab/2"}));

    auto reloaded = Reloaded();
    EXPECT_FALSE(reloaded->HasValue("SeqScan", "Lab"));
    EXPECT_EQ(reloaded->ReadText("SeqScan\\Lab", "START1"), "10");
    EXPECT_EQ(reloaded->ReadText("SeqScan\\Lab", "END4"), "20");
    EXPECT_EQ(reloaded->ReadText("SeqScan\\Lab\\deeper", "x"), "y");
}

TEST_F(SettingsStoreTest, DeleteSectionTakesEverythingBelowButNotTheValueOfTheSameName)
{
    SettingsStore store(StorePath());
    store.WriteText("SeqScan", "Lab", "Lab");
    store.WriteText("SeqScan\\Lab", "START1", "10");
    store.WriteText("SeqScan\\Lab\\deeper", "x", "y");
    // "Lab2" begins with the name of the deleted section. It survives only if deletion matches
    // whole path levels and not a bare prefix.
    store.WriteText("SeqScan\\Lab2", "START1", "11");
    store.WriteText("Workspace\\Pane\\Sub", "v", "w");
    store.WriteInt("Workspace", "w", 1);

    EXPECT_TRUE(store.DeleteSection("SeqScan\\Lab"));
    EXPECT_FALSE(store.SectionExists("SeqScan\\Lab"));
    EXPECT_FALSE(store.SectionExists("SeqScan\\Lab\\deeper"));
    EXPECT_FALSE(store.DeleteSection("SeqScan\\Lab"));
    EXPECT_TRUE(store.DeleteSection("Workspace"));
    EXPECT_FALSE(store.DeleteSection("Version"));
    // An empty path means the root when sections are listed, but here it is refused, so a call
    // with an empty name cannot wipe the whole store. The reload below still finds SeqScan.
    EXPECT_FALSE(store.DeleteSection(QString()));

    auto reloaded = Reloaded();
    EXPECT_EQ(reloaded->ReadText("SeqScan", "Lab"), "Lab");
    EXPECT_EQ(reloaded->SubSections("SeqScan"), QStringList({"Lab2"}));
    EXPECT_FALSE(reloaded->SectionExists("Workspace"));
    // Workspace held a value of its own and one two levels down. With both gone it is no longer
    // listed, since a section exists only through the values in or below it.
    EXPECT_EQ(reloaded->SubSections(QString()), QStringList({"SeqScan"}));
}

TEST_F(SettingsStoreTest, AStoreThatCannotBeWrittenChangesNothing)
{
    // A path that leads through a regular file can never be created. Unlike missing permissions,
    // this also stops a process that runs as root.
    QFile blocker(m_dir.filePath("not-a-directory"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore store(m_dir.filePath("not-a-directory/Korvex.ini"));
    EXPECT_FALSE(store.CanWrite("Options"));
    EXPECT_FALSE(store.WriteInt("Options", "Packets", 9));
    EXPECT_FALSE(store.WriteText("Options", "Log String", "x"));
    // A failed write must not stay in memory either, or the program would go on with a setting
    // that is lost at its end.
    EXPECT_FALSE(store.HasValue("Options", "Packets"));
    EXPECT_EQ(store.ReadInt("Options", "Packets", 5), 5);
    EXPECT_FALSE(store.DeleteSection("Options"));

    SettingsStore writable(StorePath());
    EXPECT_TRUE(writable.CanWrite("Options"));
}

TEST_F(SettingsStoreTest, ABatchWritesOnceAtItsEnd)
{
    SettingsStore store(StorePath());
    {
        SettingsStore::Batch batch(store);
        store.WriteInt("Options", "Packets", 7);
        {
            // Batches nest, and the end of an inner one writes nothing. The file gets both values
            // when the outer batch ends, while reads through the store already see them before
            // that.
            SettingsStore::Batch inner(store);
            store.WriteText("Options", "Log String", "a.rtf");
        }
        EXPECT_FALSE(FileBytes().contains("Packets"));
        EXPECT_EQ(store.ReadInt("Options", "Packets", 0), 7);
    }
    EXPECT_TRUE(FileBytes().contains("Packets"));
    EXPECT_EQ(Reloaded()->ReadText("Options", "Log String"), "a.rtf");
}

TEST_F(SettingsStoreTest, DamagedFilesYieldWhatCanBeReadAndNeverCrash)
{
    QByteArray randomBytes(64 * 1024, '\0');
    // The fixed seed makes the same noise in each run, so a failure can be repeated.
    QRandomGenerator generator(20240613);
    for (char& byte : randomBytes)
        byte = char(generator.generate());

    struct Case
    {
        const char* what;
        QByteArray content;
        // Whether Packets survives the damage. It does when its own line is whole, and it does not
        // after the open quote, which swallows the lines that follow it, nor in the noise, which
        // has no such line.
        bool packetsReadable;
    };
    const QList<Case> cases = {
        {"truncated in a value", "[Options]\nPackets=int:7\nTimeout=int:", true},
        {"truncated in a name", "[Options]\nPackets=int:7\nTime", true},
        {"truncated in a section header", "[Options]\nPackets=int:7\n[Opti", true},
        {"a line without =", "[Options]\nPackets=int:7\njunk line\nHops=int:9\n", true},
        {"an open quote", "[Options]\nPackets=\"int:7\nHops=int:9\n", false},
        {"garbage bytes",
         QByteArray("[Options]\nPackets=int:7\n") + QByteArray("\x00\x01\xff\xfe[]=\n=\x80\n", 11), true},
        {"binary noise", randomBytes, false},
        {"a huge line", "[Options]\nPackets=int:7\nHuge=" + QByteArray(8 * 1024 * 1024, 'A') + "\n", true},
        {"a bad number and foreign types",
         "[Options]\nPackets=int:7\nTimeout=int:12abc\nHops=@Invalid()\nStatistics=a, b\n"
         "Verbose=@Rect(1 2 3 4)\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.content);
        {
            SettingsStore store(StorePath());
            EXPECT_EQ(store.ReadInt("Options", "Packets", 5), c.packetsReadable ? 7 : 5);
            // Two cases hold a Timeout that carries the int: tag but no valid number, "int:" and
            // "int:12abc". Neither yields a part of a number such as 12; both give the default.
            EXPECT_EQ(store.ReadInt("Options", "Timeout", 5), 5);
            // The && binds tighter than the ?:, so 9 is expected only if the content has the Hops
            // line and Packets is readable. With the open quote the bytes of "Hops=int:9" are
            // there but belong to the quoted value, so 30 is right.
            EXPECT_EQ(store.ReadInt("Options", "Hops", 30), c.content.contains("Hops=int:9") && c.packetsReadable ? 9 : 30);
            EXPECT_EQ(store.ReadInt("Options", "Statistics", 1), 1);
            EXPECT_EQ(store.ReadInt("Options", "Verbose", 1), 1);
            EXPECT_EQ(store.ReadText("Options", "Ping String", "banner"), "banner");
            // The names found in damaged input are not fixed here; the loop only makes sure that
            // enumerating them gets through.
            for (const QString& section : store.SubSections(QString()))
                store.ValueNames(section);
            // The store stays usable: the next write rewrites the file.
            EXPECT_TRUE(store.WriteInt("Options", "PurgeLog", 4));
        }
        auto reloaded = Reloaded();
        // The write had to carry over what was readable, so the copy is checked for the old
        // Packets as well as for the new value.
        EXPECT_EQ(reloaded->ReadInt("Options", "PurgeLog", 0), 4);
        EXPECT_EQ(reloaded->ReadInt("Options", "Packets", 5), c.packetsReadable ? 7 : 5);
    }
}

TEST_F(SettingsStoreTest, KeysThatAreNoEscapeOfANameAreLeftOut)
{
    // In the file QSettings escapes "%" once more: "%25zz" is the key "%zz".
    WriteFile("[Options]\nPackets=int:7\n%25zz=text:x\n%25=text:empty\nTab%09=text:raw\n");
    SettingsStore store(StorePath());
    // "%zz" is no valid escape, and a raw tab would have been escaped by EncodeName, so both keys
    // are skipped. The key "%" alone stands for the empty name, which sorts first.
    EXPECT_EQ(store.ValueNames("Options"), QStringList({QString(), "Packets"}));
    EXPECT_EQ(store.ReadText("Options", QString()), "empty");
}

TEST_F(SettingsStoreTest, UntaggedValuesOfAHandEditedFileAreTexts)
{
    WriteFile("[Options]\nPackets=12\nLog%20String=C:/logs/k.rtf\n");
    SettingsStore store(StorePath());
    // Without a tag the kind is Text even though the content is a number. ReadInt still gives 12,
    // since it converts texts that are whole numbers.
    EXPECT_EQ(store.Kind("Options", "Packets"), Kind::Text);
    EXPECT_EQ(store.ReadInt("Options", "Packets", 5), 12);
    EXPECT_EQ(store.ReadText("Options", "Log String"), "C:/logs/k.rtf");
}

// Writers killed at random moments never leave a half-written file: every value
// of the file comes from one complete batch.
TEST_F(SettingsStoreTest, AWriterKilledMidWayLeavesACompleteFile)
{
    constexpr int values = 40;
    for (int round = 0; round < 6; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SettingsStore store(StorePath());
            // The count is far more than the child can finish in the few milliseconds it is given,
            // so the kill meets a writer still at work.
            for (int generation = 1; generation <= 20000; ++generation) {
                SettingsStore::Batch batch(store);
                // All 40 values of a batch repeat the same generation number. A file mixed from
                // two batches would show as values that differ from "Value 0".
                for (int i = 0; i < values; ++i)
                    store.WriteText("Options", QString("Value %1").arg(i),
                                    QString("%1 ").arg(generation).repeated(20));
            }
            // _exit skips the destructors and the exit handlers. A normal return would have the
            // child remove the parent's temporary folder and report test results of its own.
            _exit(0);
        }
        // Let the first file appear, then kill at a moment that differs per round.
        for (int wait = 0; wait < 500 && !QFile::exists(StorePath()); ++wait)
            usleep(10000);
        // The delay grows from 3 ms in round 0 to 38 ms in round 5. From round 1 on the file
        // exists already and the wait above ends at once, so an early kill can leave the previous
        // round's values, which also come from one complete batch.
        usleep(useconds_t(3000 + round * 7000));
        kill(child, SIGKILL);
        int status = 0;
        // Once waitpid has returned, the child is gone and can no longer touch the file or its
        // lock while they are examined.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Killed between creating and filling its lock file, the writer leaves an
        // empty lock that QLockFile honours for 30 s before calling it stale.
        QFile lock(StorePath() + ".lock");
        if (lock.exists() && lock.size() == 0)
            lock.remove();

        SettingsStore store(StorePath());
        const QStringList names = store.ValueNames("Options");
        // The value written to "After" at the end of a round lies in a section of its own and so
        // does not change this count.
        ASSERT_EQ(names.size(), values);
        const QString first = store.ReadText("Options", "Value 0");
        for (const QString& name : names)
            EXPECT_EQ(store.ReadText("Options", name), first) << "round " << round;
        // A lock left behind by the dead writer does not block the next writer.
        EXPECT_TRUE(store.WriteInt("After", "Round", round));
    }
}

TEST(SettingsStoreUserTest, TheUserStoreLivesInTheTestConfigurationDirectory)
{
    SettingsStore store;
    EXPECT_TRUE(store.FilePath().endsWith("/Ostrel Software/Korvex.ini")) << store.FilePath().toStdString();
    // Guards the user's real settings: the store made without a path must point into the
    // configuration folder of the test run before anything is written.
    EXPECT_TRUE(store.FilePath().contains("/korvex-test-")) << store.FilePath().toStdString();
    EXPECT_EQ(SettingsStore::RootPath(), "Software\\Ostrel Software\\Korvex");

    ASSERT_TRUE(store.WriteText("Host Names/IP Addresses", "Router", "10.0.0.1"));
    EXPECT_TRUE(QFile::exists(store.FilePath()));
    SettingsStore again;
    EXPECT_EQ(again.ReadText("Host Names/IP Addresses", "Router"), "10.0.0.1");
    // This store is not in a temporary folder of the test, so the section is taken out again for
    // the tests that share it.
    EXPECT_TRUE(again.DeleteSection("Host Names/IP Addresses"));
}

TEST(SettingsStoreEscapeTest, EscapeIsReversibleAndLeavesPlainNamesAlone)
{
    for (const QString& name : AwkwardNames()) {
        const QString key = SettingsStore::EncodeName(name);
        // The key must be free of both separators, because QSettings would split it into groups at
        // a slash and treats a backslash in keys as one too.
        EXPECT_FALSE(key.contains('/') || key.contains('\\')) << key.toStdString();
        EXPECT_FALSE(key.isEmpty());
        EXPECT_EQ(SettingsStore::DecodeName(key), name);
    }
    EXPECT_EQ(SettingsStore::EncodeName("Ping String"), "Ping String");
    EXPECT_EQ(SettingsStore::EncodeName("Host Names/IP Addresses"), "Host Names%2FIP Addresses");
    // A key cannot be empty, so the empty name gets a lone "%". No other name yields it, because a
    // percent sign in a name is itself escaped.
    EXPECT_EQ(SettingsStore::EncodeName(QString()), "%");
    // Decoding accepts just what EncodeName can produce, so that no two keys stand for one name.
    // "%2f" is refused for its lower-case digit and "%41" because the letter A needs no escape.
    for (const char* bad : {"", "%2", "%zz", "%2f", "%41", "a/b", "a\\b", "%%"})
        EXPECT_FALSE(SettingsStore::DecodeName(bad).has_value()) << bad;
}

}  // namespace

namespace {

TEST(SettingsStoreLimitTest, AValueTooLongForOneFileLineIsRefusedNotLostLater)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Korvex.ini");
    const QString longName(5000, QChar(0x263A));
    // 0x1f is a control character that the file holds as an escape of several characters, so the
    // line is far longer than the 8000 characters of the value.
    const QString longValue(8000, QChar(0x1f));
    {
        SettingsStore store(path);
        EXPECT_TRUE(store.WriteText("Host Names/IP Addresses", longName, longValue));
        EXPECT_TRUE(store.WriteBinary("Workspace", "State", QByteArray(8000, '\xff')));
        // A value of 20000 characters and a name of 12000 are over what the store accepts. They
        // are refused at the write, where the caller can still react, and leave nothing behind in
        // memory.
        EXPECT_FALSE(store.WriteText("Options", "Ping String", QString(20000, QChar('x'))));
        EXPECT_FALSE(store.WriteText("ListScan\\Hosts", QString(12000, QChar('h')), "h"));
        EXPECT_FALSE(store.HasValue("Options", "Ping String"));
    }
    SettingsStore reopened(path);
    EXPECT_EQ(reopened.ReadText("Host Names/IP Addresses", longName), longValue);
    EXPECT_EQ(reopened.ReadBinary("Workspace", "State"), QByteArray(8000, '\xff'));
}

TEST(SettingsStoreLimitTest, NumbersWrittenThroughQSettingsDirectlyAreIntegers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Korvex.ini");
    // This instance is not synced and stays alive. QSettings shares unsaved changes between
    // instances of one path in a process, so the store meets real integer variants here and not
    // the untagged text that a file would give.
    QSettings direct(path, QSettings::IniFormat);
    direct.setValue("Options/Packets", 12);
    direct.setValue("Options/Huge", qlonglong(1) << 40);
    SettingsStore store(path);
    EXPECT_EQ(store.Kind("Options", "Packets"), SettingsStore::ValueKind::Integer);
    EXPECT_EQ(store.ReadInt("Options", "Packets", 5), 12);
    // 1 << 40 is 1099511627776. It does not fit an int and must not be cut down to its low bits,
    // which are 0, so the default is returned.
    EXPECT_EQ(store.ReadInt("Options", "Huge", 5), 5);
}

TEST_F(SettingsStoreTest, ReplacingTheWholeFileIsReadAtOnce)
{
    SettingsStore store(StorePath());
    store.WriteText("Options", "Ping String", "before");
    store.WriteText("Gone", "x", "1");
    const std::optional<QByteArray> before = store.Contents();
    ASSERT_TRUE(before);

    SettingsStore other(m_dir.filePath("other.ini"));
    other.WriteText("Options", "Ping String", "after");
    other.WriteText("Host Names/IP Addresses", "a/b", "h");
    const QByteArray replacement = other.Contents().value_or(QByteArray());
    ASSERT_TRUE(SettingsStore::IsReadableContents(replacement));
    ASSERT_TRUE(store.ReplaceContents(replacement));
    EXPECT_EQ(store.ReadText("Options", "Ping String"), "after");
    EXPECT_EQ(store.ReadText("Host Names/IP Addresses", "a/b"), "h");
    EXPECT_FALSE(store.SectionExists("Gone"));
    // The replacement is stored byte for byte. It is not parsed and written out anew, which could
    // change its order or escapes.
    EXPECT_EQ(FileBytes(), replacement);
    // Writes go on from the new contents.
    EXPECT_TRUE(store.WriteInt("Options", "Packets", 3));
    EXPECT_EQ(Reloaded()->ReadText("Options", "Ping String"), "after");

    // An empty store has no file and empty contents.
    SettingsStore empty(m_dir.filePath("never-written.ini"));
    // An empty array and not nullopt: having no file yet is no failure. Asking must not create the
    // file either.
    EXPECT_EQ(empty.Contents(), QByteArray());
    EXPECT_FALSE(QFile::exists(m_dir.filePath("never-written.ini")));
}

TEST_F(SettingsStoreTest, AReplacementThatCannotBeWrittenChangesNothing)
{
    SettingsStore store(StorePath());
    store.WriteText("Options", "Ping String", "kept");
    const QByteArray before = FileBytes();
    // A save puts a new file in the place of the old one, so it needs write access to the folder
    // and not just to the file.
    ReadOnlyPath readOnly(m_dir.path());
    if (!readOnly.ok())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    SystemError error;
    EXPECT_FALSE(store.ReplaceContents("[Options]\nPing%20String=text:new\n", &error));
    EXPECT_NE(error.m_code, 0);
    EXPECT_FALSE(error.m_text.isEmpty());
    // The store must still answer from the old contents, as memory and file would otherwise
    // disagree after the failure.
    EXPECT_EQ(store.ReadText("Options", "Ping String"), "kept");
    EXPECT_EQ(FileBytes(), before);
}

TEST(SettingsStoreContentsTest, OnlyWhatQSettingsReadsWholeIsReadable)
{
    EXPECT_TRUE(SettingsStore::IsReadableContents(""));
    EXPECT_TRUE(SettingsStore::IsReadableContents("[Options]\nPackets=int:5\n"));
    // Length by itself does not make contents unreadable. The same length inside @Variant( does,
    // also when the at sign is written as the escape \x40.
    EXPECT_TRUE(SettingsStore::IsReadableContents("[Options]\nx=" + QByteArray(SettingsLineLimit + 1, 'a') + "\n"));
    EXPECT_FALSE(SettingsStore::IsReadableContents("[Options]\nx=@Variant(" + QByteArray(SettingsLineLimit, 'a')
                                                   + ")\n"));
    EXPECT_FALSE(SettingsStore::IsReadableContents("[Options]\nx=\\x40Variant(" + QByteArray(SettingsLineLimit, 'a')
                                                   + ")\n"));
}

}  // namespace

namespace {

// A file as a user may bring it: a thousand profiles, a value longer than any of
// ours, a crafted value QSettings must not read, and a text that is no UTF-8.
QByteArray BroughtFile(const QString& scratch)
{
    {
        SettingsStore store(scratch);
        SettingsStore::Batch batch(store);
        for (int i = 0; i < 1001; ++i)
            store.WriteText("Host Names/IP Addresses", QString("Profile %1").arg(i), QString("10.0.%1.%2").arg(i / 256).arg(i % 256));
        store.WriteInt("Options", "Packets", 7);
    }
    QFile file(scratch);
    file.open(QIODevice::ReadOnly);
    // This adds a second [Options] header, which QSettings merges with the first one, so Packets
    // and ISPAddress end up in the same section. The byte 0xE9 is é in Latin-1 and no valid UTF-8
    // before a line break.
    return file.readAll() + "[Options]\nISPAddress=text:" + QByteArray(70000, 'i') + "\nDNS=text:caf\xe9\n"
        + "[Bad]\nV=@Variant(" + QByteArray(70000, 'v') + ")\n";
}

// The counterpart of BroughtFile: the counts and texts here have to change along with it. It only
// reads, so it can run on a store that cannot be written, and before or after a save.
void ExpectWhatCanBeRead(const SettingsStore& store)
{
    EXPECT_EQ(store.ValueNames("Host Names/IP Addresses").size(), 1001);
    EXPECT_EQ(store.ReadText("Host Names/IP Addresses", "Profile 1000"), "10.0.3.232");
    EXPECT_EQ(store.ReadInt("Options", "Packets", 5), 7);
    EXPECT_EQ(store.ReadText("Options", "ISPAddress"), QString(70000, 'i'));
    EXPECT_EQ(store.ReadText("Options", "DNS"), QString::fromUtf8("café"));
    EXPECT_FALSE(store.HasValue("Bad", "V"));
}

} // namespace

// A long value is kept and a text that is no UTF-8 keeps its characters: neither is
// lost at opening nor at the next write.
TEST_F(SettingsStoreTest, LongValuesAndTextsThatAreNoUtf8AreKept)
{
    WriteFile(BroughtFile(m_dir.filePath("scratch.ini")));
    {
        SettingsStore store(StorePath());
        ExpectWhatCanBeRead(store);
        EXPECT_TRUE(store.CanWrite("Options"));
        // This one change makes the store write the whole file anew, which is the moment when a
        // long value or a converted text could be lost.
        EXPECT_TRUE(store.WriteInt("Options", "Hops", 9));
    }
    EXPECT_FALSE(FileBytes().contains("\xef\xbf\xbd"));   // no U+FFFD written back
    ExpectWhatCanBeRead(*Reloaded());
    EXPECT_EQ(Reloaded()->ReadInt("Options", "Hops", 30), 9);
}

// A read-only file shows everything that can be read, and the first change that
// cannot be saved says why, once; the file stays as it was.
TEST_F(SettingsStoreTest, AReadOnlyFileShowsWhatCanBeReadAndSaysOnceWhyNothingIsSaved)
{
    WriteFile(BroughtFile(m_dir.filePath("scratch.ini")));
    const QByteArray before = FileBytes();
    ReadOnlyPath readOnly(StorePath());
    if (!readOnly.ok())
        GTEST_SKIP() << "the file cannot be made read-only here";
    SettingsStore store(StorePath());
    QList<SystemError> told;
    store.SetWriteFailureHandler([&](const SystemError& why) { told.append(why); });
    ExpectWhatCanBeRead(store);
    EXPECT_FALSE(store.CanWrite("Options"));
    // Opening, reading and asking CanWrite are no attempts to save, so the handler must not have
    // been called yet.
    EXPECT_TRUE(told.isEmpty());
    EXPECT_FALSE(store.WriteText("Host Names/IP Addresses", "New", "10.9.9.9"));
    EXPECT_FALSE(store.WriteInt("Options", "Hops", 9));
    {
        SettingsStore::Batch batch(store);
        store.WriteText("ListScan\\Hosts", "10.1.1.1", "10.1.1.1");
    }
    // Two direct writes and one batch have failed by now, but the handler is called for the first
    // failure only, so the user is not told again at each change.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].m_code == EACCES || told[0].m_code == EPERM || told[0].m_code == EROFS) << told[0].m_code;
    EXPECT_FALSE(told[0].m_text.isEmpty());
    // The reason can still be asked for after the handler has run, and it is the same one.
    EXPECT_EQ(store.WhyNotWritable().m_code, told[0].m_code);
    EXPECT_EQ(FileBytes(), before);
}

// A new value on a full disk is told, with the system's reason.
TEST_F(SettingsStoreTest, AFullDiskSaysWhyTheChangeIsNotSaved)
{
    const QString disk = m_dir.filePath("disk");
    const SmallDisk small(disk, 64);
    if (!small.ok())
        GTEST_SKIP() << small.why().toStdString();
    SettingsStore store(disk + "/Korvex.ini");
    QList<SystemError> told;
    store.SetWriteFailureHandler([&](const SystemError& why) { told.append(why); });
    ASSERT_TRUE(store.WriteText("Host Names/IP Addresses", "Kept", "10.0.0.1"));
    // The disk is filled only after the first value is saved, so the store is known to work there
    // and the next failure comes from the lack of space alone.
    small.Fill();
    // The text is large so that the new file cannot fit into a little space left over.
    EXPECT_FALSE(store.WriteText("Host Names/IP Addresses", "New", QString(8000, 'h')));
    EXPECT_FALSE(store.WriteText("Host Names/IP Addresses", "Newer", QString(8000, 'h')));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].m_code, ENOSPC);
    // A new store checks that the failed saves did not damage the file that was there.
    SettingsStore reopened(disk + "/Korvex.ini");
    EXPECT_EQ(reopened.ReadText("Host Names/IP Addresses", "Kept"), "10.0.0.1");
}

// The copy that a writer killed mid-save leaves beside the file goes at the next
// start; files of the user's stay.
TEST_F(SettingsStoreTest, CopiesLeftByAKilledWriterAreRemovedAtStart)
{
    WriteFile("[Options]\nPackets=int:7\n");
    const QStringList stale = {"Korvex.ini.aB3dE9", "Korvex.ini.Q1w2e3", "Korvex.ini.zzzzz9"};
    // The names to remove are the file's own name, a dot and six letters or digits. "old" is too
    // short and "aB3dE9x" too long, "Other.ini" is another file, and "backup" has six letters but,
    // unlike the stale ones, no digit.
    const QStringList kept = {"Korvex.ini.backup", "Korvex.ini.old", "Korvex.ini.aB3dE9x", "Other.ini.aB3dE9"};
    for (const QString& name : stale + kept) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Options]\nPackets=int:1\n");
    }
    SettingsStore store(StorePath());
    // The leftover copies hold Packets 1, so a 7 shows that none of them was taken for the real
    // file.
    EXPECT_EQ(store.ReadInt("Options", "Packets", 5), 7);
    for (const QString& name : stale)
        EXPECT_FALSE(QFile::exists(m_dir.filePath(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(m_dir.filePath(name))) << name.toStdString();
}

namespace {

// Identifies the file behind a path, so that a replaced file can be told from an untouched one
// even when the bytes are equal. It gives 0 when stat fails.
ino_t Inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Values the file holds already are not written again: a close that changes
// nothing leaves a large file alone, and one batch writes it once.
TEST_F(SettingsStoreTest, ValuesTheFileHoldsAreNotWrittenAgain)
{
    SettingsStore store(StorePath());
    {
        SettingsStore::Batch batch(store);
        store.WriteInt("Options", "Packets", 7);
        store.WriteText("Options", "Log String", "a.rtf");
        // The explicit length keeps both bytes; as a C string the array would end at the leading
        // NUL.
        store.WriteBinary("Workspace", "State", QByteArray("\0\1", 2));
    }
    const ino_t written = Inode(StorePath());   // every write puts a new file in place
    {
        SettingsStore::Batch batch(store);
        EXPECT_TRUE(store.WriteInt("Options", "Packets", 7));
        EXPECT_TRUE(store.WriteText("Options", "Log String", "a.rtf"));
        EXPECT_TRUE(store.WriteBinary("Workspace", "State", QByteArray("\0\1", 2)));
        // With nothing changed Sync has nothing to save, and that counts as success.
        EXPECT_TRUE(store.Sync());
    }
    EXPECT_EQ(Inode(StorePath()), written);
    {
        SettingsStore::Batch batch(store);
        store.WriteInt("Options", "Packets", 8);
        EXPECT_TRUE(store.Sync());
        EXPECT_EQ(Inode(StorePath()), written);   // not yet: the batch's end writes
    }
    // The new file is made while the old one still exists, so the two cannot share an inode
    // number.
    EXPECT_NE(Inode(StorePath()), written);
    EXPECT_EQ(Reloaded()->ReadInt("Options", "Packets", 5), 8);
}

// Two instances: the one that closes last has its options in the file, also those
// it did not change since the other wrote them.
TEST_F(SettingsStoreTest, TheLastCloserWinsAlsoWithValuesItDidNotChange)
{
    SettingsStore second(StorePath());
    second.WriteInt("Options", "Packets", 5);
    const pid_t first = fork();   // another instance, whose own close comes first
    ASSERT_GE(first, 0);
    if (first == 0) {
        SettingsStore store(StorePath());
        // The write is outside a batch and thus in the file before the child ends. The exit code
        // carries its result to the parent, and _exit keeps the child from cleaning up the shared
        // folder.
        _exit(store.WriteInt("Options", "Packets", 7) ? 0 : 1);
    }
    int status = 0;
    waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    {
        SettingsStore::Batch closing(second);
        // The second store still remembers 5 from its own write while the file now holds 7.
        // Comparing with memory alone would skip this write as unchanged and leave the 7, so the
        // comparison has to be with the file.
        second.WriteInt("Options", "Packets", 5);
    }
    EXPECT_EQ(Reloaded()->ReadInt("Options", "Packets", 0), 5);
}
