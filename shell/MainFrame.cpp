#include "shell/MainFrame.h"
#include "shell/FramePacer.h"

#include "probes/RunController.h"
#include "scans/CISPinger.h"
#include "shell/scans/CListScanListCtrl.h"
#include "scans/CScanController.h"
#include "shell/KvoISPingerOptionsPaneDialog.h"
#include "shell/StatusPaneLooks.h"
#include "shell/SystemTray.h"

#include "shell/results/CRichEditControl50W.h"
#include "shell/results/CStatusViewPane.h"
#include "output/ResultsSink.h"
#include "settings/BalloonTipSetting.h"

#include "platform/Shell.h"
#include "shell/DesktopWidgets.h"
#include "resources/MakerInfo.h"
#include "resources/StringTable.h"
#include "shell/ApplicationLook.h"
#include "shell/CommandLine.h"
#include "output/RtfEscape.h"
#include "probes/CommandIds.h"
#include "settings/BalloonTipSetting.h"
#include "settings/HistoryOptions.h"
#include "settings/LayoutVersion.h"
#include "settings/SettingsStore.h"
#include "shell/FieldError.h"
#include "shell/FriendlyStatusbar.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/HtmlDialogs.h"
#include "shell/KvoEditBrowseControl.h"
#include "shell/KvoListScanOptionsPaneDialog.h"
#include "shell/KvoLogOptionsPaneDialog.h"
#include "shell/KvoMFCToolBar.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/KvoPingOptionsPaneDialog.h"
#include "shell/KvoSeqScanOptionsPaneDialog.h"
#include "shell/LatencyPane.h"
#include "probes/LatencyWindowSetting.h"
#include "shell/OptionPaneIds.h"
#include "shell/OptionsTabbedPane.h"
#include "shell/HistoryOptionsDialog.h"
#include "shell/SaveHistoryDialog.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

namespace {

const QString kWorkspace = QStringLiteral("Workspace");
const QString kMru = QStringLiteral("MRU");
const QString kApplicationLook = QStringLiteral("ApplicationLook");

} // namespace

CMainFrame::CMainFrame(SettingsStore& store, PaneFactories panes, QWidget* parent)
    : QMainWindow(parent), m_store(store), m_paneFactories(std::move(panes)),
      m_session(std::make_unique<KorvexSession>(*this, *this, *this)), m_runs(m_session->Runs()),
      m_options(m_session->OptionState()), m_logFile(m_session->Log()),
      m_accelerators(CAcceleratorTable::Default()),
      m_look(kDefaultApplicationLook), m_ispStatusText(QStringLiteral("ISPinger: Inactive"))
{
    InitKorvexResources();
    InstallDesktopUrlOpener();
    new FramePacer(this);
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(MakerInfo::WindowTitle);
    const QIcon icon(QStringLiteral(":/korvex/korvex.png"));
    setWindowIcon(icon);
    // Every dialog of the program shows the program's icon.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(icon);
    const int look = m_store.ReadInt(kWorkspace, kApplicationLook, kDefaultApplicationLook);
    m_look = IsApplicationLook(look) ? look : kDefaultApplicationLook;

    m_logFile.setErrorSink([this](const QString& caption, const QString& text) {
        HtmlMessageBox(this, caption, text, kStatusError);
    });
    m_store.SetWriteFailureHandler([this](const SystemError& why) {
        HtmlMessageBox(this, QStringLiteral("Settings Error"),
                       QStringLiteral("The settings cannot be saved.\n") + m_store.FilePath() + QStringLiteral(": ")
                           + why.m_text,
                       kStatusError);
    });
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CMainFrame::RefreshCommandStates);
    m_arrangeSettled.setSingleShot(true);
    m_arrangeSettled.setInterval(kArrangeSettleMs);
    connect(&m_arrangeSettled, &QTimer::timeout, this, [this] {
        m_arrangeWhenSized = {};
        m_arrangingStateChange = false;
        RememberSettledGeometry();
    });
    m_tray = std::make_unique<SystemTray>(*this, m_commands);
    m_logFile.setMissingNameHandler([this] {
        if (m_optionsPane && m_optionsPane->IsRegistered(ID_OPTIONS_LOG))
            m_optionsPane->ShowPane(ID_OPTIONS_LOG, true, true);
        const QString title = QStringLiteral("Log Error");
        const QString text = QStringLiteral("You must provide a log file path to open the log.");
        CKvoLogOptionsPaneDialog* logPane = OptionPaneDialogs().m_log;
        ShowFieldError(logPane ? logPane->FileBox() : nullptr, title, text);
    });
}

CMainFrame::~CMainFrame()
{
    qApp->removeEventFilter(this);
    m_store.SetWriteFailureHandler({});
    // Every worker ends before anything it may report into goes.
    m_session->StopWorkers();
}

void CMainFrame::ShowMessage(const QString& title, const QString& text, int statusImage)
{
    HtmlMessageBox(this, title, text, statusImage);
}

void CMainFrame::AppMessage(const QString& text)
{
    AppMessageBox(this, text);
}

void CMainFrame::StartupError(const QString& text)
{
    HtmlMessageBox(this, QStringLiteral("Startup Error"), text, kStatusError);
}

