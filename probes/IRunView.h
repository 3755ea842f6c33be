#pragma once
// What the foreground runs need of the window: the host box, the interval box,
// messages, the beep and the refresh of the commands. The main window implements it;
// a program without a window brings its own. UI thread only.
#include <QString>

class IRunView {
public:
    virtual ~IRunView() = default;

    // Host box (503): the first line of its edit field, its history, the focus.
    virtual QString HostBoxText() = 0;
    // A balloon notice under the host box; false when it cannot be shown there.
    virtual bool ShowHostBoxBalloon(const QString& title, const QString& text) = 0;
    virtual bool HostHistoryContains(const QString& host) = 0;
    virtual void AddHostHistory(const QString& host, bool sorted) = 0;
    virtual void FocusHostBox() = 0;
    // Continuous-ping interval box (1005), read as a signed integer.
    virtual int ContPingIntervalBoxValue() = 0;

    // The program's message box (StatusImage), and the plain box with an exclamation
    // icon that worker-side failures use. Both wait for the user.
    virtual void ShowMessage(const QString& title, const QString& text, int statusImage) = 0;
    virtual void AppMessage(const QString& text) = 0;
    virtual void Beep() = 0;

    // Runs the update rules now and shows the status text of the runs.
    virtual void RefreshCommandStates() = 0;
    // The same from the event loop within a frame: a flood of requests (a status per
    // request, a size per row) costs one refresh a frame.
    virtual void RequestRefresh() = 0;
};
