/*
 * Runs LogFile against real files and checks the bytes it leaves, the messages it gives and the
 * status pane looks derived from it. The fixture names a log in a temporary directory without
 * opening it and collects its errors, and the tests then change, remove, lock or crowd the file
 * from outside. The rule behind the expected bytes is that the log is one RTF document at all
 * times: a fragment brings its own closing brace and is written over the brace that ended the
 * document before. Where several instances matter, forked children open the same path with a
 * LogFile of their own.
 */
#include "output/LogFile.h"
#include "shell/StatusPaneLooks.h"
#include "support/QStringPrinter.h"
#include "support/RtfCheck.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Shown {
    QString caption;
    QString text;
};

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("KVXlog.rtf");
        m_log.setErrorSink([this](const QString& c, const QString& t) { m_shown.append({c, t}); });
        m_log.setMissingNameHandler([this] { ++m_missingName; });
        m_log.setFileName(m_path);
    }
    // A file that cannot be opened reads as empty, so an empty result alone does not show that the
    // file exists.
    QByteArray Contents() const
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Truncates the file in place instead of replacing it, so a log that has it open goes on with
    // the same file and meets the new content.
    void WriteFile(const QByteArray& bytes)
    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The log-size pane as the window shows it: purged at the limit, then looked at.
    StatusPaneLook LogSizePane(int purgeLimitMb = 4)
    {
        m_log.PurgeAtLimit(purgeLimitMb);
        return LogSizePaneLook(m_log);
    }

    // Declared before m_log and therefore destroyed after it: the log is gone before its directory
    // is removed.
    QTemporaryDir m_dir;
    QString m_path;
    LogFile m_log;
    QList<Shown> m_shown;
    int m_missingName = 0;
};

// Another instance: a child process that opens the log as Korvex does at start and
// writes into it.
pid_t InstanceInChild(const QString& path, const std::function<void(LogFile&)>& write)
{
    const pid_t child = fork();
    if (child == 0) {
        LogFile log;
        log.setFileName(path);
        log.OpenLogAtStartup(true);
        write(log);
        // _exit skips destructors and exit handlers, so the child neither removes the parent's
        // temporary directory nor goes on with the tests. It also means that LogFile's destructor
        // does not run; the rows must have reached the file by then.
        _exit(0);
    }
    return child;
}

// Matches the start of a new document: an empty paragraph, then a stamp in braces made of a
// three-character month, two-digit day, four-digit year, two spaces and the time.
const QRegularExpression kStamp(R"(^\{\\rtf1 \\par  \\par \{\w{3} \d{2}, \d{4}  \d{2}:\d{2}:\d{2}\} \\par )");

} // namespace

TEST_F(LogFileTest, StampAndFragmentOnNewFile)
{
    m_log.OpenLogAtStartup(true);
    ASSERT_TRUE(m_log.isOpen());
    m_log.AppendFragment("{Ping canceled} \\par }");
    const QString text = QString::fromLatin1(Contents());
    EXPECT_TRUE(kStamp.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.endsWith("} \\par {Ping canceled} \\par }")) << text.toStdString();
    EXPECT_EQ(RtfDocumentProblem(Contents()), "");
    EXPECT_TRUE(m_shown.isEmpty());
}

TEST_F(LogFileTest, ExistingFileGetsParagraphAndStamp)
{
    WriteFile("{\\rtf1 \\par {old} \\par }");
    m_log.OpenLogAtStartup(false);
    EXPECT_FALSE(m_log.loggingOn());
    ASSERT_TRUE(m_log.isOpen());   // opened and stamped even while logging is off
    const QByteArray bytes = Contents();
    // The old closing brace is gone and the new paragraphs and stamp stand in its place, so the
    // old text and the new belong to one document.
    EXPECT_TRUE(bytes.startsWith("{\\rtf1 \\par {old} \\par  \\par  \\par {")) << bytes.constData();
    EXPECT_EQ(RtfDocumentProblem(bytes), "");
    m_log.AppendFragment("{ignored} \\par }");   // logging off: nothing written
    EXPECT_EQ(Contents(), bytes);
}

