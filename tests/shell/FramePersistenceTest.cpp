// What the main window keeps between runs: layout, look, keys and the last host.
#include "FrameTestSupport.h"

#include "probes/CommandIds.h"
#include "shell/CustomizeDialog.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/KvoMFCToolBar.h"
#include "shell/OptionsTabbedPane.h"
#include "support/ModalDriver.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

namespace {

// Builds main windows one after another on the same store and checks what a later one takes over
// from an earlier one. Layout, keys and the last host are looked for after a close, while a chosen
// look is in the store at once. Some tests write the store by hand instead, to see how a new
// window treats damaged, unknown or empty values. The rest follow the order of steps in a close
// with work still running, starts that end because a pane cannot be created, and the commands that
// show and hide option panes.
CKvoMFCToolBar* Bar(CMainFrame* frame, const QString& name)
{
    return ToolbarNamed(*frame, name);
}

} // namespace

TEST_F(FrameTest, LayoutComesBackInTheNextWindow)
{
    // Both windows get the same factories, so the second one has a pane for each visibility state
    // that the first one leaves behind.
    CMainFrame::PaneFactories panes;
    panes.options[ID_OPTIONS_PING] = PlainPane("PingPane");
    panes.options[ID_OPTIONS_LOG] = PlainPane("LogPane");
    {
        CMainFrame* first = MakeFrame(panes);
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->LayoutRestored());
        first->show();
        Bar(first, "LogToolbar")->hide();
        // The results dock starts on the right, as the default layout test below shows, so finding
        // it at the bottom later can only come from the stored state.
        first->addDockWidget(Qt::BottomDockWidgetArea, first->ResultsDock());
        first->ToggleOptionPane(ID_OPTIONS_LOG); // hides the Log tab
        // The window state is saved during the close, so the second window must not be made before
        // it.
        ASSERT_TRUE(first->close());
    }
    CMainFrame* second = MakeFrame(panes);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->LayoutRestored());
    // isHidden() reports a bar's own state, whereas isVisible() would also be false for a shown
    // bar in a window that is not on screen.
    EXPECT_TRUE(Bar(second, "LogToolbar")->isHidden());
    EXPECT_FALSE(Bar(second, "ToolkitToolbar")->isHidden());
    EXPECT_EQ(second->dockWidgetArea(second->ResultsDock()), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(second->OptionsPane()->IsPaneVisible(ID_OPTIONS_PING));
    EXPECT_FALSE(second->OptionsPane()->IsPaneVisible(ID_OPTIONS_LOG));
}

TEST_F(FrameTest, DamagedLayoutGivesTheDefaultLayout)
{
    // Layout and keys are damaged together, and each has to fall back without the other: bars and
    // docks to their default places, the keys to the default table.
    m_store->WriteBinary("Workspace", "MainWindowState", QByteArray("not a layout"));
    m_store->WriteText("Workspace", "Accelerators", "nonsense");
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->LayoutRestored());
    for (CKvoMFCToolBar* bar : frame->Toolbars())
        EXPECT_FALSE(bar->isHidden()) << bar->objectName().toStdString();
    EXPECT_EQ(frame->dockWidgetArea(frame->ResultsDock()), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->Accelerators(), CAcceleratorTable::Default());
}

TEST_F(FrameTest, ApplicationLookIsStoredAndRestored)
{
    CMainFrame* first = MakeFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ApplicationLook(), 214);
    EXPECT_TRUE(first->Commands().Elements(214).value(0)->isChecked());

    ASSERT_TRUE(first->Commands().Execute(ID_VIEW_APPLOOK_OFF_2007_BLACK));
    // The look is written when the command runs; no close is needed first.
    EXPECT_EQ(m_store->ReadInt("Workspace", "ApplicationLook", 0), 216);
    EXPECT_TRUE(first->Commands().Elements(216).value(0)->isChecked());
    EXPECT_FALSE(first->Commands().Elements(214).value(0)->isChecked());
    // The palette belongs to the whole application, not to one window. Lightness runs from 0 to
    // 255, so below 80 is clearly dark.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);

    CMainFrame* second = MakeFrame();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ApplicationLook(), 216);
    EXPECT_TRUE(second->Commands().Elements(216).value(0)->isChecked());

    // A stored value that is no look falls back to the default.
    m_store->WriteInt("Workspace", "ApplicationLook", 999);
    CMainFrame* third = MakeFrame();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->ApplicationLook(), 214);
    // The black look was still in the palette before this window was made, so the fallback has to
    // set the light colours again and not merely report 214.
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 200);
}

