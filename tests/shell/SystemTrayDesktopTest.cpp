// The tray on a desktop that has one: a virtual X server with a window manager and
// a tray host (tests/desktop/xdesktop.sh). The window goes there and comes back,
// the icon's menu follows the ISPinger, and the monitor shows in the icon.
#include "support/QStringPrinter.h"
#include "scans/ISPingerFrameTest.h"
#include "shell/FrameTestSupport.h"
#include "shell/LayoutArrangement.h"

#include "shell/SystemTray.h"
#include "shell/FriendlyStatusbar.h"
#include "settings/ExportFile.h"
#include "support/ModalDriver.h"

#include <QApplication>
#include <QFile>
#include <QScreen>

#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <csignal>

namespace {

// The tray host takes its selection a moment after it starts.
bool TrayReady()
{
    return WaitUntil([] { return SystemTray::Available(); }, 10000);
}

#define REQUIRE_TRAY()                                                                     \
    do {                                                                                   \
        if (!TrayReady())                                                                  \
            GTEST_SKIP() << "needs a desktop with a tray host (tests/desktop/xdesktop.sh)"; \
    } while (0)

class TrayDesktopTest : public ISPingerFrameTest {
protected:
    SystemTray& tray() { return frame->Tray(); }
    bool ToTray()
    {
        if (!frame->Commands().Execute(ID_SYSTEM_TRAY))
            return false;
        return WaitUntil([&] { return !frame->isVisible() && tray().Icon().isVisible(); }, 10000);
    }
    bool Shown() { return WaitUntil([&] { return frame->isVisible() && frame->windowHandle()->isExposed(); }, 10000); }

    // Opens the icon's menu and returns the caption of the monitor's item.
    QString MonitorItemCaption()
    {
        QMenu* menu = tray().Menu();
        menu->popup(QPoint(200, 200));
        if (!WaitUntil([&] { return menu->isVisible(); }, 10000))
            return "(menu not shown)";
        const QString caption = MonitorItem()->text();
        menu->hide();
        return caption;
    }
    QAction* MonitorItem()
    {
        for (QAction* action : tray().Menu()->actions())
            if (action->property("korvexCommandId").toInt() == ID_TRAY_ISPINGER)
                return action;
        return nullptr;
    }
    // Chooses the monitor's item as a click in the open menu does.
    void ClickMonitorItem()
    {
        QMenu* menu = tray().Menu();
        menu->popup(QPoint(200, 200));
        ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }, 10000));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(MonitorItem()).center());
        ASSERT_TRUE(WaitUntil([&] { return !menu->isVisible(); }, 10000));
    }
};

TEST_F(TrayDesktopTest, ToTheTrayAndBack)
{
    REQUIRE_TRAY();
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(ToTray());
    EXPECT_TRUE(frame->InTray());
    EXPECT_EQ(tray().Icon().toolTip(), frame->windowTitle());
    EXPECT_EQ(tray().Image(), IISPingerWindow::kTrayProgramIcon);
    // A left click on the icon.
    emit tray().Icon().activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(Shown());
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_FALSE(frame->InTray());
    EXPECT_FALSE(tray().Icon().isVisible());
    // A right click opens the menu and changes nothing else.
    ASSERT_TRUE(ToTray());
    emit tray().Icon().activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(frame->InTray());
    EXPECT_FALSE(frame->isVisible());
    ASSERT_TRUE(frame->Commands().Execute(ID_TRAY_RESTORE));
    ASSERT_TRUE(Shown());
}

TEST_F(TrayDesktopTest, MaximisedComesBackMaximisedAndMinimisedComesBackRestored)
{
    REQUIRE_TRAY();
    frame->showMaximized();
    ASSERT_TRUE(WaitUntil([&] { return frame->isMaximized() && frame->windowHandle()->isExposed(); }, 10000));
    ASSERT_TRUE(ToTray());
    ASSERT_TRUE(frame->Commands().Execute(ID_TRAY_RESTORE));
    ASSERT_TRUE(Shown());
    EXPECT_TRUE(WaitUntil([&] { return frame->isMaximized(); }, 10000));

    frame->showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return frame->isMinimized(); }, 10000));
    ASSERT_TRUE(ToTray());
    ASSERT_TRUE(frame->Commands().Execute(ID_TRAY_RESTORE));
    ASSERT_TRUE(Shown());
    EXPECT_TRUE(WaitUntil([&] { return !frame->isMinimized() && !frame->isMaximized(); }, 10000));
}

TEST_F(TrayDesktopTest, TheTipIsTheTitleCutTo127Characters)
{
    REQUIRE_TRAY();
    frame->setWindowTitle(QString(200, 'k'));
    ASSERT_TRUE(ToTray());
    EXPECT_EQ(tray().Icon().toolTip(), QString(127, 'k'));
}