bool CMainFrame::RunStep(bool (CMainFrame::*step)(), const QString& failureText)
{
    bool ok = false;
    try {
        ok = (this->*step)();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        StartupError(failureText);
    return ok;
}

bool CMainFrame::Create()
{
    if (m_created)
        return true;
    ApplyApplicationLook(m_look);
    RegisterCommands();

    if (!RunStep(&CMainFrame::CreateMenuBar, QStringLiteral("Failed to create the Menu bar.")) ||
        !RunStep(&CMainFrame::CreateToolkitToolbar,
                 QStringLiteral("Failed to create the Toolkit toolbar.")) ||
        !RunStep(&CMainFrame::CreateScanToolbar,
                 QStringLiteral("Failed to create the SeqScan toolbar.")) ||
        !RunStep(&CMainFrame::CreateHostsToolbar,
                 QStringLiteral("Failed to create the Hosts toolbar.")) ||
        !RunStep(&CMainFrame::CreateLogToolbar, QStringLiteral("Failed to create the Log toolbar.")) ||
        !RunStep(&CMainFrame::CreateStatusBar, QStringLiteral("Failed to create the Status bar.")))
        return false;
    DockCommandBars();
    if (!CreateDockingWindows()) {
        StartupError(QStringLiteral("Failed to create docking windows."));
        return false;
    }
    ConnectOptionPanes();

    // The options, the profiles, the log file, the Results window and the socket
    // layer are made ready before the echo functions are bound, in that order.
    m_balloonTips = BalloonTipsEnabled();
    // The panes show the options and correct them as they take them.
    LoadOptions(m_store, m_options, OptionPaneDialogs());
    for (StartupStage stage : {StartupStage::LoadOptions, StartupStage::LoadProfiles}) {
        auto [first, last] = m_startupSteps.equal_range(stage);
        for (auto it = first; it != last; ++it)
            it->second();
    }
    m_session->PrepareResultsAndLog();
    // After the Results text is ready: the history's messages go there.
    m_session->OpenHistory(HistoryFilePath(), HistoryLimitsOf(LoadHistoryOptions(m_store)));
    m_latencyPane->SetHistoryFile(m_session->History()->Path());
    AddImportReloadStep([this] {
        if (HistoryStore* store = m_session->History())
            store->SetLimits(HistoryLimitsOf(LoadHistoryOptions(m_store)));
    });
    m_session->StartWinsock();
    if (!m_session->BindEchoService()) {
        StartupError(LoadString(kStrEchoBindFailed));
        return false;
    }
    // Told now rather than at the first ping.
    if (const std::optional<QString> advice = NoEchoSocketAdvice())
        WriteResult(QStringLiteral("{No ICMP echo socket opens for this user, so every ping will fail. %s} \\par }"),
                    RtfEscape(*advice), ResultStyle::Red);

    // Customisation: the pane menu with "Customize..." and the key table.
    FillPaneMenu();
    RebuildAcceleratorActions();
    ApplyTooltips();

    m_profileNameBox->setText(m_store.ReadText(kMru, QStringLiteral("HostName")));
    m_osMajorVersion = OsMajorVersion();

    // The default layout is what the window has before a stored one is applied;
    // it keeps the window's placement as it is.
    m_defaultLayout = CaptureLayout();
    m_defaultLayout.m_geometry.clear();
    m_layoutRestored = CheckLayoutVersion();

    qApp->installEventFilter(this);
    // Update rules run whenever the event loop has nothing left to do.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!m_closed)
                RefreshCommandStates();
        });
    m_created = true;
    RefreshCommandStates();
    return true;
}

bool CMainFrame::CreateDockingWindows()
{
    // Failures name the pane first; the caller adds the general message.
    if (m_paneFactories.profileManager) {
        QWidget* pane = m_paneFactories.profileManager(*this);
        if (!pane) {
            StartupError(QStringLiteral("Failed to create Host View window."));
            return false;
        }
        m_profileDock = new QDockWidget(LoadString(kStrProfileManagerPane), this);
        m_profileDock->setObjectName(QStringLiteral("ProfileManagerPane"));
        m_profileDock->setWidget(pane);
        addDockWidget(Qt::LeftDockWidgetArea, m_profileDock);
    }

    m_resultsDock = new QDockWidget(LoadString(kStrResultsPane), this);
    m_resultsDock->setObjectName(QStringLiteral("ResultsPane"));
    QWidget* results = m_paneFactories.results ? m_paneFactories.results(*this) : new CStatusViewPane;
    if (!results) {
        StartupError(QStringLiteral("Failed to create the Results window."));
        return false;
    }
    m_resultsDock->setWidget(results);
    if ((m_resultsPane = qobject_cast<CStatusViewPane*>(results))) {
        m_session->AttachResults(m_resultsPane->control());
        m_resultsPane->setSink(m_session->Sink());
        m_resultsPane->setSaveResults([this] { m_commands.Execute(ID_SAVE_RESULTS_AS); },
                                      [this] { return m_session->Records().AnyShown(); });
        connect(m_resultsPane, &CStatusViewPane::contextMenuRequested, this,
                [this](const QPoint& at) { ShowDockContextMenu(m_resultsPane, at); });
    }
    addDockWidget(Qt::RightDockWidgetArea, m_resultsDock);
    CreateLatencyDock();

    m_optionsPane = new COptionsTabbedPane(this);
    addDockWidget(Qt::LeftDockWidgetArea, m_optionsPane);
    static const std::pair<int, const char*> kOptionFailures[] = {
        {ID_OPTIONS_PING, "Failed to create Options Ping View."},
        {ID_OPTIONS_SEQSCAN, "Failed to create SeqScan Options view."},
        {ID_OPTIONS_LISTSCAN, "Failed to create ListScan Options view."},
        {ID_OPTIONS_ISPINGER, "Failed to create ISPinger Options view."},
        {ID_OPTIONS_OTHER, "Failed to create Other Options view."},
        {ID_OPTIONS_LOG, "Failed to create Log Options view."},
    };
    for (const auto& [id, failure] : kOptionFailures) {
        auto it = m_paneFactories.options.find(id);
        if (it == m_paneFactories.options.end() || !it->second)
            continue;
        QWidget* pane = it->second(*this);
        if (!pane || !m_optionsPane->RegisterPane(id, pane)) {
            delete pane;
            StartupError(QString::fromLatin1(failure));
            return false;
        }
    }
    if (!m_optionsPane->AnyRegistered())
        m_optionsPane->hide();

    resizeDocks({m_optionsPane, m_resultsDock}, {380, 700}, Qt::Horizontal);
    return true;
}

