// The runs' records in the real main window offscreen against loopback: a ping and
// a SeqScan and a ListScan saved as CSV and JSON Lines, the runs of a selection of
// the Results text, the file dialog, and the records going with the Results text.
#include "ScansFrameTest.h"

#include "output/ResultsSink.h"
#include "output/RunRecords.h"
#include "shell/results/CRichEditControl50W.h"
#include "shell/results/CStatusViewPane.h"
#include "support/ModalDriver.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Runs pings and scans on loopback in a real main window and compares the files that Save Results
// As writes with the runs made and with the rows the Results text still shows. A run adds text and
// records together; a test then edits, clears or purges the text, saves to a file in the temporary
// folder and reads the lines back. The rule being checked is that a record is saved as long as
// some of its text is there, and that undo brings both back. Runs must end before a save, so
// runToEnd waits until the window is idle.
class ResultsRecordsTest : public ScansFrameTest {
protected:
    const RunRecords& records() { return frame->Session().Records(); }
    // Leaves the host box alone when no host is given, as the scans take their addresses from
    // their own panes. The assertions end just this helper, not the calling test. The limit of 60
    // seconds leaves room for scans of thousands of addresses.
    void runToEnd(int command, const QString& host = QString())
    {
        if (!host.isEmpty())
            frame->HostEdit()->setText(host);
        ASSERT_TRUE(frame->Commands().Execute(command)) << command;
        ASSERT_TRUE(WaitUntil([&] { return idle(); }, 60000));
    }
    bool saveEnabled()
    {
        // The command's state is brought up to date first; otherwise the answer could date from
        // before the last edit or run.
        frame->RefreshCommandStates();
        return frame->Commands().State(ID_SAVE_RESULTS_AS).enabled;
    }
    // The address of every SeqScan row the Results text shows, in order.
    QStringList ShownScanRows()
    {
        static const QRegularExpression address(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
        const RtfDocument& doc = frame->ResultsPane()->control()->Document();
        QStringList rows;
        for (int i = 0; i < doc.blockCount(); ++i) {
            const RtfBlock& block = doc.block(i);
            // Only table rows with exactly two cells can be scan results; headings and ping lines
            // are passed over.
            if (!block.isRow() || block.cellCount != 2)
                continue;
            // The first cell is cut out of the block's text and trimmed. A header cell is then
            // dropped by the pattern, which wants four groups of digits and nothing else.
            const QString first = block.text.left(block.cellTextEnd(0)).trimmed();
            if (address.match(first).hasMatch())
                rows << first;
        }
        return rows;
    }
    // The targets of the records that Save Results As writes now.
    QStringList SavedTargets()
    {
        // The counter gives each save a new name, so a file from an earlier call cannot be read by
        // mistake.
        const QString path = m_dir.filePath(QString("saved%1.csv").arg(m_saves++));
        EXPECT_TRUE(frame->SaveResultsTo(path));
        QStringList targets;
        const QByteArrayList rows = Lines(path);
        for (qsizetype i = 1; i < rows.size(); ++i)
            targets << QString::fromUtf8(rows[i].split(',').value(3));
        return targets;
    }
    int m_saves = 0;
    static QByteArrayList Lines(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QByteArrayList lines = file.readAll().split('\n');
        // A file that ends in a line feed leaves an empty last piece after the split. It is
        // removed so that the size is the number of lines. Carriage returns stay on the CSV lines.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

TEST_F(ResultsRecordsTest, PingAndSeqScanSavedAsCsvAndJsonLines)
{
    // With no run made yet there is nothing to save, so the command starts out disabled.
    EXPECT_FALSE(saveEnabled());
    // Verbose off and "only failures": no rows, yet every request is a record.
    options([](Options& o) { o.m_verbose = false; });
    runToEnd(ID_PING, "127.0.0.1");
    range("127", "0", "0", "1", "0", "3");
    check(seqPane(), kIdcSeqScanShowFail, true);
    runToEnd(ID_SEQSCAN);
    addAddresses({"127.0.0.1", "localhost"});
    check(listPane(), kIdcListScanShowFail, true);
    runToEnd(ID_LISTSCAN);
    // Three ping requests, three scanned addresses and two list entries make 8 records in 3 runs.
    ASSERT_EQ(records().size(), 8);
    EXPECT_TRUE(saveEnabled());
    ASSERT_EQ(records().Runs().size(), 3u);

    const QString csv = m_dir.filePath("runs.csv");
    ASSERT_TRUE(frame->SaveResultsTo(csv));
    const QByteArrayList rows = Lines(csv);
    // The header and 8 records. The JSON Lines file below has no header, so it has 8 lines.
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0], "run_id,run_kind,time,target,address,seq,outcome,rtt_ms,ttl,bytes,dns_name\r");

    const QString jsonl = m_dir.filePath("runs.jsonl");
    ASSERT_TRUE(frame->SaveResultsTo(jsonl));
    const QByteArrayList objects = Lines(jsonl);
    ASSERT_EQ(objects.size(), 8);
    // seq counts the requests to one target: 1 to 3 for the ping, but 1 for each scanned address.
    // For localhost the target keeps the name as entered while the address is the resolved one.
    const struct {
        int runId;
        const char* kind;
        const char* target;
        const char* address;
        int seq;
    } expected[] = {
        {1, "ping", "127.0.0.1", "127.0.0.1", 1},     {1, "ping", "127.0.0.1", "127.0.0.1", 2},
        {1, "ping", "127.0.0.1", "127.0.0.1", 3},     {2, "seqscan", "127.0.0.1", "127.0.0.1", 1},
        {2, "seqscan", "127.0.0.2", "127.0.0.2", 1},  {2, "seqscan", "127.0.0.3", "127.0.0.3", 1},
        {3, "listscan", "127.0.0.1", "127.0.0.1", 1}, {3, "listscan", "localhost", "127.0.0.1", 1},
    };
    for (int i = 0; i < 8; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(objects[i]).object();
        EXPECT_EQ(o["run_id"].toInt(), expected[i].runId) << i;
        EXPECT_EQ(o["run_kind"].toString(), expected[i].kind) << i;
        EXPECT_EQ(o["target"].toString(), expected[i].target) << i;
        EXPECT_EQ(o["address"].toString(), expected[i].address) << i;
        EXPECT_EQ(o["seq"].toInt(), expected[i].seq) << i;
        EXPECT_EQ(o["outcome"].toString(), "answered") << i;
        EXPECT_TRUE(o["rtt_ms"].isDouble()) << i;
        EXPECT_GE(o["rtt_ms"].toDouble(), 0.0) << i;
        EXPECT_TRUE(o["time"].toString().endsWith('Z')) << i;
        // The CSV holds the same records in the same order.
        EXPECT_TRUE(rows[i + 1].startsWith(QByteArray::number(expected[i].runId) + ',')) << i;
        EXPECT_TRUE(rows[i + 1].contains(QByteArray(",") + expected[i].target + ",")) << i;
    }
}

TEST_F(ResultsRecordsTest, ASelectionSavesTheRunsWhoseTextItTouches)
{
    CRichEditControl50W& text = *frame->ResultsPane()->control();
    runToEnd(ID_PING, "127.0.0.1");
    // The length after the first ping is the boundary between the two runs' text; the positions in
    // the cases below are counted from it.
    const qint64 second = text.GetTextLength();
    runToEnd(ID_PING, "127.0.0.2");
    const qint64 end = text.GetTextLength();
    // Three requests per ping, which is why each run id appears three times in the expected lists.
    ASSERT_EQ(records().size(), 6);

    // Run ids in the order of the saved rows.
    auto savedRuns = [&](const QString& name) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(frame->SaveResultsTo(path));
        QList<int> runs;
        const QByteArrayList rows = Lines(path);
        for (qsizetype i = 1; i < rows.size(); ++i)
            runs << rows[i].left(rows[i].indexOf(',')).toInt();
        return runs;
    };
    // Anchor and caret may come in either order. The fourth case reaches one character to each
    // side of the boundary, and that is enough to take both runs whole: a run is saved with all
    // its records or not at all.
    const struct { qint64 anchor, caret; QList<int> runs; } cases[] = {
        {second + 1, end, {2, 2, 2}},              // the second ping, its heading on
        {end - 2, second + 3, {2, 2, 2}},          // the same, selected upwards
        {second - 3, second - 1, {1, 1, 1}},       // the first one's last line
        {second - 1, second + 1, {1, 1, 1, 2, 2, 2}},
        {second, second, {1, 1, 1, 2, 2, 2}},      // no selection: all
    };
    int n = 0;
    for (const auto& c : cases) {
        text.SetSel(c.anchor, c.caret);
        EXPECT_EQ(savedRuns(QString("sel%1.csv").arg(n++)), c.runs) << c.anchor << "-" << c.caret;
    }

