// ListScan and SeqScan in the real main window offscreen against loopback
// (127.0.0.0/8) and the local host name only: rows, command states, the start check,
// the heading and end lines, the log.
#include "ScansFrameTest.h"

#include "support/ModalDriver.h"
#include "support/RtfCheck.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Checks the scan commands and complete scan runs in the main window without leaving the local
// machine. A table of cases sets run flags by hand and compares the enabled state and caption of
// buttons and menu items. The other tests execute the real commands, wait until the window is idle
// and read the rows and lines written since the last mark. Runs that the start check turns down
// are followed through the message box, the status text and the focus, and the last test compares
// the log file with the results view.
class ScanRunsTest : public ScansFrameTest {};

// --- command states ----------------------------------------------------------------

struct ScanStateCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // Puts the run flags into the wanted state without starting a run, so no worker or socket is
    // involved.
    std::function<void(RunState&)> set;
    bool filled;   // the range fields and the address list hold something
    int id;
    bool enabled;
    // Compared in full, with the blanks that pad the button captions; the two Cancel captions are
    // padded differently.
    const char* caption;
};

// Kept apart from ScanRunsTest because a suite with parameters needs a fixture derived from
// WithParamInterface. Each row of the table gets a fixture of its own, so nothing carries over
// from one case to the next.
class ScanCommandStateTest : public ScansFrameTest, public ::testing::WithParamInterface<ScanStateCase> {};

TEST_P(ScanCommandStateTest, EnabledAndCaption)
{
    const ScanStateCase& c = GetParam();
    if (c.filled) {
        range("127", "1", "0", "1", "0", "2");
        addAddresses({"127.0.0.1"});
    }
    c.set(runs());
    ExpectCommandState(c.id, c.enabled, QString::fromUtf8(c.caption));
    // No run stands behind the flags, so they are cleared before the fixture is taken down with a
    // window that believes it is busy.
    ClearRunFlags();
}

using namespace RunFlags;

// Three rules are spelled out here. Missing input disables the button but not the menu item: with
// empty fields 403 is off and 11003 stays on. A scan's own command turns into Cancel and stays
// enabled even if its input has been emptied meanwhile. Any other foreground run in the table
// disables the scan commands and leaves their captions as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanCommandStateTest,
    ::testing::Values(
        ScanStateCase{"IdleSeqScan", Idle, true, 403, true, "      SeqScan      "},
        ScanStateCase{"IdleMenuSeqScan", Idle, true, 11003, true, "&SeqScan"},
        ScanStateCase{"IdleListScan", Idle, true, 404, true, "      ListScan      "},
        ScanStateCase{"IdleMenuListScan", Idle, true, 11004, true, "L&istScan"},
        ScanStateCase{"EmptyFieldDisablesSeqScanButton", Idle, false, 403, false, "      SeqScan      "},
        ScanStateCase{"EmptyFieldLeavesMenuItem", Idle, false, 11003, true, "&SeqScan"},
        ScanStateCase{"EmptyListDisablesListScanButton", Idle, false, 404, false, "      ListScan      "},
        ScanStateCase{"EmptyListLeavesMenuItem", Idle, false, 11004, true, "L&istScan"},
        ScanStateCase{"SeqScanCancel", SeqScan, true, 403, true, "       Cancel       "},
        ScanStateCase{"SeqScanCancelWithEmptyFields", SeqScan, false, 403, true, "       Cancel       "},
        ScanStateCase{"SeqScanMenuCancel", SeqScan, true, 11003, true, "Cancel SeqScan"},
        ScanStateCase{"SeqScanDisablesListScan", SeqScan, true, 404, false, "      ListScan      "},
        ScanStateCase{"SeqScanDisablesMenuListScan", SeqScan, true, 11004, false, "L&istScan"},
        ScanStateCase{"ListScanCancel", ListScan, true, 404, true, "      Cancel        "},
        ScanStateCase{"ListScanCancelWithEmptyList", ListScan, false, 404, true, "      Cancel        "},
        ScanStateCase{"ListScanMenuCancel", ListScan, true, 11004, true, "Cancel ListScan"},
        ScanStateCase{"ListScanDisablesSeqScan", ListScan, true, 403, false, "      SeqScan      "},
        ScanStateCase{"ListScanDisablesMenuSeqScan", ListScan, true, 11003, false, "&SeqScan"},
        ScanStateCase{"PingDisablesSeqScan", Ping, true, 403, false, "      SeqScan      "},
        ScanStateCase{"ContPingDisablesSeqScan", ContPing, true, 403, false, "      SeqScan      "},
        ScanStateCase{"ContPingDisablesMenuSeqScan", ContPing, true, 11003, false, "&SeqScan"},
        ScanStateCase{"ContPingDisablesListScan", ContPing, true, 404, false, "      ListScan      "},
        ScanStateCase{"TraceDisablesMenuListScan", Trace, true, 11004, false, "L&istScan"},
        ScanStateCase{"LookupDisablesMenuSeqScan", Lookup, true, 11003, false, "&SeqScan"}),
    [](const ::testing::TestParamInfo<ScanStateCase>& info) { return std::string(info.param.name); });

