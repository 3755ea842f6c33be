/*
 * Sends RTF fragments through a ResultsSink and checks what arrives in the pane's rich edit
 * control, the size text, the clipboard and the log file. The fixture wires one sink to one pane
 * and one log, and the tests write with WriteResult and read the result back from the control.
 * Later tests mark which stretch of text belongs to which run, or anchor RunRecords to the sink,
 * and then cut, clear, undo and purge to see that runs and records follow the text. Much of the
 * arithmetic rests on text positions, so the order of writes within a test matters.
 */
#include "shell/results/CStatusViewPane.h"
#include "output/LogFile.h"
#include "output/ResultsSink.h"
#include "output/RunRecords.h"
#include "output/TextFormat.h"
#include "resources/StringTable.h"
#include "shell/StatusPaneLooks.h"
#include "probes/CommandIds.h"
#include "shell/results/CRichEditControl50W.h"
#include "support/QStringPrinter.h"
#include "support/RtfCheck.h"

#include <QRgb>
#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ResultsSinkTest : public ::testing::Test {
protected:
    // The limit is handed over as a callback that reads m_purgeMb when called, so a test can
    // change the limit between two writes. Log errors are collected in m_logErrors, where a test
    // can count them.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_sink.setPurgeLimit([this] { return m_purgeMb; });
        m_pane.setSink(&m_sink);
        m_log.setErrorSink([this](const QString&, const QString& text) { m_logErrors << text; });
    }
    CRichEditControl50W& Control() { return *m_pane.control(); }
    QString Text() { return Control().GetTextRange(0, Control().GetTextLength()); }
    // Format of the first character of the last occurrence of a text.
    RtfRunFormat FormatOf(const QString& text)
    {
        // The last occurrence is the newest one, so a text that also appears in older output is
        // judged by its latest writing.
        const qsizetype at = Text().lastIndexOf(text);
        EXPECT_GE(at, 0) << text.toStdString();
        const int id = Control().Document().formatAt(at);
        EXPECT_GE(id, 0);
        // The ASSERT macros need a void function, so a failed expectation above does not stop this
        // one. Raising a negative id to 0 keeps it from turning into a huge unsigned index.
        return Control().Document().tables().formatAt(uint32_t(std::max(id, 0)));
    }

    // Declared first and so destroyed last: the directory outlives the log that may have a file in
    // it.
    QTemporaryDir m_dir;
    // In megabytes of 1,000,000 bytes, as the purge tests count them. With 0, the next row written
    // is already past the limit.
    int m_purgeMb = 1;
    LogFile m_log;
    CStatusViewPane m_pane;
    // Must stay below m_log and m_pane: members are built in the order of declaration, and the
    // sink takes pointers to both.
    ResultsSink m_sink {m_pane.control(), &m_log};
    QStringList m_logErrors;
};

// A SeqScan row as the run writes it.
QString ScanRow(const QString& address)
{
    return FormatText(LoadString(5014), {address, 0u});
}

} // namespace

TEST_F(ResultsSinkTest, ArgumentFillingAndPercentSigns)
{
    m_sink.WriteResult("{Host lookup failed (%s)} \\par }", "timeout", ResultStyle::Red);
    EXPECT_EQ(m_sink.currentFragment(), "{Host lookup failed (timeout)} \\par }");
    // Text that looks like a printf format must come through as written here: neither %s nor %d is
    // replaced, and the percent sign after 100 stays.
    m_sink.WriteResult("{100%s done %d} \\par }", "", ResultStyle::Unchanged);
    EXPECT_EQ(m_sink.currentFragment(), "{100%s done %d} \\par }");
    EXPECT_TRUE(Text().contains("Host lookup failed (timeout)"));
    EXPECT_TRUE(Text().contains("100%s done %d"));
}