    // The file dialog says whether a selection narrows the save.
    QStringList titles;
    // Rejecting the dialogs means that no file is written; just their titles matter here.
    ModalDriver driver(ModalDriver::Reject);
    // The title is read while the dialog is open, since Execute returns only after it has closed.
    driver.setOnSeen([&] { titles << QApplication::activeModalWidget()->windowTitle(); });
    text.SetSel(second + 1, end);
    frame->Commands().Execute(ID_SAVE_RESULTS_AS);
    // A collapsed selection at the end counts as none, so the second title is the general one.
    text.SetSel(end, end);
    frame->Commands().Execute(ID_SAVE_RESULTS_AS);
    EXPECT_EQ(titles, (QStringList{"Save Selected Runs As", "Save Results As"}));
}

TEST_F(ResultsRecordsTest, TheFileDialogsKindOrTheNamesExtensionDecidesTheFormat)
{
    runToEnd(ID_PING, "127.0.0.1");
    const QString csv = "CSV (*.csv)";
    const QString jsonl = "JSON Lines (*.jsonl)";
    // A name without an extension gets the one of the chosen kind. A .csv or .jsonl extension
    // overrules the chosen kind. Another extension is kept in the name, and the kind decides the
    // format: other.txt holds JSON Lines in one case, other2.txt CSV in the next.
    const struct { QString typed, filter, written; bool json; } cases[] = {
        {"plain", csv, "plain.csv", false},
        {"plain2", jsonl, "plain2.jsonl", true},
        {"named.jsonl", csv, "named.jsonl", true},
        {"named.csv", jsonl, "named.csv", false},
        {"other.txt", jsonl, "other.txt", true},
        {"other2.txt", csv, "other2.txt", false},
    };
    for (const auto& c : cases) {
        QStringList filters;
        ModalDriver driver;
        // Runs while Execute is blocked in the dialog, so kind and name are in place before the
        // driver accepts it.
        driver.setOnSeen([&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            filters = dialog->nameFilters();
            dialog->selectNameFilter(c.filter);
            // The edit is found by the object name it has in Qt's own file dialog; a native dialog
            // would have no such child.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(m_dir.filePath(c.typed));
        });
        frame->Commands().Execute(ID_SAVE_RESULTS_AS);
        EXPECT_EQ(filters, (QStringList{csv, jsonl}));
        const QByteArrayList lines = Lines(m_dir.filePath(c.written));
        // The ping gives three records: three lines as JSON Lines, four as CSV with its header.
        ASSERT_EQ(lines.size(), c.json ? 3 : 4) << c.written.toStdString();
        EXPECT_EQ(lines[0].startsWith('{'), c.json) << c.written.toStdString();
    }
}

