// Export and import of the whole settings store through the real main window.
#include "FrameTestSupport.h"
#include "OptionPaneTestSupport.h"

#include "probes/CommandIds.h"
#include "shell/profiles/CHostViewPane.h"
#include "shell/profiles/CViewListCtrl.h"
#include "shell/profiles/CProfileListModel.h"
#include "settings/ExportFile.h"
#include "settings/ProfileStore.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/KvoMFCToolBar.h"
#include "shell/FriendlyStatusbar.h"
#include "scans/CISPinger.h"
#include "support/WaitUntil.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/KvoPingOptionsPaneDialog.h"
#include "shell/OptionPaneFactories.h"
#include "shell/OptionPaneIds.h"
#include "support/ModalDriver.h"
#include "support/QStringPrinter.h"
#include "support/ReadOnlyPath.h"

#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QCryptographicHash>
#include <QTemporaryDir>

namespace {

// The slash belongs to the name of this one section; nested sections are written with a backslash,
// as in SeqScan\Lab. In it a value's name is the profile's name and its text is the host.
const QString kProfiles = QStringLiteral("Host Names/IP Addresses");

// Fixture for tests that export the settings, disturb the store, the window or the export file,
// and then import. The export folder outlives a frame, so a test can close one frame and let the
// next one find the file.
class SettingsTransferTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A leftover export would change the outcome: the import would be enabled and the export
        // would first ask whether to delete the old file.
        QDir(ExportDirectory()).removeRecursively();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        QDir(ExportDirectory()).removeRecursively();
    }

    // Builds a frame with the real option panes and profile pane, which Pane() and
    // OptionPaneDialogs() rely on. The helpers work on the frame made last, so values a frame
    // should load at its start go into m_store before this call, and Make() is needed again after
    // m_frames.clear().
    CMainFrame* Make()
    {
        CMainFrame::PaneFactories panes;
        AddOptionPaneFactories(panes);
        panes.profileManager = [](CMainFrame& frame) -> QWidget* { return new CHostViewPane(frame); };
        m_frame = MakeActiveFrame(std::move(panes));
        return m_frame;
    }
    CHostViewPane* Pane() const { return qobject_cast<CHostViewPane*>(m_frame->ProfileManagerDock()->widget()); }
    // Profiles as "name=host" in the order of the model, so comparing two lists checks the order
    // too. A name may hold an equals sign itself: x=y with host h3 gives "x=y=h3", so compare
    // whole rows and don't split them.
    QStringList Rows() const
    {
        QStringList rows;
        for (const Profile& p : Pane()->Model().Rows())
            rows << p.m_name + "=" + p.m_host;
        return rows;
    }
    static QString ExportPath() { return ExportFilePath(ExportDirectory()); }
    // Puts bytes in place of the export without going through WriteExportFile, so they need no
    // valid header. The file closes at the end of this function, before an import reads it. A
    // failed ASSERT here leaves this helper, not the calling test.
    static void WriteExportBytes(const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(ExportDirectory()));
        QFile file(ExportPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, the same as an empty one, so compare the result
    // with content that is not empty or assert that first.
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    CKvoOtherOptionsPaneDialog* Other() const { return m_frame->OptionPaneDialogs().m_other; }
    CKvoMFCToolBar* Bar(const QString& name) const { return ToolbarNamed(*m_frame, name); }
    // Every value of the store, section by section, for comparing whole stores.
    QStringList Everything(const QStringList& skip = {}) const
    {
        QStringList all;
        // A std::function, because the lambda has to call itself for the sections below.
        std::function<void(const QString&)> walk = [&](const QString& section) {
            // Skipping a section also skips everything below it, since the walk returns before it
            // reaches the subsections.
            if (skip.contains(section))
                return;
            // Each value is listed by its text reading followed by its binary reading in hex, so a
            // change in either shows up in the comparison.
            for (const QString& name : m_store->ValueNames(section))
                all << section + " | " + name + " = " + m_store->ReadText(section, name)
                           + QString::fromLatin1(m_store->ReadBinary(section, name).toHex());
            // Full paths are built on the way down: SeqScan and its child Lab give SeqScan\Lab,
            // while top sections get no leading backslash.
            for (const QString& sub : m_store->SubSections(section))
                walk(section.isEmpty() ? sub : section + "\\" + sub);
        };
        walk(QString());
        return all;
    }

    CMainFrame* m_frame = nullptr;
};

