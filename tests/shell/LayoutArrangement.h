#pragma once
// The arrangement of the main window's docking panes as the user sees it, for the
// tests that the first start, Reset GUI and Panesweep's reset give the same one.
#include "probes/CommandIds.h"
#include "shell/MainFrame.h"
#include "shell/OptionsTabbedPane.h"
#include "shell/results/CStatusViewPane.h"
#include "support/WaitUntil.h"

#include <QDockWidget>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <QTest>
#include <QToolBar>

#include <ostream>

struct Arrangement {
    int windowWidth = 0;
    int optionsWidth = 0;
    int resultsWidth = 0;
    // Profile Manager and options share the left column.
    int columnHeight = 0;
    int profileHeight = 0;
    bool latencyBehindResults = false;
    bool printShown = false;

    // The same to a few pixels: a splitter handle may land one step either side.
    bool operator==(const Arrangement& o) const
    {
        auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
        return windowWidth == o.windowWidth && near(optionsWidth, o.optionsWidth)
               && near(resultsWidth, o.resultsWidth) && near(profileHeight, o.profileHeight)
               && latencyBehindResults == o.latencyBehindResults && printShown == o.printShown;
    }
    // Options two fifths of the width, Results the rest; the Profile Manager a fifth
    // of the left column.
    bool FollowsTheRule() const
    {
        const int tolerance = 12;
        return std::abs(optionsWidth - windowWidth * 2 / 5) <= tolerance
               && std::abs(optionsWidth + resultsWidth - windowWidth) <= tolerance
               && std::abs(profileHeight - columnHeight / 5) <= tolerance && latencyBehindResults
               && printShown;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Arrangement& a)
{
    return out << "window " << a.windowWidth << ", options " << a.optionsWidth << ", results " << a.resultsWidth
               << ", profile " << a.profileHeight << " of " << a.columnHeight << ", latency behind results "
               << a.latencyBehindResults << ", print " << a.printShown;
}

inline Arrangement ArrangementOf(CMainFrame& frame)
{
    Arrangement a;
    a.windowWidth = frame.width();
    a.optionsWidth = frame.OptionsPane()->isVisible() ? frame.OptionsPane()->width() : 0;
    QDockWidget* results = frame.ResultsDock();
    a.resultsWidth = results->isVisible() ? results->width() : 0;
    if (QDockWidget* profile = frame.ProfileManagerDock(); profile && profile->isVisible()) {
        a.profileHeight = profile->height();
        a.columnHeight = frame.OptionsPane()->geometry().bottom() - profile->geometry().top();
    }
    // Qt keeps a tab that is not current visible, out of sight beyond the window.
    a.latencyBehindResults = frame.tabifiedDockWidgets(results).contains(frame.LatencyDock())
                             && results->isVisible() && !frame.LatencyDock()->geometry().intersects(frame.rect());
    if (auto* pane = qobject_cast<CStatusViewPane*>(results->widget())) {
        QAction* print = pane->toolbarCommand(ID_FILE_PRINT);
        QToolBar* bar = pane->findChild<QToolBar*>();
        QWidget* button = print && bar ? bar->widgetForAction(print) : nullptr;
        a.printShown = button && button->isVisible();
    }
    return a;
}

// The arrangement once the window manager and the layout have done: the same for
// a while.
inline Arrangement SettledArrangement(CMainFrame& frame)
{
    Arrangement last = ArrangementOf(frame);
    for (int quiet = 0, i = 0; quiet < 3 && i < 100; ++i) {
        QTest::qWait(100);
        const Arrangement now = ArrangementOf(frame);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
    return last;
}

// Maximised by the window manager: as wide as the screen.
inline bool MaximisedOnScreen(CMainFrame& frame)
{
    return frame.isMaximized() && frame.windowHandle() && frame.windowHandle()->isExposed()
           && frame.width() == frame.screen()->availableGeometry().width();
}

// The window manager has withdrawn the hidden window: its WM_STATE is gone. Shown
// again before that, a window may lose its maximised state to the manager's late
// clean-up; a user is never that quick.
inline bool Withdrawn(QWidget& window)
{
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window.winId()), "WM_STATE"});
    return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("not found");
}