TEST_F(LogFileTest, ClearThenNextWriteStartsNewDocument)
{
    m_log.OpenLogAtStartup(true);
    m_log.ClearLog();
    EXPECT_EQ(m_log.size(), 0);
    EXPECT_EQ(Contents(), "");
    m_log.AppendFragment("{Ping canceled} \\par }");
    // The document start comes back with the first write after a clear, but without a stamp; that
    // belongs to opening the log.
    EXPECT_EQ(Contents(), "{\\rtf1 \\par {Ping canceled} \\par }");
}

TEST_F(LogFileTest, ReservedExtensions)
{
    // Only the part after the last dot counts, in lower case as listed: results.EXE passes,
    // a.bat.txt passes, and a name without a dot is no extension. A bare .sys is reserved.
    const struct { const char* name; bool reserved; } cases[] = {
        {"results.exe", true}, {"results.EXE", false}, {"a.ini", true}, {"x.dll", true},
        {"log.rtf", false},    {".sys", true},         {"sys", false},  {"", false},
        {"a.bat.txt", false},  {"cat", false},          {"r.cat", true},
    };
    for (const auto& c : cases) {
        m_log.setFileName(c.name);
        EXPECT_EQ(m_log.IsReservedLogName(false), c.reserved) << c.name;
    }
    // The argument says whether to show the message; with false the answer alone is given.
    EXPECT_TRUE(m_shown.isEmpty());
    m_log.setFileName("results.exe");
    EXPECT_TRUE(m_log.IsReservedLogName(true));
    ASSERT_EQ(m_shown.size(), 1);
    EXPECT_EQ(m_shown[0].caption, "Log Error - Reserved System File Extension");
    EXPECT_EQ(m_shown[0].text, "The Log file name cannot end with '.exe'.\n"
                               "Please choose another extension for the file name.");
}

TEST_F(LogFileTest, ReservedNameTurnsLoggingOff)
{
    m_log.setFileName(m_dir.filePath("log.exe"));
    m_log.OpenLogAtStartup(true);
    EXPECT_FALSE(m_log.loggingOn());
    EXPECT_FALSE(m_log.isOpen());
    EXPECT_TRUE(m_shown.isEmpty());   // silent at start-up
    m_log.ToggleLogging();
    EXPECT_FALSE(m_log.loggingOn());
    EXPECT_EQ(m_shown.size(), 1);      // with the message when the user asks
    EXPECT_FALSE(QFile::exists(m_dir.filePath("log.exe")));
}

TEST_F(LogFileTest, OpenFailureShownOnceThenResultsOnly)
{
    m_log.setFileName(m_dir.filePath("no/such/dir/log.rtf"));
    m_log.OpenLogAtStartup(true);
    // A failed open at start leaves logging on. After two fragments it is off and there is one
    // message in all, so a log that cannot be opened does not report every row.
    EXPECT_TRUE(m_log.loggingOn());
    EXPECT_FALSE(m_log.isOpen());
    m_log.AppendFragment("{a} \\par }");
    m_log.AppendFragment("{b} \\par }");
    ASSERT_EQ(m_shown.size(), 1);
    EXPECT_EQ(m_shown[0].caption, "Log Error");
    EXPECT_EQ(m_shown[0].text.section('\n', 0, 0), "Could not open the log file.");
    EXPECT_FALSE(m_log.loggingOn());
}