TEST_F(ResultsSinkTest, StylesSetTheFormatOfWhatFollows)
{
    m_sink.InitResultsWindow();
    // The order of the rows is part of the test, because some styles build on the one before.
    // Unchanged follows Red and so stays red. Code 7 follows EchoStatus, white on red: it keeps
    // the white letters and the normal weight but resets the background, which gives white on
    // white.
    const struct { ResultStyle style; const char* text; QRgb color; bool bold; QRgb background; } cases[] = {
        {ResultStyle::Red, "red line", qRgb(255, 0, 0), false, qRgb(255, 255, 255)},
        {ResultStyle::Unchanged, "unchanged line", qRgb(255, 0, 0), false, qRgb(255, 255, 255)},
        {ResultStyle::Bold, "bold line", qRgb(0, 0, 0), true, qRgb(255, 255, 255)},
        {ResultStyle::BoldRed, "bold red line", qRgb(255, 0, 0), true, qRgb(255, 255, 255)},
        {ResultStyle::Blue, "blue line", qRgb(0, 0, 255), false, qRgb(255, 255, 255)},
        {ResultStyle::Heading, "heading line", qRgb(0, 0, 0), true, qRgb(160, 160, 160)},
        {ResultStyle::EchoStatus, "status line", qRgb(255, 255, 255), false, qRgb(255, 0, 0)},
        // A code not in the table: white background, colour and weight as before.
        {static_cast<ResultStyle>(7), "odd code line", qRgb(255, 255, 255), false, qRgb(255, 255, 255)},
    };
    for (const auto& c : cases) {
        m_sink.WriteResult(QString("{%1} \\par }").arg(c.text), "", c.style);
        const RtfRunFormat f = FormatOf(c.text);
        EXPECT_EQ(f.color, c.color) << c.text;
        EXPECT_EQ(f.bold, c.bold) << c.text;
        EXPECT_EQ(f.background, c.background) << c.text;
    }
    // A style applies to new text only.
    EXPECT_EQ(FormatOf("red line").color, qRgb(255, 0, 0));
}

TEST_F(ResultsSinkTest, SizeTextsAndColours)
{
    // The rows pin both sides of the change of unit: 99998 is still told in bytes, while 100000
    // becomes 0.10 Mb, the size divided by 1,000,000 with two decimals. The tooltip is there in
    // the green rows and absent in the yellow and red ones.
    const struct { double bytes; const char* text; QColor background; bool tooltip; } cases[] = {
        {0, "Text Size: 0 Bytes", QColor(0, 255, 0), true},
        {99998, "Text Size: 99998 Bytes", QColor(0, 255, 0), true},
        {100000, "Text Size: 0.10 Mb", QColor(0, 255, 0), true},
        {1500000, "Text Size: 1.50 Mb", QColor(255, 255, 0), false},
        {2000000, "Text Size: 2.00 Mb", QColor(255, 99, 71), false},
    };
    for (const auto& c : cases) {
        const StatusPaneLook look = ResultsSizePaneLook(c.bytes);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.background, c.background) << c.text;
        EXPECT_EQ(look.tooltip.has_value(), c.tooltip) << c.text;
    }
    EXPECT_EQ(*ResultsSizePaneLook(0).tooltip, "");
    EXPECT_EQ(*ResultsSizePaneLook(5).tooltip,
              "Double-click here to clear the text in the \"Results\" window.");

    m_sink.WriteResult("{abc} \\par }", "", ResultStyle::Unchanged);
    EXPECT_EQ(m_sink.sizeText(),
              QString("Text Size: %1 Bytes").arg(Control().GetTextLengthBytes()));
}

// Rows drained together: the purge still goes at the row that crosses the limit,
// and the size pane shows the size once the batch is through.
TEST_F(ResultsSinkTest, ABatchPurgesAtTheCrossingRowAndShowsTheSizeAtItsEnd)
{
    // 999 letters and the paragraph end make 1,000 characters, which the control counts as 2,000
    // bytes. The loop below relies on that figure when it asks whether one more row still fits.
    const QString line = QString("{%1} \\par }").arg(QString(999, 'x'));
    m_sink.BeginBatch();
    while (Control().GetTextLengthBytes() + 2000 <= 1000000)
        m_sink.WriteResult(line, "", ResultStyle::Unchanged);
    m_sink.WriteResult(line, "", ResultStyle::Unchanged);   // this one crosses 1,000,000 bytes
    // Checked before EndBatch on purpose: the purge must not wait for the end of the batch. If it
    // did, the row written next would be lost along with the old ones.
    EXPECT_EQ(Control().GetTextLength(), 0);
    m_sink.WriteResult("{after} \\par }", "", ResultStyle::Unchanged);
    m_sink.EndBatch();
    EXPECT_TRUE(Text().startsWith("after")) << Text().left(80).toStdString();
    EXPECT_EQ(m_sink.sizeText(), QString("Text Size: %1 Bytes").arg(Control().GetTextLengthBytes()));
}

