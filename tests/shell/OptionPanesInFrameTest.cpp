/*
 * Runs the option panes inside a whole main frame and watches what they show and save. Settings go
 * into the store before the frame is made, because the frame reads them as it starts. After that,
 * keys, clicks and commands act on the pane controls, and the results are read back from the
 * boxes, the shared option state, the log and the store. Tests that type or click ask for an
 * active frame and bring the pane concerned to the front first.
 */
#include "support/QStringPrinter.h"
#include "FrameTestSupport.h"
#include "OptionPaneTestSupport.h"
#include "settings/ExportFile.h"
#include "settings/OptionValues.h"
#include "probes/CommandIds.h"
#include "shell/FriendlyStatusbar.h"
#include "shell/KvoEditBrowseControl.h"
#include "shell/KvoLogOptionsPaneDialog.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/KvoPingOptionsPaneDialog.h"
#include "shell/OptionPaneFactories.h"
#include "shell/OptionPanesLoadSave.h"
#include "shell/OptionsTabbedPane.h"
#include "support/ModalDriver.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kOptions = QStringLiteral("Options");

class OptionPanesInFrame : public FrameTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the store written to below belongs to it.
        FrameTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_logPath = m_dir.filePath("frame.rtf");
        // Points the log into the temporary directory before a frame exists, so a test that starts
        // logging writes there and not to the default file name.
        m_store->WriteText(kOptions, "Log String", m_logPath);
    }
    // Pass true for tests that type or click: Qt gives a widget keyboard focus only inside an
    // active window. The factories are moved into the frame, so each call builds its own set.
    CMainFrame* MakeFrameWithPanes(bool active = false)
    {
        CMainFrame::PaneFactories panes;
        AddOptionPaneFactories(panes);
        return active ? MakeActiveFrame(std::move(panes)) : MakeFrame(std::move(panes));
    }

    QTemporaryDir m_dir;
    QString m_logPath;
};

TEST_F(OptionPanesInFrame, PanesSitInTheOptionsDockAndShowTheStoredOptions)
{
    // Two of these are out of range on purpose. 6000 is above the packet maximum and comes out as
    // 5000, while 150 keeps only its first two digits and comes out as 15, not 99.
    m_store->WriteInt(kOptions, "Packets", 6000);
    m_store->WriteInt(kOptions, "ContPingInterval", 150);
    m_store->WriteInt(kOptions, "AutoSort", 1);
    m_store->WriteInt(kOptions, "Log Check", 1);
    m_store->WriteInt(kOptions, "ISPInterval", 30);
    CMainFrame* frame = MakeFrameWithPanes();
    ASSERT_TRUE(frame);
    const OptionPanes panes = frame->OptionPaneDialogs();
    ASSERT_TRUE(panes.m_ping && panes.m_other && panes.m_log);
    EXPECT_EQ(frame->OptionsPane()->Pane(ID_OPTIONS_PING), panes.m_ping);
    EXPECT_EQ(frame->OptionsPane()->Pane(ID_OPTIONS_OTHER), panes.m_other);
    EXPECT_EQ(frame->OptionsPane()->Pane(ID_OPTIONS_LOG), panes.m_log);

    EXPECT_EQ(panes.m_ping->BoxText(1088), "5000");
    EXPECT_EQ(panes.m_ping->BoxText(1005), "15");
    // Button 1087 can be used here because AutoSort was stored as 1.
    EXPECT_TRUE(panes.m_other->Control(1087)->isEnabled());
    // The state was filled through the panes, the right side is read without them. Equality means
    // both ways correct 6000 and 150 alike.
    EXPECT_EQ(frame->OptionState().Snapshot(), LoadOptionValues(*m_store));
    EXPECT_EQ(frame->OptionState().Snapshot().m_ispInterval, 30);

    // Logging was on at the last close: the log is open, stamped and shown as such.
    EXPECT_TRUE(frame->Log().loggingOn());
    EXPECT_TRUE(frame->Log().isOpen());
    EXPECT_EQ(frame->Log().fileName(), m_logPath);
    // Nothing was pinged, so a size above zero can only come from what opening the log writes.
    EXPECT_GT(frame->Log().size(), 0);
    EXPECT_TRUE(panes.m_log->IsChecked(1044));
    EXPECT_TRUE(panes.m_log->FileBox()->isReadOnly());
}