TEST_F(LogFileTest, OpenFailureNamesTheFileAndTheSystemsReason)
{
    WriteFile("{\\rtf1 \\par }");   // a file, to stand where a folder should be
    // Root may write almost anywhere; not into sysfs.
    const bool root = geteuid() == 0;
    const QString locked = m_dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    // A folder without write permission refuses new files to ordinary users, but root is not bound
    // by the mode bits and needs a place where the system itself refuses.
    if (!root) {
        ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QString notWritable = root ? QStringLiteral("/sys/korvex-test-log.rtf") : locked + "/log.rtf";

    const struct {
        const char* what;
        QString path;
        std::vector<int> errors;   // what the system may say
    } cases[] = {
        {"a folder", m_dir.path(), {EISDIR}},
        {"in a missing folder", m_dir.filePath("no/such/dir/log.rtf"), {ENOENT}},
        {"too long", m_dir.filePath(QString(300, 'x') + ".rtf"), {ENAMETOOLONG}},
        {"under a file", m_path + "/log.rtf", {ENOTDIR}},
        {"not writable", notWritable, {EACCES, EPERM, EROFS}},
        // Relative names are shown with the folder they resolve in.
        {"relative", QStringLiteral("no-such-dir/log.rtf"), {ENOENT}},
    };
    // Each failure leaves logging off, which the loop relies on: the next toggle must be a start,
    // and a start that fails is what gives the message.
    for (const auto& c : cases) {
        m_shown.clear();
        m_log.setFileName(c.path);
        m_log.ToggleLogging();
        EXPECT_FALSE(m_log.loggingOn()) << c.what;
        ASSERT_EQ(m_shown.size(), 1) << c.what;
        EXPECT_EQ(m_shown[0].caption, "Log Error");
        const QStringList lines = m_shown[0].text.split('\n');
        ASSERT_EQ(lines.size(), 2) << c.what;
        EXPECT_EQ(lines[0], "Could not open the log file.");
        const QString prefix = QFileInfo(c.path).absoluteFilePath() + ": ";
        EXPECT_TRUE(lines[1].startsWith(prefix)) << c.what << ": " << lines[1].toStdString();
        bool known = false;
        // The reason differs with the user and the file system, so one match among the listed
        // errors is enough. The text is compared as the system words it, converted from the local
        // encoding.
        for (int error : c.errors)
            known = known || lines[1] == prefix + QString::fromLocal8Bit(std::strerror(error));
        EXPECT_TRUE(known) << c.what << ": " << lines[1].toStdString();
    }
    EXPECT_FALSE(QFile::exists(notWritable));
}

TEST_F(LogFileTest, ToggleWithEmptyNameAndRename)
{
    m_log.setFileName("");
    // An empty name goes to the missing-name handler and not to the error sink.
    m_log.ToggleLogging();
    EXPECT_FALSE(m_log.loggingOn());
    EXPECT_EQ(m_missingName, 1);

    m_log.setFileName(m_path);
    m_log.ToggleLogging();
    EXPECT_TRUE(m_log.loggingOn());
    EXPECT_TRUE(m_log.isOpen());
    m_log.ToggleLogging();   // stop: the file stays open
    EXPECT_FALSE(m_log.loggingOn());
    EXPECT_TRUE(m_log.isOpen());
    m_log.setFileName(m_dir.filePath("other.rtf"));   // a new name closes the file
    EXPECT_FALSE(m_log.isOpen());
}

TEST_F(LogFileTest, ForeignTailIsNeverCut)
{
    WriteFile("{\\rtf1 \\par {kept} \\par }\n\n");   // an editor added line ends
    m_log.OpenLogAtStartup(true);
    m_log.AppendFragment("{x} \\par }");
    EXPECT_EQ(RtfDocumentProblem(Contents()), "");
    EXPECT_TRUE(Contents().contains("{kept}"));

    WriteFile("plain notes, no brace at the end");
    m_log.setFileName(m_path);
    m_log.OpenLogAtStartup(true);
    m_log.AppendFragment("{y} \\par }");
    // Without a closing brace at the end there is nothing to write over, so the log goes on behind
    // the text and leaves its last byte alone.
    EXPECT_TRUE(Contents().startsWith("plain notes, no brace at the end"));
}

// Between two of our rows someone else may write to the file; what they wrote stays
// and the document goes on after it.
TEST_F(LogFileTest, OutsideChangesBetweenOurWritesAreKept)
{
    m_log.OpenLogAtStartup(true);
    m_log.AppendFragment("{first} \\par }");
    {
        // QFile buffers its writes; the block ends its life and so puts the bytes into the file
        // before the next fragment looks for the end.
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\n\n");   // an editor's line ends after the brace
    }
    m_log.AppendFragment("{second} \\par }");
    EXPECT_TRUE(Contents().endsWith("{first} \\par {second} \\par }")) << Contents().constData();

    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("{added elsewhere} \\par }");   // a longer tail, its own final brace
    }
    m_log.AppendFragment("{third} \\par }");
    // Only the final brace is replaced. The one between {second} and {added elsewhere} was buried
    // by the outside write and stays where it is.
    EXPECT_TRUE(Contents().contains("{second} \\par }{added elsewhere} \\par {third} \\par }"))
        << Contents().constData();

    WriteFile("x");   // cut short and no longer a document: appended to, not cut
    m_log.AppendFragment("{fourth} \\par }");
    EXPECT_EQ(Contents(), "x{fourth} \\par }");
    WriteFile("");
    m_log.AppendFragment("{fifth} \\par }");
    EXPECT_EQ(Contents(), "{\\rtf1 \\par {fifth} \\par }");
}

