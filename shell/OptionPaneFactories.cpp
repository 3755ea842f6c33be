/*
 * Fills the main window's table of option pane builders, keyed by command id. Each entry is a
 * lambda without captures that builds its pane when it is called, from the option state, store or
 * log of the frame passed in.
 */
#include "shell/OptionPaneFactories.h"

#include "probes/CommandIds.h"
#include "shell/KvoISPingerOptionsPaneDialog.h"
#include "shell/KvoListScanOptionsPaneDialog.h"
#include "shell/KvoLogOptionsPaneDialog.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/KvoPingOptionsPaneDialog.h"
#include "shell/KvoSeqScanOptionsPaneDialog.h"

void AddOptionPaneFactories(CMainFrame::PaneFactories& panes)
{
    // Each factory returns a pointer fresh from new and keeps no copy, so the caller has to give
    // the widget an owner.
    panes.options[ID_OPTIONS_PING] = [](CMainFrame& frame) -> QWidget* {
        return new CKvoPingOptionsPaneDialog(frame.OptionState());
    };
    panes.options[ID_OPTIONS_SEQSCAN] = [](CMainFrame& frame) -> QWidget* {
        return new CKvoSeqScanOptionsPaneDialog(frame.OptionState(), frame.Store());
    };
    panes.options[ID_OPTIONS_LISTSCAN] = [](CMainFrame& frame) -> QWidget* {
        return new CKvoListScanOptionsPaneDialog(frame.OptionState(), frame.Store());
    };
    panes.options[ID_OPTIONS_ISPINGER] = [](CMainFrame& frame) -> QWidget* {
        // The store goes in by address here, behind a null second argument.
        return new CKvoISPingerOptionsPaneDialog(frame.OptionState(), nullptr, &frame.Store());
    };
    panes.options[ID_OPTIONS_OTHER] = [](CMainFrame& frame) -> QWidget* {
        return new CKvoOtherOptionsPaneDialog(frame.OptionState());
    };
    panes.options[ID_OPTIONS_LOG] = [](CMainFrame& frame) -> QWidget* {
        return new CKvoLogOptionsPaneDialog(frame.OptionState(), frame.Log());
    };
}
