// ListScan and SeqScan of the real main window across the namespace test network:
// an answering target, names of the test name server, routers that answer instead
// of the target, a prefix that drops silently; cancelling, closing, and starts asked
// for while another run is under way.
#include "ScansFrameTest.h"

#include "scans/CISPinger.h"
#include "shell/KvoISPingerOptionsPaneDialog.h"

#include "support/ModalDriver.h"
#include "support/RtfCheck.h"
#include "support/TestNet.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Drives list and sequential scans through the main window's own commands and checks what they
// leave behind: result rows, raw RTF text, status line and run flags. A test fills the address
// list or the range fields, calls start(), which marks the output and executes the command, and
// then finish(), which waits for the window to go idle. Rows(), Count() and InOrder() are read
// after that, and rely on the mark to leave out earlier runs. Tests that cancel, close or start
// something else wait between the two calls for a status text or an active run, so that the second
// action falls inside the first.
class ScanRunsNetTest : public ScansFrameTest {
protected:
    void SetUp() override
    {
        ScansFrameTest::SetUp();
        // One second keeps the many unanswered addresses short, and the tests' timing builds on
        // it: two unanswered packets take about two seconds, three silent addresses about three. A
        // test that needs a longer window raises the value itself.
        box(listPane(), kIdcListScanTimeout, "1");
        box(seqPane(), kIdcSeqScanTimeout, "1");
    }
    // The mark is set before the command so that the heading line the run writes at once still
    // counts as part of it. A failed ASSERT leaves only this helper, not the calling test, which
    // goes on to its own checks.
    void start(int command)
    {
        MarkNow();
        ASSERT_TRUE(frame->Commands().Execute(command)) << command;
    }
    // The 120 seconds are only an upper bound for a run that hangs; the wait ends as soon as
    // idle() holds.
    void finish() { ASSERT_TRUE(WaitUntil([&] { return idle(); }, 120000)); }
    QStringList RowAddresses() const
    {
        QStringList addresses;
        // value(0) yields an empty string for a row without cells, where row[0] would be out of
        // range.
        for (const QStringList& row : Rows())
            addresses << row.value(0);
        return addresses;
    }
    // Emits the list's signal directly instead of sending mouse events. The entry is selected
    // first, so that a handler which looks at the selection finds the same state as after a real
    // double-click.
    void doubleClickGroup(const QString& name)
    {
        CSeqScanListCtrl* groups = seqPane().GroupList();
        groups->SelectAndFocus(groups->FindExact(name));
        emit groups->entryDoubleClicked(name);
    }
    void doubleClickEntry(const QString& entry)
    {
        CListScanListCtrl* list = listPane().List();
        list->SelectAndFocus(list->FindExact(entry));
        emit list->entryDoubleClicked(entry);
    }
};

// --- ListScan ----------------------------------------------------------------------

TEST_F(ScanRunsNetTest, ListScanOfEveryKindOfEntry)
{
    REQUIRE_TESTNET();
    addAddresses({testnet::kTarget, testnet::kNameOne, testnet::kNameMissing, testnet::kHostUnreachable,
                  testnet::kSilentDrop, QString("  http://%1 ").arg(testnet::kTarget2)});
    struct Pass {
        bool listDns;
        QList<QStringList> rows;   // cells; "*" stands for any round-trip time
    };
    const Pass passes[] = {
        {false,
         {{testnet::kTarget, "*", ""},
          {testnet::kTarget, "*", testnet::kNameOne},
          {"No IP Address Found", "", testnet::kNameMissing},
          {testnet::kHostUnreachable, "Timeout", ""},
          {testnet::kSilentDrop, "Timeout", ""},
          {testnet::kTarget2, "*", ""}}},
        {true,
         {{testnet::kTarget, "*", testnet::kNameOne},
          {testnet::kTarget, "*", testnet::kNameOne},
          {"No IP Address Found", "", testnet::kNameMissing},
          {testnet::kHostUnreachable, "Timeout", "No DNS Name Found"},
          {testnet::kSilentDrop, "Timeout", "No DNS Name Found"},
          {testnet::kTarget2, "*", "No DNS Name Found"}}},
    };
    for (const Pass& pass : passes) {
        check(listPane(), kIdcListDns, pass.listDns);
        start(ID_LISTSCAN);
        finish();
        QList<QStringList> rows = Rows();
        // Stops the test on a wrong row count, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(rows.size(), pass.rows.size()) << Written().toStdString();
        for (int i = 0; i < rows.size(); ++i) {
            // The time differs from run to run, so it is checked alone and then replaced by the
            // wildcard; after that the whole row can be compared at once.
            if (pass.rows[i][1] == "*") {
                EXPECT_GE(rows[i][1].toInt(), 0);
                rows[i][1] = "*";
            }
            EXPECT_EQ(rows[i], pass.rows[i]) << pass.listDns << " row " << i;
        }
        EXPECT_TRUE(InOrder({" \\par {Starting List Scan - ", LoadString(5015), "{ListScan ended - "}));
        EXPECT_EQ(Count(LoadString(5015)), 1);
        // Failures are red, answers as they are.
        EXPECT_EQ(Count("\\cf1  Timeout}") + Count("{ Timeout}"), 2);
        EXPECT_EQ(frame->StatusText(), "Ready");
    }
}