TEST_F(LogFileTest, SizePaneAndPurge)
{
    StatusPaneLook closed = LogSizePane();
    EXPECT_EQ(closed.text, "Log closed.");
    EXPECT_EQ(closed.textColor, QColor(128, 128, 128));
    EXPECT_FALSE(closed.background.isValid());

    m_log.OpenLogAtStartup(true);
    m_log.ClearLog();
    StatusPaneLook empty = LogSizePane();
    EXPECT_EQ(empty.text, "Log Size: 0 Bytes");
    EXPECT_EQ(empty.background, QColor(0, 255, 0));
    // The tooltip is optional, and here it is set to an empty string, which is not the same as
    // being left unset as it is for the larger sizes below.
    EXPECT_EQ(empty.tooltip, QString());

    // Text and colour change at different points: from 100000 bytes the size is shown in millions
    // of bytes, while the background is still green at that size, yellow at 2.5 and red at 4.
    const struct { qint64 size; const char* text; QColor background; bool tooltipSet; } cases[] = {
        {99999, "Log Size: 99999 Bytes", QColor(0, 255, 0), true},
        {100000, "Log Size: 0.10 Mb", QColor(0, 255, 0), true},
        {2500000, "Log Size: 2.50 Mb", QColor(255, 255, 0), false},
        {4000000, "Log Size: 4.00 Mb", QColor(255, 99, 71), false},
    };
    for (const auto& c : cases) {
        m_log.ClearLog();
        // Twelve bytes of document start, size - 13 letters and one brace add up to the size
        // wanted: 12 + 99986 + 1 = 99999.
        m_log.AppendFragment(QString(c.size - 13, 'x') + "}");   // the document start keeps 12 bytes
        ASSERT_EQ(m_log.size(), c.size);
        // The limit of 99 keeps the purge out of the way, since the default of 4 is reached in the
        // last case.
        const StatusPaneLook look = LogSizePane(99);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.background, c.background);
        EXPECT_EQ(look.tooltip.has_value(), c.tooltipSet);
        EXPECT_EQ(look.textColor, QColor(18, 0, 0));
    }

    m_log.ClearLog();
    // One byte over a million, so a limit of 1 must empty the log before the pane is drawn.
    m_log.AppendFragment(QString(1000001 - 13, 'x') + "}");
    ASSERT_EQ(m_log.size(), 1000001);
    const StatusPaneLook purged = LogSizePane(1);
    EXPECT_EQ(m_log.size(), 0);
    EXPECT_EQ(purged.text, "Log Size: 0 Bytes");
}

TEST_F(LogFileTest, LoggingPaneAndTooltips)
{
    EXPECT_EQ(LoggingPaneLook(m_log).text, "  LOG");
    EXPECT_EQ(LoggingPaneLook(m_log).tooltip, QString("Double-click here to start logging"));
    EXPECT_EQ(LogCheckBoxTooltip(m_log, false), "Click here to start logging.");
    m_log.ToggleLogging();
    EXPECT_EQ(LoggingPaneLook(m_log).background, QColor(0, 0, 255));
    EXPECT_EQ(LoggingPaneLook(m_log).textColor, QColor(255, 255, 255));
    EXPECT_EQ(LoggingPaneLook(m_log).tooltip, QString("Double-click here to stop logging"));
    EXPECT_EQ(LogCheckBoxTooltip(m_log, true), "Click here to stop logging.");
    m_log.setFileName("");
    // The same false gave the invitation to start logging further up; an empty name takes
    // precedence over it.
    EXPECT_EQ(LogCheckBoxTooltip(m_log, false), "You must provide a log file path to open the log.");
}