TEST_F(ResultsRecordsTest, AFailedSaveNamesThePathAndKeepsNothing)
{
    runToEnd(ID_PING, "127.0.0.1");
    ModalDriver driver;
    // The folder is not there, so the file cannot be created.
    const QString path = m_dir.filePath("missing/runs.csv");
    EXPECT_FALSE(frame->SaveResultsTo(path));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Save Results Error");
    EXPECT_TRUE(driver.seen()[0].text.contains(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ResultsRecordsTest, RecordsGoWithTheResultsTextAndComeBackWithIt)
{
    // Cleared by the size pane and by the Results toolbar (undo brings the text back),
    // and purged at the limit (nothing does).
    const struct {
        // Each entry clears the text in its own way. undoable says whether the records must return
        // with an undo or be gone for good.
        const char* what;
        std::function<void()> clear;
        bool undoable;
    } clears[] = {
        {"size pane", [&] { frame->Commands().Execute(ID_PANE_RESULTS_SIZE); }, true},
        {"Clear All Text", [&] { frame->ResultsPane()->ExecuteCommand(ID_EDIT_CLEAR_ALL); }, true},
        {"purge",
         [&] {
             // With the limit at 0, the next text written goes past it and triggers the purge. The
             // limit is then put back to 1 for later runs.
             options([](Options& o) { o.m_purgeStatus = 0; });
             frame->Session().WriteResult(QStringLiteral("{x} \\par }"), QString(), ResultStyle::Unchanged);
             options([](Options& o) { o.m_purgeStatus = 1; });
         },
         false},
    };
    // Undo restores the earlier pings as well, so the expected number grows by three per round: 3,
    // 6, then 9 before the purge.
    qsizetype shown = 0;
    for (const auto& c : clears) {
        runToEnd(ID_PING, "127.0.0.1");
        shown += 3;
        EXPECT_EQ(SavedTargets().size(), shown) << c.what;
        c.clear();
        EXPECT_FALSE(saveEnabled()) << c.what;
        EXPECT_TRUE(SavedTargets().isEmpty()) << c.what;
        if (!c.undoable) {
            // Only the purge must empty the records themselves. After the other two the save is
            // empty, yet the records have to be recoverable for the undo.
            EXPECT_TRUE(records().isEmpty()) << c.what;
            continue;
        }
        frame->ResultsPane()->ExecuteCommand(ID_EDIT_UNDO);
        EXPECT_TRUE(saveEnabled()) << c.what;
        EXPECT_EQ(SavedTargets().size(), shown) << c.what;
    }
}

// Two SeqScans at the default "Purge Results Text At: 1 Mb": the text keeps both
// runs, and so does the file, although the records take about three times the bytes.
TEST_F(ResultsRecordsTest, TwoScansThatTheTextKeepsAreSavedWhole)
{
    range("127", "1", "0", "0", "19", "255");
    runToEnd(ID_SEQSCAN);
    runToEnd(ID_SEQSCAN);
    const QStringList shown = ShownScanRows();
    ASSERT_EQ(shown.size(), 2 * 5120);
    EXPECT_EQ(shown.front(), "127.1.0.0");
    // Shows that the text stayed below the limit; a purge would make the comparison with both
    // whole scans meaningless.
    EXPECT_LT(frame->Sink()->textBytes(), 1e6);
    EXPECT_EQ(SavedTargets(), shown);
    EXPECT_EQ(frame->SaveNote({}), QString());
}

// The text purged during a scan: the file begins with the first row the text shows.
TEST_F(ResultsRecordsTest, AfterAPurgeDuringAScanTheFileBeginsWhereTheTextDoes)
{
    // A text just short of the limit, so that the scan's rows take it past.
    const QString line = QString(990, QLatin1Char('x')) + QStringLiteral(" \\par ");
    QString filler = QStringLiteral("{");
    // 470 lines of 990 letters are 465,300 characters; at a QChar's two bytes each that is
    // 930,600, above the 0.9 million checked below and still short of a million.
    for (int i = 0; i < 470; ++i)
        filler += line;
    frame->Session().WriteResult(filler + QLatin1Char('}'), QString(), ResultStyle::Unchanged);
    ASSERT_GT(frame->Sink()->textBytes(), 0.9e6);
    // 8 x 256 = 2048 addresses, the last of them 127.1.7.255.
    range("127", "1", "0", "0", "7", "255");
    runToEnd(ID_SEQSCAN);
    const QStringList shown = ShownScanRows();
    ASSERT_FALSE(shown.isEmpty());
    // A first row other than the scan's first address proves that the purge took place during the
    // scan. Without that, the comparison at the end would pass for the wrong reason.
    EXPECT_NE(shown.front(), "127.1.0.0") << "purged during the scan";
    EXPECT_EQ(shown.back(), "127.1.7.255");
    EXPECT_EQ(SavedTargets(), shown);
}

// Cut, Clear All Text and Undo in the Results pane, one after the other: the file
// holds the rows the text shows.
TEST_F(ResultsRecordsTest, CutClearAllTextAndUndoDecideWhatIsSaved)
{
    range("127", "1", "0", "0", "0", "15");
    runToEnd(ID_SEQSCAN);
    CRichEditControl50W& text = *frame->ResultsPane()->control();
    // A reference to the live document, so that startOf sees the text as it is after each edit.
    const RtfDocument& doc = text.Document();
    // Finds a row by its trimmed first cell and returns the position where its block starts. It
    // has to be called inside a step, because cuts move the rows. The lambda returns a value, so
    // it reports a failure with ADD_FAILURE and goes on with 0; a fatal assertion needs a void
    // function.
    auto startOf = [&](const QString& address) -> qint64 {
        for (int i = 0; i < doc.blockCount(); ++i) {
            const RtfBlock& block = doc.block(i);
            if (block.isRow() && block.text.left(block.cellTextEnd(0)).trimmed() == address)
                return doc.blockStart(i);
        }
        ADD_FAILURE() << address.toStdString();
        return 0;
    };
    auto pane = [&](int command) { frame->ResultsPane()->ExecuteCommand(command); };
    QStringList all;
    for (int i = 0; i < 16; ++i)
        all << QString("127.1.0.%1").arg(i);
    QStringList withoutThreeToFive = all;
    // Removes three entries from index 3 on, which are addresses .3, .4 and .5.
    withoutThreeToFive.remove(3, 3);

    const struct {
        const char* what;
        std::function<void()> edit;
        QStringList saved;
    } steps[] = {
        {"as written", [] {}, all},
        {"rows 3 to 5 cut",
         [&] {
             // From the start of row 3 to the start of row 6, so rows 3, 4 and 5 go completely and
             // row 6 is untouched.
             text.SetSel(startOf("127.1.0.3"), startOf("127.1.0.6"));
             pane(ID_EDIT_CUT);
         },
         withoutThreeToFive},
        {"undone", [&] { pane(ID_EDIT_UNDO); }, all},
        {"from within row 7 to within row 8: both keep some of their text",
         [&] {
             // Five characters into each row: the head of row 7 and the tail of row 8 survive, so
             // neither record may be dropped.
             text.SetSel(startOf("127.1.0.7") + 5, startOf("127.1.0.8") + 5);
             pane(ID_EDIT_CUT);
         },
         all},
        {"undone", [&] { pane(ID_EDIT_UNDO); }, all},
        {"Clear All Text", [&] { pane(ID_EDIT_CLEAR_ALL); }, {}},
        {"undone", [&] { pane(ID_EDIT_UNDO); }, all},
        {"Clear All Text, then a ping: the scan's rows cannot come back",
         [&] {
             // The ping writes new text after the clearing, and from then on just its own three
             // records are saved.
             pane(ID_EDIT_CLEAR_ALL);
             runToEnd(ID_PING, "127.0.0.2");
         },
         {"127.0.0.2", "127.0.0.2", "127.0.0.2"}},
    };
    // The steps build on each other and cannot be reordered: each undo takes back the edit just
    // before it.
    for (const auto& step : steps) {
        step.edit();
        EXPECT_EQ(SavedTargets(), step.saved) << step.what;
        EXPECT_EQ(saveEnabled(), !step.saved.isEmpty()) << step.what;
    }
}

} // namespace
