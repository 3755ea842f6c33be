// The tray where the desktop has none (the offscreen platform never has one), the
// tip's length, and the start-up steps that start the ISPinger and go to the tray.
// With a tray host: SystemTrayDesktopTest.
#include "support/QStringPrinter.h"
#include "FrameTestSupport.h"

#include "probes/CommandIds.h"
#include "scans/CISPinger.h"
#include "shell/FriendlyStatusbar.h"
#include "shell/SystemTray.h"
#include "support/ModalDriver.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// Expected word for word both from the commands and from a start that asks for the tray.
const QString kNoTray = "This desktop has no system tray, so Korvex stays in its window.";

TEST(SystemTrayTip, CutAtACharacterBoundary)
{
    // Leaves room for exactly one more UTF-16 unit, so whatever follows decides where the cut
    // falls.
    const QString a126(126, 'a');
    const QString pair = QString::fromUcs4(U"\U0001F600");   // two UTF-16 units
    const struct {
        QString text;
        QString tip;
    } cases[] = {
        {"", ""},
        {"Korvex 2.0", "Korvex 2.0"},
        {QString(127, 'x'), QString(127, 'x')},
        {QString(200, 'x'), QString(127, 'x')},
        // A pair that would be split at 127 goes whole.
        {a126 + pair + "b", a126},
        {a126 + "c" + pair, a126 + "c"},
        // So does a letter whose accent would be cut off.
        {a126 + "e\u0301z", a126},
    };
    // The limit counts UTF-16 units. 126 letters, a pair and "b" make 129; a cut at 127 would keep
    // half the pair, so the tip ends at 126. With "c" before the pair the cut falls between
    // characters and all 127 units stay.
    for (const auto& c : cases)
        EXPECT_EQ(SystemTray::CutTip(c.text), c.tip) << c.text.size();
}

TEST_F(FrameTest, WithoutATrayTheWindowStaysAndTheUserIsTold)
{
    ASSERT_FALSE(SystemTray::Available()) << "offscreen there is no tray";
    // The key press below goes through a shortcut, which Qt delivers only in an active window.
    CMainFrame* frame = MakeActiveFrame();
    ASSERT_TRUE(frame);
    // Set up before the first command, since it records the dialogs counted below.
    ModalDriver driver;
    QTest::keyClick(frame, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(driver.seen().size(), 1);
    for (int command : {ID_SYSTEM_TRAY, ID_MENU_SYSTEM_TRAY}) {
        // The command counts as executed even though the window stays where it is.
        EXPECT_TRUE(frame->Commands().Execute(command));
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(frame->InTray());
        EXPECT_FALSE(frame->Tray().Icon().isVisible());
    }
    // One dialog from the key press and one from each of the two commands.
    ASSERT_EQ(driver.seen().size(), 3);
    for (const SeenDialog& seen : driver.seen()) {
        EXPECT_EQ(seen.title, "System Tray Error");
        EXPECT_EQ(seen.text, kNoTray);
    }
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(FrameTest, TrayMenuOffersTheWindowsCommands)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    QMenu* menu = frame->Tray().Menu();
    ASSERT_TRUE(menu);
    // The menu is never popped up here, so the signal is sent by hand to let anything tied to its
    // opening run before the items are read.
    emit menu->aboutToShow();
    QStringList items;
    // Command number, caption and separators go into one list, so a single comparison covers order
    // and grouping too.
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QString("—") : action->property("korvexCommandId").toString() + " " + action->text());
    EXPECT_EQ(items, QStringList({"13001 &Restore", "—", "13002 Start ISPi&nger", "—", "13004 &Exit"}));
    for (QAction* action : menu->actions())
        EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(frame->Tray().Icon().contextMenu(), menu);
}

// Settings have to be in the store before the program starts: a test writes its own flags first,
// then Start adds the server and launches.
class StartupSteps : public AppTest {
protected:
    CMainFrame* Start(const QString& server = "127.0.0.1")
    {
        m_store->WriteText("Options", "ISPAddress", server);
        return StartApp();
    }
};

TEST_F(StartupSteps, StartIspStartsTheMonitorThroughItsCommand)
{
    m_store->WriteInt("Options", "StartISP", 1);
    CMainFrame* frame = Start();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->ISPinger().Active());
    EXPECT_TRUE(ResultsText(*frame).contains("ISPinger activated - pinging 127.0.0.1."));
    // Waits for the worker to end as well as for the count, so the test does not finish with a
    // request still out.
    EXPECT_TRUE(WaitUntil([&] { return frame->ISPinger().Sent() == 1 && !frame->Runs().ispWorkerRunning; }));
}

TEST_F(StartupSteps, StartIspWithoutAServerStartsNothing)
{
    m_store->WriteInt("Options", "StartISP", 1);
    // The start option is on, but the empty server keeps the monitor from starting.
    CMainFrame* frame = Start("");
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->ISPinger().Active()) << "the button's rule wants a server";
    EXPECT_EQ(frame->StatusBar()->PaneText(ID_PANE_ISPINGER), "ISPinger: Inactive");
}

TEST_F(StartupSteps, StartTaskWithoutATrayShowsTheWindowAndSaysWhy)
{
    m_store->WriteInt("Options", "StartTask", 1);
    // Has to exist before Start, because the dialog comes up during start-up.
    ModalDriver driver;
    CMainFrame* frame = Start();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->InTray());
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].text, kNoTray);
}

TEST_F(StartupSteps, OnlyTheMainWindowsCloseEndsTheProgram)
{
    CMainFrame* frame = Start();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed()) << "closing a dialog while in the tray must not quit";
    // Connected before the close; the count is read without waiting, so the signal must come
    // before close() returns.
    QSignalSpy closed(frame, &CMainFrame::closed);
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(closed.size(), 1) << "the application quits on it";
}

} // namespace
