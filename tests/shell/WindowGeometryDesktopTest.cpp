// The main window's geometry on a desktop with a window manager: maximise and
// restore keep each state's dock sizes, also after a restart, and a small window
// keeps every toolbar button and option box in sight. Also run on a 1366x768 screen
// (tests/CMakeLists.txt), where the restored window is 910x512.
#include "shell/FrameTestSupport.h"
#include "shell/LayoutArrangement.h"

#include "shell/KvoMFCToolBar.h"
#include "support/QStringPrinter.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

class WindowGeometryDesktopTest : public AppTest {
protected:
    CMainFrame* FirstStart()
    {
        CMainFrame* frame = StartApp();
        if (frame && !WaitUntil([&] { return MaximisedOnScreen(*frame); }, 10000))
            ADD_FAILURE() << "not maximised";
        return frame;
    }
    // As a user does it, through the window manager, with a pause after each.
    static Arrangement Restore(CMainFrame& frame)
    {
        frame.showNormal();
        EXPECT_TRUE(WaitUntil([&] { return !frame.isMaximized() && !MaximisedOnScreen(frame); }, 10000));
        return Settled(frame);
    }
    static Arrangement Maximise(CMainFrame& frame)
    {
        frame.showMaximized();
        EXPECT_TRUE(WaitUntil([&] { return MaximisedOnScreen(frame); }, 10000));
        return Settled(frame);
    }
    static Arrangement Settled(CMainFrame& frame)
    {
        const Arrangement a = SettledArrangement(frame);
        QTest::qWait(600);
        return a;
    }
    // Every toolbar shows all its buttons, within the window; every option page
    // fits the options pane's width.
    static void ExpectUsable(CMainFrame& frame, const char* where)
    {
        for (CKvoMFCToolBar* bar : frame.Toolbars()) {
            const auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            EXPECT_FALSE(more && more->isVisible()) << where << ": " << bar->objectName().toStdString();
            EXPECT_LE(bar->geometry().right(), frame.width()) << where << ": " << bar->objectName().toStdString();
        }
        auto* tabs = frame.OptionsPane()->findChild<QTabWidget*>();
        ASSERT_TRUE(tabs);
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QTest::qWait(50);
            auto* page = qobject_cast<QScrollArea*>(tabs->widget(i));
            ASSERT_TRUE(page);
            EXPECT_FALSE(page->horizontalScrollBar()->isVisible()) << where << ": " << tabs->tabText(i).toStdString();
            EXPECT_GE(page->viewport()->width(), page->widget()->minimumSizeHint().width())
                << where << ": " << tabs->tabText(i).toStdString();
        }
        tabs->setCurrentIndex(current);
    }
};

TEST_F(WindowGeometryDesktopTest, MaximiseAndRestoreKeepEachStatesDockSizes)
{
    CMainFrame* frame = FirstStart();
    ASSERT_TRUE(frame);
    const Arrangement maximised = Settled(*frame);
    ASSERT_TRUE(maximised.FollowsTheRule()) << maximised;
    // The first restore keeps the shares of the width.
    const Arrangement restored = Restore(*frame);
    EXPECT_NEAR(restored.optionsWidth, maximised.optionsWidth * restored.windowWidth / maximised.windowWidth, 30)
        << restored;
    ExpectUsable(*frame, "restored");
    EXPECT_EQ(Maximise(*frame), maximised);
    EXPECT_EQ(Restore(*frame), restored);

    // Closed maximised, the next start is maximised again, and the same holds.
    EXPECT_EQ(Maximise(*frame), maximised);
    frame->close();
    m_app.reset();
    frame = StartApp();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->LayoutRestored());
    ASSERT_TRUE(WaitUntil([&] { return MaximisedOnScreen(*frame); }, 10000));
    EXPECT_EQ(Settled(*frame), maximised) << "restarted";
    const Arrangement restoredAgain = Restore(*frame);
    EXPECT_NEAR(restoredAgain.optionsWidth, restored.optionsWidth, 30) << restoredAgain;
    EXPECT_EQ(Maximise(*frame), maximised) << "restarted";
    EXPECT_EQ(Restore(*frame), restoredAgain) << "restarted";
    EXPECT_EQ(Maximise(*frame), maximised) << "restarted";
}

// The restored window of a 1366x768 screen, and the smallest window there is.
TEST_F(WindowGeometryDesktopTest, ASmallWindowShowsEveryButtonAndWholeOptionPages)
{
    CMainFrame* frame = FirstStart();
    ASSERT_TRUE(frame);
    Restore(*frame);
    for (const QSize wanted : {QSize(910, 512), frame->minimumSizeHint()}) {
        frame->resize(wanted);
        // A narrow window wraps a toolbar row and grows its least height with it.
        const auto size = [&] { return wanted.expandedTo(frame->minimumSizeHint()); };
        ASSERT_TRUE(WaitUntil([&] { return frame->size() == size(); }, 10000))
            << wanted.width() << "x" << wanted.height() << " is " << frame->width() << "x" << frame->height()
            << " least "
            << frame->minimumSizeHint().width() << "x" << frame->minimumSizeHint().height();
        Settled(*frame);
        ExpectUsable(*frame, wanted.width() == 910 ? "910x512" : "smallest");
    }
    // Wide again, the toolbars share their rows as before.
    Maximise(*frame);
    EXPECT_EQ(ToolbarNamed(*frame, "LogToolbar")->y(), ToolbarNamed(*frame, "ScanToolbar")->y());
}

} // namespace
