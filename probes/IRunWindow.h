#pragma once
// What the foreground runs need of the main window. The main window implements it;
// the run logic calls it on the UI thread only (workers reach it through the
// blocking calls of the worker channel).
#include <QString>

class AsyncHostLookup;
class COptionState;
class CWorkerChannel;
struct RunState;

class IRunWindow {
public:
    virtual ~IRunWindow() = default;

    // The one channel of every worker thread into the UI thread.
    virtual CWorkerChannel& Workers() = 0;
    virtual RunState& Runs() = 0;
    virtual COptionState& OptionState() = 0;
    // The name service of the socket layer; null while the layer is not running.
    virtual AsyncHostLookup* Lookups() = 0;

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

    virtual void WriteResult(const QString& text, const QString& argument, int style) = 0;
    // Runs the update rules now and shows the status text of Runs().
    virtual void RefreshCommandStates() = 0;
    // The same from the event loop within a frame: a flood of requests (a status per
    // request, a size per row) costs one refresh a frame.
    virtual void RequestRefresh() = 0;
};