TEST_F(ScanRunsNetTest, ListScanWithOnlyFailuresAndSeveralPackets)
{
    REQUIRE_TESTNET();
    addAddresses({testnet::kTarget, testnet::kSilentDrop});
    check(listPane(), kIdcListScanShowFail, true);
    box(listPane(), kIdcListScanPackets, "2");
    start(ID_MENU_LISTSCAN);
    // The clock starts when the command has returned and the scan may already be under way, so the
    // limit below is 1900 ms rather than the full 2000.
    QElapsedTimer timer;
    timer.start();
    finish();
    EXPECT_GE(timer.elapsed(), 1900) << "two unanswered requests of a second each";
    // The answering target is left out by the filter, and the silent one gets a single row
    // although two packets went to it.
    EXPECT_EQ(Rows(), QList<QStringList>({{testnet::kSilentDrop, "Timeout", ""}})) << Written().toStdString();
}

TEST_F(ScanRunsNetTest, OutsideTextIsEscapedInItsRowAndTheLogStaysOneDocument)
{
    REQUIRE_TESTNET();
    addAddresses({testnet::kTarget});
    // Entries come from the store too, where nothing checks them.
    listPane().List()->Append("x{y}\\z.kvx.test");
    start(ID_LISTSCAN);
    finish();
    // Braces and backslashes are control characters in RTF, so x{y}\z has to be written as
    // x\{y\}\\z; unescaped, the entry would open a group of its own and upset the nesting of the
    // log. The C++ literal doubles each backslash once more. The results view, checked next, shows
    // the entry as it was typed.
    EXPECT_EQ(Count("{\\cf1  x\\{y\\}\\\\z.kvx.test}"), 1) << Written().toStdString();
    EXPECT_TRUE(ResultsText(*frame).contains("x{y}\\z.kvx.test"));
    QFile file(m_dir.filePath("runs.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(RtfDocumentProblem(file.readAll()), "");
    // UnrtfText() reports through this flag whether the conversion took place. Without it the text
    // comparison is left out, while the structural check above applies in any case.
    bool ran = false;
    const QString logText = UnrtfText(file.fileName(), &ran);
    if (ran) {
        for (const char* piece : {"Starting List Scan", "No IP Address Found", "x{y}\\z.kvx.test", "ListScan ended"}) {
            EXPECT_TRUE(logText.contains(piece)) << piece;
        }
    }
}

TEST_F(ScanRunsNetTest, ListScanCancelledDuringAnUnansweredRequest)
{
    REQUIRE_TESTNET();
    // The silent entry stands first so that the cancel falls into its wait; the target after it
    // answers, so a row for it would show that the scan had gone on.
    addAddresses({testnet::kSilentDrop, testnet::kTarget});
    box(listPane(), kIdcListScanTimeout, "3");
    start(ID_LISTSCAN);
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == QString("Pinging %1...").arg(testnet::kSilentDrop); }));
    // The command that starts the scan cancels it while it runs. The status text is checked before
    // finish(), since it is back to "Ready" at the end.
    ASSERT_TRUE(frame->Commands().Execute(ID_LISTSCAN));
    EXPECT_EQ(frame->StatusText(), "Cancelling ListScan...");
    finish();
    // The request under way was the entry's last: its row is still written.
    EXPECT_EQ(RowAddresses(), QStringList({testnet::kSilentDrop})) << Written().toStdString();
    EXPECT_TRUE(Written().endsWith("} \\par }"));
    EXPECT_EQ(Count("{ListScan canceled - "), 1);
    EXPECT_EQ(frame->StatusText(), "Ready");
}

