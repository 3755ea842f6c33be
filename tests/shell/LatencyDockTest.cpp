// The Latency pane as a docking pane of the real main window: the View menu, Reset
// GUI and its window setting in the settings file.
#include "FrameTestSupport.h"

#include "probes/CommandIds.h"
#include "probes/LatencyWindowSetting.h"
#include "shell/OptionPaneFactories.h"
#include "support/ModalDriver.h"
#include "support/QStringPrinter.h"

#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>

namespace {

class LatencyDockTest : public FrameTest {
protected:
    CMainFrame* Make()
    {
        // The frame gets its option panes through this table of factories, which is filled first
        // and then moved into the frame.
        CMainFrame::PaneFactories panes;
        AddOptionPaneFactories(panes);
        return MakeActiveFrame(std::move(panes));
    }
    // The dock's item in View > Toolbars and Docking Windows, as the menu shows it.
    static QAction* ViewMenuItem(CMainFrame& frame)
    {
        for (QMenu* menu : frame.menuBar()->findChildren<QMenu*>()) {
            if (menu->title() != "&Toolbars and Docking Windows")
                continue;
            // Sent by hand because the menu is never really opened here; the signal lets the frame
            // bring the items up to date first. Callers fetch the item again after each change for
            // the same reason.
            emit menu->aboutToShow();
            for (QAction* action : menu->actions())
                if (action->text() == "Latency")
                    return action;
        }
        // Null when the menu or the item is not found; callers that use the item directly rely on
        // an earlier assertion.
        return nullptr;
    }
    static bool BehindResults(CMainFrame& frame)
    {
        // A dock in a background tab does not count as hidden in Qt, so the flags alone cannot
        // tell it from the front one. Qt moves such a dock outside the window, hence the test that
        // its geometry misses the frame.
        return frame.tabifiedDockWidgets(frame.ResultsDock()).contains(frame.LatencyDock())
               && !frame.LatencyDock()->isFloating() && !frame.LatencyDock()->isHidden()
               && !frame.LatencyDock()->geometry().intersects(frame.rect());
    }
};

} // namespace

TEST_F(LatencyDockTest, ShowsBothSourcesInATabBehindResults)
{
    CMainFrame* frame = Make();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->LatencyDock()->windowTitle(), "Latency");
    EXPECT_EQ(frame->LatencyDock()->widget(), frame->Latency());
    EXPECT_TRUE(BehindResults(*frame));
    EXPECT_EQ(frame->Latency()->CurrentSource(), &frame->Session().PingLatency());
    // Index 0 is the ping source, index 1 the other one. Both belong to the session, so the pane
    // must return the session's own objects, not copies.
    frame->Latency()->SetCurrentSource(1);
    EXPECT_EQ(frame->Latency()->CurrentSource(), &frame->Session().ISPingerLatency());
}

TEST_F(LatencyDockTest, TheViewMenuTogglesTheDock)
{
    CMainFrame* frame = Make();
    ASSERT_TRUE(frame);
    QAction* item = ViewMenuItem(*frame);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(frame->LatencyDock()->isHidden());
    EXPECT_FALSE(ViewMenuItem(*frame)->isChecked());
    ViewMenuItem(*frame)->trigger();
    EXPECT_FALSE(frame->LatencyDock()->isHidden());
    EXPECT_TRUE(ViewMenuItem(*frame)->isChecked());
}

TEST_F(LatencyDockTest, ResetGuiBringsItBackBehindResults)
{
    CMainFrame* frame = Make();
    ASSERT_TRUE(frame);
    const struct {
        const char* label;
        std::function<void()> move;
    } moves[] = {
        {"closed", [&] { frame->LatencyDock()->close(); }},
        {"floating", [&] { frame->LatencyDock()->setFloating(true); }},
        {"own area", [&] { frame->addDockWidget(Qt::BottomDockWidgetArea, frame->LatencyDock()); }},
        {"in front", [&] { frame->LatencyDock()->raise(); }},
    };
    for (const auto& m : moves) {
        m.move();
        QApplication::processEvents();
        // Makes sure the move took effect; otherwise the check after the reset would pass without
        // the reset doing anything.
        ASSERT_FALSE(BehindResults(*frame)) << m.label;
        ModalDriver driver;
        ASSERT_TRUE(frame->Commands().Execute(ID_RESET_GUI)) << m.label;
        QApplication::processEvents();
        EXPECT_TRUE(BehindResults(*frame)) << m.label;
        EXPECT_TRUE(frame->ResultsDock()->isVisible()) << m.label;
    }
}

// The window the user chose goes to the settings file and comes back at the next
// start; a value out of range in the file reads as the nearest allowed one.
TEST_F(LatencyDockTest, TheWindowSurvivesARestart)
{
    // Differs from the default window that is checked first, so finding it after the restart
    // proves that it was stored.
    const LatencyWindow chosen {LatencyWindow::Kind::Seconds, 45};
    {
        CMainFrame* frame = Make();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Latency()->Window(), LatencyWindow());
        ChooseLatencyWindow(*frame->Latency(), chosen);
        EXPECT_EQ(frame->Session().PingLatency().Window(), chosen);
        // Closing and then dropping the frame ends the first run, so the second frame cannot take
        // the window from a live object.
        frame->close();
        m_frames.clear();
    }
    // Read from the file, not from a store in memory.
    m_store = std::make_unique<SettingsStore>();
    EXPECT_EQ(m_store->ReadInt("Latency", "Window Kind", -1), 1);
    EXPECT_EQ(m_store->ReadInt("Latency", "Window Size", -1), 45);
    {
        CMainFrame* frame = Make();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Latency()->Window(), chosen);
        // The choice was made while the ping source was current, yet after the restart the other
        // source has it too: the window is one setting for both.
        EXPECT_EQ(frame->Session().ISPingerLatency().Window(), chosen);
        frame->close();
        m_frames.clear();
    }
    // Zero lies below the smallest size. Just the size is raised, to kLatencyMinSeconds; the kind
    // stays Seconds, and the value is not swapped for the default window.
    m_store->WriteInt("Latency", "Window Size", 0);
    CMainFrame* frame = Make();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Latency()->Window(), (LatencyWindow {LatencyWindow::Kind::Seconds, kLatencyMinSeconds}));
}