TEST_F(OptionPanesInFrame, ClosingSavesWhatThePanesShow)
{
    CMainFrame* frame = MakeFrameWithPanes(true);
    ASSERT_TRUE(frame);
    const OptionPanes panes = frame->OptionPaneDialogs();
    frame->ShowHideAllOptions();
    TypeOver(panes.m_ping->Control(1088), "12");
    // The other pane has to be in front before its controls are clicked.
    frame->OptionsPane()->ShowPane(ID_OPTIONS_OTHER, true, true);
    // Autosort must be switched on before 1087 is clicked: the sort column buttons are disabled
    // without it, and a disabled button ignores the mouse.
    Click(*panes.m_other, 1050);
    Click(*panes.m_other, 1087);
    TypeOver(panes.m_other->Control(1020), "0");
    // Closing is the only save in this test, so the values below got into the store through it.
    ASSERT_TRUE(frame->close());

    EXPECT_EQ(m_store->ReadInt(kOptions, "Packets", -1), 12);
    // One click on autosort sets both Sort and AutoSort. The 0 typed into the PurgeLog box is
    // stored as 1, its minimum.
    EXPECT_EQ(m_store->ReadInt(kOptions, "Sort", -1), 1);
    EXPECT_EQ(m_store->ReadInt(kOptions, "AutoSort", -1), 1);
    EXPECT_EQ(m_store->ReadInt(kOptions, "RadioSort", -1), 1);
    EXPECT_EQ(m_store->ReadInt(kOptions, "PurgeLog", -1), 1);
    EXPECT_EQ(m_store->ReadText(kOptions, "Log String"), m_logPath);
    EXPECT_EQ(m_store->ReadInt(kOptions, "Log Check", -1), 0);
}

TEST_F(OptionPanesInFrame, LoggingSwitchedAnywhereShowsInTheLogPane)
{
    // Created ahead of the frame so that a modal dialog raised at any point would be in seen(),
    // which has to be empty at the end.
    ModalDriver driver;
    CMainFrame* frame = MakeFrameWithPanes(true);
    ASSERT_TRUE(frame);
    CKvoLogOptionsPaneDialog* log = frame->OptionPaneDialogs().m_log;
    frame->OptionsPane()->ShowPane(ID_OPTIONS_LOG, true, true);

    Click(*log, 1044);
    EXPECT_TRUE(frame->Log().loggingOn());
    EXPECT_TRUE(log->IsChecked(1044));
    EXPECT_FALSE(log->FileBox()->BrowseButtonShown());
    // Menu texts are brought up to date by a refresh, so it has to come before the text is read.
    frame->RefreshCommandStates();
    EXPECT_EQ(frame->Commands().Elements(ID_MENU_LOGGING).value(0)->text(), "Stop &Logging");

    // The toolbar's Stop Logging: the pane follows at the next update.
    EXPECT_TRUE(frame->Commands().Execute(ID_START_LOGGING));
    // The same command id starts and stops logging; with the log running it stopped it.
    EXPECT_FALSE(frame->Log().loggingOn());
    EXPECT_FALSE(log->IsChecked(1044));
    EXPECT_FALSE(log->FileBox()->isReadOnly());
    EXPECT_TRUE(log->FileBox()->BrowseButtonShown());

    // A new name closes the log; an empty one disables every way of starting.
    TypeOver(log->FileBox(), "");
    frame->RefreshCommandStates();
    EXPECT_FALSE(frame->Log().isOpen());
    EXPECT_FALSE(log->Control(1044)->isEnabled());
    EXPECT_FALSE(frame->Commands().State(ID_START_LOGGING).enabled);
    EXPECT_TRUE(driver.seen().isEmpty());
}