TEST_F(TrayDesktopTest, MenuFollowsTheMonitorAndStartsItWithoutTheWindow)
{
    REQUIRE_TRAY();
    Server("127.0.0.1");
    Interval(999);
    ASSERT_TRUE(ToTray());
    EXPECT_EQ(MonitorItemCaption(), "Start ISPi&nger");
    ClickMonitorItem();
    EXPECT_TRUE(isp().Active());
    EXPECT_FALSE(frame->isVisible());
    // Started in the tray, the monitor shows there.
    EXPECT_EQ(tray().Image(), IISPingerWindow::kTrayActivityIcon);
    EXPECT_EQ(tray().Icon().toolTip(), "ISPinger: Active.");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MonitorItemCaption(), "Stop ISPi&nger");

    // Each request flashes the icon, with the monitor's line as its tip.
    isp().OnFlashEnd();
    EXPECT_EQ(tray().Image(), IISPingerWindow::kTrayProgramIcon);
    EXPECT_EQ(tray().Icon().toolTip(), "ISPinger: Active - 100% ping success.");
    isp().OnIntervalTick();
    EXPECT_EQ(tray().Image(), IISPingerWindow::kTrayActivityIcon);
    EXPECT_EQ(tray().Icon().toolTip(), "ISPinger: Active - 100% ping success.");
    ASSERT_TRUE(WaitIdle());

    ClickMonitorItem();
    EXPECT_FALSE(isp().Active());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(tray().Image(), IISPingerWindow::kTrayProgramIcon);
    EXPECT_EQ(tray().Icon().toolTip(), "ISPinger: Inactive.");
    EXPECT_EQ(MonitorItemCaption(), "Start ISPi&nger");
}

// Exit from the tray while a request is out: the icon stays while the window
// waits for it, so the program never seems gone before it is.
TEST_F(TrayDesktopTest, ExitKeepsTheIconUntilTheWindowHasClosed)
{
    REQUIRE_TRAY();
    EchoScript& script = StartWithARequestHeld();
    ASSERT_TRUE(ToTray());
    QSignalSpy closed(frame, &CMainFrame::closed);
    bool waited = false;
    QTimer::singleShot(0, frame, [&] {
        EXPECT_TRUE(runs().appClosing);
        EXPECT_TRUE(tray().Icon().isVisible());
        EXPECT_TRUE(frame->InTray());
        script.Release();
        waited = true;
    });
    ASSERT_TRUE(frame->Commands().Execute(ID_TRAY_EXIT));
    EXPECT_TRUE(waited);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(tray().Icon().isVisible());
    EXPECT_FALSE(frame->InTray());
    EXPECT_FALSE(runs().Busy());
}

// The status pane is on the screen and drawn there: its text shows in a grab of
// the screen, not a blank strip.
bool StatusShownOnScreen(CMainFrame& frame)
{
    CStatusPane* pane = frame.StatusBar()->Pane(ID_PANE_STATUS);
    if (!pane || !pane->isVisible() || !pane->text().startsWith("Status:"))
        return false;
    const QRect onScreen(pane->mapToGlobal(QPoint(0, 0)), pane->size());
    if (!frame.screen()->geometry().contains(onScreen))
        return false;
    const QImage image = frame.screen()->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(),
                                                     onScreen.height()).toImage();
    const QColor background = pane->palette().color(QPalette::Window);
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            differing += image.pixelColor(x, y) != background;
    return differing > 10;
}

TEST_F(TrayDesktopTest, TheStatusBarShowsInEveryWindowState)
{
    REQUIRE_TRAY();
    frame->showMaximized();
    ASSERT_TRUE(WaitUntil([&] { return frame->isMaximized() && frame->windowHandle()->isExposed(); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return StatusShownOnScreen(*frame); }, 10000)) << "maximised";
    ASSERT_TRUE(ToTray());
    ASSERT_TRUE(WaitUntil([&] { return Withdrawn(*frame); }, 10000));
    ASSERT_TRUE(frame->Commands().Execute(ID_TRAY_RESTORE));
    ASSERT_TRUE(Shown());
    EXPECT_TRUE(WaitUntil([&] { return StatusShownOnScreen(*frame); }, 10000)) << "back from the tray";
    ModalDriver driver;
    ASSERT_TRUE(frame->Commands().Execute(ID_RESET_GUI));
    EXPECT_TRUE(WaitUntil([&] { return StatusShownOnScreen(*frame); }, 10000)) << "after Reset GUI";
    // View > Status Bar off and on again.
    ASSERT_TRUE(frame->Commands().Execute(ID_VIEW_STATUS_BAR));
    ASSERT_TRUE(WaitUntil([&] { return !frame->StatusBar()->isVisible(); }, 10000));
    ASSERT_TRUE(frame->Commands().Execute(ID_VIEW_STATUS_BAR));
    EXPECT_TRUE(WaitUntil([&] { return StatusShownOnScreen(*frame); }, 10000)) << "shown again";
    // An import in a maximised window.
    frame->showMaximized();
    ASSERT_TRUE(WaitUntil([&] { return frame->isMaximized() && frame->windowHandle()->isExposed(); }, 10000));
    ASSERT_TRUE(frame->Commands().Execute(ID_EXPORT_SETTINGS));
    ASSERT_TRUE(frame->Commands().Execute(ID_IMPORT_SETTINGS));
    QFile::remove(ExportFilePath(ExportDirectory()));
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_TRUE(WaitUntil([&] { return StatusShownOnScreen(*frame); }, 10000)) << "after an import";
    frame->showNormal();
    ASSERT_TRUE(WaitUntil([&] { return !frame->isMaximized() && frame->windowHandle()->isExposed(); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return StatusShownOnScreen(*frame); }, 10000)) << "normal";
}