// Names that a store of name=value lines under backslash-separated sections could mangle: both
// slashes, a percent sign, an equals sign, a letter outside ASCII and a name of 150 characters.
// The round trip has to bring them back unchanged.
const QList<Profile> kAwkward = {
    {"a/b", "10.0.0.1"}, {"c\\d", "h1"}, {"50%", "h2"}, {"x=y", "h3"},
    {QString::fromUtf8("é"), QString::fromUtf8("hôte")}, {QString(150, 'p'), "long.example"},
};

} // namespace

// Exports a prepared state, changes the options, profiles, scan lists, toolbar and latency window,
// then imports in the same frame. Both the store and what the window shows must return to the
// state at the export.
TEST_F(SettingsTransferTest, RoundTripBringsBackEverythingWithoutARestart)
{
    // Written before Make(), so the frame loads them as its profile rows.
    for (const Profile& p : kAwkward)
        m_store->WriteText(kProfiles, p.m_name, p.m_host);
    // The scan lists' own sections travel as store data.
    m_store->WriteText("ListScan\\Hosts", "127.0.0.1", "127.0.0.1");
    m_store->WriteText("ListScan\\Hosts", "a/b.example", "a/b.example");
    m_store->WriteText("SeqScan", "Lab", "Lab");
    m_store->WriteText("SeqScan\\Lab", "START1", "198");
    m_store->WriteText("SeqScan\\Lab", "END4", "20");
    ASSERT_TRUE(Make());
    CKvoPingOptionsPaneDialog* ping = m_frame->OptionPaneDialogs().m_ping;
    // Changes of this session that only the close would save.
    TypeOver(ping->Control(kIdcPackets), "42");
    Bar("LogToolbar")->hide();
    const LatencyWindow latency {LatencyWindow::Kind::Seconds, 90};
    ChooseLatencyWindow(*m_frame->Latency(), latency);
    const QStringList exportedRows = Rows();

    // The commands open modal message boxes; the driver answers them and records title and text,
    // so it has to exist before the first command runs.
    ModalDriver driver;
    ASSERT_TRUE(m_frame->Commands().Execute(ID_EXPORT_SETTINGS));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Export Settings Success");
    EXPECT_EQ(driver.seen()[0].text,
              "Korvex's settings exported successfully. You should backup the export file, 'KorvexExport.kvx', "
              "located in the Korvex home directory  [" + ExportDirectory() + "], if you wish to use it in the future.");
    EXPECT_TRUE(QFile::exists(ExportPath()));
    // Taken after the export, because the export also brings this session's unsaved changes into
    // the store. A snapshot from before it would lack the 42 packets that the import brings back.
    const QStringList exported = Everything();
    EXPECT_TRUE(m_frame->Commands().State(ID_IMPORT_SETTINGS).enabled);

    // Everything changes after the export.
    TypeOver(ping->Control(kIdcPackets), "7");
    // Name and host match a stored profile, and for such a pair the add command deletes. With the
    // name "new" further down the same command adds.
    m_frame->ProfileNameBox()->setText("a/b");
    m_frame->HostEdit()->setText("10.0.0.1");
    Other()->SetChecked(kIdcWarnCurrent, false);
    ASSERT_TRUE(m_frame->Commands().Execute(ID_ADD_PROFILE));  // deletes a/b
    m_frame->ProfileNameBox()->setText("new");
    ASSERT_TRUE(m_frame->Commands().Execute(ID_ADD_PROFILE));
    // One section goes and one value is added, so the import must restore what is missing and also
    // remove what the export does not hold. Merging the file into the store would leave "added"
    // behind.
    m_store->DeleteSection("SeqScan\\Lab");
    m_store->WriteText("ListScan\\Hosts", "added", "added");
    Bar("LogToolbar")->show();
    ChooseLatencyWindow(*m_frame->Latency(), {LatencyWindow::Kind::Requests, 500});
    // Makes sure the rows really differ now; otherwise the comparison after the import would prove
    // nothing.
    EXPECT_NE(Rows(), exportedRows);

    int reloads = 0;
    // The step runs inside the import, so its check sees the state at that moment: the option must
    // have gone from 7 back to 42 already. The counter shows that the step ran exactly once.
    m_frame->AddImportReloadStep([&] {
        ++reloads;
        // The options are in place before the lists reload.
        EXPECT_EQ(m_frame->OptionState().Snapshot().m_packets, 42);
    });
    // Forgets the export's message, so the count below covers the import alone.
    driver.clear();
    ASSERT_TRUE(m_frame->Commands().Execute(ID_IMPORT_SETTINGS));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Import Settings");
    EXPECT_EQ(driver.seen()[0].text, "Settings were successfully imported.");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(Everything(), exported);
    // The text box, the option state and the store are checked separately, since a correct store
    // does not prove that the open window took the values over.
    EXPECT_EQ(ping->BoxText(kIdcPackets), "42");
    EXPECT_EQ(m_frame->OptionState().Snapshot().m_packets, 42);
    EXPECT_TRUE(Other()->IsChecked(kIdcWarnCurrent));
    EXPECT_EQ(Rows(), exportedRows);
    EXPECT_TRUE(Bar("LogToolbar")->isHidden());
    EXPECT_EQ(m_frame->Latency()->Window(), latency);
    // The pane and the session's ping history each have a window setting, and the import has to
    // reach both.
    EXPECT_EQ(m_frame->Session().PingLatency().Window(), latency);
}

