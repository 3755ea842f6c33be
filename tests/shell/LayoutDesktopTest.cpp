// The arrangement of the docking panes on a desktop with a window manager: the
// first start (maximised by the window manager), Reset GUI and the Latency dock.
#include "shell/FrameTestSupport.h"
#include "shell/LayoutArrangement.h"

#include "shell/LatencyPane.h"
#include "shell/SystemTray.h"
#include "support/ModalDriver.h"
#include "support/QStringPrinter.h"

#include <QLabel>
#include <QScreen>

namespace {

class LayoutDesktopTest : public AppTest {
protected:
    // The first start: maximised, and the arrangement the window settles in.
    CMainFrame* FirstStart()
    {
        CMainFrame* frame = StartApp();
        if (!frame)
            return nullptr;
        if (!WaitUntil([&] { return MaximisedOnScreen(*frame); }, 10000))
            ADD_FAILURE() << "not maximised";
        return frame;
    }
    static bool ResetGui(CMainFrame& frame)
    {
        ModalDriver driver;
        return frame.Commands().Execute(ID_RESET_GUI) && driver.seen().size() == 1
               && driver.seen()[0].text == "The GUI was successfully reset.";
    }
    // A user's arrangement: no Profile Manager, Results floating.
    static void Disarrange(CMainFrame& frame)
    {
        frame.ProfileManagerDock()->close();
        frame.ResultsDock()->setFloating(true);
        QTest::qWait(200);
    }
};

TEST_F(LayoutDesktopTest, FirstStartAndResetGuiGiveTheSameArrangement)
{
    CMainFrame* frame = FirstStart();
    ASSERT_TRUE(frame);
    const Arrangement first = SettledArrangement(*frame);
    EXPECT_EQ(first.windowWidth, frame->screen()->availableGeometry().width());
    EXPECT_TRUE(first.FollowsTheRule()) << first;

    // Right after the first start nothing may move.
    ASSERT_TRUE(ResetGui(*frame));
    EXPECT_EQ(SettledArrangement(*frame), first);

    Disarrange(*frame);
    ASSERT_TRUE(ResetGui(*frame));
    EXPECT_EQ(SettledArrangement(*frame), first);
}

// What the window shows comes back after a stay in the tray, and at the next start
// (maximised by the window manager again).
TEST_F(LayoutDesktopTest, TheArrangementSurvivesTheTrayAndARestart)
{
    if (!WaitUntil([] { return SystemTray::Available(); }, 10000))
        GTEST_SKIP() << "needs a desktop with a tray host (tests/desktop/xsession.sh --tray)";
    CMainFrame* frame = FirstStart();
    ASSERT_TRUE(frame);
    const Arrangement first = SettledArrangement(*frame);
    ASSERT_TRUE(frame->Commands().Execute(ID_SYSTEM_TRAY));
    ASSERT_TRUE(WaitUntil([&] { return !frame->isVisible() && Withdrawn(*frame); }, 10000));
    ASSERT_TRUE(frame->Commands().Execute(ID_TRAY_RESTORE));
    ASSERT_TRUE(WaitUntil([&] { return MaximisedOnScreen(*frame); }, 10000));
    EXPECT_EQ(SettledArrangement(*frame), first) << "back from the tray";

    frame->close();
    m_app.reset();
    frame = StartApp();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->LayoutRestored());
    ASSERT_TRUE(WaitUntil([&] { return MaximisedOnScreen(*frame); }, 10000));
    EXPECT_EQ(SettledArrangement(*frame), first) << "restarted";
}

// A normal window of the default width, and one that fills a laptop screen.
TEST_F(LayoutDesktopTest, ResetGuiFollowsTheRuleAtEveryWindowSize)
{
    CMainFrame* frame = FirstStart();
    ASSERT_TRUE(frame);
    frame->showNormal();
    ASSERT_TRUE(WaitUntil([&] { return !frame->isMaximized(); }, 10000));
    for (const QSize size : {QSize(1066, 760), QSize(1280, 760)}) {
        frame->resize(size);
        ASSERT_TRUE(WaitUntil([&] { return frame->size() == size; }, 10000)) << size.width();
        Disarrange(*frame);
        ASSERT_TRUE(ResetGui(*frame));
        const Arrangement reset = SettledArrangement(*frame);
        EXPECT_TRUE(reset.FollowsTheRule()) << reset;
        EXPECT_EQ(frame->size(), size);
    }
}

// Counts what a widget paints.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

QStringList LabelTexts(QWidget* pane)
{
    QStringList texts;
    for (QLabel* label : pane->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Tabbed behind Results, the Latency pane neither paints nor works its figures out
// while its source is fed.
TEST_F(LayoutDesktopTest, TheLatencyPaneIsIdleBehindResults)
{
    CMainFrame* frame = FirstStart();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(SettledArrangement(*frame).latencyBehindResults);
    LatencyPane* pane = frame->Latency();
    LatencyModel& ping = frame->Session().PingLatency();
    ASSERT_EQ(pane->CurrentSource(), &ping);
    const QStringList idle = LabelTexts(pane);
    PaintCount paints(pane->Plot());
    auto feed = [&](qint64 from) {
        for (qint64 t = from; t < from + 10; ++t) {
            ping.Add(t * 1000, t % 3 ? LatencyOutcome::Answered : LatencyOutcome::TimedOut, 400 + t);
            QTest::qWait(30);
        }
        QTest::qWait(300);
    };
    feed(0);
    EXPECT_EQ(paints.count, 0);
    EXPECT_EQ(LabelTexts(pane), idle);

    frame->LatencyDock()->raise();
    ASSERT_TRUE(WaitUntil([&] { return paints.count > 0 && LabelTexts(pane) != idle; }, 10000));
    frame->ResultsDock()->raise();
    ASSERT_TRUE(WaitUntil([&] { return SettledArrangement(*frame).latencyBehindResults; }, 10000));
    const int shown = paints.count;
    const QStringList before = LabelTexts(pane);
    feed(100);
    EXPECT_EQ(paints.count, shown);
    EXPECT_EQ(LabelTexts(pane), before);
}

} // namespace
