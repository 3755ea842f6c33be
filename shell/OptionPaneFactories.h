#pragma once
// The option panes of the main window's tabbed options dock that are built so far:
// Ping/TraceRoute (314), SeqScan (315), Other (316), ListScan (317), ISPinger (318)
// and Log (319), over the window's option state, store and log.
#include "shell/MainFrame.h"

void AddOptionPaneFactories(CMainFrame::PaneFactories& panes);