// The planted text is no valid export, yet the question still comes: it depends on a file being
// there, not on its content.
TEST_F(SettingsTransferTest, CancelKeepsTheOldExportByteForByte)
{
    ASSERT_TRUE(Make());
    WriteExportBytes("an older export");

    ModalDriver driver(ModalDriver::Reject);
    ASSERT_TRUE(m_frame->Commands().Execute(ID_EXPORT_SETTINGS));
    // A single dialog means that after the "no" neither a success nor an error message follows.
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Export File Delete Warning");
    EXPECT_EQ(driver.seen()[0].text, "A current export file exists. Are you sure you want to delete it and "
                                     "continue creating a new export file?");
    EXPECT_EQ(Read(ExportPath()), "an older export");
}

// The question is answered with yes and the write then fails. The old file must survive even so,
// which means it may not be deleted before the new export is complete.
TEST_F(SettingsTransferTest, AnUnwritableFolderKeepsTheOldExportAndSaysSo)
{
    ASSERT_TRUE(Make());
    WriteExportBytes("an older export");
    ReadOnlyPath readOnly(ExportDirectory());
    if (!readOnly.ok())
        GTEST_SKIP() << "the folder cannot be made read-only here";

    ModalDriver driver(ModalDriver::Accept);
    ASSERT_TRUE(m_frame->Commands().Execute(ID_EXPORT_SETTINGS));
    // The first dialog is the question about deleting the old export, the second the error.
    ASSERT_EQ(driver.seen().size(), 2);
    EXPECT_EQ(driver.seen()[1].title, "Export Error");
    EXPECT_TRUE(driver.seen()[1].text.startsWith("Save settings failed with error code ")) << driver.seen()[1].text.toStdString();
    EXPECT_EQ(Read(ExportPath()), "an older export");
}