TEST_F(OptionPanesInFrame, MissingLogNameIsShownAtTheFileBoxWhenBalloonTipsAreOn)
{
    // Overrides the name stored by SetUp, so that opening the log has to fail.
    m_store->WriteText(kOptions, "Log String", QString());
    const char* const key = "CurrentVersion/Explorer/Advanced/EnableBalloonTips";
    for (const bool balloons : {true, false}) {
        QSettings("Microsoft", "Windows").setValue(key, balloons ? 1 : 0);
        // A new driver for each round keeps the dialogs of one round out of the count of the
        // other.
        ModalDriver driver;
        CMainFrame* frame = MakeFrameWithPanes(true);
        ASSERT_TRUE(frame);
        // Hidden first, so that finding the pane visible afterwards shows that the double click
        // opened it.
        frame->OptionsPane()->ShowPane(ID_OPTIONS_LOG, false, false);
        emit frame->StatusBar()->paneDoubleClicked(ID_PANE_LOGGING);
        CKvoLogOptionsPaneDialog* log = frame->OptionPaneDialogs().m_log;
        EXPECT_TRUE(frame->OptionsPane()->IsPaneVisible(ID_OPTIONS_LOG));
        EXPECT_FALSE(frame->Log().loggingOn());
        QWidget* balloon = nullptr;
        // The balloon is a window of its own and not a child in the pane's layout, so it is looked
        // for among the top level widgets by object name.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "BalloonTip" && top->isVisible())
                balloon = top;
        if (balloons) {
            ASSERT_NE(balloon, nullptr);
            EXPECT_EQ(balloon->parentWidget(), log->window());
            EXPECT_EQ(balloon->findChild<QLabel*>("BalloonText")->text(),
                      "You must provide a log file path to open the log.");
            EXPECT_TRUE(driver.seen().isEmpty());
            balloon->close();
        } else {
            // With balloon tips off the same error arrives as one modal box instead.
            EXPECT_EQ(balloon, nullptr);
            ASSERT_EQ(driver.seen().size(), 1);
            EXPECT_EQ(driver.seen()[0].title, "Log Error");
        }
        m_frames.clear();
    }
    QSettings("Microsoft", "Windows").remove(key);
}

TEST_F(OptionPanesInFrame, OtherPaneButtonsOfferTheirCommands)
{
    CMainFrame* frame = MakeFrameWithPanes();
    ASSERT_TRUE(frame);
    CKvoOtherOptionsPaneDialog* other = frame->OptionPaneDialogs().m_other;
    frame->RefreshCommandStates();
    // Reset GUI and Export always; Import while the export file exists.
    EXPECT_TRUE(other->Control(1003)->isEnabled());
    EXPECT_TRUE(other->Control(473)->isEnabled());
    // Compared with the real export directory, as the test does not control whether a file is
    // there.
    EXPECT_EQ(other->Control(474)->isEnabled(), ExportFileExists(ExportDirectory()));

    int imports = 0;
    bool exportFile = false;
    // Replaces the real import by a counter. The update callback reads exportFile by reference, so
    // changing the variable and refreshing is enough to switch the button.
    frame->Commands().SetHandler(ID_IMPORT_SETTINGS, [&imports] { ++imports; },
                                 [&exportFile](CCmdUI& ui) { ui.enabled = exportFile; });
    frame->RefreshCommandStates();
    EXPECT_FALSE(other->Control(474)->isEnabled());
    exportFile = true;
    frame->RefreshCommandStates();
    // Must hold before the click, because click() does nothing on a disabled button.
    ASSERT_TRUE(other->Control(474)->isEnabled());
    other->ImportButton()->click();
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(other->ToolTipText(474), "Import Korvex's settings.");
}

