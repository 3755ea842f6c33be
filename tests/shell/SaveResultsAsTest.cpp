// Save Results As in the real main window offscreen, after pings of loopback: with
// the focus in the Results text, the question before a file is replaced, and the
// message of a failed save.
#include "probes/RunsFrameTest.h"
#include "shell/HtmlDialogs.h"
#include "support/ModalDriver.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SaveResultsAsTest : public RunsFrameTest {
protected:
    void SetUp() override
    {
        RunsFrameTest::SetUp();
        options([](Options& o) { o.m_packets = 2; });
    }
    void pingToEnd(const QString& host)
    {
        run(ID_PING, host);
        ASSERT_TRUE(WaitUntil([&] { return idle(); }, 30000));
    }
    static QByteArray Contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Run ids of the rows of a CSV file.
    static QList<int> Runs(const QString& path)
    {
        QList<int> runs;
        const QByteArrayList rows = Contents(path).split('\n');
        for (qsizetype i = 1; i < rows.size(); ++i)
            if (!rows[i].isEmpty())
                runs << rows[i].left(rows[i].indexOf(',')).toInt();
        return runs;
    }
    // Answers the file dialog with a name and a kind; the dialogs seen, by title.
    static void Answer(QDialog* dialog, const QString& path, const QString& filter = "CSV (*.csv)")
    {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_TRUE(files);
        files->selectNameFilter(filter);
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    }
};

// The pane's own button and the window's menu command both reach the window's save,
// while the Results text has the keyboard focus and a selection.
TEST_F(SaveResultsAsTest, WithTheFocusInTheResultsTextTheSelectedRunsAreSaved)
{
    CRichEditControl50W& text = *frame->ResultsPane()->control();
    pingToEnd("127.0.0.1");
    const qint64 second = text.GetTextLength();
    pingToEnd("127.0.0.2");
    text.SetSel(second + 1, text.GetTextLength());

    const std::function<void()> ways[] = {
        [&] { frame->ResultsPane()->toolbarCommand(ID_SAVE_RESULTS_AS)->trigger(); },
        [&] { frame->Commands().Execute(ID_SAVE_RESULTS_AS); },
    };
    int n = 0;
    for (const auto& save : ways) {
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        text.setFocus();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == &text; }));
        const QString path = m_dir.filePath(QString("selected%1.csv").arg(n++));
        QStringList titles;
        ModalDriver driver;
        driver.setOnSeen([&] {
            QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            titles << dialog->windowTitle();
            Answer(dialog, path);
        });
        save();
        EXPECT_EQ(titles, QStringList{"Save Selected Runs As"});
        EXPECT_EQ(Runs(path), (QList<int>{2, 2}));
    }
}

// The name the extension makes of what was typed is the one asked about: a "yes"
// replaces it, a "no" goes back to the dialog and leaves it as it was.
TEST_F(SaveResultsAsTest, ANameWithoutExtensionAsksBeforeReplacingTheFileItBecomes)
{
    pingToEnd("127.0.0.1");
    const struct { const char* typed; const char* filter; const char* becomes; bool replace; } cases[] = {
        {"noext", "CSV (*.csv)", "noext.csv", false},
        {"noext", "CSV (*.csv)", "noext.csv", true},
        {"lines", "JSON Lines (*.jsonl)", "lines.jsonl", false},
        {"named.csv", "CSV (*.csv)", "named.csv", true},
    };
    for (const auto& c : cases) {
        const QString becomes = m_dir.filePath(c.becomes);
        {
            QFile old(becomes);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old\n");
        }
        QStringList seen;
        ModalDriver driver;
        driver.setOnSeen([&] {
            QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (auto* question = qobject_cast<CHTMLMessageBox*>(dialog)) {
                seen << question->windowTitle() + ": " + question->messageText();
                if (!c.replace)
                    driver.setAnswer(ModalDriver::Reject);
                return;
            }
            seen << dialog->windowTitle();
            // Back in the dialog after a "no": give up.
            if (seen.size() > 2)
                driver.setAnswer(ModalDriver::Reject);
            else
                Answer(dialog, m_dir.filePath(c.typed), c.filter);
        });
        frame->Commands().Execute(ID_SAVE_RESULTS_AS);
        const QString question =
            QString("Save Results As: The file \"%1\" already exists. Do you want to replace it?").arg(becomes);
        if (c.replace)
            EXPECT_EQ(seen, (QStringList{"Save Results As", question})) << c.becomes;
        else
            EXPECT_EQ(seen, (QStringList{"Save Results As", question, "Save Results As"})) << c.becomes;
        EXPECT_EQ(Contents(becomes) == "old\n", !c.replace) << c.becomes;
        EXPECT_FALSE(QFile::exists(m_dir.filePath(c.typed)) && QString(c.typed) != c.becomes) << c.typed;
    }
}