TEST(LogFileBrowse, StartName)
{
    // An empty box gives the default name in the given folder, a bare name gets that folder and
    // loses its extension, and anything with a path comes back unchanged.
    const struct { const char* box; const char* expected; } cases[] = {
        {"", "/opt/korvex/KVXLog.rtf"},
        {"mylog.rtf", "/opt/korvex/mylog"},
        {"/var/log/", "/var/log/"},
        {"/home/u/log.rtf", "/home/u/log.rtf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogFile::BrowseStartName(c.box, "/opt/korvex/"), c.expected) << c.box;
}

TEST_F(LogFileTest, ShowLogMissingFile)
{
    m_log.setFileName(m_dir.filePath("absent.rtf"));
    m_log.ShowLog();
    ASSERT_EQ(m_shown.size(), 1);
    EXPECT_EQ(m_shown[0].text, "Could not open the log file. The log file could not be found.");
    // With the folder missing as well, the message names the path rather than the file.
    m_log.setFileName(m_dir.filePath("nodir/absent.rtf"));
    m_log.ShowLog();
    EXPECT_EQ(m_shown.last().text,
              "Could not open the log file. The path to the file could not be found.");
}

// A writer killed at any moment leaves one readable document behind.
TEST_F(LogFileTest, WholeDocumentAfterWriterIsKilled)
{
    // All rounds use the same file, so each writer has to open and continue what a killed one left
    // behind.
    for (int round = 0; round < 5; ++round) {
        const pid_t child = InstanceInChild(m_path, [round](LogFile& log) {
            for (int i = 0; i < 200000; ++i)
                log.AppendFragment(QString("{row %1 of round %2} \\par }").arg(i).arg(round));
        });
        ASSERT_GE(child, 0);
        // Kill it somewhere in the middle of its writing, however loaded the machine is.
        const qint64 grownBy = 2000 + round * 3000;
        const qint64 before = QFileInfo(m_path).size();
        // A new QFileInfo each time avoids a cached size. The loop waits for growth instead of a
        // fixed time, and gives up after 5000 polls of at least a millisecond so that a stuck
        // writer cannot hang the test.
        for (int wait = 0; wait < 5000 && QFileInfo(m_path).size() < before + grownBy; ++wait)
            usleep(1000);
        kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child makes sure it has stopped writing before the file is read.
        waitpid(child, &status, 0);
        const QByteArray bytes = Contents();
        ASSERT_EQ(RtfDocumentProblem(bytes), "") << "round " << round;
    }
    bool ran = false;
    const QString text = UnrtfText(m_path, &ran);
    ASSERT_TRUE(ran) << "unrtf is needed (scripts/setup.sh installs it)";
    EXPECT_TRUE(text.contains("row 0 of round 0"));
    EXPECT_TRUE(text.contains("row 0 of round 4"));
}

// Two instances log into one file at the same moment: every row of both is there
// and the file stays one document.
TEST_F(LogFileTest, TwoProcessesOnOneLogKeepEveryRowOfBoth)
{
    constexpr int kRows = 10000;
    // The pipe is the starting gate: both children block in read until the parent writes two
    // bytes, one for each.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // With its own copy of the write end open, a child would wait forever for a byte if
            // the parent ended early; this way read returns 0 and it leaves with status 2.
            close(go[1]);
            // On a core each where there are two, so that their writes meet.
            cpu_set_t cpu;
            CPU_ZERO(&cpu);
            // The remainder puts both on core 0 where there is only one, instead of asking for a
            // core that does not exist.
            CPU_SET(w % std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)), &cpu);
            sched_setaffinity(0, sizeof cpu, &cpu);
            char c;
            if (read(go[0], &c, 1) != 1)
                _exit(2);
            LogFile log;
            // A child works on a copy of the fixture, so nothing it adds to m_shown would reach
            // the parent. It counts its errors and passes the result on through its exit status.
            int errors = 0;
            log.setErrorSink([&](const QString&, const QString&) { ++errors; });
            log.setFileName(m_path);
            log.OpenLogAtStartup(true);
            for (int i = 0; i < kRows; ++i)
                log.AppendFragment(QString("{writer %1 row %2} \\par }").arg(w).arg(i));
            _exit(errors == 0 ? 0 : 1);
        }
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "go", 2), 2);   // both start together
    close(go[1]);
    for (pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QByteArray bytes = Contents();
    ASSERT_EQ(RtfDocumentProblem(bytes), "");
    EXPECT_TRUE(bytes.startsWith("{\\rtf1 \\par "));
    // A second document start would mean that one writer took the file for empty after the other
    // had begun.
    EXPECT_EQ(bytes.count("{\\rtf1"), 1);
    int missing = 0;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kRows; ++i)
            missing += bytes.contains(QString("{writer %1 row %2} \\par ").arg(w).arg(i).toLatin1()) ? 0 : 1;
    EXPECT_EQ(missing, 0);
}