TEST_F(ResultsSinkTest, PurgeAtTheLimitKeepsTheTextOnTheClipboard)
{
    const QString line = QString("{%1} \\par }").arg(QString(999, 'x'));
    int writes = 0;
    // Stops with more than 998,000 and at most 1,000,000 bytes in the control, so exactly one
    // further row of 2,000 bytes has to cross the limit.
    while (Control().GetTextLengthBytes() + 2000 <= 1000000) {
        m_sink.WriteResult(line, "", ResultStyle::Unchanged);
        ++writes;
    }
    const QString before = Text();
    // More than 998,000 bytes at two bytes a character is more than 499,000 characters.
    ASSERT_GT(before.size(), 499000);
    m_sink.WriteResult(line, "", ResultStyle::Unchanged);   // this one crosses 1,000,000 bytes
    EXPECT_EQ(Control().GetTextLength(), 0);
    EXPECT_EQ(m_sink.sizeText(), "Text Size: 0 Bytes");
    EXPECT_EQ(ResultsSizePaneLook(m_sink.textBytes()).background, QColor(0, 255, 0));
    // An optional without a value compares unequal to a string, so this also requires that a
    // tooltip is present.
    EXPECT_EQ(ResultsSizePaneLook(m_sink.textBytes()).tooltip, QString());
    const QString clipboard = QApplication::clipboard()->text();
    EXPECT_TRUE(clipboard.startsWith(before.left(1000)));
    // The row that crossed the limit has to be kept too, so the clipboard must hold more than the
    // text taken before that row was written. The copy therefore has to happen after the row is
    // added and before the control is emptied.
    EXPECT_GT(clipboard.size(), before.size());
}

TEST_F(ResultsSinkTest, LogGetsTheFragmentsAndStaysOneDocument)
{
    const QString path = m_dir.filePath("log.rtf");
    m_log.setFileName(path);
    m_log.OpenLogAtStartup(true);
    m_sink.WriteResult("{Ping canceled} \\par }", "", ResultStyle::BoldRed);
    // Hostile fragments: unbalanced both ways, raw braces and backslashes, binary.
    const QString hostile[] = {
        "{{{{ open \\par }", "} } } closed early \\par }", "{host \\}\\\\{} \\par }",
        QString("{%1} \\par }").arg(QString(5000, 'D')), QString::fromLatin1("{\x01\x02\x7f\xff} \\par }"),
        "\\", "{\\rtf1 nested} \\par }",
    };
    // The fragments go in one after another, so a brace left over from one would upset those
    // behind it. A regular fragment such as {after} \par } has one opening and two closing braces;
    // the first one here has four opening and one closing, the second has four closing and none
    // opening.
    for (const QString& fragment : hostile)
        m_sink.WriteResult(fragment, "", ResultStyle::Unchanged);
    m_sink.WriteResult("{after} \\par }", "", ResultStyle::Unchanged);
    EXPECT_TRUE(Text().contains("after"));
    EXPECT_TRUE(Text().contains("Ping canceled"));
    QFile file(path);
    // The log is still open at this point, so the file has to be a complete document between
    // writes and not just after Close.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The pattern leaves out the fragment's last brace. That brace closes the whole document, so
    // it may stand at the end of the file, as the next check wants, but not after an earlier line.
    EXPECT_TRUE(bytes.contains("{Ping canceled} \\par "));
    EXPECT_TRUE(bytes.endsWith("{after} \\par }"));
    EXPECT_EQ(RtfDocumentProblem(bytes), "");
    EXPECT_TRUE(m_logErrors.isEmpty());
}

TEST_F(ResultsSinkTest, LogFailureNeverStopsTheResults)
{
    // The folders missing/dir do not exist in the temporary directory, so the log file cannot be
    // opened.
    m_log.setFileName(m_dir.filePath("missing/dir/log.rtf"));
    m_log.OpenLogAtStartup(true);
    m_sink.WriteResult("{one} \\par }", "", ResultStyle::Unchanged);
    m_sink.WriteResult("{two} \\par }", "", ResultStyle::Unchanged);
    // The opening and two writes together must give a single report, or a long run would repeat
    // the same error for its rows.
    ASSERT_EQ(m_logErrors.size(), 1);
    EXPECT_EQ(m_logErrors[0].section('\n', 0, 0), "Could not open the log file.");
    EXPECT_TRUE(Text().contains("one"));
    EXPECT_TRUE(Text().contains("two"));
}

