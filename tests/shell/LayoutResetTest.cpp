// The stored layout's version check at start-up and the Reset GUI command, in the
// real program and main window.
#include "FrameTestSupport.h"

#include "probes/CommandIds.h"
#include "settings/LayoutVersion.h"
#include "shell/FriendlyStatusbar.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/KorvexApp.h"
#include "shell/KvoMFCToolBar.h"
#include "shell/OptionPaneFactories.h"
#include "shell/OptionsTabbedPane.h"
#include "support/ModalDriver.h"
#include "support/QStringPrinter.h"

#include <QDockWidget>
#include <QLineEdit>

namespace {

CKvoMFCToolBar* Bar(CMainFrame* frame, const QString& name)
{
    return ToolbarNamed(*frame, name);
}

// A user's arrangement, far from the default one.
void Rearrange(CMainFrame* frame)
{
    // Each change from here down has its counterpart in ExpectDefaultArrangement, in the same
    // order, so a change added here needs a check there to count.
    frame->addDockWidget(Qt::BottomDockWidgetArea, frame->ResultsDock());
    frame->OptionsPane()->setFloating(true);
    frame->addToolBar(Qt::LeftToolBarArea, Bar(frame, "HostsToolbar"));
    Bar(frame, "LogToolbar")->hide();
    frame->StatusBar()->hide();
    // The whole table is replaced by a single shortcut, so the comparison with
    // CAcceleratorTable::Default() holds only once the full table has been put back.
    frame->SetAccelerators(CAcceleratorTable({{QKeySequence(Qt::CTRL | Qt::Key_K), ID_PING}}));
}

// Undoes nothing itself: it asks for the opposite of each step in Rearrange. The bars are asked
// isHidden() rather than isVisible(), because a child widget is also not visible whenever its
// window is not shown, while isHidden() tells whether it was hidden itself.
void ExpectDefaultArrangement(CMainFrame* frame, const std::string& label)
{
    EXPECT_EQ(frame->dockWidgetArea(frame->ResultsDock()), Qt::RightDockWidgetArea) << label;
    EXPECT_FALSE(frame->OptionsPane()->isFloating()) << label;
    EXPECT_EQ(frame->toolBarArea(Bar(frame, "HostsToolbar")), Qt::TopToolBarArea) << label;
    EXPECT_FALSE(Bar(frame, "LogToolbar")->isHidden()) << label;
    EXPECT_FALSE(frame->StatusBar()->isHidden()) << label;
    EXPECT_EQ(frame->Accelerators(), CAcceleratorTable::Default()) << label;
}

class LayoutResetTest : public FrameTest {
protected:
    CMainFrame* Make()
    {
        CMainFrame::PaneFactories panes;
        AddOptionPaneFactories(panes);
        return MakeActiveFrame(std::move(panes));
    }
};

} // namespace

TEST_F(LayoutResetTest, StartUpKeepsOnlyAValidLayoutOfThisVersion)
{
    // A valid layout of a user's own, taken from a window.
    std::optional<WindowLayout> arranged;
    {
        CMainFrame* frame = Make();
        ASSERT_TRUE(frame);
        Rearrange(frame);
        arranged = frame->CaptureLayout();
        m_frames.clear();
    }
    enum class Stored { None, Valid, Garbage };
    for (const char* version : {"", "2.0.0.0", "1.9.0.0"}) {
        for (Stored layout : {Stored::None, Stored::Valid, Stored::Garbage}) {
            const std::string label = std::string(version) + " / " + std::to_string(int(layout));
            SetUp();
            if (*version)
                m_store->WriteText("Version", "ProductVersion", version);
            if (layout == Stored::Valid)
                WriteWindowLayout(*m_store, "Workspace", *arranged);
            if (layout == Stored::Garbage)
                m_store->WriteBinary("Workspace", "MainWindowState", "not a layout");
            const bool kept = QByteArray(version) == "2.0.0.0" && layout == Stored::Valid;

            // Built after the store is filled, as the start-up is what reads the version and the
            // layout.
            CKorvexApp app;
            ASSERT_TRUE(app.InitInstance()) << label;
            CMainFrame* frame = app.MainWindow();
            EXPECT_EQ(frame->LayoutRestored(), kept) << label;
            EXPECT_EQ(frame->isMaximized(), !kept) << label;
            m_store->Sync();
            EXPECT_EQ(StoredLayoutVersion(*m_store), "2.0.0.0") << label;
            // GUIRecovery holds the default even when the user's own layout is kept, while
            // Workspace below differs between the two outcomes.
            EXPECT_EQ(ReadWindowLayout(*m_store, "GUIRecovery"), frame->DefaultLayout()) << label;
            if (kept) {
                EXPECT_EQ(frame->dockWidgetArea(frame->ResultsDock()), Qt::BottomDockWidgetArea) << label;
                EXPECT_EQ(ReadWindowLayout(*m_store, "Workspace"), arranged) << label;
            } else {
                ExpectDefaultArrangement(frame, label);
                EXPECT_EQ(ReadWindowLayout(*m_store, "Workspace"), frame->DefaultLayout()) << label;
            }
        }
    }
    // Every window starts from the same default.
    CMainFrame* a = Make();
    CMainFrame* b = Make();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->DefaultLayout(), b->DefaultLayout());
}

