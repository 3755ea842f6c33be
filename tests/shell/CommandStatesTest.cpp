// Enabled states, captions, accelerators and the keys the main window watches.
#include "FrameTestSupport.h"

#include "probes/CommandIds.h"
#include "shell/FriendlyStatusbar.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "support/ModalDriver.h"

#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <QTemporaryDir>

TEST_F(FrameTest, CommandsWithoutHandlerAreDisabledEverywhere)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    frame->RefreshCommandStates();
    const int disabled[] = {// no range and no address list without their panes
                            ID_SEQSCAN, ID_LISTSCAN,
                            ID_ADD_PROFILE, ID_MENU_ADD_PROFILE,
                            // no ISPinger server
                            ID_ISPINGER,
                            ID_EDIT_COPY,    ID_FILE_PRINT,
                            // no option pane is registered
                            ID_OPTIONS_BUTTON, ID_SHOW_ALL_OPTIONS, ID_OPTIONS_PING, ID_OPTIONS_LOG,
                            // no log file name
                            ID_START_LOGGING, ID_MENU_LOGGING, ID_SHOW_LOG, ID_CLEAR_LOG};
    for (int id : disabled) {
        EXPECT_FALSE(frame->Commands().State(id).enabled) << id;
        for (QAction* element : frame->Commands().Elements(id))
            EXPECT_FALSE(element->isEnabled()) << id;
        EXPECT_FALSE(frame->Commands().Execute(id)) << id;
    }
    const int enabled[] = {ID_APP_EXIT, ID_APP_ABOUT, ID_HOMEPAGE, ID_EMAIL_MAKER, ID_HELP_FINDER,
                           ID_VIEW_STATUS_BAR, ID_VIEW_CUSTOMIZE, 210, 214, 218,
                           ID_MENU_SHOW_LOG, ID_MENU_CLEAR_LOG, ID_PANE_LOGGING, ID_PANE_LOG_SIZE,
                           ID_WINSOCK_INFO, ID_PANE_RESULTS_SIZE, ID_RESET_GUI, ID_EXPORT_SETTINGS,
                           // the foreground runs, while none is active
                           ID_PING, ID_LOOKUP, ID_TRACE, ID_MENU_PING, ID_MENU_LOOKUP, ID_MENU_TRACE,
                           ID_MENU_SEQSCAN, ID_MENU_LISTSCAN,
                           // the ISPinger's menu items and the tray, always
                           ID_MENU_ISPINGER, ID_TRAY_ISPINGER, ID_SYSTEM_TRAY, ID_MENU_SYSTEM_TRAY, ID_TRAY_RESTORE,
                           ID_TRAY_EXIT};
    for (int id : enabled)
        EXPECT_TRUE(frame->Commands().State(id).enabled) << id;
}

TEST_F(FrameTest, LogCommandsFollowTheLogState)
{
    ModalDriver driver;
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    QTemporaryDir dir;
    frame->Log().setFileName(dir.filePath("run.rtf"));
    frame->RefreshCommandStates();
    EXPECT_TRUE(frame->Commands().State(ID_START_LOGGING).enabled);
    EXPECT_TRUE(frame->Commands().State(ID_SHOW_LOG).enabled);
    EXPECT_FALSE(frame->Commands().State(ID_CLEAR_LOG).enabled);

    // Double-clicking the LOG pane starts logging like the toolbar button.
    emit frame->StatusBar()->paneDoubleClicked(ID_PANE_LOGGING);
    EXPECT_TRUE(frame->Log().loggingOn());
    frame->RefreshCommandStates();
    EXPECT_EQ(frame->Commands().Elements(ID_START_LOGGING).value(0)->iconText(), "      Stop Logging       ");
    EXPECT_EQ(frame->Commands().Elements(ID_MENU_LOGGING).value(0)->text(), "Stop &Logging");
    EXPECT_TRUE(frame->Commands().State(ID_CLEAR_LOG).enabled);
    CStatusPane* logPane = frame->StatusBar()->Pane(ID_PANE_LOGGING);
    EXPECT_EQ(logPane->BackgroundColor(), QColor(0, 0, 255));
    EXPECT_EQ(logPane->TextColor(), QColor(255, 255, 255));
    EXPECT_EQ(logPane->toolTip(), "Double-click here to stop logging");
    EXPECT_TRUE(frame->StatusBar()->PaneText(ID_PANE_LOG_SIZE).startsWith("Log Size: "));

    // The log-size pane clears the log.
    emit frame->StatusBar()->paneDoubleClicked(ID_PANE_LOG_SIZE);
    EXPECT_EQ(frame->Log().size(), 0);
    frame->RefreshCommandStates();
    EXPECT_FALSE(frame->Commands().State(ID_CLEAR_LOG).enabled);
    EXPECT_FALSE(frame->Commands().State(ID_MENU_CLEAR_LOG).enabled);
    EXPECT_EQ(frame->StatusBar()->PaneText(ID_PANE_LOG_SIZE), "Log Size: 0 Bytes");
    EXPECT_TRUE(driver.seen().isEmpty());
}