// Takes one good export and derives broken files from it, then imports each into a fresh frame. A
// refused import must leave the store, the profile rows and even an unsaved entry in a box as they
// were.
TEST_F(SettingsTransferTest, AFileThatIsNoWholeExportChangesNothing)
{
    m_store->WriteText(kProfiles, "keep", "me");
    ASSERT_TRUE(Make());
    ModalDriver driver;
    ASSERT_TRUE(m_frame->Commands().Execute(ID_EXPORT_SETTINGS));
    const QByteArray good = Read(ExportPath());
    ASSERT_FALSE(good.isEmpty());
    m_frame->close();
    m_frames.clear();

    // Each case fails a different check. Cutting 40 bytes leaves less than the header's size
    // promises; the foreign file has no header at all; "KEEP" is as long as "keep", so the size
    // still fits and the hash does not; the added newlines alone are as long as the bound, so with
    // the export before them the file exceeds it.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"truncated", good.left(good.size() - 40), "The file is incomplete: it ends before the settings do."},
        {"foreign", "[Options]\nPackets=int:3\n", "The file is not an export of Korvex's settings."},
        {"damaged", QByteArray(good).replace("keep", "KEEP"),
         "The file is damaged: it no longer holds the settings that were exported."},
        {"over-long", good + QByteArray(kMaxExportFileSize, '\n'),
         "The file is larger than any export of Korvex's settings (4 MB)."},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Make());
        // Typed but not saved: an import that reloaded the options before checking the file would
        // lose this 11.
        TypeOver(m_frame->OptionPaneDialogs().m_ping->Control(kIdcPackets), "11");
        const QByteArray storeBefore = m_store->Contents().value_or("none");
        const QStringList rowsBefore = Rows();
        WriteExportBytes(c.bytes);
        driver.clear();
        ASSERT_TRUE(m_frame->Commands().Execute(ID_IMPORT_SETTINGS)) << c.what;
        ASSERT_EQ(driver.seen().size(), 1) << c.what;
        EXPECT_EQ(driver.seen()[0].title, "Import Error") << c.what;
        EXPECT_TRUE(driver.seen()[0].text.startsWith("Import: Restore failed with error code ")) << c.what;
        // The reason is compared as the end of the text, so the error number in between may differ
        // from case to case.
        EXPECT_TRUE(driver.seen()[0].text.endsWith(c.reason)) << driver.seen()[0].text.toStdString();
        EXPECT_EQ(m_store->Contents().value_or("none"), storeBefore) << c.what;
        EXPECT_EQ(Rows(), rowsBefore) << c.what;
        EXPECT_EQ(m_frame->OptionPaneDialogs().m_ping->BoxText(kIdcPackets), "11") << c.what;
        m_frames.clear();
    }
}

// Follows the import button and both tooltips from a folder without an export to one with it.
TEST_F(SettingsTransferTest, WithoutAnExportFileImportIsDisabledAndNamesTheFolder)
{
    ASSERT_TRUE(Make());
    // The button and the tooltips are looked at after a refresh, here and again after the export
    // below.
    m_frame->RefreshCommandStates();
    QPushButton* import = qobject_cast<QPushButton*>(Other()->Control(kIdcImportSettings));
    EXPECT_FALSE(import->isEnabled());
    EXPECT_EQ(Other()->ToolTipText(kIdcImportSettings),
              "There is no import file KorvexExport.kvx\n in the Korvex home directory...\n" + ExportDirectory());
    EXPECT_EQ(Other()->ToolTipText(kIdcExportSettings),
              "Export Korvex's settings to the file KorvexExport.kvx.\nThis file will be placed in the Korvex home "
              "directory...\n" + ExportDirectory());
    // The command itself says where it looked.
    ModalDriver driver;
    // Called directly, not through the command, whose button is disabled while there is no file.
    m_frame->ImportSettings();
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Import Error");
    EXPECT_EQ(driver.seen()[0].text, "The import file \"KorvexExport.kvx\" could notbe found in the Korvex home "
                                     "directory [" + ExportDirectory() + "].");

    ASSERT_TRUE(m_frame->Commands().Execute(ID_EXPORT_SETTINGS));
    m_frame->RefreshCommandStates();
    EXPECT_TRUE(import->isEnabled());
    EXPECT_EQ(Other()->ToolTipText(kIdcImportSettings), "Import Korvex's settings.");
    // With a file in place the next export would replace it, so the export button's tooltip
    // changes as well.
    EXPECT_TRUE(Other()->ToolTipText(kIdcExportSettings).startsWith("Delete the current export file"));
}

