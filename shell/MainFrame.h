#pragma once
// The main window: the view of the session. It owns the command bars, the status
// bar and the docking panes, builds them in a fixed order, and shuts the program
// down in order: running work first, then settings, then the services.
#include "scans/IISPingerWindow.h"
#include "shell/SystemTray.h"
#include "scans/IScanWindow.h"
#include "session/ISessionView.h"
#include "session/KorvexSession.h"
#include "settings/WindowLayout.h"
#include "shell/AcceleratorTable.h"
#include "shell/CommandTable.h"
#include "shell/OptionPanesLoadSave.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CISPinger;
class CKvoMFCToolBar;

class CMFCFriendlyStatusbar;
class CMFCFriendlyTBComboBoxButton;
class CMFCFriendlyTBEditBoxButton;
class COptionsTabbedPane;
class CStatusViewPane;
class CRunController;
class CScanController;
class CWorkerChannel;
class CWinsock;
class HistorySaver;
class LatencyPane;
class ResultsSink;
class QDockWidget;
enum class RecordFormat;
class QLineEdit;
class QMenu;
class SettingsStore;

class CMainFrame : public QMainWindow, public ISessionView, public IISPingerWindow, public IScanWindow {
    Q_OBJECT
public:
    // Builds the content of a docking pane; nullptr when it cannot be built.
    using PaneFactory = std::function<QWidget*(CMainFrame&)>;
    struct PaneFactories {
        PaneFactory profileManager;           // its docking window exists only with a pane
        PaneFactory results;                  // CStatusViewPane
        std::map<int, PaneFactory> options;   // by pane id, 314 to 319
    };
    using CloseStage = KorvexSession::CloseStage;

    static constexpr int kLayoutVersion = 1;