TEST_F(FrameTest, LoggingWithoutFileNameTellsTheUser)
{
    ModalDriver driver;
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    // The pane is always enabled, so the double-click reaches the log even without a name.
    emit frame->StatusBar()->paneDoubleClicked(ID_PANE_LOGGING);
    EXPECT_FALSE(frame->Log().loggingOn());
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Log Error");
    EXPECT_EQ(driver.seen()[0].text, "You must provide a log file path to open the log.");
}

TEST_F(FrameTest, AcceleratorsReachTheToolbarCommands)
{
    CMainFrame* frame = MakeActiveFrame();
    ASSERT_TRUE(frame);
    QList<int> issued;
    for (int id : {ID_PING, ID_MENU_PING, ID_MENU_LISTSCAN, ID_MENU_LOOKUP})
        frame->Commands().SetHandler(id, [&issued, id] { issued << id; });
    frame->RefreshCommandStates();
    frame->ProfileNameBox()->setFocus();

    QTest::keyClick(frame->ProfileNameBox(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(issued, QList<int> {ID_PING});

    // Ctrl+I belongs to 404, which has no handler: the key does nothing, although
    // the menu twin 11004 would be enabled.
    issued.clear();
    QTest::keyClick(frame->ProfileNameBox(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(issued.isEmpty());

    // A disabled command's key does nothing either.
    bool pingEnabled = false;
    frame->Commands().SetHandler(ID_PING, [&issued] { issued << ID_PING; },
                                 [&pingEnabled](CCmdUI& ui) { ui.enabled = pingEnabled; });
    QTest::keyClick(frame->ProfileNameBox(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(issued.isEmpty());
}

TEST_F(FrameTest, EnterIssuesPingOnlyWhenEnabled)
{
    CMainFrame* frame = MakeActiveFrame();
    ASSERT_TRUE(frame);
    int pings = 0;
    bool enabled = false;
    frame->Commands().SetHandler(ID_PING, [&pings] { ++pings; },
                                 [&enabled](CCmdUI& ui) { ui.enabled = enabled; });
    frame->HostEdit()->setFocus();
    frame->HostEdit()->setText("127.0.0.1");
    QWidget* hostFocus = QApplication::focusWidget();
    ASSERT_EQ(hostFocus, frame->HostBox());

    QTest::keyClick(hostFocus, Qt::Key_Return);
    EXPECT_EQ(pings, 0);

    enabled = true;
    QTest::keyClick(hostFocus, Qt::Key_Return);
    frame->ProfileNameBox()->setFocus();
    QTest::keyClick(frame->ProfileNameBox(), Qt::Key_Enter);
    EXPECT_EQ(pings, 2);
    // Enter is not swallowed, and the host box does not take the text into its history.
    EXPECT_EQ(frame->HostBox()->count(), 0);

    // A release without its press (the press closed a message box) starts nothing.
    QTest::keyRelease(frame->ProfileNameBox(), Qt::Key_Return);
    EXPECT_EQ(pings, 2);
}

TEST_F(FrameTest, TabInProfileNameSelectsTheHostText)
{
    CMainFrame* frame = MakeActiveFrame();
    ASSERT_TRUE(frame);
    frame->HostEdit()->setText("router.example");
    frame->ProfileNameBox()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), frame->ProfileNameBox());

    QTest::keyClick(frame->ProfileNameBox(), Qt::Key_Tab);
    // The combo box holds the focus for its edit field.
    EXPECT_EQ(QApplication::focusWidget(), frame->HostBox());
    EXPECT_TRUE(frame->HostEdit()->hasFocus());
    EXPECT_EQ(frame->HostEdit()->selectedText(), "router.example");
}

TEST_F(FrameTest, MainWindowEditingActsOnTheFocusedBox)
{
    CMainFrame* frame = MakeActiveFrame();
    ASSERT_TRUE(frame);
    frame->ProfileNameBox()->setText("home router");
    frame->HostEdit()->setText("10.1.1.1");

    frame->ProfileNameBox()->setFocus();
    frame->Commands().Execute(ID_EDIT_SELECT_ALL);
    EXPECT_EQ(frame->ProfileNameBox()->selectedText(), "home router");
    EXPECT_FALSE(frame->HostEdit()->hasSelectedText());

    frame->HostEdit()->setFocus();
    frame->Commands().Execute(ID_EDIT_CLEAR_ALL);
    EXPECT_EQ(frame->HostEdit()->text(), "");
    frame->Commands().Execute(ID_EDIT_UNDO);
    EXPECT_EQ(frame->HostEdit()->text(), "10.1.1.1");
    EXPECT_EQ(frame->ProfileNameBox()->text(), "home router");
}

TEST_F(FrameTest, UpdateRulesRunWhenTheLoopIsIdleAndWhenAMenuOpens)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    QAction* startLogging = frame->Commands().Elements(ID_START_LOGGING).value(0);
    ASSERT_TRUE(startLogging);
    EXPECT_FALSE(startLogging->isEnabled());

    QTemporaryDir dir;
    frame->Log().setFileName(dir.filePath("idle.rtf"));
    // Nobody asks for a refresh: the event loop runs the rules when it goes idle.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(startLogging->isEnabled());

    QString caption = "&Ping";
    frame->Commands().SetHandler(ID_MENU_PING, [] {}, [&caption](CCmdUI& ui) { ui.text = caption; });
    QAction* menuPing = frame->Commands().Elements(ID_MENU_PING).value(0);
    caption = "Cancel Ping";
    emit qobject_cast<QMenu*>(menuPing->parent())->aboutToShow();
    EXPECT_EQ(menuPing->text(), "Cancel Ping");
    EXPECT_TRUE(menuPing->isEnabled());
}

namespace {

// Stands in for a pane that handles some commands itself (as the Results pane does).
class TargetEdit : public QLineEdit, public CCommandTarget {
public:
    bool HasCommand(int id) const override { return id == ID_EDIT_COPY || id == ID_EDIT_SELECT_ALL; }
    void UpdateCommand(CCmdUI& ui) override { ui.enabled = hasSelectedText() || ui.id == ID_EDIT_SELECT_ALL; }
    void ExecuteCommand(int id) override { executed << id; }
    QList<int> executed;
};

} // namespace

TEST_F(FrameTest, FocusedPaneHandlesItsCommandsFirst)
{
    auto* results = new TargetEdit;
    CMainFrame::PaneFactories panes;
    panes.results = [results](CMainFrame&) { return results; };
    panes.profileManager = PlainPane("ProfileList");
    CMainFrame* frame = MakeActiveFrame(panes);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->ResultsDock()->widget(), results);
    EXPECT_EQ(frame->ResultsDock()->windowTitle(), "Results");
    ASSERT_TRUE(frame->ProfileManagerDock());
    EXPECT_EQ(frame->ProfileManagerDock()->windowTitle(), "Profile Manager");
    EXPECT_EQ(frame->ProfileManagerDock()->objectName(), "ProfileManagerPane");

    results->setText("reply from 127.0.0.1");
    results->setFocus();
    // Copy has no handler in the main window; the pane enables it while it has a selection.
    EXPECT_FALSE(frame->Commands().State(ID_EDIT_COPY).enabled);
    results->selectAll();
    EXPECT_TRUE(frame->Commands().State(ID_EDIT_COPY).enabled);
    frame->RefreshCommandStates();
    EXPECT_TRUE(frame->Commands().Elements(ID_EDIT_COPY).value(0)->isEnabled());

    // Select All reaches the pane, not the main window's handler for the host boxes.
    frame->HostEdit()->setText("untouched");
    EXPECT_TRUE(frame->Commands().Execute(ID_EDIT_SELECT_ALL));
    EXPECT_EQ(results->executed, QList<int> {ID_EDIT_SELECT_ALL});
    EXPECT_FALSE(frame->HostEdit()->hasSelectedText());

    // Ctrl+C is taken by the line edit itself here; from the context menu the
    // command goes to the pane.
    frame->Commands().Elements(ID_EDIT_COPY).value(0)->trigger();
    EXPECT_EQ(results->executed, (QList<int> {ID_EDIT_SELECT_ALL, ID_EDIT_COPY}));
}