TEST_F(FrameTest, LastHostIsRestored)
{
    // An empty address must not add a blank history entry, hence the count of 0. The row with the
    // capital H checks that the stored spelling reaches the box unchanged.
    const struct {
        QString address;
        int count;
    } cases[] = {{"", 0}, {"host.example", 1}, {"Host.example", 1}};
    for (const auto& c : cases) {
        m_store->WriteText("MRU", "Address", c.address);
        m_store->WriteText("MRU", "HostName", "lab " + c.address);
        CMainFrame* frame = MakeFrame();
        ASSERT_TRUE(frame);
        frame->RestoreLastHost();
        EXPECT_EQ(frame->HostBox()->count(), c.count) << c.address.toStdString();
        EXPECT_EQ(frame->HostBox()->currentText(), c.address);
        EXPECT_EQ(frame->ProfileNameBox()->text(), "lab " + c.address);
    }

    // A host already in the history is selected, not added again.
    m_store->WriteText("MRU", "Address", "b.example");
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    // Filling an empty combo box selects its first entry, so index 1 afterwards shows that the
    // restore itself picked b.example.
    frame->HostBox()->addItems({"a.example", "b.example"});
    frame->RestoreLastHost();
    EXPECT_EQ(frame->HostBox()->count(), 2);
    EXPECT_EQ(frame->HostBox()->currentIndex(), 1);
}

TEST_F(FrameTest, CloseWithNothingRunningSavesWithoutNotice)
{
    // Records the message boxes that appear from here on; the empty list after the close shows
    // that none did.
    ModalDriver driver;
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    frame->show();
    frame->ProfileNameBox()->setText("office");
    frame->HostEdit()->setText("gw.example");
    // A known text to compare with: a notice written by the close would replace it.
    frame->SetStatusText("Ready");
    ASSERT_TRUE(frame->close());
    EXPECT_TRUE(frame->IsClosing());
    EXPECT_TRUE(driver.seen().isEmpty());
    EXPECT_FALSE(ResultsText(*frame).contains("Exiting"));
    EXPECT_EQ(frame->StatusText(), "Ready");
    // The texts are taken from the boxes as they stand; no ping has to run for a host to be
    // remembered.
    EXPECT_EQ(m_store->ReadText("MRU", "HostName"), "office");
    EXPECT_EQ(m_store->ReadText("MRU", "Address"), "gw.example");
    EXPECT_FALSE(m_store->ReadBinary("Workspace", "MainWindowState").isEmpty());
    EXPECT_FALSE(m_store->ReadText("Workspace", "Accelerators").isEmpty());
}

// The close has to wait inside close() and still serve events, since both pieces of work are ended
// by timers. Each step and each timer adds its name to one list, and the order of that list is the
// actual result.
TEST_F(FrameTest, CloseWaitsForRunningWorkServingEvents)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    frame->show();
    // The start-up lookup of the local host would set "Ready" whenever it ends, once
    // no run is active any more: let it end before the closing starts.
    ASSERT_TRUE(WaitUntil([&] { return frame->Runs().startupLookupTask == 0; }));
    QStringList order;
    // A ping whose worker ends a moment later, and some other work that ends later still.
    // One foreground run at a time: the ping's notice is the only one (a real scan's
    // is checked with the scans).
    frame->Runs().Begin(ForegroundRun::Ping);
    // A run and its worker are tracked separately, so the timer below has to end both.
    frame->Runs().SetWorkerRunning(kPingWorker, true);
    std::atomic<bool> busy {true};
    // One check that returns true is enough to hold the close up: the ping is over after about 20
    // ms, but the saving waits for this flag until about 40 ms.
    frame->AddBusyCheck([&busy] { return busy.load(); });
    frame->AddCloseStep(CMainFrame::CloseStage::Notices, [&] { order << "notice"; });
    frame->AddCloseStep(CMainFrame::CloseStage::SaveOptions, [&] { order << "options"; });
    frame->AddCloseStep(CMainFrame::CloseStage::ReleaseServices, [&] {
        order << "services";
        // The "MRU" texts are saved before the services go.
        EXPECT_EQ(m_store->ReadText("MRU", "Address"), "x.example");
    });
    frame->HostEdit()->setText("x.example");
    // The run ends only through the event loop: a blocked loop would never get here.
    QTimer::singleShot(20, [&] {
        order << "ping ended";
        frame->Runs().End(ForegroundRun::Ping);
        frame->Runs().SetWorkerRunning(kPingWorker, false);
    });
    QTimer::singleShot(40, [&] {
        order << "other ended";
        busy = false;
    });
    ASSERT_TRUE(frame->close());
    EXPECT_TRUE(frame->Runs().appClosing);
    // The notice comes before the wait, so the user reads it while the work is still ending.
    // Options are saved only once nothing runs any more, and the services go last.
    EXPECT_EQ(order, (QStringList {"notice", "ping ended", "other ended", "options", "services"}));
    const QString results = ResultsText(*frame);
    const qsizetype ping = results.indexOf("Exiting...Shutting down ping operation first...");
    EXPECT_GE(ping, 0);
    // Searches for a second copy behind the first; -1 means there is none.
    EXPECT_EQ(results.indexOf("Exiting...Shutting down ping operation first...", ping + 1), -1) << "written once";
    EXPECT_FALSE(results.contains("Shutting down trace"));
    EXPECT_FALSE(results.contains("Shutting down SeqScan"));
    // The end of the ping must not put another text over the notice while the window is closing.
    EXPECT_EQ(frame->StatusText(), "Exiting...Shutting down ping operation first...");
}

