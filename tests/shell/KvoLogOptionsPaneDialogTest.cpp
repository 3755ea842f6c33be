/*
 * Checks the log options pane together with a real LogFile in a temporary folder. Text in the file
 * box goes on to the log's file name and to the option state. A click on Start/Stop only sends a
 * request; the fixture switches the log in answer, as the main window would, and the pane then
 * shows what the log really did. Modal file dialogs are answered by a polling timer, which must be
 * started before the dialog is opened.
 */
#include "support/QStringPrinter.h"
#include "OptionPaneTestSupport.h"
#include "output/LogFile.h"
#include "settings/COptionState.h"
#include "shell/KvoEditBrowseControl.h"
#include "shell/KvoLogOptionsPaneDialog.h"
#include "shell/OptionPaneIds.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers the next modal file dialog with `answer`.
void AnswerFileDialog(std::function<void(QFileDialog*)> answer)
{
    // A modal dialog blocks the code that opens it, but its event loop still runs timers, so the
    // answer has to come from one.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Timer and answer are captured by value because this function returns before the first
    // timeout.
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Not up yet, or another modal widget is in front: try again at the next tick, 10 ms
        // later.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before answering, so that an event loop run by the answer cannot call it twice.
        // The timer is inside its own signal here, hence deleteLater() instead of delete.
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

// Folder and name that the dialog starts with.
QString StartName(QFileDialog* dialog)
{
    // This is the object name of the name box in Qt's own file dialog. If it is not found, the
    // result ends with the slash and the check on the start name fails.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return dialog->directory().absolutePath() + "/" + (name ? name->text() : QString());
}

// Holds a log, its collected error texts and a visible pane whose home directory is the temporary
// folder. The sink and the pane use the members above them, so the declaration order also keeps
// those alive until the pane is gone.
class LogPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Collects the messages, so that tests can count them and compare their text.
        m_log.setErrorSink([this](const QString&, const QString& text) { m_errors << text; });
        m_pane = std::make_unique<CKvoLogOptionsPaneDialog>(m_state, m_log);
        // The home directory is passed with its closing slash.
        m_pane->SetHomeDirectory(m_dir.path() + "/");
        // The window's part: switch logging, then the pane shows the log's state.
        QObject::connect(m_pane.get(), &CKvoLogOptionsPaneDialog::toggleLoggingRequested,
                         [this] { m_log.ToggleLogging(); });
        m_pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pane.get()));
    }
    CKvoEditBrowseControl* Box() const { return m_pane->FileBox(); }
    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }

    QTemporaryDir m_dir;
    QStringList m_errors;
    COptionState m_state;
    LogFile m_log;
    std::unique_ptr<CKvoLogOptionsPaneDialog> m_pane;
};

TEST_F(LogPane, ControlsAndStartingState)
{
    EXPECT_EQ(m_pane->windowTitle(), "Log Options");
    EXPECT_EQ(qobject_cast<QLabel*>(m_pane->Control(1055))->text(), "Log File:");
    EXPECT_EQ(m_pane->Control(1027), Box());
    EXPECT_EQ(m_pane->LogCheckBox()->text(), "Start/Stop logging:");
    EXPECT_EQ(Box()->text(), "KVXlog.rtf");
    EXPECT_EQ(m_log.fileName(), "KVXlog.rtf");
    EXPECT_FALSE(m_pane->IsChecked(1044));
    EXPECT_TRUE(m_pane->Control(1044)->isEnabled());
    EXPECT_FALSE(Box()->isReadOnly());
    EXPECT_TRUE(Box()->BrowseButtonShown());
}

TEST_F(LogPane, BoxTextRenamesAndClosesTheLogAndFeedsTheOptionState)
{
    Box()->SetProgramText(Path("first.rtf"));
    // The log has to be open already, or the check that a new name closes it would prove nothing.
    m_log.OpenLogAtStartup(false);
    ASSERT_TRUE(m_log.isOpen());
    TypeOver(Box(), Path("second.rtf"));
    EXPECT_FALSE(m_log.isOpen());
    EXPECT_EQ(m_log.fileName(), Path("second.rtf"));
    EXPECT_EQ(m_state.Snapshot().m_logString, Path("second.rtf"));

    // Start/Stop is enabled exactly while the box has text.
    TypeOver(Box(), "");
    EXPECT_FALSE(m_pane->Control(1044)->isEnabled());
    EXPECT_EQ(m_state.Snapshot().m_logString, "");
    EXPECT_EQ(m_pane->ToolTipText(1044), "You must provide a log file path to open the log.");
    // One character is enough to enable Start/Stop again, and the log takes the unfinished name at
    // once.
    QTest::keyClicks(Box(), "l");
    EXPECT_TRUE(m_pane->Control(1044)->isEnabled());
    EXPECT_EQ(m_log.fileName(), "l");
}

