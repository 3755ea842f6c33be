#pragma once
// A small real-widget window for the run logic: an editable host combo box, the
// run state, the options, a started socket layer and a recorder of every
// WriteResult call. The run controller is its own, as in the main window.
#include "probes/CWinsock.h"
#include "probes/IRunWindow.h"
#include "probes/RunController.h"
#include "probes/RunState.h"
#include "settings/COptionState.h"

#include <QComboBox>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

// Serves events until done() holds or timeoutMs have passed; true when it holds.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

struct WrittenResult {
    QString fragment;   // text filled with its argument, as the sink writes it
    int style = 0;
};

class CRunTestWindow : public QWidget, public IRunWindow {
public:
    CRunTestWindow();
    ~CRunTestWindow() override;

    // IRunWindow
    QWidget* Widget() override { return this; }
    RunState& Runs() override { return m_runs; }
    COptionState& OptionState() override { return m_options; }
    AsyncHostLookup* Lookups() override;
    QString HostBoxText() override;
    QWidget* HostBoxEdit() override;
    bool HostHistoryContains(const QString& host) override;
    void AddHostHistory(const QString& host, bool sorted) override;
    void FocusHostBox() override;
    int ContPingIntervalBoxValue() override { return m_intervalBox; }
    void WriteResult(const QString& text, const QString& argument, int style) override;
    void RefreshCommandStates() override;

    CRunController& Controller() { return *m_controller; }
    QComboBox& HostBox() { return *m_hostBox; }
    void SetHost(const QString& text) { m_hostBox->setEditText(text); }
    void SetIntervalBox(int value) { m_intervalBox = value; }
    void SetOptions(const std::function<void(Options&)>& change) { m_options.Update(change); }

    const QList<WrittenResult>& Written() const { return m_written; }
    QStringList Fragments() const;
    // Fragments written since mark (an index into Written()).
    QStringList FragmentsFrom(int mark) const;
    int CountContaining(const QString& piece) const;
    void ClearWritten() { m_written.clear(); }
    // Fragments that do not close exactly the group the sink opens.
    QStringList BadFragments() const { return m_badFragments; }
    // Status texts in the order the status bar was refreshed with them.
    const QStringList& ShownStatus() const { return m_shownStatus; }
    int Refreshes() const { return m_refreshes; }

    // The closing sequence of the main window: notices, the wait, the release.
    // False when the runs did not end in time.
    bool CloseRuns();

private:
    QComboBox* m_hostBox = nullptr;
    RunState m_runs;
    COptionState m_options;
    CWinsock m_winsock;
    int m_intervalBox = 1;
    QList<WrittenResult> m_written;
    QStringList m_badFragments;
    QStringList m_shownStatus;
    int m_refreshes = 0;
    std::unique_ptr<CRunController> m_controller;
};