// Rewrites a real export under another version number and imports it. Profiles must come from the
// file, while the toolbars and both stored layouts must be the defaults.
TEST_F(SettingsTransferTest, AnExportOfAnotherVersionBringsItsSettingsButNotItsLayout)
{
    ASSERT_TRUE(Make());
    ModalDriver driver;
    Bar("ScanToolbar")->hide();
    ASSERT_TRUE(m_frame->Commands().Execute(ID_EXPORT_SETTINGS));
    m_frame->close();
    m_frames.clear();

    // The same export as another version would have written it.
    SettingsStore other(QDir::temp().filePath("korvex-other-version.ini"));
    // A second store, in a scratch file, serves to edit the exported settings; WriteExportFile
    // then wraps them again with a header that fits the changed content.
    ASSERT_TRUE(other.ReplaceContents(*ReadExportFile(ExportPath())));
    other.WriteText("Version", "ProductVersion", "1.5.0.0");
    other.WriteText(kProfiles, "from", "elsewhere");
    // WriteExportFile returns something that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(WriteExportFile(ExportPath(), *other.Contents()));
    QFile::remove(other.FilePath());

    ASSERT_TRUE(Make());
    // The first frame saved its layout when it closed, so the bar starts hidden here, just as the
    // export has it. Showing it next makes the two differ: if the bar is visible after the import,
    // the export's layout was not applied.
    ASSERT_TRUE(Bar("ScanToolbar")->isHidden());
    Bar("ScanToolbar")->show();
    driver.clear();
    ASSERT_TRUE(m_frame->Commands().Execute(ID_IMPORT_SETTINGS));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].text, "Settings were successfully imported.");
    EXPECT_EQ(Rows(), QStringList{"from=elsewhere"});
    EXPECT_FALSE(Bar("ScanToolbar")->isHidden());
    EXPECT_EQ(m_store->ReadText("Version", "ProductVersion"), "2.0.0.0");
    EXPECT_EQ(ReadWindowLayout(*m_store, "Workspace"), m_frame->DefaultLayout());
    EXPECT_EQ(ReadWindowLayout(*m_store, "GUIRecovery"), m_frame->DefaultLayout());
}

// While the monitor or a run uses its target, the import is refused: no field may
// show a target other than the one in use.
TEST_F(SettingsTransferTest, ImportIsRefusedWhileTheMonitorRuns)
{
    m_store->WriteText("Options", "ISPAddress", "127.0.0.1");
    ASSERT_TRUE(Make());
    ModalDriver driver;
    ASSERT_TRUE(m_frame->Commands().Execute(ID_EXPORT_SETTINGS));
    m_store->WriteText("Options", "ISPAddress", "127.0.0.2");
    ASSERT_TRUE(QDir().mkpath(ExportDirectory()));
    const QStringList before = Everything();
    ASSERT_TRUE(m_frame->Commands().Execute(ID_ISPINGER));
    ASSERT_TRUE(m_frame->ISPinger().Active());
    driver.clear();
    // Goes straight to the import, so the refusal tested is the one inside it and does not depend
    // on the command's state.
    m_frame->ImportSettings();
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Import Error");
    EXPECT_EQ(driver.seen()[0].text, "Settings cannot be imported while a ping, trace, lookup, scan or the "
                                     "ISPinger runs. Stop it and import again.");
    EXPECT_EQ(Everything(), before);
    // The same command that started the monitor stops it. The frame may stay busy for a while
    // after that, so the test waits up to 10 seconds for it to become idle.
    ASSERT_TRUE(m_frame->Commands().Execute(ID_ISPINGER));
    EXPECT_TRUE(WaitUntil([&] { return !m_frame->IsBusy(); }, 10000));
}