    explicit CMainFrame(SettingsStore& store, PaneFactories panes = {}, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds the window. On failure a "Startup Error" box has been shown and false
    // comes back; the window must not be shown then.
    bool Create();
    // Whether Create kept the stored window layout (CheckLayoutVersion).
    bool LayoutRestored() const { return m_layoutRestored; }
    // Puts the last host back into the host box (setting "Address" of "MRU").
    void RestoreLastHost();
    // Makes a host the host box's current item, adding it to the end of the
    // history when it is not there (an empty text is never added).
    void SelectHost(const QString& host);

    CCommandTable& Commands() { return m_commands; }
    // Runs every update rule and refreshes the status bar at once.
    void RefreshCommandStates() override;
    // The same from the event loop, at most once a frame.
    void RequestRefresh() override;

    CMFCFriendlyTBEditBoxButton* ProfileNameBox() const { return m_profileNameBox; }
    CMFCFriendlyTBComboBoxButton* HostBox() const { return m_hostBox; }
    QLineEdit* HostEdit() const;
    QList<CKvoMFCToolBar*> Toolbars() const;
    CMFCFriendlyStatusbar* StatusBar() const { return m_statusBar; }
    QMenu* OptionsMenu() const { return m_optionsMenu; }
    // The docking panes' context menu; its items are updated from the owner's
    // point of view each time it opens. A pane without editing leaves out the
    // five editing items.
    QMenu* DockContextMenu() const { return m_dockContextMenu; }
    void ShowDockContextMenu(QWidget* owner, const QPoint& globalPos, bool withEditItems = true);

    // The foreground runs' flags, the status text (pane 900) and the closing flag.
    RunState& Runs() { return m_runs; }
    void SetStatusText(const QString& text) override;
    QString StatusText() const { return m_runs.statusText; }
    // The ISPinger's text in pane 901.
    void SetIspStatusText(const QString& text) override;
    QString IspStatusText() const override { return m_ispStatusText; }
    // What else the ISPinger shows: its flash pane, its server box, the tray icon.
    void SetIspFlash(Flash flash) override;
    void SetIspServerReadOnly(bool readOnly) override;
    bool InTray() const override;
    void UpdateTrayIcon(TrayImage image, const QString& tip) override;
    // The tray picture of the ISPinger's alert state.
    SystemTray::Alert IspTrayAlert();
    void ShowTrayBalloon(const QString& title, const QString& text, bool critical) override;
    ISPingerAlertOptions IspAlertOptions() const override;

    // The ISPinger: commands 440, 11023 and 13002 go there.
    CISPinger& ISPinger() { return m_session->ISPinger(); }
    // The window to the tray (where the desktop has one; else the user is told)
    // and back.
    void GoToTray();
    void RestoreFromTray();
    SystemTray& Tray() { return *m_tray; }

    QDockWidget* ResultsDock() const { return m_resultsDock; }
    QDockWidget* ProfileManagerDock() const { return m_profileDock; }
    // Latency over time of the ping run and the ISPinger; a tab behind Results.
    QDockWidget* LatencyDock() const { return m_latencyDock; }
    LatencyPane* Latency() const { return m_latencyPane; }
    // The Latency pane at the outages of the ISPinger's server since its last
    // start (a double-click on its status pane).
    void ShowISPingerOutages();
    COptionsTabbedPane* OptionsPane() const { return m_optionsPane; }
    QList<QDockWidget*> Docks() const;
    void ToggleOptionPane(int paneId);
    void ShowHideAllOptions();

    int ApplicationLook() const { return m_look; }
    void SetApplicationLook(int lookId);

    const CAcceleratorTable& Accelerators() const { return m_accelerators; }
    void SetAccelerators(const CAcceleratorTable& table);

    // The whole window layout (docking, toolbars, geometry, option tabs, keys) as it
    // is now, into one section of the store; and a layout applied to the window
    // (false, with nothing changed, when it is no layout of this window).
    bool SaveLayout(const QString& section);
    WindowLayout CaptureLayout();
    bool ApplyLayout(const WindowLayout& layout);
    // The layout the window has before any stored layout is applied; it stays
    // where it is.
    const WindowLayout& DefaultLayout() const { return m_defaultLayout; }
    // Keeps the stored layout when this version wrote it and it applies, else
    // stores the default layout (settings/LayoutVersion.h). At start-up and after
    // an import.
    // An import keeps the window where and as large as it is (placement = false).
    bool CheckLayoutVersion(bool placement = true);
    // The default sizes of the docked panes for the window's size now: the first
    // start and Reset GUI give the same arrangement at any window size.
    void ArrangeDefaultSizes();
    // The first start: the default sizes once the window has its size on screen.
    void ArrangeDefaultSizesWhenSized();
    // Command 1003: the default layout, the texts of the two Hosts toolbar boxes kept.
    void ResetGui();

    // Commands 473 and 474: the whole store to the export file, and back.
    void ExportSettings();
    void ImportSettings();
    // The session's records to a file the user picks; SaveResultsTo writes them to
    // path (its format by the name unless given) and shows the failure. False on
    // failure. While text is selected in the Results window, only the records of the
    // runs that wrote the selected text are written.
    void SaveResultsAs();
    bool SaveResultsTo(const QString& path);
    bool SaveResultsTo(const QString& path, RecordFormat format);
    // A target and a range of the history to a file the user picks, written on a
    // worker; a failure is shown when it ends.
    void SaveHistoryAs();
    // The history's limits (Other options pane): to the "History" section and to
    // the running store.
    void EditHistoryOptions();
    HistorySaver* HistorySaving() const { return m_historySaver; }
    // The runs whose text is selected in the Results window; empty: no selection.
    QList<uint32_t> SelectedRuns() const;
    // What the save dialog says of the file when the records of the runs (all runs
    // when empty) could not all be kept; empty when they were.
    QString SaveNote(const QList<uint32_t>& runs) const;
    // Lists and panes that show stored values register here. After an import has
    // replaced the store and the options are loaded again, the steps run in the
    // order of registration; each empties what it shows and reads the store again.
    void AddImportReloadStep(std::function<void()> step);
    // What the session holds only in memory goes to the store: the options, what
    // the SaveOptions close steps save, the "MRU" texts and the layout. At close
    // and before an export, so SaveOptions close steps must bear running twice.
    void SaveSession();
    SettingsStore& Store() const { return m_store; }

    LogFile& Log() { return m_logFile; }
    // The engine behind the window.
    KorvexSession& Session() { return *m_session; }

    // The option panes that are built.
    OptionPanes OptionPaneDialogs() const;

    // The one output path of every run (the Results sink); nothing happens while the
    // Results pane does not exist.
    void WriteResult(const QString& text, const QString& argument, ResultStyle style);
    ResultsSink* Sink() const { return m_session->Sink(); }
    CStatusViewPane* ResultsPane() const { return m_resultsPane; }

    // The option state behind the option panes; workers read snapshots of it.
    COptionState& OptionState() { return m_options; }
    // The socket layer; null when it is not running.
    CWinsock* Winsock() const { return m_session->Winsock(); }
    bool BalloonTips() const { return m_balloonTips; }
    // Options, then profiles: run after the docking panes exist, before the log opens.
    enum class StartupStage { LoadOptions, LoadProfiles };
    void AddStartupStep(StartupStage stage, std::function<void()> step);

    // The shutdown waits, serving events, while a run is busy or any of these says busy.
    void AddBusyCheck(std::function<bool()> busy) { m_session->AddBusyCheck(std::move(busy)); }
    void AddCloseStep(CloseStage stage, std::function<void()> step)
    {
        m_session->AddCloseStep(stage, std::move(step));
    }
    bool IsClosing() const { return m_session->IsClosing(); }
    bool IsBusy() const { return m_session->IsBusy(); }

    const EchoService& Echo() const { return m_session->Echo(); }

    // Ping, continuous ping, trace and lookup: commands 400 to 402 and 11000 to
    // 11002 go there; it also holds the foreground echo handle.
    CRunController& RunController() { return m_session->RunController(); }
    CWorkerChannel& Workers() { return m_session->Workers(); }
    AsyncHostLookup* Lookups() { return m_session->Lookups(); }
    // What the runs and the session need of the window.
    void ShowMessage(const QString& title, const QString& text, int statusImage) override;
    void AppMessage(const QString& text) override;
    QString HostBoxText() override;
    QWidget* HostBoxEdit();
    bool ShowHostBoxBalloon(const QString& title, const QString& text) override;
    void Beep() override;
    bool HostHistoryContains(const QString& host) override;
    void AddHostHistory(const QString& host, bool sorted) override;
    void FocusHostBox() override;
    int ContPingIntervalBoxValue() override;
    void SetCaption(const QString& caption) override;
    void ShowNotice(const QString& text) override;
    void FocusHostBoxAtStart() override;

    // ListScan and SeqScan: commands 403, 404, 11003 and 11004 go there.
    CScanController& ScanController() { return m_session->ScanController(); }
    // What the scans need of their panes.
    QStringList ListScanEntries() override;
    SeqScanRange SeqScanFields() override;
    void ShowSeqScanCheckFailure(const SeqScanCheckFailure& failure) override;

    int OsMajor() const { return m_osMajorVersion; }

signals:
    // The window has closed: every run has ended and the services are released.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool RunStep(bool (CMainFrame::*step)(), const QString& failureText);
    void StartupError(const QString& text);
    bool CreateMenuBar();
    bool CreateToolkitToolbar();
    bool CreateScanToolbar();
    bool CreateHostsToolbar();
    bool CreateLogToolbar();
    bool CreateStatusBar();
    bool CreateDockingWindows();
    void CreateLatencyDock();
    void DockCommandBars();
    void RegisterCommands();
    QAction* AddButton(CKvoMFCToolBar* bar, int id, const QString& caption);
    // A button of a command of CommandRules, named with its idle caption.
    QAction* AddButton(CKvoMFCToolBar* bar, int id);
    QAction* AddMenuItem(QMenu* menu, int id, const QString& caption);
    void FillDockContextMenu();
    void FillPaneMenu();
    void ApplyTooltips();
    void RebuildAcceleratorActions();
    bool IsOwnWindow(QWidget* window) const;
    static bool EndsItemEdit(QWidget* focus);
    void RefreshStatusPanes();
    void ConnectOptionPanes();
    void RefreshOptionPanes();
    void ToggleLogging();
    void ShowAboutBox();
    void ShowCustomizeDialog();
    void EditCommand(int id);
    void RegisterSettingsCommands();
    // Docking as in state, once the window has its size on screen.
    void RestoreDockingWhenSized(const QByteArray& state);
    void ArrangeWhenSized();

    SettingsStore& m_store;
    PaneFactories m_paneFactories;
    // The engine, and what of it the window reads most.
    std::unique_ptr<KorvexSession> m_session;
    RunState& m_runs;
    COptionState& m_options;
    LogFile& m_logFile;
    CCommandTable m_commands;
    CAcceleratorTable m_accelerators;
    QList<QAction*> m_acceleratorActions;
    int m_look;
    int m_osMajorVersion = 0;
    QString m_ispStatusText;
    CStatusViewPane* m_resultsPane = nullptr;
    bool m_balloonTips = true;
    std::multimap<StartupStage, std::function<void()>> m_startupSteps;
    std::vector<std::function<void()>> m_importReloadSteps;
    WindowLayout m_defaultLayout;

    QMenu* m_optionsMenu = nullptr;
    QMenu* m_paneMenu = nullptr;
    QMenu* m_dockContextMenu = nullptr;
    QPointer<QWidget> m_contextOwner;
    CKvoMFCToolBar* m_toolkitBar = nullptr;
    CKvoMFCToolBar* m_scanBar = nullptr;
    CKvoMFCToolBar* m_hostsBar = nullptr;
    CKvoMFCToolBar* m_logBar = nullptr;
    CMFCFriendlyTBEditBoxButton* m_profileNameBox = nullptr;
    CMFCFriendlyTBComboBoxButton* m_hostBox = nullptr;
    CMFCFriendlyStatusbar* m_statusBar = nullptr;
    QDockWidget* m_resultsDock = nullptr;
    QDockWidget* m_profileDock = nullptr;
    QDockWidget* m_latencyDock = nullptr;
    LatencyPane* m_latencyPane = nullptr;
    HistorySaver* m_historySaver = nullptr;
    COptionsTabbedPane* m_optionsPane = nullptr;

    bool m_closeInProgress = false;
    bool m_closed = false;
    bool m_created = false;
    bool m_layoutRestored = false;
    // Applied at every resize of the shown window until its size has held for
    // kArrangeSettleMs.
    std::function<void()> m_arrangeWhenSized;
    static constexpr int kArrangeSettleMs = 500;
    QTimer m_arrangeSettled;

    // The docks' sizes as the window shows them; each window state (normal,
    // maximised) gets back the sizes it last showed (MainFrameGeometry.cpp).
    struct DockSizes {
        int optionsWidth = 0;
        int resultsWidth = 0;
        int profileHeight = 0;
        int optionsHeight = 0;
    };
    DockSizes CurrentDockSizes() const;
    void ApplyDockSizes(const DockSizes& sizes);
    void RememberSettledGeometry();
    // The Log toolbar takes a row of its own while the SeqScan toolbar's row would
    // not hold both.
    void FitToolbarRows();
    std::optional<DockSizes> m_stateDockSizes[2];
    DockSizes m_settledDockSizes;
    QSize m_settledSize;
    bool m_arranging = false;  // m_arrangeWhenSized is running
    bool m_arrangingStateChange = false;  // m_arrangeWhenSized is a state change's
    bool m_logBarWrapped = false;
    bool m_inRefresh = false;
    QTimer m_refreshTimer;
    QElapsedTimer m_sinceRefresh;
    bool m_enterArmed = false;
    bool m_tabArmed = false;
    std::unique_ptr<SystemTray> m_tray;
};