TEST_F(ScanRunsTest, KeysReachTheScanButtons)
{
    // The keys lead to the button commands, not to the menu ones, and therefore follow the
    // button's state.
    EXPECT_EQ(frame->Accelerators().CommandFor(QKeySequence(Qt::CTRL | Qt::Key_S)), ID_SEQSCAN);
    EXPECT_EQ(frame->Accelerators().CommandFor(QKeySequence(Qt::CTRL | Qt::Key_I)), ID_LISTSCAN);
    // Ctrl+I with an empty list does nothing, the menu item would start.
    EXPECT_FALSE(frame->Commands().Execute(ID_LISTSCAN));
    EXPECT_TRUE(frame->Commands().State(ID_MENU_LISTSCAN).enabled);
}

// --- ListScan ----------------------------------------------------------------------

TEST_F(ScanRunsTest, ListScanWritesOneRowPerEntry)
{
    // Only 127.0.0.1 and localhost are known without asking a name server (/etc/hosts).
    addAddresses({"127.0.0.1", "  http://127.0.0.1 ", "localhost"});
    check(listPane(), kIdcListDns, true);
    ASSERT_TRUE(frame->Commands().Execute(ID_LISTSCAN));
    // Read before the wait, while the scan still counts as running; the same caption is back to
    // ListScan once the window is idle.
    EXPECT_EQ(frame->Commands().State(ID_LISTSCAN).text.value_or(""), "      Cancel        ");
    EXPECT_FALSE(frame->Commands().State(ID_PING).enabled);
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));

    const QString log = Written();
    EXPECT_TRUE(log.startsWith(" \\par {Starting List Scan - ")) << log.toStdString();
    EXPECT_TRUE(InOrder({" \\par {Starting List Scan - ", LoadString(5015), "{ListScan ended - "}));
    EXPECT_EQ(Count(LoadString(5015)), 1);
    EXPECT_TRUE(log.endsWith("} \\par }"));
    const QList<QStringList> rows = Rows();
    ASSERT_EQ(rows.size(), 3) << log.toStdString();
    EXPECT_EQ(rows[0][0], "127.0.0.1");
    EXPECT_EQ(rows[0][2], "localhost");
    // Only the first cell is really compared: the expected row takes it from row 0 and the
    // remaining cells from row 1 itself, since the two round-trip times may differ.
    EXPECT_EQ(rows[1], rows[0].mid(0, 1) + rows[1].mid(1)) << "blanks and http:// go";
    EXPECT_EQ(rows[1][2], "localhost");
    EXPECT_EQ(rows[2][0], "127.0.0.1") << "a name shows its address";
    EXPECT_EQ(rows[2][2], "localhost") << "and itself in the DNS column";
    for (const QStringList& row : rows)
        EXPECT_GE(row[1].toInt(), 0) << row.join('|').toStdString();
    EXPECT_EQ(Count("Timeout"), 0);
    EXPECT_EQ(frame->StatusText(), "Ready");
    EXPECT_EQ(frame->Commands().State(ID_LISTSCAN).text.value_or(""), "      ListScan      ");
    EXPECT_EQ(frame->RunController().ForegroundEchoHandle(), kInvalidEchoHandle);
}