// The rows come back in their stored order: no sort arrow; the log stays open.
TEST_F(SettingsTransferTest, AfterAnImportTheHeaderShowsNoSortAndTheLogStaysOpen)
{
    // Stored as b before a, an order that sorting by name would change.
    m_store->WriteText(kProfiles, "b", "h1");
    m_store->WriteText(kProfiles, "a", "h2");
    QTemporaryDir logDir;
    m_store->WriteText("Options", "Log String", logDir.filePath("k.rtf"));
    // With this flag and the path above, the frame opens the log at its start, and the export
    // carries both values.
    m_store->WriteInt("Options", "Log Check", 1);
    ASSERT_TRUE(Make());
    ASSERT_TRUE(m_frame->Log().isOpen());
    ModalDriver driver;
    ASSERT_TRUE(m_frame->Commands().Execute(ID_EXPORT_SETTINGS));
    QHeaderView* header = Pane()->List()->header();
    // Clicks five pixels into the first column's header, which sorts by that column. The check
    // after it makes sure there is a sort for the import to clear.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 5, 5));
    ASSERT_EQ(header->sortIndicatorSection(), 0);
    ASSERT_TRUE(m_frame->Commands().Execute(ID_IMPORT_SETTINGS));
    EXPECT_NE(header->sortIndicatorSection(), 0);
    EXPECT_EQ(Pane()->Model().ColumnSortState(0), CProfileListModel::SortState::None);
    EXPECT_TRUE(m_frame->Log().loggingOn());
    EXPECT_TRUE(m_frame->Log().isOpen());
    EXPECT_NE(m_frame->StatusBar()->PaneText(ID_PANE_LOG_SIZE), "Log closed.");
}

// Values that the program would only clamp as it reads them are corrected as they
// come in: the store holds none of them afterwards, and Results says which.
TEST_F(SettingsTransferTest, ImportCorrectsValuesOutOfRangeAndSaysWhich)
{
    const QString otherPath = QDir::temp().filePath("korvex-garbage-export.ini");
    {
        SettingsStore other(otherPath);
        other.WriteInt("Options", "Packets", 0);
        other.WriteInt("Options", "PurgeStatus", 9);
        // In range, so it must arrive as 7 and must not appear in the message. The message
        // therefore counts 8 corrections although more values are written here.
        other.WriteInt("Options", "Timeout", 7);  // fine as it is
        other.WriteInt("ISPinger Alerts", "DownAfter", 0);
        other.WriteInt("ISPinger Alerts", "UpAfter", -7);
        // Too large for a 32-bit integer, so it is written as text; "abc" below is no number at
        // all. Both must still end up as integers.
        other.WriteText("ISPinger Alerts", "Window", "99999999999");
        other.WriteText("ISPinger Alerts", "LatencyMs", "abc");
        other.WriteInt("Latency", "Window Kind", 0);
        other.WriteInt("Latency", "Window Size", -5);
        other.WriteText("Options", "SeqScanStart1", "0300");  // shown, it would first show two errors
        other.WriteText(kProfiles, "kept", "as it is");
        // The header and hash fit these settings, so the file passes as intact and the correction
        // of single values is what gets tested.
        ASSERT_FALSE(WriteExportFile(ExportPath(), *other.Contents()));
    }
    QFile::remove(otherPath);
    ASSERT_TRUE(Make());
    ModalDriver driver;
    ASSERT_TRUE(m_frame->Commands().Execute(ID_IMPORT_SETTINGS));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Import Settings");
    EXPECT_EQ(driver.seen()[0].text, "Settings were successfully imported.");

    // Numbers outside the range move to its nearer end: Packets 0 to 1, PurgeStatus 9 to 5, Window
    // Size -5 to 2.
    const struct { const char* section; const char* name; int value; } stored[] = {
        {"Options", "Packets", 1},           {"Options", "PurgeStatus", 5},      {"Options", "Timeout", 7},
        {"ISPinger Alerts", "DownAfter", 1}, {"ISPinger Alerts", "UpAfter", 1},  {"ISPinger Alerts", "Window", 10},
        {"ISPinger Alerts", "LatencyMs", 0}, {"Latency", "Window Size", 2},
    };
    for (const auto& v : stored) {
        // The kind is checked too, because a corrected value that arrived as text has to be stored
        // as an integer. The fallback of -1 matches none of the expected values, so a missing
        // entry fails.
        EXPECT_EQ(m_store->Kind(v.section, v.name), SettingsStore::ValueKind::Integer) << v.name;
        EXPECT_EQ(m_store->ReadInt(v.section, v.name, -1), v.value) << v.name;
    }
    EXPECT_EQ(m_store->ReadText(kProfiles, "kept"), "as it is");
    EXPECT_EQ(m_store->ReadText("Options", "SeqScanStart1"), "30");
    // Searches the raw bytes of the store, so an old value left under any section or name would be
    // found.
    const QByteArray file = m_store->Contents().value_or("");
    EXPECT_FALSE(file.contains("99999999999") || file.contains("abc") || file.contains("-7")) << file.toStdString();

    const QString line = "Import corrected 8 values out of range: Options\\Packets 0 -> 1, Options\\PurgeStatus "
                         "9 -> 5, ISPinger Alerts\\DownAfter 0 -> 1, ISPinger Alerts\\UpAfter -7 -> 1, ISPinger "
                         "Alerts\\Window 99999999999 -> 10, ISPinger Alerts\\LatencyMs abc -> 0, Latency\\Window "
                         "Size -5 -> 2, Options\\SeqScanStart1 0300 -> 30";
    const QString results = ResultsText(*m_frame);
    ASSERT_TRUE(results.contains(line)) << results.toStdString();
    CRichEditControl50W* control = m_frame->ResultsPane()->control();
    const qint64 at = results.indexOf(line);
    // Five characters in is the "t" of "Import", inside the message itself, so the format found
    // there is the message's own and must be red.
    const int format = control->Document().formatAt(at + 5);
    ASSERT_GE(format, 0);
    EXPECT_EQ(control->Document().tables().formatAt(uint32_t(format)).color, RtfColor(255, 0, 0));

    // What the store holds now, exported and imported again, has nothing to correct.
    ASSERT_TRUE(m_frame->Commands().Execute(ID_EXPORT_SETTINGS));
    ASSERT_TRUE(m_frame->Commands().Execute(ID_IMPORT_SETTINGS));
    // Still one message, the one from the first import: the second found the corrected values in
    // range.
    EXPECT_EQ(ResultsText(*m_frame).count("Import corrected"), 1);
}

