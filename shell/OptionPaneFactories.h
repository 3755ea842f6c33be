#pragma once
// The option panes of the main window's tabbed options dock that are built so far:
// Ping/TraceRoute (314), ISPinger (318), Other (316) and Log (319), over the window's option state
// and log.
#include "shell/MainFrame.h"

void AddOptionPaneFactories(CMainFrame::PaneFactories& panes);
