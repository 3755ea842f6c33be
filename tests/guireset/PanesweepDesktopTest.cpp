// Panesweep's reset on a desktop with a window manager: the next start of Korvex
// gives the arrangement of a first start, whatever the user had made of it.
#include "guireset/LayoutKeys.h"
#include "shell/FrameTestSupport.h"
#include "shell/LayoutArrangement.h"

#include "support/QStringPrinter.h"


namespace {

class PanesweepDesktopTest : public AppTest {
protected:
    CMainFrame* StartMaximised()
    {
        CMainFrame* frame = StartApp();
        if (frame && !WaitUntil([&] { return MaximisedOnScreen(*frame); }, 10000))
            ADD_FAILURE() << "not maximised";
        return frame;
    }
    void Close()
    {
        m_app->MainWindow()->close();
        m_app.reset();
    }
};

TEST_F(PanesweepDesktopTest, TheNextStartIsAFirstStart)
{
    CMainFrame* frame = StartMaximised();
    ASSERT_TRUE(frame);
    const Arrangement first = SettledArrangement(*frame);
    frame->ProfileManagerDock()->close();
    frame->ResultsDock()->setFloating(true);
    frame->resizeDocks({frame->OptionsPane()}, {300}, Qt::Horizontal);
    Close();

    const QString result = Panesweep::ResetLayout(Panesweep::ProductSettingsFile("Korvex"), "Korvex");
    EXPECT_TRUE(result.startsWith("Workspace Key Deleted.\nGUIRecovery Key Deleted.\nVersion Key Deleted.")) << result.toStdString();

    frame = StartMaximised();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->LayoutRestored());
    EXPECT_EQ(SettledArrangement(*frame), first);
}

} // namespace