TEST_F(ScanRunsTest, ListScanWithOnlyFailuresWritesHeadingAndLinesAlone)
{
    // Both addresses answer over loopback, so the filter leaves no row; the heading and end lines
    // do not depend on there being any.
    addAddresses({"127.0.0.1", "127.0.0.3"});
    check(listPane(), kIdcListScanShowFail, true);
    ASSERT_TRUE(frame->Commands().Execute(ID_MENU_LISTSCAN));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(Rows().isEmpty()) << Written().toStdString();
    EXPECT_TRUE(InOrder({"Starting List Scan - ", LoadString(5015), "{ListScan ended - "}));
}

TEST_F(ScanRunsTest, EmptyListFromTheMenuWritesHeadingAndLinesAlone)
{
    // Goes through the menu command because the button command is disabled while the list is
    // empty.
    ASSERT_TRUE(frame->Commands().Execute(ID_MENU_LISTSCAN));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(InOrder({" \\par {Starting List Scan - ", LoadString(5015), "{ListScan ended - "}));
    EXPECT_TRUE(Rows().isEmpty());
}

// --- SeqScan -------------------------------------------------------------------------

TEST_F(ScanRunsTest, SeqScanAcrossABlockBoundary)
{
    // Octet 4 runs on to .255 and starts again at .0 in the next block, with neither of them
    // skipped: 250 to 255 and 0 to 2 make nine addresses. The end octet 2 may be smaller than the
    // start octet 250 because octet 3 grows from 0 to 1.
    range("127", "1", "0", "250", "1", "2");
    ASSERT_TRUE(frame->Commands().Execute(ID_SEQSCAN));
    EXPECT_EQ(frame->Commands().State(ID_SEQSCAN).text.value_or(""), "       Cancel       ");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(InOrder({" \\par {Starting Sequence Scan - ", LoadString(5013), "{Sequence Scan ended - "}))
        << Written().toStdString();
    QStringList addresses;
    for (const QStringList& row : Rows()) {
        // With names switched off a row has just the address and the time; the name would be a
        // third cell.
        ASSERT_EQ(row.size(), 2);
        addresses << row[0];
    }
    EXPECT_EQ(addresses, QStringList({"127.1.0.250", "127.1.0.251", "127.1.0.252", "127.1.0.253", "127.1.0.254",
                                      "127.1.0.255", "127.1.1.0", "127.1.1.1", "127.1.1.2"}));
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(ScanRunsTest, SeqScanOfOneAddressWithOnlyFailures)
{
    // Start and end may be equal, which gives a scan of exactly one address.
    range("127", "0", "0", "1", "0", "1");
    ASSERT_TRUE(frame->Commands().Execute(ID_SEQSCAN));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_EQ(Rows()[0][0], "127.0.0.1");

    // Without a new mark Rows() would still return the row of the first run, and the check for no
    // rows would fail.
    MarkNow();
    check(seqPane(), kIdcSeqScanShowFail, true);
    ASSERT_TRUE(frame->Commands().Execute(ID_SEQSCAN));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_TRUE(InOrder({"Starting Sequence Scan - ", LoadString(5013), "{Sequence Scan ended - "}));
}

TEST_F(ScanRunsTest, SeqScanWithNamesOfTheAddresses)
{
    // Only 127.0.0.1 has a name without asking a name server (/etc/hosts).
    check(seqPane(), kIdcSeqDns, true);
    range("127", "0", "0", "1", "0", "1");
    ASSERT_TRUE(frame->Commands().Execute(ID_SEQSCAN));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    EXPECT_EQ(Count(LoadString(5015)), 1);
    const QList<QStringList> rows = Rows();
    ASSERT_EQ(rows.size(), 1) << Written().toStdString();
    EXPECT_EQ(rows[0][0], "127.0.0.1");
    EXPECT_EQ(rows[0][2], "localhost");
}

TEST_F(ScanRunsTest, StartCheckFailuresStartNothing)
{
    ModalDriver driver;
    // The range to try, the control that must get the focus, the message expected, and whether the
    // options pane must have been brought up.
    struct Case {
        SeqScanRange range;
        int field;
        const char* text;
        bool paneShown;
    };
    // An empty octet is reported at its own field and leaves the pane hidden; a wrong order is
    // reported at the end field and shows the pane. Octet 3 is decisive where it differs: from 5.1
    // to 4.9 fails on 5 > 4, although 9 is above 1. Octet 4 counts when octet 3 is equal: from 5.9
    // to 5.8 fails on 9 > 8.
    const Case cases[] = {
        {{"127", "1", "0", "1", "0", ""}, kIdcEnd4, "IP Address octets must be between 1 and 255.", false},
        {{"", "1", "0", "1", "0", "2"}, kIdcStart1, "IP Address octets must be between 1 and 255.", false},
        {{"127", "1", "5", "1", "4", "9"}, kIdcEnd3,
         "Ending IP address octet 3 must be greater than or equal to Starting IP address octet 3.", true},
        {{"127", "1", "5", "9", "5", "8"}, kIdcEnd4,
         "Ending IP address octet 4 must be greater than or equal to Starting IP address octet 4.", true},
    };
    for (const Case& c : cases) {
        driver.clear();
        // Hides the pane first, so that if it is visible later the start check must have shown it.
        frame->OptionsPane()->ShowPane(ID_OPTIONS_SEQSCAN, false, false);
        // The end fields are not held against the start as they change: set them last.
        seqPane().SetRange(SeqScanRange{c.range.start1, c.range.start2, c.range.start3, c.range.start4, "", ""});
        seqPane().Field(SeqScanField::End3)->setText(c.range.end3);
        seqPane().Field(SeqScanField::End4)->setText(c.range.end4);
        // Makes sure that the fields took the values unchanged and that typing them raised no
        // message, so the one message counted below comes from the command.
        ASSERT_EQ(seqPane().Range(), c.range);
        ASSERT_TRUE(driver.seen().isEmpty());
        // The menu command is used because the button is disabled with an empty field. Execute()
        // returns true even though no scan begins: the command was carried out and ended in the
        // message.
        EXPECT_TRUE(frame->Commands().Execute(ID_MENU_SEQSCAN));
        EXPECT_FALSE(runs().IsActive(ForegroundRun::SeqScan));
        EXPECT_EQ(frame->StatusText(), "SeqScan IP address octet error...");
        ASSERT_EQ(driver.seen().size(), 1) << c.text;
        EXPECT_EQ(driver.seen()[0].title, "IP Address Error");
        EXPECT_EQ(driver.seen()[0].text, c.text);
        EXPECT_EQ(frame->OptionsPane()->IsPaneVisible(ID_OPTIONS_SEQSCAN), c.paneShown) << c.text;
        // focusWidget() names the child that has the focus within the window, or would get it, so
        // this holds without the window being active.
        EXPECT_EQ(frame->focusWidget(), seqPane().Control(c.field)) << c.text;
    }
    EXPECT_EQ(Count("Starting Sequence Scan"), 0);
}

TEST_F(ScanRunsTest, TheLogHoldsWhatTheResultsGotAsOneDocument)
{
    addAddresses({"127.0.0.1", "localhost"});
    range("127", "0", "0", "1", "0", "3");
    ASSERT_TRUE(frame->Commands().Execute(ID_LISTSCAN));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    // No new mark is set between the two runs, and the second starts only when the first is done,
    // so the log has to hold both, one after the other, in a single document.
    ASSERT_TRUE(frame->Commands().Execute(ID_SEQSCAN));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    QFile file(m_dir.filePath("runs.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(RtfDocumentProblem(bytes), "");
    bool ran = false;
    const QString logText = UnrtfText(file.fileName(), &ran);
    const QString results = ResultsText(*frame);
    for (const char* piece : {"Starting List Scan - ", "ListScan ended - ", "Starting Sequence Scan - ",
                              "Sequence Scan ended - ", "127.0.0.3", "localhost"}) {
        EXPECT_TRUE(results.contains(piece)) << piece;
        if (ran) {
            EXPECT_TRUE(logText.contains(piece)) << piece;
        }
    }
}

} // namespace