// --- SeqScan -----------------------------------------------------------------------

TEST_F(ScanRunsNetTest, SeqScanAcrossABlockBoundaryOfUnreachableSilentAndAnsweringAddresses)
{
    REQUIRE_TESTNET();
    // 198.18.9.x: r1 has no route ("net unreachable"); 198.18.10.0 is dropped by the
    // target; 198.18.10.1 and .2 answer.
    range("198", "18", "9", "250", "10", "2");
    start(ID_SEQSCAN);
    finish();
    const QList<QStringList> rows = Rows();
    ASSERT_EQ(rows.size(), 9) << Written().toStdString();
    const QStringList addresses = {"198.18.9.250", "198.18.9.251", "198.18.9.252", "198.18.9.253", "198.18.9.254",
                                   "198.18.9.255", "198.18.10.0", "198.18.10.1", "198.18.10.2"};
    EXPECT_EQ(RowAddresses(), addresses);
    // Rows 0 to 5 are the 198.18.9.x addresses and row 6 is 198.18.10.0. No route and no answer
    // look the same here.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rows[i][1], "----") << i;
    // toInt() gives 0 for a text such as "----", so it takes the second check to tell an answer
    // from a failure.
    EXPECT_GE(rows[7][1].toInt(), 0);
    EXPECT_NE(rows[7][1], "----");
    EXPECT_TRUE(InOrder({" \\par {Starting Sequence Scan - ", LoadString(5013), "{Sequence Scan ended - "}));
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(ScanRunsNetTest, SeqScanRowsWithNames)
{
    REQUIRE_TESTNET();
    check(seqPane(), kIdcSeqDns, true);
    range("198", "18", "10", "1", "10", "3");
    start(ID_SEQSCAN);
    finish();
    // With names switched on the heading is text 5015, the one a ListScan writes, instead of 5013.
    EXPECT_EQ(Count(LoadString(5015)), 1);
    const QList<QStringList> rows = Rows();
    ASSERT_EQ(rows.size(), 3) << Written().toStdString();
    EXPECT_EQ(rows[0].value(2), testnet::kNameOne);
    EXPECT_EQ(rows[1].value(2), "No DNS Name Found");
    EXPECT_EQ(Count("{\\cf1  No DNS Name Found}"), 2) << "5019: the text's own blank and the template's";

    // Unanswered, without a name (5020).
    range("198", "18", "30", "1", "30", "1");
    start(ID_SEQSCAN);
    finish();
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_EQ(Rows()[0], QStringList({"198.18.30.1", "----", "No DNS Name Found"}));
    // The cells read the same in both cases, so only the raw text tells them apart: two blanks
    // after \cf1 for an address that answered, three for one that did not. The first blank merely
    // ends the control word.
    EXPECT_EQ(Count("{\\cf1   No DNS Name Found}"), 1);
}

TEST_F(ScanRunsNetTest, SeqScanOfSilentAndUnreachablePrefixesWithOnlyFailures)
{
    REQUIRE_TESTNET();
    check(seqPane(), kIdcSeqScanShowFail, true);
    for (const char* net : {"20", "40"}) {
        range("198", "18", net, "1", net, "2");
        start(ID_SEQSCAN);
        finish();
        EXPECT_EQ(RowAddresses(), QStringList({QString("198.18.%1.1").arg(net), QString("198.18.%1.2").arg(net)}))
            << Written().toStdString();
    }
    range("198", "18", "10", "1", "10", "3");
    start(ID_SEQSCAN);
    finish();
    EXPECT_TRUE(Rows().isEmpty()) << "every address answers";
}

TEST_F(ScanRunsNetTest, EditingTheFieldsAfterTheStartChangesNothingInTheRun)
{
    REQUIRE_TESTNET();
    range("198", "18", "40", "1", "40", "3");
    start(ID_SEQSCAN);
    range("198", "18", "10", "1", "10", "1");
    // An empty last octet would not pass the start check, so a scan that read its fields again
    // could not finish the three addresses it was started with.
    seqPane().Field(SeqScanField::End4)->setText("");
    finish();
    EXPECT_EQ(RowAddresses(), QStringList({"198.18.40.1", "198.18.40.2", "198.18.40.3"}));
}

TEST_F(ScanRunsNetTest, SeqScanCancelledMidRun)
{
    REQUIRE_TESTNET();
    range("198", "18", "40", "1", "40", "9");
    start(ID_SEQSCAN);
    // Waiting for the second address means that the first row is complete when the cancel comes.
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == "Pinging 198.18.40.2..."; }));
    ASSERT_TRUE(frame->Commands().Execute(ID_SEQSCAN));
    EXPECT_EQ(frame->StatusText(), "Cancelling Sequential Scan...");
    finish();
    // No address after the one under way; it may have ended just before the cancel.
    const QStringList addresses = RowAddresses();
    // .1 is done and .2 is under way, which gives two rows. If .2 ends just before the cancel, .3
    // has already begun and its row is written too, hence at most three.
    ASSERT_GE(addresses.size(), 2) << Written().toStdString();
    EXPECT_LE(addresses.size(), 3);
    for (int i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(addresses[i], QString("198.18.40.%1").arg(i + 1));
    EXPECT_TRUE(Written().endsWith("} \\par }"));
    EXPECT_EQ(Count("{Sequence Scan canceled - "), 1);
    EXPECT_EQ(frame->StatusText(), "Ready");
}