TEST_F(ResultsSinkTest, PaneCommandsFollowTheText)
{
    // Asks the pane afresh each time: UpdateCommand fills in a new CCmdUI, so no state is carried
    // over from an earlier question.
    const auto enabled = [this](int id) {
        CCmdUI ui;
        ui.id = id;
        m_pane.UpdateCommand(ui);
        return ui.enabled;
    };
    EXPECT_FALSE(enabled(ID_EDIT_SELECT_ALL));
    EXPECT_FALSE(enabled(ID_EDIT_CLEAR_ALL));
    EXPECT_FALSE(enabled(ID_FILE_PRINT));
    EXPECT_FALSE(enabled(ID_EDIT_CUT));
    // Paste puts text in and needs none to be there, unlike the four commands above.
    EXPECT_TRUE(enabled(ID_EDIT_PASTE));

    m_sink.WriteResult("{first line} \\par }", "", ResultStyle::Unchanged);
    m_sink.WriteResult("{second line} \\par }", "", ResultStyle::Unchanged);
    EXPECT_TRUE(enabled(ID_EDIT_SELECT_ALL));
    const qint64 full = Control().GetTextLengthBytes();

    // Cut lowers the size shown at once.
    Control().SetSel(0, 6);
    // Cut was disabled while nothing was selected. The selection now covers six characters, the
    // word first and the space after it.
    ASSERT_TRUE(enabled(ID_EDIT_CUT));
    m_pane.ExecuteCommand(ID_EDIT_CUT);
    EXPECT_LT(Control().GetTextLengthBytes(), full);
    EXPECT_EQ(m_sink.sizeText(), QString("Text Size: %1 Bytes").arg(Control().GetTextLengthBytes()));

    // Clear all, then undo: the text comes back, the caret at the start, measured again.
    const QString beforeClear = Text();
    m_pane.ExecuteCommand(ID_EDIT_CLEAR_ALL);
    EXPECT_EQ(Control().GetTextLength(), 0);
    EXPECT_EQ(m_sink.sizeText(), "Text Size: 0 Bytes");
    ASSERT_TRUE(enabled(ID_EDIT_UNDO));
    m_pane.ExecuteCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Text(), beforeClear);
    EXPECT_EQ(Control().CaretPosition(), 0);
    EXPECT_EQ(m_sink.sizeText(), QString("Text Size: %1 Bytes").arg(Control().GetTextLengthBytes()));

    // The size pane's double-click empties the text without the clipboard.
    QApplication::clipboard()->setText("kept");
    // The clipboard is given a known text beforehand, so a clear that copied like the purge at the
    // limit would show up as a changed clipboard.
    m_sink.ClearAllText();
    EXPECT_EQ(Control().GetTextLength(), 0);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(ResultsSinkTest, ToolbarFollowsEveryChangeOfTheText)
{
    // Nothing here touches the selection or clicks into the pane: the buttons follow
    // the text alone.
    const auto enabled = [this](int id) { return m_pane.toolbarCommand(id)->isEnabled(); };
    EXPECT_FALSE(enabled(ID_EDIT_SELECT_ALL));
    EXPECT_FALSE(enabled(ID_EDIT_CLEAR_ALL));

    m_sink.WriteResult("{output arrives} \\par }", "", ResultStyle::Unchanged);
    EXPECT_TRUE(enabled(ID_EDIT_SELECT_ALL));
    EXPECT_TRUE(enabled(ID_EDIT_CLEAR_ALL));
    // There is text now but no selection, and Cut needs one.
    EXPECT_FALSE(enabled(ID_EDIT_CUT));

    // The size pane's double-click empties the text, then undo brings it back.
    m_sink.ClearAllText();
    EXPECT_FALSE(enabled(ID_EDIT_SELECT_ALL));
    EXPECT_FALSE(enabled(ID_EDIT_CLEAR_ALL));
    EXPECT_TRUE(enabled(ID_EDIT_UNDO));
    // Undo is called on the control and not through a pane command, so the buttons must react to
    // the control's own change.
    Control().Undo();
    EXPECT_TRUE(enabled(ID_EDIT_SELECT_ALL));

    // New output ends what could be undone; a purge at the size limit empties all.
    m_sink.WriteResult("{more} \\par }", "", ResultStyle::Unchanged);
    EXPECT_FALSE(enabled(ID_EDIT_UNDO));
    Control().Purge();
    EXPECT_FALSE(enabled(ID_EDIT_SELECT_ALL));
    EXPECT_FALSE(enabled(ID_EDIT_CLEAR_ALL));
}