TEST_F(FrameTest, CustomizedKeysAndToolbarsPersist)
{
    {
        CMainFrame* first = MakeFrame();
        ASSERT_TRUE(first);
        CCustomizeDialog dialog(*first);
        // With false the new key replaces Ctrl+P; with true, in the next call, it is added and
        // Ctrl+L stays.
        dialog.SetKey(ID_PING, false, QKeySequence(Qt::CTRL | Qt::Key_K));
        // A key taken by another command leaves it.
        dialog.SetKey(ID_LOOKUP, true, QKeySequence(Qt::CTRL | Qt::Key_K));
        // The boxes carry the object names of their toolbars, which makes the search independent
        // of their order.
        for (QCheckBox* box : dialog.VisibilityBoxes())
            if (box->objectName() == "ScanToolbar")
                box->setChecked(false);
        dialog.accept();
        EXPECT_EQ(first->Accelerators().CommandFor(QKeySequence(Qt::CTRL | Qt::Key_K)), ID_LOOKUP);
        // Ping is left without a key: Ctrl+K took the place of Ctrl+P and then moved to Lookup.
        // CommandFor returns 0 for a key that belongs to no command.
        EXPECT_EQ(first->Accelerators().CommandFor(QKeySequence(Qt::CTRL | Qt::Key_P)), 0);
        EXPECT_EQ(first->Accelerators().CommandFor(QKeySequence(Qt::CTRL | Qt::Key_L)), ID_LOOKUP);
        EXPECT_TRUE(Bar(first, "ScanToolbar")->isHidden());
        ASSERT_TRUE(first->close());
    }
    CMainFrame* second = MakeFrame();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Accelerators().CommandFor(QKeySequence(Qt::CTRL | Qt::Key_K)), ID_LOOKUP);
    // The missing key has to be kept as well: a window that filled gaps from the default table
    // would give Ctrl+P back to Ping.
    EXPECT_EQ(second->Accelerators().CommandFor(QKeySequence(Qt::CTRL | Qt::Key_P)), 0);
    EXPECT_TRUE(Bar(second, "ScanToolbar")->isHidden());
}