void CMainFrame::CreateLatencyDock()
{
    m_latencyPane = new LatencyPane;
    m_latencyPane->SetSeries(&m_session->LatencySeries());
    m_latencyPane->SetWindow(LatencyWindowSetting::Load(m_store));
    connect(m_latencyPane, &LatencyPane::windowChanged, this,
            [this](const LatencyWindow& window) { LatencyWindowSetting::Save(m_store, window); });
    AddImportReloadStep([this] { m_latencyPane->SetWindow(LatencyWindowSetting::Load(m_store)); });
    m_latencyDock = new QDockWidget(QStringLiteral("Latency"), this);
    m_latencyDock->setObjectName(QStringLiteral("LatencyPane"));
    m_latencyDock->setWidget(m_latencyPane);
    connect(m_latencyDock, &QDockWidget::visibilityChanged, m_latencyPane, &LatencyPane::SetInSight);
    // A tab behind Results: at hand, and hidden (so idle) until chosen.
    addDockWidget(Qt::RightDockWidgetArea, m_latencyDock);
    tabifyDockWidget(m_resultsDock, m_latencyDock);
    m_resultsDock->raise();
}

void CMainFrame::EditHistoryOptions()
{
    HistoryOptionsDialog dialog(LoadHistoryOptions(m_store), HistoryFilePath(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const HistoryOptions options = dialog.Options();
    if (!SaveHistoryOptions(m_store, options))
        HtmlMessageBox(this, HistoryOptionsDialog::kTitle, QStringLiteral("The history settings could not be saved."),
                       kStatusError);
    if (HistoryStore* store = m_session->History())
        store->SetLimits(HistoryLimitsOf(options));
}

void CMainFrame::SaveHistoryAs()
{
    HistoryStore* store = m_session->History();
    if (!store || !m_latencyPane || (m_historySaver && m_historySaver->Busy()))
        return;
    // What the pane has read; it reads again now for the next time.
    SaveHistoryDialog dialog(m_latencyPane->StoredTargets(), QDateTime::currentMSecsSinceEpoch(), this);
    m_latencyPane->RefreshHistory();
    if (dialog.exec() != QDialog::Accepted || !dialog.Target())
        return;
    RecordFormat format = dialog.Format();
    const QString path = AskRecordsPath(this, SaveHistoryDialog::kTitle, format);
    if (path.isEmpty())
        return;
    if (!m_historySaver) {
        m_historySaver = new HistorySaver(this);
        connect(m_historySaver, &HistorySaver::done, this, [this](const QString& failure) {
            RefreshCommandStates();
            // The box shows plain text.
            if (!failure.isEmpty() && !IsClosing())
                HtmlMessageBox(this, QStringLiteral("Save History Error"), failure, kStatusError);
        });
        AddBusyCheck([this] { return m_historySaver->Busy(); });
    }
    m_historySaver->Start(store->Path(), path, *dialog.Target(), dialog.StartMs(), dialog.EndMs(), dialog.Tier(),
                          format);
    RefreshCommandStates();
}

void CMainFrame::ShowISPingerOutages()
{
    if (!m_latencyPane || !m_latencyDock)
        return;
    const QString server =
        ISPinger().StartedMs() ? ISPinger().ServerText() : m_options.Snapshot().m_ispAddress;
    if (server.isEmpty())
        return;
    m_latencyDock->show();
    m_latencyDock->raise();
    // Not started since the program started: the last day of it.
    const qint64 since = ISPinger().StartedMs() ? ISPinger().StartedMs()
                                                : QDateTime::currentMSecsSinceEpoch() - 86'400'000;
    m_latencyPane->ShowOutagesOf(HistorySource::ISPinger, server, since);
}

void CMainFrame::DockCommandBars()
{
    // Rows that fit the default normal width with no button behind an overflow
    // arrow: the Hosts toolbar with its wide boxes has a row of its own.
    addToolBar(Qt::TopToolBarArea, m_toolkitBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_scanBar);
    addToolBar(Qt::TopToolBarArea, m_logBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_hostsBar);
}

QLineEdit* CMainFrame::HostEdit() const
{
    return m_hostBox ? m_hostBox->GetEditControl() : nullptr;
}

QString CMainFrame::HostBoxText()
{
    return m_hostBox ? m_hostBox->currentText().section(QLatin1Char('\n'), 0, 0) : QString();
}

QWidget* CMainFrame::HostBoxEdit()
{
    return HostEdit();
}

bool CMainFrame::ShowHostBoxBalloon(const QString& title, const QString& text)
{
    return ShowBalloonTip(HostBoxEdit(), title, text);
}

void CMainFrame::Beep()
{
    SystemBeep();
}

bool CMainFrame::HostHistoryContains(const QString& host)
{
    return m_hostBox && m_hostBox->findText(host, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

void CMainFrame::AddHostHistory(const QString& host, bool sorted)
{
    if (!m_hostBox)
        return;
    // The list grows; what the user typed stays as typed.
    const QString typed = m_hostBox->currentText();
    int at = m_hostBox->count();
    if (sorted) {
        at = 0;
        while (at < m_hostBox->count() &&
               m_hostBox->itemText(at).compare(host, Qt::CaseInsensitive) <= 0)
            ++at;
    }
    m_hostBox->insertItem(at, host);
    m_hostBox->setEditText(typed);
}

void CMainFrame::FocusHostBoxAtStart()
{
    if (QLineEdit* edit = HostEdit()) {
        edit->setFocus();
        edit->setCursorPosition(0);
    }
}

void CMainFrame::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void CMainFrame::ShowNotice(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

void CMainFrame::FocusHostBox()
{
    if (QLineEdit* edit = HostEdit()) {
        edit->setFocus();
        edit->setSelection(0, 0);
        edit->setCursorPosition(0);
    }
}

int CMainFrame::ContPingIntervalBoxValue()
{
    // The interval box writes every change of its text into the option at once.
    return m_options.Snapshot().m_contPingInterval;
}

QList<CKvoMFCToolBar*> CMainFrame::Toolbars() const
{
    QList<CKvoMFCToolBar*> bars;
    for (CKvoMFCToolBar* bar : {m_toolkitBar, m_scanBar, m_hostsBar, m_logBar})
        if (bar)
            bars.append(bar);
    return bars;
}

QList<QDockWidget*> CMainFrame::Docks() const
{
    QList<QDockWidget*> docks;
    if (m_profileDock)
        docks.append(m_profileDock);
    if (m_resultsDock)
        docks.append(m_resultsDock);
    if (m_latencyDock)
        docks.append(m_latencyDock);
    if (m_optionsPane)
        docks.append(m_optionsPane);
    return docks;
}

void CMainFrame::RestoreLastHost()
{
    SelectHost(m_store.ReadText(kMru, QStringLiteral("Address")));
}

void CMainFrame::SelectHost(const QString& host)
{
    int index = m_hostBox->findText(host, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 && !host.isEmpty()) {
        m_hostBox->addItem(host);
        index = m_hostBox->count() - 1;
    }
    if (index >= 0)
        m_hostBox->setCurrentIndex(index);
    // The current item may already be this host while the box shows other text.
    m_hostBox->setEditText(host);
}

void CMainFrame::SetStatusText(const QString& text)
{
    m_runs.statusText = text;
    RefreshStatusPanes();
}

void CMainFrame::SetIspStatusText(const QString& text)
{
    m_ispStatusText = text;
    RefreshStatusPanes();
    // Down or degraded shows in the tray at once, not only at the next request.
    if (InTray() && IspTrayAlert() != m_tray->ShownAlert())
        UpdateTrayIcon(m_tray->Image(), text);
}

SystemTray::Alert CMainFrame::IspTrayAlert()
{
    if (!ISPinger().Active())
        return SystemTray::Alert::None;
    switch (ISPinger().AlertState()) {
    case ISPingerAlertRules::State::Down:
        return SystemTray::Alert::Down;
    case ISPingerAlertRules::State::Degraded:
        return SystemTray::Alert::Degraded;
    case ISPingerAlertRules::State::Normal:
        break;
    }
    return SystemTray::Alert::None;
}

void CMainFrame::SetIspFlash(Flash flash)
{
    if (!m_statusBar)
        return;
    // Off is no text on the theme's background.
    const QColor background = flash == Flash::Answered     ? QColor(0, 0, 255)
                              : flash == Flash::Unanswered ? QColor(255, 99, 71)
                                                           : QColor();
    m_statusBar->SetPaneText(ID_PANE_ISPINGER_FLASH, flash == Flash::Off ? QString() : QStringLiteral("   ISP"));
    m_statusBar->SetPaneBackgroundColor(ID_PANE_ISPINGER_FLASH, background);
}

void CMainFrame::SetIspServerReadOnly(bool readOnly)
{
    if (CKvoISPingerOptionsPaneDialog* pane = OptionPaneDialogs().m_isp)
        pane->SetServerReadOnly(readOnly);
}

bool CMainFrame::InTray() const
{
    return m_tray->InTray();
}

void CMainFrame::UpdateTrayIcon(TrayImage image, const QString& tip)
{
    const SystemTray::Alert alert = IspTrayAlert();
    // The tip names the server that is down: the status line alone does not.
    const QString problem = alert == SystemTray::Alert::None ? QString() : ISPinger().AlertProblem();
    m_tray->UpdateTrayIcon(image, problem.isEmpty() ? tip : tip + QLatin1Char('\n') + problem, alert);
}

void CMainFrame::ShowTrayBalloon(const QString& title, const QString& text, bool critical)
{
    m_tray->Icon().showMessage(title, text, critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
}

ISPingerAlertOptions CMainFrame::IspAlertOptions() const
{
    return LoadISPingerAlertOptions(m_store);
}

void CMainFrame::GoToTray()
{
    // Hidden without an icon to bring it back, the window would be lost for good.
    if (!SystemTray::Available()) {
        ShowMessage(QStringLiteral("System Tray Error"),
                    QStringLiteral("This desktop has no system tray, so Korvex stays in its window."),
                    kStatusWarning);
        return;
    }
    m_tray->GoToTray(windowTitle());
}

void CMainFrame::RestoreFromTray()
{
    m_tray->RestoreFromTray();
    RefreshCommandStates();
}

void CMainFrame::RefreshCommandStates()
{
    if (m_inRefresh || !m_statusBar)
        return;
    m_inRefresh = true;
    m_commands.UpdateAll();
    if (m_resultsPane)
        m_resultsPane->refreshCommands();
    RefreshOptionPanes();
    RefreshStatusPanes();
    m_inRefresh = false;
    m_sinceRefresh.start();
    m_refreshTimer.stop();
}

void CMainFrame::RequestRefresh()
{
    if (m_refreshTimer.isActive() || m_closed)
        return;
    const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : FramePacer::kFrameMs;
    // Never from inside the caller (a write of the Results): the event loop runs it.
    m_refreshTimer.start(int(std::max<qint64>(0, FramePacer::kFrameMs - since)));
}

OptionPanes CMainFrame::OptionPaneDialogs() const
{
    if (!m_optionsPane)
        return {};
    OptionPanes panes;
    panes.m_ping = qobject_cast<CKvoPingOptionsPaneDialog*>(m_optionsPane->Pane(ID_OPTIONS_PING));
    panes.m_other = qobject_cast<CKvoOtherOptionsPaneDialog*>(m_optionsPane->Pane(ID_OPTIONS_OTHER));
    panes.m_log = qobject_cast<CKvoLogOptionsPaneDialog*>(m_optionsPane->Pane(ID_OPTIONS_LOG));
    panes.m_isp = qobject_cast<CKvoISPingerOptionsPaneDialog*>(m_optionsPane->Pane(ID_OPTIONS_ISPINGER));
    panes.m_listScan = qobject_cast<CKvoListScanOptionsPaneDialog*>(m_optionsPane->Pane(ID_OPTIONS_LISTSCAN));
    panes.m_seqScan = qobject_cast<CKvoSeqScanOptionsPaneDialog*>(m_optionsPane->Pane(ID_OPTIONS_SEQSCAN));
    return panes;
}

void CMainFrame::ToggleLogging()
{
    m_logFile.ToggleLogging();
    RefreshCommandStates();
}

void CMainFrame::ConnectOptionPanes()
{
    const OptionPanes panes = OptionPaneDialogs();
    // The ISPinger button is enabled only with a server to ping.
    if (panes.m_isp)
        connect(panes.m_isp, &CKvoISPingerOptionsPaneDialog::serverChanged, this, &CMainFrame::RefreshCommandStates);
    if (panes.m_log)
        connect(panes.m_log, &CKvoLogOptionsPaneDialog::toggleLoggingRequested, this, &CMainFrame::ToggleLogging);
    if (CKvoOtherOptionsPaneDialog* other = panes.m_other) {
        // Its buttons are offers of commands, enabled by the commands' own rules.
        connect(other, &CKvoOtherOptionsPaneDialog::resetGuiRequested, this,
                [this] { m_commands.Execute(ID_RESET_GUI); });
        connect(other, &CKvoOtherOptionsPaneDialog::exportSettingsRequested, this,
                [this] { m_commands.Execute(ID_EXPORT_SETTINGS); });
        connect(other, &CKvoOtherOptionsPaneDialog::importSettingsRequested, this,
                [this] { m_commands.Execute(ID_IMPORT_SETTINGS); });
        connect(other, &CKvoOtherOptionsPaneDialog::historyOptionsRequested, this, &CMainFrame::EditHistoryOptions);
    }
    // A double click on a list entry runs through the command table like any other
    // start, so the update rules decide whether it may.
    if (CKvoListScanOptionsPaneDialog* list = panes.m_listScan)
        connect(list, &CKvoListScanOptionsPaneDialog::pingRequested, this, [this](const QString& address) {
            if (QLineEdit* edit = HostEdit())
                edit->setText(address);
            m_commands.Execute(ID_PING);
        });
    if (CKvoSeqScanOptionsPaneDialog* seq = panes.m_seqScan) {
        connect(seq, &CKvoSeqScanOptionsPaneDialog::runRequested, this, [this] { m_commands.Execute(ID_SEQSCAN); });
        seq->SetStartCheck([this] { return ScanController().SeqScanStartCheck(); });
    }
}

QStringList CMainFrame::ListScanEntries()
{
    CKvoListScanOptionsPaneDialog* list = OptionPaneDialogs().m_listScan;
    return list ? list->List()->Texts() : QStringList();
}

SeqScanRange CMainFrame::SeqScanFields()
{
    CKvoSeqScanOptionsPaneDialog* seq = OptionPaneDialogs().m_seqScan;
    return seq ? seq->Range() : SeqScanRange();
}

void CMainFrame::ShowSeqScanCheckFailure(const SeqScanCheckFailure& failure)
{
    CKvoSeqScanOptionsPaneDialog* seq = OptionPaneDialogs().m_seqScan;
    if (!seq)
        return;
    if (failure.showPane)
        m_optionsPane->ShowPane(ID_OPTIONS_SEQSCAN, true, true);
    seq->ShowCheckFailure(failure);
}

// The update rules of the pane controls that offer commands or show the log.
void CMainFrame::RefreshOptionPanes()
{
    const OptionPanes panes = OptionPaneDialogs();
    if (panes.m_log)
        panes.m_log->SyncFromLog();
    if (CKvoOtherOptionsPaneDialog* other = panes.m_other) {
        other->SetResetGuiEnabled(m_commands.State(ID_RESET_GUI).enabled);
        other->SetExportEnabled(m_commands.State(ID_EXPORT_SETTINGS).enabled);
        other->SetImportEnabled(m_commands.State(ID_IMPORT_SETTINGS).enabled);
    }
    if (panes.m_listScan)
        panes.m_listScan->AddDeleteButton()->Update();
    if (panes.m_seqScan)
        panes.m_seqScan->AddDeleteButton()->Update();
}

void CMainFrame::RefreshStatusPanes()
{
    if (!m_statusBar)
        return;
    m_statusBar->SetPaneText(ID_PANE_STATUS, QStringLiteral("%1 %2").arg(QStringLiteral("Status:"), m_runs.statusText));
    m_statusBar->SetPaneText(ID_PANE_ISPINGER, m_ispStatusText);
    // The pane keeps its width; a longer line is read whole in its tip.
    m_statusBar->SetTipText(ID_PANE_ISPINGER, m_ispStatusText);

    auto apply = [this](int id, const StatusPaneLook& look, bool colourText) {
        m_statusBar->SetPaneText(id, look.text);
        if (colourText)
            m_statusBar->SetPaneTextColor(id, look.textColor);
        m_statusBar->SetPaneBackgroundColor(id, look.background);
        if (look.tooltip)
            m_statusBar->SetTipText(id, *look.tooltip);
    };
    apply(ID_PANE_LOGGING, LoggingPaneLook(m_logFile), true);
    m_logFile.PurgeAtLimit(m_options.Get(&Options::m_purgeLog));
    apply(ID_PANE_LOG_SIZE, LogSizePaneLook(m_logFile), true);
    if (ResultsSink* sink = Sink())
        apply(ID_PANE_RESULTS_SIZE, ResultsSizePaneLook(sink->textBytes()), false);
}

void CMainFrame::ToggleOptionPane(int paneId)
{
    if (!m_optionsPane || !m_optionsPane->IsRegistered(paneId))
        return;
    m_optionsPane->ShowPane(paneId, !m_optionsPane->IsPaneVisible(paneId), true);
    RefreshCommandStates();
}

void CMainFrame::ShowHideAllOptions()
{
    if (!m_optionsPane)
        return;
    if (!m_optionsPane->AnyPaneVisible()) {
        m_optionsPane->ShowPane(ID_OPTIONS_PING, true, true);
        for (int id : {ID_OPTIONS_LOG, ID_OPTIONS_SEQSCAN, ID_OPTIONS_LISTSCAN, ID_OPTIONS_ISPINGER,
                       ID_OPTIONS_OTHER})
            m_optionsPane->ShowPane(id, true, false);
    } else {
        for (int id : {ID_OPTIONS_OTHER, ID_OPTIONS_ISPINGER, ID_OPTIONS_LISTSCAN,
                       ID_OPTIONS_SEQSCAN, ID_OPTIONS_LOG, ID_OPTIONS_PING})
            m_optionsPane->ShowPane(id, false, false);
    }
    RefreshCommandStates();
}

void CMainFrame::SetApplicationLook(int lookId)
{
    if (!IsApplicationLook(lookId))
        return;
    m_look = lookId;
    ApplyApplicationLook(lookId);
    m_store.WriteInt(kWorkspace, kApplicationLook, lookId);
    // Redraw everything, floating docks and toolbars included.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget == this || IsOwnWindow(widget))
            widget->update();
    RefreshCommandStates();
}

void CMainFrame::SetAccelerators(const CAcceleratorTable& table)
{
    m_accelerators = table;
    RebuildAcceleratorActions();
}

void CMainFrame::RebuildAcceleratorActions()
{
    qDeleteAll(m_acceleratorActions);
    m_acceleratorActions.clear();
    const QList<QDockWidget*> docks = Docks();
    for (const CAccelerator& entry : m_accelerators.Entries()) {
        auto* action = new QAction(this);
        action->setShortcut(entry.key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setAutoRepeat(false);
        const int command = entry.command;
        // A disabled command's key is taken and does nothing.
        connect(action, &QAction::triggered, this, [this, command] { m_commands.Execute(command); });
        addAction(action);
        // Floating docking panes are windows of their own; the keys work there too.
        for (QDockWidget* dock : docks)
            dock->addAction(action);
        m_acceleratorActions.append(action);
    }
}

bool CMainFrame::SaveLayout(const QString& section)
{
    return WriteWindowLayout(m_store, section, CaptureLayout());
}

bool CMainFrame::CheckLayoutVersion(bool placement)
{
    const bool kept = ::CheckLayoutVersion(m_store, m_defaultLayout, MakerInfo::ProductFileVersion,
                                           [this, placement](const WindowLayout& layout) {
                                               if (placement)
                                                   return ApplyLayout(layout);
                                               WindowLayout docking = layout;
                                               docking.m_geometry.clear();
                                               return ApplyLayout(docking);
                                           });
    // The look is kept beside the layout but is no part of it: a stored layout in
    // force brings its look, and a discarded one leaves the window's look stored.
    if (kept) {
        const int look = m_store.ReadInt(kWorkspace, kApplicationLook, kDefaultApplicationLook);
        const int wanted = IsApplicationLook(look) ? look : kDefaultApplicationLook;
        if (wanted != m_look)
            SetApplicationLook(wanted);
    } else if (m_look != kDefaultApplicationLook) {
        m_store.WriteInt(kWorkspace, kApplicationLook, m_look);
    }
    return kept;
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FitToolbarRows();
    if (!isVisible())
        return;
    // A window manager shows a window at its normal size and maximises it in steps;
    // docked panes fitted to an early size would keep its proportions.
    ArrangeWhenSized();
    m_arrangeSettled.start();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_arrangeWhenSized) {
        ArrangeWhenSized();
        m_arrangeSettled.start();
    }
}

void CMainFrame::ArrangeWhenSized()
{
    // The arrangement resizes the window itself: the events it causes neither run
    // it again inside itself nor free it while it runs (a state change replaces it).
    if (!m_arrangeWhenSized || m_arranging)
        return;
    const std::function<void()> arrange = m_arrangeWhenSized;
    m_arranging = true;
    arrange();
    m_arranging = false;
}

void CMainFrame::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // Shown again (from the tray), the panes come back as they were, or as they
    // were about to be.
    if (m_closed)
        return;
    if (m_arrangeWhenSized)
        m_arrangeSettled.stop();
    else
        RestoreDockingWhenSized(saveState(kLayoutVersion));
}

void CMainFrame::ArrangeDefaultSizesWhenSized()
{
    m_arrangingStateChange = false;
    m_arrangeWhenSized = [this] { ArrangeDefaultSizes(); };
}

void CMainFrame::RestoreDockingWhenSized(const QByteArray& state)
{
    // Without a central widget, a shown window takes the restored sizes only half
    // way from the ones it has; a few rounds bring them there.
    m_arrangingStateChange = false;
    m_arrangeWhenSized = [this, state] {
        for (int round = 0; round < 8 && saveState(kLayoutVersion) != state; ++round)
            restoreState(state, kLayoutVersion);
    };
}

void CMainFrame::ArrangeDefaultSizes()
{
    // Options two fifths of the width, Results (and the tabs behind it) the rest;
    // the Profile Manager a fifth of the column it shares with the options.
    const int width = std::max(this->width(), 400);
    const int height = std::max(centralWidget() ? centralWidget()->height() : this->height(), 300);
    if (m_optionsPane && m_resultsDock && !m_optionsPane->isFloating() && !m_resultsDock->isFloating())
        resizeDocks({m_optionsPane, m_resultsDock}, {width * 2 / 5, width - width * 2 / 5}, Qt::Horizontal);
    if (m_profileDock && m_optionsPane && !m_profileDock->isHidden() && !m_profileDock->isFloating())
        resizeDocks({m_profileDock, m_optionsPane}, {height / 5, height - height / 5}, Qt::Vertical);
}

WindowLayout CMainFrame::CaptureLayout()
{
    WindowLayout layout;
    // The row of its own that a narrow window gives the Log toolbar is no part of
    // the layout.
    if (m_logBarWrapped)
        removeToolBarBreak(m_logBar);
    layout.m_state = saveState(kLayoutVersion);
    if (m_logBarWrapped)
        insertToolBarBreak(m_logBar);
    layout.m_geometry = saveGeometry();
    layout.m_statusBar = !m_statusBar->isHidden();
    if (m_optionsPane)
        layout.m_optionTabs = m_optionsPane->SaveTabState();
    layout.m_accelerators = m_accelerators.Serialize();
    return layout;
}

bool CMainFrame::ApplyLayout(const WindowLayout& layout)
{
    if (layout.m_state.isEmpty() || !restoreState(layout.m_state, kLayoutVersion))
        return false;
    m_logBarWrapped = false;
    // The docks' sizes of the other window state belonged to the layout that went.
    m_stateDockSizes[0] = m_stateDockSizes[1] = std::nullopt;
    if (!layout.m_geometry.isEmpty())
        restoreGeometry(layout.m_geometry);
    FitToolbarRows();
    // Not shown yet, the window fits the panes to its normal size.
    if (!isVisible())
        RestoreDockingWhenSized(layout.m_state);
    m_statusBar->setVisible(layout.m_statusBar);
    if (m_optionsPane) {
        m_optionsPane->RestoreTabState(layout.m_optionTabs);
        if (!m_optionsPane->AnyRegistered())
            m_optionsPane->hide();
    }
    bool keysOk = false;
    const CAcceleratorTable keys = CAcceleratorTable::Parse(layout.m_accelerators, &keysOk);
    SetAccelerators(keysOk ? keys : CAcceleratorTable::Default());
    return true;
}

// A control's tooltip is the string whose number is the control's id, if any.
void CMainFrame::ApplyTooltips()
{
    for (CKvoMFCToolBar* bar : Toolbars()) {
        for (QAction* action : bar->actions()) {
            const QVariant id = action->property("korvexCommandId");
            if (!id.isValid())
                continue;
            if (const QString tip = LoadString(id.toInt()); !tip.isEmpty())
                action->setToolTip(tip);
        }
    }
    m_profileNameBox->setToolTip(LoadString(ID_PROFILE_NAME_BOX));
    m_hostBox->setToolTip(LoadString(ID_HOST_BOX));
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    // A second request while the runs are stopping: the first one finishes the job.
    if (m_closeInProgress) {
        event->ignore();
        return;
    }
    m_closeInProgress = true;
    if (!m_session->EndRuns()) {
        m_closeInProgress = false;
        event->ignore();
        return;
    }

    SaveSession();
    m_session->ReleaseServices();

    m_closed = true;
    m_closeInProgress = false;
    event->accept();
    emit closed();
}

void CMainFrame::SaveSession()
{
    // Everything goes out together; the option writer syncs its own part on the
    // way, so the file is written twice.
    SettingsStore::Batch batch(m_store);
    SaveOptions(m_store, m_options, OptionPaneDialogs());
    m_session->RunCloseStage(CloseStage::SaveOptions);
    m_store.WriteText(kMru, QStringLiteral("HostName"), m_profileNameBox->text());
    m_store.WriteText(kMru, QStringLiteral("Address"), m_hostBox->currentText());
    SaveLayout(kWorkspace);
}

// Whether an Enter pressed in this widget ends the in-place editing of a list
// entry: that key is the edit's own.
bool CMainFrame::EndsItemEdit(QWidget* focus)
{
    // Item views put their editors straight on their viewport.
    QWidget* viewport = focus ? focus->parentWidget() : nullptr;
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    return view && view->viewport() == viewport;
}

bool CMainFrame::IsOwnWindow(QWidget* window) const
{
    if (!window)
        return false;
    if (window == this)
        return true;
    // Floating docking panes and toolbars; not dialogs, whose keys are their own.
    return window->parentWidget() == this &&
           (qobject_cast<QDockWidget*>(window) || qobject_cast<QToolBar*>(window));
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride && m_created && !m_closed) {
        // The key table is translated before any box sees the key: a box must not
        // claim a command key for a binding of its own (a line edit's Ctrl+E is
        // "end of line"). The box's claim on editing keys stands.
        auto* widget = qobject_cast<QWidget*>(watched);
        const int command =
            m_accelerators.CommandFor(QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()));
        if (widget && command != 0 && !IsEditingCommand(command) && IsOwnWindow(widget->window())) {
            event->ignore();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !m_created || m_closed)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !IsOwnWindow(widget->window()))
        return QMainWindow::eventFilter(watched, event);
    // Key events climb the parent chain; look at each key once, where it starts.
    QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : widget != widget->window())
        return QMainWindow::eventFilter(watched, event);

    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && !key->isAutoRepeat()) {
        // Only an Enter pressed here counts: the release of a key that closed a
        // message box must not start another ping.
        if (type == QEvent::KeyPress) {
            m_enterArmed = !EndsItemEdit(focus);
        } else if (m_enterArmed) {
            m_enterArmed = false;
            m_commands.Execute(ID_PING);
        }
        return false;
    }

    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && m_profileNameBox &&
        focus == m_profileNameBox) {
        if (type == QEvent::KeyPress) {
            m_tabArmed = true;
            return true;
        }
        if (m_tabArmed) {
            m_tabArmed = false;
            m_hostBox->setFocus(Qt::TabFocusReason);
            HostEdit()->selectAll();
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::WriteResult(const QString& text, const QString& argument, ResultStyle style)
{
    m_session->WriteResult(text, argument, style);
}

void CMainFrame::AddStartupStep(StartupStage stage, std::function<void()> step)
{
    m_startupSteps.emplace(stage, std::move(step));
}

