#pragma once
// What the session needs of the window beyond what the runs need: the status text,
// the caption, a plain notice, and the host box at the end of start-up. UI thread
// only.
#include "probes/IRunView.h"

class ISessionView : public IRunView {
public:
    // Status pane 900 shows this text.
    virtual void SetStatusText(const QString& text) = 0;
    // The window's caption, once the local host lookup named the machine.
    virtual void SetCaption(const QString& caption) = 0;
    // A box with the window's caption, the text, no icon and OK; waits for the user.
    virtual void ShowNotice(const QString& text) = 0;
    // Start-up is over: the focus to the host box, the cursor at its start.
    virtual void FocusHostBoxAtStart() = 0;
};