// Run once with the GUIRecovery section in place and once with it deleted: the outcome must be the
// same, and the section must be there again afterwards.
TEST_F(LayoutResetTest, ResetGuiRestoresTheDefaultAndKeepsTheTwoTexts)
{
    for (bool recoveryDeleted : {false, true}) {
        const std::string label = recoveryDeleted ? "without GUIRecovery" : "with GUIRecovery";
        SetUp();
        CMainFrame* frame = Make();
        ASSERT_TRUE(frame);
        // Deleted after the window is made and before the reset, so the command cannot take the
        // default from this section.
        if (recoveryDeleted) {
            ASSERT_TRUE(m_store->DeleteSection("GUIRecovery"));
        }
        Rearrange(frame);
        frame->ProfileNameBox()->setText("office");
        frame->HostEdit()->setText("gw.example");

        // Must exist before the command runs, since the message box opens inside Execute; what it
        // saw is read afterwards.
        ModalDriver driver;
        ASSERT_TRUE(frame->Commands().Execute(ID_RESET_GUI)) << label;
        ASSERT_EQ(driver.seen().size(), 1) << label;
        EXPECT_EQ(driver.seen()[0].title, "Reset GUI") << label;
        EXPECT_EQ(driver.seen()[0].text, "The GUI was successfully reset.") << label;
        ExpectDefaultArrangement(frame, label);
        EXPECT_EQ(frame->ProfileNameBox()->text(), "office") << label;
        EXPECT_EQ(frame->HostEdit()->text(), "gw.example") << label;
        EXPECT_EQ(ReadWindowLayout(*m_store, "GUIRecovery"), frame->DefaultLayout()) << label;
        const std::optional<WindowLayout> workspace = ReadWindowLayout(*m_store, "Workspace");
        ASSERT_TRUE(workspace) << label;
        // The stored state is compared with the window as it stands now, so the reset has to save
        // its result as well as show it.
        EXPECT_EQ(workspace->m_state, frame->CaptureLayout().m_state) << label;
        m_frames.clear();
    }
}

// The window fits a laptop screen: pages scroll rather than set its least size, and
// at the default normal width no toolbar hides a button behind its overflow arrow.
TEST_F(LayoutResetTest, TheWindowFitsASmallScreen)
{
    CMainFrame::PaneFactories panes;
    AddOptionPaneFactories(panes);
    panes.profileManager = PlainPane("ProfileManager");
    CMainFrame* frame = MakeActiveFrame(std::move(panes));
    ASSERT_TRUE(frame);
    // The larger of hint and explicit minimum in each direction: 700x580 and 750x500 would give
    // 750x580.
    const QSize least = frame->minimumSizeHint().expandedTo(frame->minimumSize());
    EXPECT_LE(least.width(), 800);
    EXPECT_LE(least.height(), 600);
    frame->resize(1066, 700);
    // Lets the toolbars lay themselves out at the new width before their buttons are asked whether
    // they show.
    QApplication::processEvents();
    for (int id : {ID_SYSTEM_TRAY, ID_CLEAR_LOG}) {
        for (CKvoMFCToolBar* bar : frame->Toolbars())
            for (QAction* action : bar->actions())
                if (action->property("korvexCommandId").toInt() == id) {
                    // A button that does not fit its toolbar is hidden behind the arrow, so
                    // visibility tells whether it fits.
                    EXPECT_TRUE(bar->widgetForAction(action)->isVisible()) << action->text().toStdString();
                }
    }
}