TEST_F(ScanRunsNetTest, ClosingDuringAScan)
{
    REQUIRE_TESTNET();
    range("198", "18", "40", "1", "40", "9");
    start(ID_SEQSCAN);
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == "Pinging 198.18.40.1..."; }));
    // There is no wait after close(): when it returns, the scan must already be wound up, its echo
    // handle given back and its end line written. That line says "ended", not "canceled" as after
    // a cancel by command.
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(frame->isHidden());
    EXPECT_FALSE(runs().Busy());
    EXPECT_EQ(frame->RunController().ForegroundEchoHandle(), kInvalidEchoHandle);
    EXPECT_TRUE(InOrder({"Exiting...Shutting down SeqScan operation first...\\par }", "{Sequence Scan ended - "}))
        << Written().toStdString();
    EXPECT_LE(Rows().size(), 2);
}

// The monitor runs beside a scan on a socket of its own: neither takes the other's
// replies, even from the one address both ping, and the scan's end is not the
// monitor's.
TEST_F(ScanRunsNetTest, TheISPingerBesideASeqScan)
{
    REQUIRE_TESTNET();
    CISPinger& isp = frame->ISPinger();
    frame->OptionPaneDialogs().m_isp->ServerBox()->setText(testnet::kTarget2);
    box(*frame->OptionPaneDialogs().m_isp, 1043, "1");
    ASSERT_TRUE(frame->Commands().Execute(ID_ISPINGER));
    // At least one request must be out before the counter is read below; otherwise a growing count
    // could just be the monitor's first ping.
    ASSERT_TRUE(WaitUntil([&] { return isp.Sent() >= 1; }));

    // Three silent addresses at a one-second timeout: the monitor's ticks fall inside.
    const int64_t sentBefore = isp.Sent();
    range("198", "18", "40", "1", "40", "3");
    start(ID_SEQSCAN);
    finish();
    EXPECT_EQ(RowAddresses(), QStringList({"198.18.40.1", "198.18.40.2", "198.18.40.3"}));
    for (const QStringList& row : Rows())
        EXPECT_EQ(row.value(1), "----") << "no answer of the monitor's server counted for the scan";
    EXPECT_GT(isp.Sent(), sentBefore) << "the monitor went on during the scan";

    // The scan pings the monitor's own server too.
    range("198", "18", "10", "1", "10", "3");
    start(ID_SEQSCAN);
    finish();
    EXPECT_EQ(RowAddresses(), QStringList({"198.18.10.1", "198.18.10.2", "198.18.10.3"}));
    for (const QStringList& row : Rows())
        EXPECT_NE(row.value(1), "----") << row.value(0).toStdString();
    EXPECT_TRUE(isp.Active());

    // A reply to the latest request may still be on its way, and Answered() would then lag behind
    // Sent(). The two are compared only when the monitor's worker has stopped and no thread is
    // left.
    ASSERT_TRUE(WaitUntil([&] { return !runs().ispWorkerRunning && frame->Workers().LiveThreads() == 0; }));
    EXPECT_EQ(isp.Answered(), isp.Sent()) << "every reply of the server reached the monitor";
    ASSERT_TRUE(frame->Commands().Execute(ID_ISPINGER));
    EXPECT_FALSE(isp.Active());
}