TEST_F(ResultsSinkTest, SelectedTextNamesTheRunsThatWroteIt)
{
    // The banner; run 1 marked at its heading; a mark that no run took (a failed
    // start) goes with the next run; run 3 without a mark begins at the end.
    m_sink.InitResultsWindow();
    const qint64 banner = Control().GetTextLength();
    auto write = [&](const char* line) { m_sink.WriteResult(QString("{%1} \\par }").arg(line), "", ResultStyle::Unchanged); };
    m_sink.MarkRunStart();
    write("heading one");
    // The run's number is known only after its heading is written. BeginRunText therefore reaches
    // back to the position noted by MarkRunStart, and heading one counts as text of run 1.
    m_sink.BeginRunText(1);
    write("row one");
    const qint64 two = Control().GetTextLength();
    m_sink.MarkRunStart();
    write("failed start");
    // A second mark while the first is still untaken: the earlier one holds, so run 2 begins at
    // the failed start and not at its own heading.
    m_sink.MarkRunStart();
    write("heading two");
    m_sink.BeginRunText(2);
    write("row two");
    const qint64 three = Control().GetTextLength();
    m_sink.BeginRunText(3);
    write("row three");
    const qint64 end = Control().GetTextLength();

    // A range includes its first position and excludes its last. From 0 to banner touches no run,
    // and one character more reaches run 1; from two - 1 to two + 1 takes the last character of
    // run 1 and the first of run 2.
    const struct { qint64 first, last; QList<uint32_t> runs; } cases[] = {
        {0, banner, {}},
        {0, banner + 1, {1}},
        {banner, two, {1}},
        {two - 1, two + 1, {1, 2}},
        {two, two + 1, {2}},
        {three - 1, end, {2, 3}},
        {end - 1, end, {3}},
        {0, end, {1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_sink.RunsInRange(c.first, c.last), c.runs) << c.first << "-" << c.last;

    // The user's edits move the runs' text: a cut across the start of run 2, a paste
    // in the banner, and the paste undone.
    Control().SetSel(two - 2, two + 3);
    Control().Cut();
    const struct { qint64 first; QList<uint32_t> runs; } afterCut[] = {
        {two - 3, {1}}, {two - 2, {2}}, {three - 6, {2}}, {three - 5, {3}},
    };
    for (const auto& c : afterCut)
        EXPECT_EQ(m_sink.RunsInRange(c.first, c.first + 1), c.runs) << c.first;
    const qint64 beforePaste = Control().GetTextLength();
    Control().SetSel(1, 1);
    Control().PasteText("pasted\nlines");
    // Measured from the text length and not from the pasted string, so the positions below hold
    // however the control stores line ends.
    const qint64 pasted = Control().GetTextLength() - beforePaste;
    // Text pasted inside the banner belongs to no run; it only pushes the starts of the runs along
    // by its length.
    EXPECT_TRUE(m_sink.RunsInRange(0, banner + pasted).isEmpty());
    EXPECT_EQ(m_sink.RunsInRange(banner + pasted, banner + pasted + 1), (QList<uint32_t>{1}));
    EXPECT_EQ(m_sink.RunsInRange(three - 5 + pasted, three - 4 + pasted), (QList<uint32_t>{3}));
    Control().Undo();
    EXPECT_EQ(Control().GetTextLength(), beforePaste);
    // Only the paste has been undone. The five characters cut before are still gone, so the
    // positions are those of the table after the cut.
    EXPECT_EQ(m_sink.RunsInRange(two - 2, two - 1), (QList<uint32_t>{2}));
    EXPECT_EQ(m_sink.RunsInRange(three - 5, three - 4), (QList<uint32_t>{3}));

    // A purge keeps the latest run, which may still be writing, from the new start on.
    m_sink.ClearAllText();
    write("row three again");
    EXPECT_EQ(m_sink.RunsInRange(0, 1), (QList<uint32_t>{3}));
    m_sink.MarkRunStart();
    write("heading four");
    m_sink.BeginRunText(4);
    EXPECT_EQ(m_sink.RunsInRange(0, Control().GetTextLength()), (QList<uint32_t>{3, 4}));
}

TEST_F(ResultsSinkTest, RecordsAreShownWhileTheTextTheyCameWithIs)
{
    RunRecords records;
    // The sink knows where the text of each record stands, and the records ask it when they decide
    // what is shown.
    records.setAnchors(&m_sink);
    // A purge at the size limit drops the records for good. Clearing by the user must not do so,
    // because undo can bring the text back.
    m_sink.setPurged([&] { records.Purge(); });
    const RunStamp stamp = records.BeginRun(RunKind::SeqScan, "10.0.0.1-10.0.0.7", 0);
    auto row = [&](uint32_t i) {
        // The row is written before its record is appended, since a record takes the text that
        // came just before it.
        m_sink.WriteResult(ScanRow(QString("10.0.0.%1").arg(i)), "", ResultStyle::Unchanged);
        RunRecord r;
        r.runId = stamp.runId;
        r.sequence = i;
        records.Append(std::move(r));
    };
    auto shown = [&] {
        QList<uint32_t> seen;
        records.ForEachShown({}, [&](const RunRecord& r) { seen << r.sequence; });
        return seen;
    };
    m_sink.WriteResult("{heading} \\par }", "", ResultStyle::Bold);
    for (uint32_t i = 1; i <= 6; ++i)
        row(i);
    // A record without a row of its own rides along with the row before it.
    RunRecord hidden;
    hidden.runId = stamp.runId;
    hidden.sequence = 7;
    records.Append(hidden);
    const QList<uint32_t> all{1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(shown(), all);
    // A reference to the live document, so the edits below look up their block positions when they
    // run and not when the table is built.
    const RtfDocument& doc = Control().Document();

    const struct {
        const char* what;
        std::function<void()> edit;
        QList<uint32_t> shown;
    } edits[] = {
        {"cut rows 2 and 3",
         [&] {
             // The heading is block 0 and row i is block i, so from the start of block 2 to the
             // start of block 4 covers rows 2 and 3.
             Control().SetSel(doc.blockStart(2), doc.blockStart(4));
             m_pane.ExecuteCommand(ID_EDIT_CUT);
         },
         {1, 4, 5, 6, 7}},
        {"cut row 6 with the record after it",
         [&] {
             Control().SetSel(doc.blockStart(6), doc.length());
             m_pane.ExecuteCommand(ID_EDIT_CUT);
         },
         {1, 2, 3, 4, 5}},
        {"cut the heading", [&] {
             Control().SetSel(0, doc.blockStart(1));
             m_pane.ExecuteCommand(ID_EDIT_CUT);
         },
         all},
        {"Clear All Text", [&] { m_pane.ExecuteCommand(ID_EDIT_CLEAR_ALL); }, {}},
        {"the size pane's clear", [&] { m_sink.ClearAllText(); }, {}},
    };
    for (const auto& e : edits) {
        e.edit();
        EXPECT_EQ(shown(), e.shown) << e.what;
        EXPECT_EQ(records.AnyShown(), !e.shown.isEmpty()) << e.what;
        EXPECT_EQ(records.size(), all.size()) << e.what << ": undo may bring them back";
        // Each edit is undone before the next one, so each starts from the same seven records.
        m_pane.ExecuteCommand(ID_EDIT_UNDO);
        EXPECT_EQ(shown(), all) << e.what << ", undone";
    }

    // The row that brings the text past the limit goes with it, and so does its record.
    m_purgeMb = 0;
    // The purge happens inside WriteResult, before record 8 is appended. The record arrives with
    // its row already gone and must be dropped as well, or the list would not be empty below.
    row(8);
    EXPECT_EQ(Control().GetTextLength(), 0);
    EXPECT_TRUE(records.isEmpty());
    EXPECT_FALSE(records.AnyShown());
    m_purgeMb = 1;
    row(9);
    EXPECT_EQ(shown(), QList<uint32_t>{9});
}

TEST_F(ResultsSinkTest, PastTheRecordsBoundWhatNoTextShowsGoesFirst)
{
    RunRecords records;
    records.setAnchors(&m_sink);
    records.setPurgeLimit([] { return qint64(2500); });
    const RunStamp stamp = records.BeginRun(RunKind::Ping, "127.0.0.1", 0);
    uint32_t n = 0;
    auto append = [&] {
        RunRecord r;
        r.runId = stamp.runId;
        r.target = stamp.target;
        r.sequence = ++n;
        // Time equals sequence number here, so firstMs in the extent tells directly which record
        // is the oldest one covered.
        r.timeMs = n;
        records.Append(std::move(r));
    };
    // Rows that the user clears, and then a line that ends what undo could bring back.
    for (int i = 0; i < 20; ++i) {
        m_sink.WriteResult(ScanRow("127.0.0.1"), "", ResultStyle::Unchanged);
        append();
    }
    m_sink.ClearAllText();
    m_sink.WriteResult("{Starting ping} \\par }", "", ResultStyle::Bold);
    // Records without rows (Verbose off) up to the bound: the cleared ones go, nothing shown goes.
    while (records.FootprintBytes() + qint64(sizeof(RunRecord)) < records.LimitBytes())
        append();
    // Everything held now except the twenty records whose rows were cleared.
    const qsizetype shownBefore = records.size() - 20;
    append();
    EXPECT_EQ(records.size(), shownBefore + 1);
    // Nothing that was still shown has been dropped, so the extent reports no loss and starts at
    // 21, the first record after the twenty cleared ones.
    EXPECT_FALSE(records.Extent().olderLost);
    EXPECT_EQ(records.Extent().firstMs, 21);

    // Past it again, the oldest shown records go, and a save says from when it holds them.
    while (records.Extent().firstMs == 21)
        append();
    const RunRecords::SaveExtent extent = records.Extent();
    EXPECT_TRUE(extent.olderLost);
    EXPECT_EQ(extent.records, records.size());
    EXPECT_GT(extent.firstMs, 21);
    EXPECT_LT(records.FootprintBytes(), records.LimitBytes());
}

TEST_F(ResultsSinkTest, RecordsTakeTheRowsWrittenSinceTheRecordOrHeadingBefore)
{
    RunRecords records;
    records.setAnchors(&m_sink);
    const RunStamp stamp = records.BeginRun(RunKind::Lookup, "host.test", 0);
    auto record = [&](uint32_t sequence) {
        RunRecord r;
        r.runId = stamp.runId;
        r.sequence = sequence;
        records.Append(std::move(r));
    };
    auto shown = [&] {
        QList<uint32_t> seen;
        records.ForEachShown({}, [&](const RunRecord& r) { seen << r.sequence; });
        return seen;
    };
    auto line = [&](const QString& text, ResultStyle style) {
        m_sink.WriteResult(QString("{%1} \\par }").arg(text), "", style);
    };
    // A lookup's report: its rows first, then a record for each address and alias.
    line("Performing lookup", ResultStyle::Bold);
    line("Official Name: host.test", ResultStyle::Unchanged);
    line("IP address: 10.0.0.1", ResultStyle::Unchanged);
    line("Alias: alias.test", ResultStyle::Unchanged);
    record(1);
    // No row was written between the two records, so both stand for the same three rows and stay
    // shown while one of those rows is left.
    record(2);
    const RtfDocument& doc = Control().Document();
    ASSERT_EQ(doc.blockCount(), 4);
    auto cutBlocks = [&](int first, int end) {
        // The end block is not included. No block starts at blockCount, so a cut through the last
        // block ends at the document's length.
        Control().SetSel(doc.blockStart(first), end < doc.blockCount() ? doc.blockStart(end) : doc.length());
        m_pane.ExecuteCommand(ID_EDIT_CUT);
    };
    const struct { int first, end; QList<uint32_t> shown; } cuts[] = {
        {3, 4, {1, 2}},   // the alias row: the others still show the report
        {1, 3, {1, 2}},
        {0, 1, {1, 2}},   // the heading was no record's
        {1, 4, {}},
    };
    for (const auto& c : cuts) {
        cutBlocks(c.first, c.end);
        EXPECT_EQ(shown(), c.shown) << c.first << "-" << c.end;
        m_pane.ExecuteCommand(ID_EDIT_UNDO);
        EXPECT_EQ(shown(), (QList<uint32_t>{1, 2}));
    }

    // The summary after the last record, and the next heading, are not the next record's.
    line("Lookup done", ResultStyle::Bold);
    line("a line of the summary", ResultStyle::Unchanged);
    line("Starting ping", ResultStyle::Bold);
    m_sink.WriteResult(ScanRow("10.0.0.1"), "", ResultStyle::Unchanged);
    record(3);
    // Cuts the scan row alone. If record 3 had also claimed the summary line or the heading, it
    // would still be shown afterwards.
    cutBlocks(doc.blockCount() - 1, doc.blockCount());
    EXPECT_EQ(shown(), (QList<uint32_t>{1, 2}));
}