// Another instance in the middle of its write (it has found the end and not yet
// written) holds the log: a write of ours waits for it instead of writing over it.
TEST_F(LogFileTest, AWriteWaitsForAnotherInstanceMidWrite)
{
    WriteFile("{\\rtf1 \\par {old} \\par }");
    const int other = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    // The place is fixed before the child starts, as a writer would have found it: the old
    // document is 24 bytes long, so its brace lies at 23.
    const off_t brace = lseek(other, 0, SEEK_END) - 1;
    const pid_t child = InstanceInChild(m_path, [](LogFile& log) { log.AppendFragment("{ours} \\par }"); });
    ASSERT_GE(child, 0);
    usleep(300000);   // time enough to write, had it not waited
    const QByteArray theirs = "{theirs} \\par }";
    // Written over the old brace. Had the child not waited, its stamp would begin at this same
    // place and be overwritten here.
    ASSERT_EQ(pwrite(other, theirs.constData(), size_t(theirs.size()), brace), theirs.size());
    // The unlock must be explicit. The child inherited a copy of this descriptor through fork, and
    // the lock belongs to the open file they share, so closing it here alone would leave the log
    // locked.
    flock(other, LOCK_UN);
    close(other);
    int status = 0;
    waitpid(child, &status, 0);
    const QByteArray bytes = Contents();
    EXPECT_EQ(RtfDocumentProblem(bytes), "");
    EXPECT_TRUE(bytes.startsWith("{\\rtf1 \\par {old} \\par {theirs} \\par  \\par ")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith("{ours} \\par }")) << bytes.constData();
}

// A log deleted or moved away while open: later rows go to a new file under the
// log's name, and the size pane shows the file that is there.
TEST_F(LogFileTest, ALogDeletedOrMovedAwayIsFollowedByItsName)
{
    const struct { const char* what; bool move; } cases[] = {{"deleted", false}, {"moved", true}};
    for (const auto& c : cases) {
        m_log.setFileName(m_path);
        m_log.OpenLogAtStartup(true);
        m_log.AppendFragment("{before} \\par }");
        if (c.move)
            ASSERT_TRUE(QFile::rename(m_path, m_path + ".old"));
        else
            ASSERT_TRUE(QFile::remove(m_path));
        // The open file still exists under no name or another one; the pane goes by the name,
        // where there is nothing now.
        EXPECT_EQ(LogSizePane().text, "Log closed.") << c.what;
        m_log.AppendFragment("{after} \\par }");
        const QByteArray bytes = Contents();
        EXPECT_TRUE(bytes.startsWith("{\\rtf1 \\par {after} \\par }")) << c.what << ": " << bytes.constData();
        EXPECT_EQ(RtfDocumentProblem(bytes), "") << c.what;
        EXPECT_EQ(LogSizePane().text, LogFile::SizeText(double(bytes.size()))) << c.what;
        if (c.move) {
            QFile old(m_path + ".old");
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            // The moved file must not get the later row, although it is the one the log had open.
            EXPECT_FALSE(old.readAll().contains("{after}"));
        }
        // The second case needs an empty place, or it would go on in the file the first one left.
        ASSERT_TRUE(QFile::remove(m_path));
    }
    EXPECT_TRUE(m_shown.isEmpty());
}