TEST_F(OptionPanesInFrame, EmptiedNumberBoxesTakeWhatIsTypedNext)
{
    CMainFrame* frame = MakeFrameWithPanes(true);
    ASSERT_TRUE(frame);
    const OptionPanes panes = frame->OptionPaneDialogs();
    // Keys: "^" selects all, "<" is Backspace at the end of the text, others are typed.
    const struct {
        int pane;
        int box;
        const char* option;
        // For example "^<20<<7" empties the box, types 20, deletes both digits and types 7, which
        // leaves "7".
        const char* keys;
        const char* text;
        int saved;
    } cases[] = {
        {ID_OPTIONS_PING, 1088, "Packets", "^<20", "20", 20},
        {ID_OPTIONS_PING, 1088, "Packets", "^5<20", "20", 20},  // cleared by one Backspace
        {ID_OPTIONS_PING, 1088, "Packets", "^<250", "250", 250},
        {ID_OPTIONS_PING, 1088, "Packets", "^00", "1", 1},     // 0 still becomes 1
        {ID_OPTIONS_PING, 1088, "Packets", "^<20<<7", "7", 7},
        {ID_OPTIONS_PING, 1010, "Timeout", "^<30", "30", 30},
        {ID_OPTIONS_PING, 1005, "ContPingInterval", "^<999", "99", 99},
        {ID_OPTIONS_PING, 1005, "ContPingInterval", "^<-3", "3", 3},
        {ID_OPTIONS_PING, 1079, "Hops", "^<999", "99", 99},    // two digits may be typed
        {ID_OPTIONS_PING, 1079, "Hops", "^064", "64", 64},
        {ID_OPTIONS_OTHER, 1020, "PurgeLog", "^<50", "50", 50},
        {ID_OPTIONS_OTHER, 1002, "PurgeStatus", "^<3", "3", 3},
    };
    // The cases share one frame, so a box starts with what the case before left in it. That is why
    // every key string begins with "^".
    for (const auto& c : cases) {
        frame->OptionsPane()->ShowPane(c.pane, true, true);
        auto* pane = qobject_cast<CKvoOptionsPaneDialog*>(frame->OptionsPane()->Pane(c.pane));
        QWidget* box = pane->Control(c.box);
        box->setFocus();
        ASSERT_TRUE(box->hasFocus()) << c.box;
        QTest::keyClick(box, Qt::Key_End);
        // Keys go in one at a time, so the box gets to correct its text after each of them, as
        // with a real user.
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '^')
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            else if (*k == '<')
                QTest::keyClick(box, Qt::Key_Backspace);
            else
                QTest::keyClicks(box, QString(QChar(*k)));
        }
        EXPECT_EQ(pane->BoxText(c.box), c.text) << c.option << " " << c.keys;
        // Saved while the box still has the focus: the typed value must reach the store without
        // leaving the box first.
        ASSERT_TRUE(SaveOptions(*m_store, frame->OptionState(), panes));
        EXPECT_EQ(m_store->ReadInt(kOptions, c.option, -1), c.saved) << c.option << " " << c.keys;
    }
}

TEST_F(OptionPanesInFrame, OptionsDockKeepsItsWidthWhenHiddenAndShownAgain)
{
    CMainFrame* frame = MakeFrameWithPanes(true);
    ASSERT_TRUE(frame);
    COptionsTabbedPane* dock = frame->OptionsPane();
    // ShowHideAllOptions is a toggle, so calling it with a pane already visible would hide the
    // dock.
    if (!frame->OptionsPane()->AnyPaneVisible())
        frame->ShowHideAllOptions();
    ASSERT_TRUE(dock->isVisible());
    // Lets the pending layout finish; the width read before that may not be the final one.
    QApplication::processEvents();
    const int width = dock->width();
    ASSERT_GT(width, 200);

    frame->HostEdit()->setFocus();
    // Two rounds, so that a width which drifts a little with each hide and show is noticed.
    for (int round = 0; round < 2; ++round) {
        QTest::keyClick(frame->HostEdit(), Qt::Key_H, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_FALSE(dock->isVisible());
        // Hiding the dock may move the focus, so it is set again before the second Ctrl+H.
        frame->HostEdit()->setFocus();
        QTest::keyClick(frame->HostEdit(), Qt::Key_H, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_TRUE(dock->isVisible());
        EXPECT_EQ(dock->width(), width) << "round " << round;
    }

    // The width the user gives it is the one it comes back with.
    frame->resizeDocks({dock}, {width + 60}, Qt::Horizontal);
    QApplication::processEvents();
    // Reads the width really reached, since the layout may not grant the full 60 pixels. The later
    // check compares with this value.
    const int wider = dock->width();
    EXPECT_GT(wider, width);
    // Hides and shows again with no event processing between, so the width must also survive a
    // toggle without a layout pass.
    frame->ShowHideAllOptions();
    frame->ShowHideAllOptions();
    QApplication::processEvents();
    EXPECT_EQ(dock->width(), wider);
}

}  // namespace