// --- starts asked for during other runs ----------------------------------------------

TEST_F(ScanRunsNetTest, ADoubleClickDuringAnyRunStartsNothing)
{
    REQUIRE_TESTNET();
    ModalDriver driver;
    addAddresses({testnet::kSilentDrop});
    range("198", "18", "40", "1", "40", "9");
    seqPane().GroupNameBox()->setText("Silent");
    seqPane().AddDeleteButton()->click();
    // Sums the start lines of every kind of run used here, so that a double-click that started any
    // of them raises the number.
    const auto starts = [&] {
        return Count("Starting ping") + Count("Starting continuous ping") + Count("Starting trace") +
               Count("Starting Sequence Scan") + Count("Starting List Scan");
    };
    struct Case {
        const char* run;
        std::function<void()> begin;
    };
    // Each run has to outlast the double-clicks: the trace and the ListScan wait on a silent
    // address, and the continuous ping goes on until it is cancelled.
    const Case cases[] = {
        {"trace",
         [&] {
             options([](Options& o) { o.m_hops = 30; o.m_timeout = 3; });
             run(ID_TRACE, testnet::kSilentDrop);
         }},
        {"continuous ping",
         [&] {
             options([](Options& o) { o.m_contPing = true; o.m_packets = 1; o.m_contPingInterval = 5; o.m_timeout = 1; });
             run(ID_PING, testnet::kTarget);
         }},
        {"ListScan", [&] { ASSERT_TRUE(frame->Commands().Execute(ID_LISTSCAN)); }},
    };
    for (const Case& c : cases) {
        MarkNow();
        c.begin();
        ASSERT_TRUE(WaitUntil([&] { return runs().IsActive(ForegroundRun::Trace) || runs().IsActive(ForegroundRun::ContinuousPing) || runs().IsActive(ForegroundRun::ListScan); }))
            << c.run;
        const int started = starts();
        doubleClickGroup("Silent");
        doubleClickEntry(testnet::kSilentDrop);
        if (!runs().IsActive(ForegroundRun::ContinuousPing)) {   // there a double-click on an entry cancels the ping
            EXPECT_EQ(starts(), started) << c.run;
            EXPECT_EQ(frame->Workers().LiveThreads(), 1) << c.run;
            EXPECT_FALSE(runs().IsActive(ForegroundRun::SeqScan)) << c.run;
        }
        // End the run by its own command.
        for (int id : {ID_TRACE, ID_PING, ID_LISTSCAN}) {
            if ((id == ID_TRACE && runs().IsActive(ForegroundRun::Trace)) ||
                (id == ID_PING && runs().IsActive(ForegroundRun::ContinuousPing)) ||
                (id == ID_LISTSCAN && runs().IsActive(ForegroundRun::ListScan)))
                frame->Commands().Execute(id);
        }
        finish();
        options([](Options& o) { o.m_contPing = false; });
        // Counted again after the run has ended, so that a scan merely put off until then would
        // show up as well.
        EXPECT_EQ(Count("Starting Sequence Scan"), 0) << c.run;
    }
    EXPECT_TRUE(driver.seen().isEmpty());

    // During a SeqScan a double-click on a group loads it and cancels the scan.
    MarkNow();
    // Starts at .3 where the stored group starts at .1, so that Range() shows whether the
    // double-click loaded the group.
    range("198", "18", "40", "3", "40", "9");
    start(ID_SEQSCAN);
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == "Pinging 198.18.40.3..."; }));
    doubleClickEntry(testnet::kSilentDrop);
    EXPECT_FALSE(runs().IsActive(ForegroundRun::Ping));
    doubleClickGroup("Silent");
    EXPECT_EQ(seqPane().Range(), (SeqScanRange{"198", "18", "40", "1", "40", "9"}));
    EXPECT_EQ(frame->StatusText(), "Cancelling Sequential Scan...");
    finish();
    EXPECT_EQ(Count("{Sequence Scan canceled - "), 1);
    // One start line in all: the group was loaded and the scan cancelled, but no scan of the new
    // range followed.
    EXPECT_EQ(Count("Starting"), 1);
}

} // namespace