TEST_F(LogPane, LoggingMakesTheBoxReadOnlyWithoutFolderButton)
{
    Box()->SetProgramText(Path("run.rtf"));
    QSignalSpy toggles(m_pane.get(), &CKvoLogOptionsPaneDialog::toggleLoggingRequested);
    EXPECT_EQ(m_pane->ToolTipText(1027), "Click on the Folder icon to set the name and path of the Log file.");
    EXPECT_EQ(m_pane->ToolTipText(1044), "Click here to start logging.");

    Click(*m_pane, 1044);
    // By now the connected lambda has switched the log, so the checks below see the pane after the
    // full round trip.
    EXPECT_EQ(toggles.size(), 1);
    ASSERT_TRUE(m_log.loggingOn());
    EXPECT_TRUE(m_pane->IsChecked(1044));
    EXPECT_TRUE(Box()->isReadOnly());
    EXPECT_FALSE(Box()->BrowseButtonShown());
    EXPECT_EQ(m_pane->ToolTipText(1027), "You cannot set the Log file name and path while the log is open.");
    EXPECT_EQ(m_pane->ToolTipText(1044), "Click here to stop logging.");
    EXPECT_EQ(ShowToolTip(m_pane->Control(1044)), CKvoPaneToolTip::TipMarkup("Click here to stop logging."));
    // The box is read-only while logging, so the key must leave the path unchanged.
    QTest::keyClicks(Box(), "x");
    EXPECT_EQ(Box()->text(), Path("run.rtf"));

    // The second click takes back each change of the first: check mark, read-only state and folder
    // button.
    Click(*m_pane, 1044);
    EXPECT_FALSE(m_log.loggingOn());
    EXPECT_FALSE(m_pane->IsChecked(1044));
    EXPECT_FALSE(Box()->isReadOnly());
    EXPECT_TRUE(Box()->BrowseButtonShown());
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(LogPane, CheckBoxShowsTheLogStateWhenLoggingCouldNotStart)
{
    // The folder does not exist, so the log cannot be opened. The click alone would leave the box
    // checked; it ends unchecked because the pane goes by the log's state.
    Box()->SetProgramText(Path("no-such-folder/run.rtf"));
    Click(*m_pane, 1044);
    EXPECT_FALSE(m_log.loggingOn());
    EXPECT_FALSE(m_pane->IsChecked(1044));
    EXPECT_FALSE(Box()->isReadOnly());
    ASSERT_EQ(m_errors.size(), 1);
    // Only the first line is compared; further lines of the message are left open.
    EXPECT_EQ(m_errors[0].section('\n', 0, 0), "Could not open the log file.");

    // Logging switched elsewhere (menu, toolbar, status pane) shows after a sync.
    Box()->SetProgramText(Path("run.rtf"));
    m_log.ToggleLogging();
    // The log was switched without the pane's signal, so the pane has to be told to look again.
    m_pane->SyncFromLog();
    EXPECT_TRUE(m_pane->IsChecked(1044));
    EXPECT_TRUE(Box()->isReadOnly());
}

TEST_F(LogPane, FolderButtonOpensTheFileDialogAndTakesTheChosenPath)
{
    Box()->SetProgramText("");
    QString start;
    QStringList filters;
    QString suffix;
    // The lambda writes to local variables by reference. That works because trigger() returns only
    // after the dialog has been answered, while they still exist.
    AnswerFileDialog([&](QFileDialog* dialog) {
        start = StartName(dialog);
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        // Typed as the user does: selectFile() leaves a focused name box alone.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(Path("chosen"));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    });
    Box()->BrowseAction()->trigger();
    // With an empty box the dialog proposes this name in the home directory. The spelling, with a
    // capital L, differs from the KVXlog.rtf that the box holds at the start.
    EXPECT_EQ(start, Path("KVXLog.rtf"));
    EXPECT_EQ(filters, (QStringList{"Rich\\Plain Text (*.rtf *.txt)", "Word Document (*.doc *.docx)"}));
    EXPECT_EQ(suffix, "rtf");
    // The typed name had no extension; the default suffix rtf was added. The result reaches the
    // log and the option state just as typed text does.
    EXPECT_EQ(Box()->text(), Path("chosen.rtf"));
    EXPECT_EQ(m_log.fileName(), Path("chosen.rtf"));
    EXPECT_EQ(m_state.Snapshot().m_logString, Path("chosen.rtf"));
    EXPECT_EQ(m_pane->focusWidget(), Box());

    // A name without folder starts in the home directory, without its extension;
    // cancelling keeps the box.
    Box()->SetProgramText("mylog.rtf");
    AnswerFileDialog([&](QFileDialog* dialog) {
        start = StartName(dialog);
        dialog->reject();
    });
    Box()->BrowseAction()->trigger();
    EXPECT_EQ(start, Path("mylog"));
    EXPECT_EQ(Box()->text(), "mylog.rtf");
}

}  // namespace