// Rows written as one batch check the name once, before the first of them: a log
// deleted or moved away between two batches gets the whole next batch at its name.
TEST_F(LogFileTest, ABatchFollowsTheLogToItsNameBeforeItsFirstRow)
{
    const struct { const char* what; bool move; } cases[] = {{"deleted", false}, {"moved", true}};
    for (const auto& c : cases) {
        m_log.setFileName(m_path);
        m_log.OpenLogAtStartup(true);
        m_log.BeginBatch();
        m_log.AppendFragment("{before} \\par }");
        m_log.EndBatch();
        if (c.move)
            ASSERT_TRUE(QFile::rename(m_path, m_path + ".old"));
        else
            ASSERT_TRUE(QFile::remove(m_path));
        m_log.BeginBatch();
        m_log.AppendFragment("{after} \\par }");
        m_log.AppendFragment("{more} \\par }");
        m_log.EndBatch();
        EXPECT_EQ(Contents(), "{\\rtf1 \\par {after} \\par {more} \\par }") << c.what;
        ASSERT_TRUE(QFile::remove(m_path));
        QFile::remove(m_path + ".old");
    }
    EXPECT_TRUE(m_shown.isEmpty());
}

// A full disk names the file and the system's reason below the first line, and the
// log stays one document.
TEST_F(LogFileTest, AFullDiskSaysWhichFileAndWhy)
{
    const QString disk = m_dir.filePath("disk");
    // Where the small disk cannot be set up the test is skipped with the reason, not failed.
    const SmallDisk small(disk, 64);
    if (!small.ok())
        GTEST_SKIP() << small.why().toStdString();

    const QString path = disk + "/KVXlog.rtf";
    m_log.setFileName(path);
    m_log.OpenLogAtStartup(true);
    m_log.AppendFragment("{kept} \\par }");
    small.Fill();
    // A full disk may still have room in the last block of the log, where a short row would fit,
    // so this one is 16 KiB long.
    m_log.AppendFragment("{" + QString(16384, 'y') + "} \\par }");
    ASSERT_EQ(m_shown.size(), 1);
    EXPECT_EQ(m_shown[0].caption, "Log Error");
    // 28 is ENOSPC on Linux, and the second line carries the system's text for it.
    EXPECT_EQ(m_shown[0].text, "Could not write to the log file. Error Message - 28.\n" + path +
                                   ": No space left on device");
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The failed row must not cost the document its closing brace, even if part of the row had
    // been written over it.
    EXPECT_EQ(RtfDocumentProblem(bytes), "");
    EXPECT_TRUE(bytes.contains("{kept}"));
}

TEST(LogFileMend, FragmentsThatWouldBreakTheDocument)
{
    // The last brace of a fragment closes the document and not a group, so four open groups get
    // four more braces before it. A closing brace without a partner is escaped, escaped braces are
    // not counted, a missing final brace is added, and a trailing backslash is dropped because it
    // would escape that brace.
    const struct { const char* in; const char* out; } cases[] = {
        {"{Ping canceled} \\par }", "{Ping canceled} \\par }"},
        {"{{{{ open \\par }", "{{{{ open \\par }}}}}"},
        {"} } early \\par }", "\\} \\} early \\par }"},
        {"no brace at all", "no brace at all}"},
        {"ends in a backslash \\", "ends in a backslash }"},
        {"{\\} escaped \\{} \\par }", "{\\} escaped \\{} \\par }"},
        {"", "}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogFile::MendFragment(c.in), QByteArray(c.out)) << c.in;
}