// The tray host goes while the window is in the tray: the window comes back.
TEST_F(TrayDesktopTest, WhenTheTrayGoesTheWindowComesBack)
{
    REQUIRE_TRAY();
    const int trayPid = qEnvironmentVariableIntValue("KORVEX_TEST_TRAY_PID");
    if (trayPid <= 0)
        GTEST_SKIP() << "needs the tray host's process (tests/desktop/xsession.sh --tray)";
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(ToTray());
    ASSERT_EQ(kill(trayPid, SIGTERM), 0);
    EXPECT_TRUE(WaitUntil([&] { return !SystemTray::Available(); }, 10000));
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(frame->InTray());
    // A tray host for the tests after this one.
    QProcess::startDetached("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    EXPECT_TRUE(TrayReady());
}

// The text of the balloon the tray icon shows; empty while none is shown.
QString BalloonText()
{
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QBalloonTip") && widget->isVisible())
            for (const QLabel* label : widget->findChildren<QLabel*>())
                texts << label->text();
    return texts.join('\n');
}

TEST_F(TrayDesktopTest, AnAlertNoServiceTookShowsAsABalloon)
{
    REQUIRE_TRAY();
    ASSERT_TRUE(ToTray());
    Alerts(ISPingerAlertOptions());   // on; the window has no bus (the fixture's)
    Scripted();
    Server("127.0.0.1");
    Interval(999);
    Play("xxx");
    EXPECT_TRUE(WaitUntil([] { return BalloonText().contains("127.0.0.1 is not answering"); }, 10000))
        << BalloonText().toStdString();
    Toggle();
}

TEST_F(TrayDesktopTest, DownAndDegradedShowInTheIconAndTheTipNamesTheServer)
{
    REQUIRE_TRAY();
    ASSERT_TRUE(ToTray());
    ISPingerAlertOptions options;
    options.m_renotify = 0;
    Alerts(options);
    Scripted();
    Server("127.0.0.1");
    Interval(999);
    Play(".xx");
    EXPECT_EQ(tray().ShownAlert(), SystemTray::Alert::None);
    Play("x");
    // At once, not only at the next request.
    EXPECT_EQ(tray().ShownAlert(), SystemTray::Alert::Down);
    EXPECT_EQ(tray().Icon().toolTip(), "ISPinger: Active, down - 25% ping success.\n127.0.0.1 is not answering");
    isp().OnFlashEnd();
    EXPECT_EQ(tray().ShownAlert(), SystemTray::Alert::Down) << "no flashing while down";
    EXPECT_EQ(tray().Icon().toolTip(), "ISPinger: Active, down - 25% ping success.\n127.0.0.1 is not answering");
    Play("..");
    EXPECT_EQ(tray().ShownAlert(), SystemTray::Alert::None);
    EXPECT_EQ(tray().Icon().toolTip(), "ISPinger: Active - 50% ping success.");
    isp().OnFlashEnd();
    EXPECT_EQ(tray().Image(), IISPingerWindow::kTrayProgramIcon) << "the flash again";
    // Loss of every other request: degraded, not down.
    for (int i = 0; i < 24 && isp().AlertState() == ISPingerAlertRules::State::Normal; ++i)
        Play(i % 2 ? "." : "x");
    ASSERT_EQ(isp().AlertState(), ISPingerAlertRules::State::Degraded);
    EXPECT_EQ(tray().ShownAlert(), SystemTray::Alert::Degraded);
    EXPECT_TRUE(tray().Icon().toolTip().endsWith("\n127.0.0.1 is degraded")) << tray().Icon().toolTip().toStdString();
    Toggle();
    EXPECT_EQ(tray().ShownAlert(), SystemTray::Alert::None);
    EXPECT_EQ(tray().Icon().toolTip(), "ISPinger: Inactive.");
}

class TrayStartupTest : public AppTest {};

TEST_F(TrayStartupTest, StartTaskStartsInTheTrayWithTheMonitorAlreadyRunning)
{
    REQUIRE_TRAY();
    m_store->WriteInt("Options", "StartTask", 1);
    m_store->WriteInt("Options", "StartISP", 1);
    m_store->WriteText("Options", "ISPAddress", "127.0.0.1");
    CMainFrame* frame = StartApp();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->isVisible()) << "never shown";
    EXPECT_TRUE(frame->InTray());
    EXPECT_TRUE(frame->Tray().Icon().isVisible());
    EXPECT_TRUE(frame->ISPinger().Active());
    EXPECT_EQ(frame->Tray().Icon().toolTip(), "Korvex 2.0");
    // A first start fills the screen when it comes back.
    ASSERT_TRUE(frame->Commands().Execute(ID_TRAY_RESTORE));
    EXPECT_TRUE(WaitUntil([&] { return frame->isVisible() && frame->isMaximized(); }, 10000));
}

} // namespace