// An export file with an intact header whose settings pass the bound is refused
// before it is read whole, and the store stays; settings above it are not exported.
TEST_F(SettingsTransferTest, SettingsAboveTheSizeBoundAreNeitherImportedNorExported)
{
    m_store->WriteText(kProfiles, "keep", "me");
    ASSERT_TRUE(Make());
    // Lines as long as a value may be, of a section nobody reads.
    QByteArray settings = "[Filler]\n";
    // Stops at the first line that takes the size past the bound, so the excess is at most one
    // line of about 7000 bytes.
    for (int i = 0; settings.size() <= kMaxExportFileSize; ++i)
        settings += "k" + QByteArray::number(i) + "=text:" + QByteArray(7000, 'x') + "\n";
    // Size and hash are correct for the settings, so the file counts as neither incomplete nor
    // damaged and its length is the one reason left to refuse it.
    const QByteArray header = "KorvexSettings 1\nsize " + QByteArray::number(settings.size()) + "\nsha256 " +
                              QCryptographicHash::hash(settings, QCryptographicHash::Sha256).toHex() + "\n\n";
    WriteExportBytes(header + settings);
    const QByteArray before = m_store->Contents().value_or("none");
    ModalDriver driver;
    ASSERT_TRUE(m_frame->Commands().Execute(ID_IMPORT_SETTINGS));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Import Error");
    EXPECT_EQ(driver.seen()[0].text, "Import: Restore failed with error code 27: The file is larger than any export "
                                     "of Korvex's settings (4 MB).");
    EXPECT_EQ(m_store->Contents().value_or("none"), before);
    EXPECT_EQ(Rows(), QStringList{"keep=me"});

    // Such a store (written by hand) is not exported either; the old export stays.
    ASSERT_TRUE(m_store->ReplaceContents(before + settings));
    driver.clear();
    ASSERT_TRUE(m_frame->Commands().Execute(ID_EXPORT_SETTINGS));
    // The oversized file from above still lies in the folder, so the question about deleting it
    // comes first and the error second.
    ASSERT_EQ(driver.seen().size(), 2);
    EXPECT_EQ(driver.seen()[1].title, "Export Error");
    EXPECT_EQ(driver.seen()[1].text,
              "Save settings failed with error code 27: The settings are larger than an import takes (4 MB).");
    // Despite the "yes" to deleting it, the earlier file is unchanged: the size is checked before
    // the old export is touched.
    EXPECT_EQ(Read(ExportPath()), header + settings);
}