TEST_F(FrameTest, PaneFailuresEndTheStart)
{
    const struct {
        const char* name;
        // Replaces a single factory with one that returns null and leaves the others unset. An
        // unset factory is no failure, otherwise the first message would not name the pane of the
        // row.
        std::function<void(CMainFrame::PaneFactories&)> setup;
        QString text;
    } cases[] = {
        {"results", [](auto& p) { p.results = [](CMainFrame&) { return nullptr; }; },
         "Failed to create the Results window."},
        {"profiles", [](auto& p) { p.profileManager = [](CMainFrame&) { return nullptr; }; },
         "Failed to create Host View window."},
        {"ping", [](auto& p) { p.options[ID_OPTIONS_PING] = [](CMainFrame&) { return nullptr; }; },
         "Failed to create Options Ping View."},
        {"log", [](auto& p) { p.options[ID_OPTIONS_LOG] = [](CMainFrame&) { return nullptr; }; },
         "Failed to create Log Options view."},
    };
    for (const auto& c : cases) {
        // A new driver for each row, so that the count of messages starts at zero.
        ModalDriver driver;
        CMainFrame::PaneFactories panes;
        c.setup(panes);
        EXPECT_EQ(MakeFrame(panes), nullptr) << c.name;
        // Two messages are expected, first the one for the pane and then the general one. The
        // assertion also guards the indexes below.
        ASSERT_EQ(driver.seen().size(), 2) << c.name;
        EXPECT_EQ(driver.seen()[0].title, "Startup Error");
        EXPECT_EQ(driver.seen()[0].text, c.text);
        EXPECT_EQ(driver.seen()[1].text, "Failed to create docking windows.");
    }
}

TEST_F(FrameTest, OptionPanesShowAndHide)
{
    CMainFrame::PaneFactories panes;
    panes.options[ID_OPTIONS_LOG] = PlainPane("LogPane");
    panes.options[ID_OPTIONS_PING] = PlainPane("PingPane");
    panes.options[ID_OPTIONS_OTHER] = PlainPane("OtherPane");
    CMainFrame* frame = MakeFrame(panes);
    ASSERT_TRUE(frame);
    frame->show();
    COptionsTabbedPane* options = frame->OptionsPane();
    // Tabs keep the panes' order whatever the order of registration.
    ASSERT_EQ(options->Tabs()->count(), 3);
    EXPECT_EQ(options->Tabs()->tabText(0), "Ping/TraceRoute Options");
    EXPECT_EQ(options->Tabs()->tabText(1), "Other Options");
    EXPECT_EQ(options->Tabs()->tabText(2), "Log Options");
    // Asks for the command's state on each call, so no refresh is needed between a command and the
    // check of its caption. A command without a caption gives an empty text, which fails the
    // comparison instead of reading an empty optional.
    auto caption = [frame](int id) { return frame->Commands().State(id).text.value_or(""); };

    // The caption tells what the next execution will do: while panes are visible it offers to hide
    // them.
    EXPECT_EQ(caption(ID_SHOW_ALL_OPTIONS), "&Hide All Options");
    ASSERT_TRUE(frame->Commands().Execute(ID_SHOW_ALL_OPTIONS));
    EXPECT_FALSE(options->AnyPaneVisible());
    // With the last pane hidden the surrounding tab widget goes too, so no empty frame is left.
    EXPECT_TRUE(options->isHidden());
    EXPECT_EQ(caption(ID_SHOW_ALL_OPTIONS), "S&how All Options");
    EXPECT_EQ(caption(ID_OPTIONS_LOG), "Show Log Options");

    // Makes the Log tab current on purpose: the check after the next command then shows that
    // showing everything returns to the first tab.
    options->Tabs()->setCurrentIndex(2);
    // The button acts as the same switch as the menu command: nothing is visible at this point, so
    // it shows all three panes.
    ASSERT_TRUE(frame->Commands().Execute(ID_OPTIONS_BUTTON));
    for (int id : {ID_OPTIONS_PING, ID_OPTIONS_OTHER, ID_OPTIONS_LOG})
        EXPECT_TRUE(options->IsPaneVisible(id)) << id;
    EXPECT_EQ(options->Tabs()->currentWidget()->objectName(), "PingPanePage");

    ASSERT_TRUE(frame->Commands().Execute(ID_OPTIONS_LOG));
    EXPECT_FALSE(options->IsPaneVisible(ID_OPTIONS_LOG));
    EXPECT_EQ(caption(ID_OPTIONS_LOG), "Show Log Options");
    // Hiding one pane leaves the captions of the others alone.
    EXPECT_EQ(caption(ID_OPTIONS_PING), "Hide Ping/TraceRoute Options");
    ASSERT_TRUE(frame->Commands().Execute(ID_OPTIONS_LOG));
    EXPECT_TRUE(options->IsPaneVisible(ID_OPTIONS_LOG));
    // Showing a single pane also brings its tab to the front; Ping was current before.
    EXPECT_EQ(options->Tabs()->currentWidget()->objectName(), "LogPanePage");
    // Panes that are not there have no command.
    EXPECT_FALSE(frame->Commands().State(ID_OPTIONS_SEQSCAN).enabled);
}