// The path stands in the message as it is, between plain quotes.
TEST_F(SaveResultsAsTest, AFailedSaveShowsThePathAndTheReasonAsText)
{
    pingToEnd("127.0.0.1");
    const QString folder = m_dir.filePath("a \"quoted\" & <folder>.csv");
    ASSERT_TRUE(QDir().mkdir(folder));
    ModalDriver driver;
    EXPECT_FALSE(frame->SaveResultsTo(folder));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Save Results Error");
    EXPECT_EQ(driver.seen()[0].text, QString("Could not save \"%1\": Is a directory (error 21)").arg(folder));
}

// Records of rows that Verbose off does not show, past the records' bound (a
// smaller purge limit for them here): the oldest go, and the dialog says from when
// the file holds them.
TEST_F(SaveResultsAsTest, WhenTheOldestRecordsWentTheDialogSaysFromWhenTheFileHoldsThem)
{
    options([](Options& o) {
        o.m_verbose = false;
        o.m_packets = 200;
    });
    auto saveThroughTheDialog = [&](const QString& path) {
        QString note = "<none>";
        ModalDriver driver;
        driver.setOnSeen([&] {
            QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (const auto* label = dialog->findChild<QLabel*>(QStringLiteral("SaveNote")))
                note = label->text();
            Answer(dialog, path);
        });
        frame->Commands().Execute(ID_SAVE_RESULTS_AS);
        return note;
    };
    auto sequences = [&](const QString& path) {
        QList<int> seqs;
        const QByteArrayList rows = Contents(path).split('\n');
        for (qsizetype i = 1; i < rows.size(); ++i)
            if (!rows[i].isEmpty())
                seqs << rows[i].split(',').value(5).toInt();
        return seqs;
    };

    pingToEnd("127.0.0.1");
    const QString whole = m_dir.filePath("whole.csv");
    EXPECT_EQ(saveThroughTheDialog(whole), "<none>");
    EXPECT_EQ(sequences(whole).size(), 200);

    frame->Session().Records().setPurgeLimit([] { return qint64(2500); });
    pingToEnd("127.0.0.1");
    const QString newest = m_dir.filePath("newest.csv");
    const QString note = saveThroughTheDialog(newest);
    const QList<int> kept = sequences(newest);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_LT(kept.size(), 200);
    EXPECT_EQ(kept.last(), 200);
    EXPECT_GT(kept.first(), 1);
    // The first row's time, as the window's clock shows it.
    const QByteArray firstTime = Contents(newest).split('\n').value(1).split(',').value(2);
    const QDateTime first = QDateTime::fromString(QString::fromLatin1(firstTime), Qt::ISODateWithMs);
    ASSERT_TRUE(first.isValid()) << firstTime.toStdString();
    EXPECT_EQ(note, QString("Only the newest records were kept: the file holds those from %1 on.")
                        .arg(first.toLocalTime().toString("yyyy-MM-dd HH:mm:ss")));
}

} // namespace
