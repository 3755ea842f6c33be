// The main window's command bars and the commands it handles itself.
#include "shell/MainFrame.h"

#include "probes/CommandRules.h"
#include "probes/RunController.h"
#include "scans/CISPinger.h"
#include "scans/CScanController.h"

#include "output/ResultsSink.h"
#include "probes/CommandIds.h"
#include "resources/StringTable.h"
#include "shell/ApplicationLook.h"
#include "shell/CustomizeDialog.h"
#include "shell/FriendlyStatusbar.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/HTMLAboutDialog.h"
#include "shell/HelpCommands.h"
#include "shell/KvoMFCToolBar.h"
#include "shell/OptionsTabbedPane.h"
#include "shell/RunCommandCaptions.h"
#include "shell/SaveHistoryDialog.h"
#include "shell/SystemTray.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

// One row per option pane. The id does double duty: it is the command the user triggers and the
// pane id handed to ToggleOptionPane, IsRegistered and IsPaneVisible, so the two numberings must
// stay equal.
struct PaneToggleTexts {
    int id;
    const char* hide;
    const char* show;
};

// RegisterCommands walks this table, so a new option pane gets its show/hide command by a new row
// here. Its menu item is a separate step in CreateMenuBar. The texts are read as Latin-1.
const PaneToggleTexts kPaneToggleTexts[] = {
    {ID_OPTIONS_PING, "Hide Ping/TraceRoute Options", "Show Ping/TraceRoute Options"},
    {ID_OPTIONS_LOG, "Hide Log Options", "Show Log Options"},
    {ID_OPTIONS_SEQSCAN, "Hide SeqScan Options", "Show SeqScan Options"},
    {ID_OPTIONS_LISTSCAN, "Hide ListScan Options", "Show ListScan Options"},
    {ID_OPTIONS_ISPINGER, "Hide ISPInger Options", "Show ISPInger Options"},
    {ID_OPTIONS_OTHER, "Hide Other Options", "Show Other Options"},
};

} // namespace

// The element is created through the command table, not as a bare QAction, because the handlers,
// the update rules and Elements(id) are all keyed by the id there. One id may have several
// elements, such as a toolbar button and menu items elsewhere.
QAction* CMainFrame::AddButton(CKvoMFCToolBar* bar, int id, const QString& caption)
{
    QAction* action = m_commands.CreateElement(id, caption, CCommandTable::ToolbarButton, bar);
    bar->addAction(action);
    return action;
}

QAction* CMainFrame::AddButton(CKvoMFCToolBar* bar, int id)
{
    // The update rule in RegisterCommands takes its text from the same function with the run's
    // active flag, so the caption set here is what the rule gives while nothing runs.
    return AddButton(bar, id, RunCommandCaption(id, false));
}

// The caption is a starting text. Where the command's rule sets ui.text, the rule replaces it when
// the menu opens: "S&how All options" in the Toolkit menu becomes "S&how All Options" or "&Hide
// All Options".
QAction* CMainFrame::AddMenuItem(QMenu* menu, int id, const QString& caption)
{
    QAction* action = m_commands.CreateElement(id, caption, CCommandTable::MenuItem, menu);
    menu->addAction(action);
    return action;
}

// Binds command ids to what they do and, where the state can change, to a rule that computes
// enabled, checked and text. The rules read live members each time they run, so nothing has to
// push a new state into a button; code that changes a state asks for a refresh instead.
void CMainFrame::RegisterCommands()
{
    CCommandTable& c = m_commands;

    // Leaving by command goes through close() and so through closeEvent, the same path as the
    // window's own close button. Quitting the application directly would bypass the ordered
    // shutdown.
    c.SetHandler(ID_APP_EXIT, [this] { close(); });

    // The runs, the scans and the ISPinger: each command starts its run or cancels it.
    for (const CommandRule& rule : CommandRules()) {
        // The id and the owner are copied out so that the closures carry their own values and do
        // not refer to the rule after the loop has moved on.
        const int id = rule.id;
        const CommandOwner owner = rule.owner;
        c.SetHandler(
            id,
            [this, id, owner] {
                // A run and a scan controller serve several commands and need the id to tell them
                // apart. The ISPinger gets no id, so each of its commands does the same thing.
                switch (owner) {
                case CommandOwner::Runs: RunController().OnCommand(id); break;
                case CommandOwner::Scans: ScanController().OnCommand(id); break;
                case CommandOwner::ISPinger: ISPinger().OnCommand(); break;
                }
            },
            [this, id, owner](CCmdUI& ui) {
                // The conditional must name the same owners as the switch above: whatever is
                // neither Runs nor Scans is asked of the ISPinger. A new owner would need a branch
                // in both places, or its state would come from the wrong object.
                const CommandUi state = owner == CommandOwner::Runs    ? RunController().CommandState(id)
                                        : owner == CommandOwner::Scans ? ScanController().CommandState(id)
                                                                       : ISPinger().CommandState(id);
                // Enabled and active are separate: active picks the caption, enabled decides
                // whether the command can be used. A running command can thus stay enabled under
                // its other caption so that the same button cancels it.
                ui.enabled = state.enabled;
                ui.text = RunCommandCaption(id, state.active);
            });
    }

    // The tray.
    c.SetHandler(ID_SYSTEM_TRAY, [this] { GoToTray(); });
    // The menu has an id of its own beside the toolbar button's, because the rule writes the
    // caption: a shared id would put the text with the mnemonic on the button too.
    c.SetHandler(ID_MENU_SYSTEM_TRAY, [this] { GoToTray(); },
                 [](CCmdUI& ui) { ui.text = QStringLiteral("System Tra&y"); });
    c.SetHandler(ID_TRAY_RESTORE, [this] { RestoreFromTray(); });
    // close() returns false when the close event is refused. The icon is then kept, and the window
    // can still be reached from the tray.
    c.SetHandler(ID_TRAY_EXIT, [this] {
        // The icon stays until the window has closed: closing waits for the runs,
        // and meanwhile the program must not seem gone.
        if (close())
            m_tray->RemoveIcon();
    });

    // Option panes: each command lives while its pane exists.
    auto allOptions = [this] { ShowHideAllOptions(); };
    // The pane pointer is tested at each update, not once at registration, so the rule also holds
    // while the pane does not exist yet: the commands are just disabled.
    auto anyPane = [this](CCmdUI& ui) { ui.enabled = m_optionsPane && m_optionsPane->AnyRegistered(); };
    c.SetHandler(ID_OPTIONS_BUTTON, allOptions, anyPane);
    // Reuses the enabling rule and adds the caption. One visible pane is enough to turn the text
    // to "Hide"; with no pane object it reads "Show" and is disabled.
    c.SetHandler(ID_SHOW_ALL_OPTIONS, allOptions, [this, anyPane](CCmdUI& ui) {
        anyPane(ui);
        ui.text = m_optionsPane && m_optionsPane->AnyPaneVisible()
                      ? QStringLiteral("&Hide All Options")
                      : QStringLiteral("S&how All Options");
    });
    for (const PaneToggleTexts& t : kPaneToggleTexts) {
        // Each closure gets its own id and its own converted strings, so an update compares no
        // table rows and converts no text.
        const int id = t.id;
        const QString hide = QString::fromLatin1(t.hide);
        const QString show = QString::fromLatin1(t.show);
        c.SetHandler(id, [this, id] { ToggleOptionPane(id); }, [this, id, hide, show](CCmdUI& ui) {
            // Registered and visible are different questions: a registered but hidden pane gives
            // an enabled "Show" command, a visible one gives "Hide".
            ui.enabled = m_optionsPane && m_optionsPane->IsRegistered(id);
            ui.text = m_optionsPane && m_optionsPane->IsPaneVisible(id) ? hide : show;
        });
    }

    // Log
    auto toggleLog = [this] {
        // The refresh follows at once because starting or stopping changes the captions of two
        // commands and the status bar, and the toolbar would show the old state until the next
        // update.
        m_logFile.ToggleLogging();
        RefreshCommandStates();
    };
    auto clearLog = [this] {
        m_logFile.ClearLog();
        RefreshCommandStates();
    };
    auto showLog = [this] { m_logFile.ShowLog(); };
    // Shared by the rules that need a log file to work with. It asks for a name only, not for an
    // open file, so logging can be started and an existing log shown while the file is closed.
    auto hasLogName = [this] { return !m_logFile.fileName().isEmpty(); };
    // Button and menu item run the same handler but have separate ids, since their captions
    // differ: padded with spaces on the toolbar, with a mnemonic in the menu.
    c.SetHandler(ID_START_LOGGING, toggleLog, [this, hasLogName](CCmdUI& ui) {
        ui.enabled = hasLogName();
        ui.text = m_logFile.loggingOn() ? QStringLiteral("      Stop Logging       ")
                                        : QStringLiteral("      Start Logging       ");
    });
    c.SetHandler(ID_MENU_LOGGING, toggleLog, [this, hasLogName](CCmdUI& ui) {
        ui.enabled = hasLogName();
        ui.text = m_logFile.loggingOn() ? QStringLiteral("Stop &Logging") : QStringLiteral("Start &Logging");
    });
    c.SetHandler(ID_SHOW_LOG, showLog, [hasLogName](CCmdUI& ui) { ui.enabled = hasLogName(); });
    c.SetHandler(ID_MENU_SHOW_LOG, showLog, [](CCmdUI& ui) { ui.text = QStringLiteral("&Show Log"); });
    // The button needs an open log with content: an open file of 0 bytes or a closed one disables
    // it, an open file of 1 byte enables it.
    c.SetHandler(ID_CLEAR_LOG, clearLog, [this](CCmdUI& ui) {
        ui.enabled = m_logFile.isOpen() && m_logFile.size() > 0;
    });
    // The menu item differs from the button when the file is closed: it is enabled then, whatever
    // the size. With the file open both ask for more than 0 bytes.
    c.SetHandler(ID_MENU_CLEAR_LOG, clearLog, [this](CCmdUI& ui) {
        ui.enabled = !m_logFile.isOpen() || m_logFile.size() > 0;
    });
    // Status-bar panes: always enabled, straight to the log.
    c.SetHandler(ID_PANE_LOGGING, toggleLog);
    // The pane ids are command ids too: a double-click on a status pane reaches these handlers
    // through Execute in CreateStatusBar.
    c.SetHandler(ID_PANE_LOG_SIZE, clearLog);
    // The sink is fetched at each use and tested, because it may be absent; clearing then does
    // nothing.
    c.SetHandler(ID_PANE_RESULTS_SIZE, [this] {
        if (ResultsSink* sink = Sink())
            sink->ClearAllText();
    });
    c.SetHandler(ID_SAVE_RESULTS_AS, [this] { SaveResultsAs(); },
                 [this](CCmdUI& ui) { ui.enabled = m_session->Records().AnyShown(); });
    // Needs a history and no save still running on the worker, so a second save cannot be started
    // from here meanwhile. A saver that does not exist counts as not busy.
    c.SetHandler(ID_SAVE_HISTORY_AS, [this] { SaveHistoryAs(); }, [this](CCmdUI& ui) {
        ui.enabled = m_session->History() && !(m_historySaver && m_historySaver->Busy());
    });
    c.SetHandler(ID_WINSOCK_INFO, [this] { m_session->WinsockInformationReport(); });

    // Help
    for (int id : {ID_HELP_FINDER, ID_HELP, ID_CONTEXT_HELP, ID_DEFAULT_HELP})
        c.SetHandler(id, [this] { OpenHelpTopics(this); });
    c.SetHandler(ID_APP_ABOUT, [this] { ShowAboutBox(); });
    c.SetHandler(ID_HOMEPAGE, [] { OpenHomePage(); });
    c.SetHandler(ID_EMAIL_MAKER, [] { SendMailToMaker(); });

    // View
    c.SetHandler(ID_VIEW_STATUS_BAR, [this] { m_statusBar->setVisible(m_statusBar->isHidden()); },
                 [this](CCmdUI& ui) { ui.checked = m_statusBar && !m_statusBar->isHidden(); });
    c.SetHandler(ID_VIEW_CUSTOMIZE, [this] { ShowCustomizeDialog(); });
    // The look ids form one unbroken range, and m_look holds the command id itself. Comparing the
    // two ticks just the current look, so an id put inside the range becomes a look command.
    for (int id = kFirstApplicationLook; id <= kLastApplicationLook; ++id)
        c.SetHandler(id, [this, id] { SetApplicationLook(id); },
                     [this, id](CCmdUI& ui) { ui.checked = m_look == id; });

    // Editing commands that reach the main window act on the Hosts toolbar's boxes.
    for (int id : {ID_EDIT_UNDO, ID_EDIT_PASTE, ID_EDIT_CUT, ID_EDIT_SELECT_ALL, ID_EDIT_CLEAR_ALL})
        c.SetHandler(id, [this, id] { EditCommand(id); });

    RegisterSettingsCommands();
}

// Carries out an editing command on the box that has the keyboard focus, and does nothing when the
// focus is elsewhere. Undo, paste and cut act on the host box; Select All and Clear All on either
// box.
void CMainFrame::EditCommand(int id)
{
    QWidget* focus = QApplication::focusWidget();
    QLineEdit* host = HostEdit();
    QLineEdit* profile = m_profileNameBox;
    // The combo box keeps the focus for its edit field.
    const bool inHost = host && focus && (focus == host || focus == m_hostBox);
    // The focus is one widget, so inHost and inProfile cannot both hold, and the order in which
    // they are tested below does not matter.
    const bool inProfile = profile && focus == profile;
    switch (id) {
    case ID_EDIT_UNDO:
        if (inHost)
            host->undo();
        break;
    case ID_EDIT_PASTE:
        if (inHost)
            host->paste();
        break;
    case ID_EDIT_CUT:
        if (inHost)
            host->cut();
        break;
    case ID_EDIT_SELECT_ALL:
    case ID_EDIT_CLEAR_ALL:
        // Both ids share this case because clearing is selecting everything and then deleting the
        // selection. Done as an edit, the deletion can be undone in the box. Without a focused box
        // the pointer is null and nothing is touched.
        if (QLineEdit* box = inProfile ? profile : inHost ? host : nullptr) {
            box->selectAll();
            if (id == ID_EDIT_CLEAR_ALL)
                box->del();
        }
        break;
    default: break;
    }
}

// Must run before CreateToolkitToolbar, which hangs m_optionsMenu on its Options button, and
// before FillPaneMenu, which connects to m_paneMenu. Both members are null until then.
bool CMainFrame::CreateMenuBar()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));

    QMenu* toolkit = bar->addMenu(QStringLiteral("&Toolkit"));
    AddMenuItem(toolkit, ID_MENU_PING, QStringLiteral("&Ping"));
    AddMenuItem(toolkit, ID_MENU_LOOKUP, QStringLiteral("&Lookup"));
    AddMenuItem(toolkit, ID_MENU_TRACE, QStringLiteral("&Trace"));
    toolkit->addSeparator();
    AddMenuItem(toolkit, ID_MENU_SEQSCAN, QStringLiteral("SeqScan"));
    AddMenuItem(toolkit, ID_MENU_LISTSCAN, QStringLiteral("L&istScan"));
    toolkit->addSeparator();
    // The same command also stands in the Options menu and in the dock context menu. They are
    // three elements of one id, so one rule keeps them alike.
    AddMenuItem(toolkit, ID_SHOW_ALL_OPTIONS, QStringLiteral("S&how All options"));
    toolkit->addSeparator();
    AddMenuItem(toolkit, ID_MENU_ISPINGER, QStringLiteral("ISPi&nger"));
    toolkit->addSeparator();
    AddMenuItem(toolkit, ID_MENU_SYSTEM_TRAY, QStringLiteral("System Tra&y"));
    toolkit->addSeparator();
    AddMenuItem(toolkit, ID_APP_EXIT, QStringLiteral("E&xit"));

    QMenu* log = bar->addMenu(QStringLiteral("&Log"));
    AddMenuItem(log, ID_MENU_LOGGING, QStringLiteral("Start &Logging"));
    log->addSeparator();
    AddMenuItem(log, ID_MENU_SHOW_LOG, QStringLiteral("&Show Log"));
    AddMenuItem(log, ID_MENU_CLEAR_LOG, QStringLiteral("&Clear Log"));
    log->addSeparator();
    AddMenuItem(log, ID_SAVE_RESULTS_AS, QStringLiteral("Save &Results As..."));
    AddMenuItem(log, ID_SAVE_HISTORY_AS, QStringLiteral("Save &History As..."));

    m_optionsMenu = bar->addMenu(QStringLiteral("&Options"));
    AddMenuItem(m_optionsMenu, ID_SHOW_ALL_OPTIONS, QStringLiteral("S&how All Options"));
    m_optionsMenu->addSeparator();
    AddMenuItem(m_optionsMenu, ID_OPTIONS_PING, QStringLiteral("Ping/TraceRoute"));
    AddMenuItem(m_optionsMenu, ID_OPTIONS_LOG, QStringLiteral("Log"));
    AddMenuItem(m_optionsMenu, ID_OPTIONS_SEQSCAN, QStringLiteral("SeqScan"));
    AddMenuItem(m_optionsMenu, ID_OPTIONS_LISTSCAN, QStringLiteral("ListScan"));
    AddMenuItem(m_optionsMenu, ID_OPTIONS_ISPINGER, QStringLiteral("ISPinger"));
    AddMenuItem(m_optionsMenu, ID_OPTIONS_OTHER, QStringLiteral("Other"));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    // Left empty here: its entries depend on the toolbars and docks, and FillPaneMenu lists them
    // anew at each opening.
    m_paneMenu = view->addMenu(QStringLiteral("&Toolbars and Docking Windows"));
    // The tick comes from isHidden, not isVisible. While the whole window is hidden, as in the
    // tray, isVisible would be false for a status bar that is switched on.
    AddMenuItem(view, ID_VIEW_STATUS_BAR, QStringLiteral("&Status Bar"));
    QMenu* looks = view->addMenu(QStringLiteral("&Application Look"));
    AddMenuItem(looks, ID_VIEW_APPLOOK_WIN_2000, QStringLiteral("Windows &2000"));
    AddMenuItem(looks, ID_VIEW_APPLOOK_OFF_XP, QStringLiteral("Office &XP"));
    AddMenuItem(looks, ID_VIEW_APPLOOK_WIN_XP, QStringLiteral("&Windows XP"));
    AddMenuItem(looks, ID_VIEW_APPLOOK_OFF_2003, QStringLiteral("Office 200&3"));
    AddMenuItem(looks, ID_VIEW_APPLOOK_VS_2005, QStringLiteral("Visual Studio.NET 200&5"));
    QMenu* office2007 = looks->addMenu(QStringLiteral("Office 200&7"));
    AddMenuItem(office2007, ID_VIEW_APPLOOK_OFF_2007_BLUE, QStringLiteral("&Blue Style"));
    AddMenuItem(office2007, ID_VIEW_APPLOOK_OFF_2007_BLACK, QStringLiteral("B&lack Style"));
    AddMenuItem(office2007, ID_VIEW_APPLOOK_OFF_2007_SILVER, QStringLiteral("&Silver Style"));
    AddMenuItem(office2007, ID_VIEW_APPLOOK_OFF_2007_AQUA, QStringLiteral("&Aqua Style"));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    AddMenuItem(help, ID_HELP_FINDER, QStringLiteral("&Help Topics"));
    help->addSeparator();
    AddMenuItem(help, ID_APP_ABOUT, QStringLiteral("&About Korvex..."));
    AddMenuItem(help, ID_WINSOCK_INFO, QStringLiteral("About Your &Winsock"));
    help->addSeparator();
    AddMenuItem(help, ID_HOMEPAGE, QStringLiteral("&Ostrel Homepage"));
    AddMenuItem(help, ID_EMAIL_MAKER, QStringLiteral("&E-mail Ostrel Software"));
    help->addSeparator();
    AddMenuItem(help, ID_RESET_GUI, QStringLiteral("Reset &GUI"));

    // Menu items show their current state whenever their menu opens.
    const QList<QMenu*> menus = bar->findChildren<QMenu*>();
    for (QMenu* menu : menus)
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { m_commands.UpdateElements(menu->actions()); });

    // A child of the window, not of the menu bar, so the search above does not reach it. It gets
    // its own connection in FillDockContextMenu, which also passes the owner.
    m_dockContextMenu = new QMenu(this);
    m_dockContextMenu->setObjectName(QStringLiteral("DockContextMenu"));
    FillDockContextMenu();
    return true;
}

// Many entries repeat commands of the menu bar under the same ids but as elements of their own.
// This lets ShowDockContextMenu hide one here without touching its twin in the menu bar.
void CMainFrame::FillDockContextMenu()
{
    QMenu* m = m_dockContextMenu;
    AddMenuItem(m, ID_EDIT_CLEAR_ALL, QStringLiteral("Clea&r All Text"));
    m->addSeparator();
    AddMenuItem(m, ID_EDIT_COPY, QStringLiteral("Cop&y"));
    AddMenuItem(m, ID_EDIT_CUT, QStringLiteral("&Cut"));
    AddMenuItem(m, ID_EDIT_SELECT_ALL, QStringLiteral("&Select All"));
    m->addSeparator();
    AddMenuItem(m, ID_EDIT_UNDO, QStringLiteral("&Undo"));
    m->addSeparator();
    AddMenuItem(m, ID_MENU_PING, QStringLiteral("&Ping"));
    AddMenuItem(m, ID_MENU_LOOKUP, QStringLiteral("&Lookup"));
    AddMenuItem(m, ID_MENU_TRACE, QStringLiteral("&Trace"));
    m->addSeparator();
    AddMenuItem(m, ID_MENU_SEQSCAN, QStringLiteral("SeqScan"));
    AddMenuItem(m, ID_MENU_LISTSCAN, QStringLiteral("ListScan"));
    m->addSeparator();
    AddMenuItem(m, ID_MENU_LOGGING, QStringLiteral("Start Logg&ing"));
    AddMenuItem(m, ID_MENU_SHOW_LOG, QStringLiteral("Show Lo&g"));
    AddMenuItem(m, ID_MENU_CLEAR_LOG, QStringLiteral("Cle&ar Log"));
    AddMenuItem(m, ID_SAVE_RESULTS_AS, QStringLiteral("Sa&ve Results As..."));
    m->addSeparator();
    AddMenuItem(m, ID_SHOW_ALL_OPTIONS, QStringLiteral("S&how All Options"));
    m->addSeparator();
    AddMenuItem(m, ID_MENU_ADD_PROFILE, QStringLiteral("Add Pro&file"));
    m->addSeparator();
    AddMenuItem(m, ID_MENU_ISPINGER, QStringLiteral("Start ISPi&nger"));
    m->addSeparator();
    AddMenuItem(m, ID_HELP_FINDER, QStringLiteral("Help T&opics"));
    m->addSeparator();
    AddMenuItem(m, ID_APP_EXIT, QStringLiteral("&Exit"));
    // The owner is read when the menu opens, not when this is connected, since one menu serves all
    // the panes. The member is a QPointer, so a pane that has been destroyed reads as null.
    connect(m, &QMenu::aboutToShow, this, [this, m] { m_commands.UpdateElements(m->actions(), m_contextOwner); });
}

// Visibility is set in both directions at every call, because the previous pane may have hidden
// the items. The test for membership matters: Elements(ID_SAVE_RESULTS_AS) also returns the Log
// menu's item, which must stay visible when a pane without editing opens this menu.
void CMainFrame::ShowDockContextMenu(QWidget* owner, const QPoint& globalPos, bool withEditItems)
{
    // The menu folds the separators that hiding leaves side by side. Saving the
    // results belongs with the Results text, as the editing items do.
    for (int id : {ID_EDIT_CLEAR_ALL, ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_SELECT_ALL, ID_EDIT_UNDO, ID_SAVE_RESULTS_AS})
        for (QAction* item : m_commands.Elements(id))
            if (m_dockContextMenu->actions().contains(item))
                item->setVisible(withEditItems);
    // Has to be set before exec, which emits aboutToShow and so runs the update that reads it.
    m_contextOwner = owner;
    // Editing commands go by the keyboard focus, so the pane under the menu takes it first;
    // otherwise they would act on whatever had the focus before.
    if (owner)
        owner->setFocus(Qt::PopupFocusReason);
    // Blocks until the menu closes, and the chosen command is triggered before it returns. The
    // owner is therefore still set while that command starts and is cleared only afterwards.
    m_dockContextMenu->exec(globalPos);
    m_contextOwner = nullptr;
}

// Called once; the connection it makes does the filling. Toolbars and docks are listed at each
// opening, so the menu follows what exists at that moment.
void CMainFrame::FillPaneMenu()
{
    connect(m_paneMenu, &QMenu::aboutToShow, this, [this] {
        // clear() deletes the actions the menu itself owns, here the separators. The toggle
        // actions belong to their toolbars and docks and survive, so they can be added again.
        m_paneMenu->clear();
        for (CKvoMFCToolBar* bar : Toolbars())
            m_paneMenu->addAction(bar->toggleViewAction());
        m_paneMenu->addSeparator();
        for (QDockWidget* dock : Docks())
            m_paneMenu->addAction(dock->toggleViewAction());
        m_paneMenu->addSeparator();
        // Adds whatever elements carry this id. A second element created for it elsewhere would
        // turn up in this menu as well.
        m_paneMenu->addActions(m_commands.Elements(ID_VIEW_CUSTOMIZE));
    });
    // "Customize..." is an element of the command table like any other;
    // the window owns it, since the menu is emptied each time it opens.
    QAction* customize = m_commands.CreateElement(ID_VIEW_CUSTOMIZE, LoadString(kStrCustomize),
                                                  CCommandTable::MenuItem, this);
    m_paneMenu->addAction(customize);
}

// Returns bool to fit RunStep, which takes the building steps in this form. This step has no
// failure of its own to report.
bool CMainFrame::CreateToolkitToolbar()
{
    m_toolkitBar = new CKvoMFCToolBar(LoadString(kStrToolkitToolbar), QStringLiteral("ToolkitToolbar"), this);
    AddButton(m_toolkitBar, ID_PING);
    AddButton(m_toolkitBar, ID_LOOKUP);
    AddButton(m_toolkitBar, ID_TRACE);
    m_toolkitBar->addSeparator();
    QAction* options = AddButton(m_toolkitBar, ID_OPTIONS_BUTTON, QStringLiteral("      Options      "));
    // With a menu attached and MenuButtonPopup set, the button is split: its main part runs
    // ID_OPTIONS_BUTTON and shows or hides all panes, its arrow opens the Options menu for a
    // single one.
    options->setMenu(m_optionsMenu);
    // The tool button exists only once the action is on the bar, which AddButton has seen to. The
    // cast gives null if the bar represents the action by another kind of widget, and the popup
    // mode is then left alone.
    if (auto* button = qobject_cast<QToolButton*>(m_toolkitBar->widgetForAction(options)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    m_toolkitBar->addSeparator();
    AddButton(m_toolkitBar, ID_APP_EXIT, QStringLiteral("           Exit            "));
    return true;
}

bool CMainFrame::CreateScanToolbar()
{
    m_scanBar = new CKvoMFCToolBar(LoadString(kStrSeqScanToolbar), QStringLiteral("ScanToolbar"), this);
    AddButton(m_scanBar, ID_SEQSCAN);
    m_scanBar->addSeparator();
    AddButton(m_scanBar, ID_LISTSCAN);
    m_scanBar->addSeparator();
    AddButton(m_scanBar, ID_ISPINGER);
    m_scanBar->addSeparator();
    AddButton(m_scanBar, ID_SYSTEM_TRAY, QStringLiteral("      System Tray      "));
    return true;
}

bool CMainFrame::CreateHostsToolbar()
{
    m_hostsBar = new CKvoMFCToolBar(LoadString(kStrHostsToolbar), QStringLiteral("HostsToolbar"), this);
    // The id is put on the action that addWidget returns, not on the label: a toolbar arranges,
    // shows and hides an embedded widget through that action.
    auto addLabel = [this](int id, const QString& text) {
        auto* label = new QLabel(text, m_hostsBar);
        label->setObjectName(QStringLiteral("Label%1").arg(id));
        label->setContentsMargins(4, 0, 4, 0);
        m_hostsBar->addWidget(label)->setProperty("korvexControlId", id);
    };
    addLabel(ID_PROFILE_NAME_LABEL, QStringLiteral("Profile Name:"));
    m_profileNameBox = new CMFCFriendlyTBEditBoxButton(ID_PROFILE_NAME_BOX, 175, m_hostsBar);
    m_profileNameBox->setObjectName(QStringLiteral("ProfileNameBox"));
    // The cast makes the property a plain int, the same type the labels store, so readers can
    // treat all four controls alike.
    m_hostsBar->addWidget(m_profileNameBox)->setProperty("korvexControlId", int(ID_PROFILE_NAME_BOX));
    addLabel(ID_HOST_LABEL, QStringLiteral("Host:"));
    m_hostBox = new CMFCFriendlyTBComboBoxButton(ID_HOST_BOX, 250, m_hostsBar);
    m_hostBox->setObjectName(QStringLiteral("HostBox"));
    m_hostsBar->addWidget(m_hostBox)->setProperty("korvexControlId", int(ID_HOST_BOX));
    AddButton(m_hostsBar, ID_ADD_PROFILE, QStringLiteral("      Add Profile      "));
    return true;
}

bool CMainFrame::CreateLogToolbar()
{
    m_logBar = new CKvoMFCToolBar(LoadString(kStrLogToolbar), QStringLiteral("LogToolbar"), this);
    // The same text as the update rule gives while logging is off, padding included, so the first
    // update does not change the button.
    AddButton(m_logBar, ID_START_LOGGING, QStringLiteral("      Start Logging       "));
    AddButton(m_logBar, ID_SHOW_LOG, QStringLiteral("      Show Log      "));
    AddButton(m_logBar, ID_CLEAR_LOG, QStringLiteral("      Clear Log       "));
    return true;
}

bool CMainFrame::CreateStatusBar()
{
    m_statusBar = new CMFCFriendlyStatusbar(this);
    // The order of the entries is the order of the panes. For the two size panes, sample texts are
    // made by the same SizeText functions that format the real values, so a change of format
    // carries over to the samples.
    m_statusBar->SetIndicators({
        {ID_PANE_STATUS, 200, true},
        {ID_PANE_ISPINGER, 200, false},
        {ID_PANE_ISPINGER_FLASH, 34, false},
        // Five-digit byte counts are the size panes' longest texts.
        {ID_PANE_RESULTS_SIZE, 115, false,
         {ResultsSink::SizeText(99999), ResultsSink::SizeText(99.99e6)}},
        {ID_PANE_LOGGING, 34, false},
        {ID_PANE_LOG_SIZE, 115, false, {LogFile::SizeText(99999), LogFile::SizeText(99.99e6)}},
    });
    m_statusBar->EnablePaneDoubleClick(true);
    m_statusBar->SetPaneTextColor(ID_PANE_ISPINGER_FLASH, Qt::white);
    // Pane ids double as command ids, so a double-click can be executed directly: on the log size
    // pane it clears the log. The ISPinger's pane is the exception, as it opens the outages in the
    // Latency pane instead of running a command.
    connect(m_statusBar, &CMFCFriendlyStatusbar::paneDoubleClicked, this, [this](int id) {
        if (id == ID_PANE_ISPINGER)
            ShowISPingerOutages();
        else
            m_commands.Execute(id);
    });
    setStatusBar(m_statusBar);
    // Comes after SetIndicators, since the panes must exist before their contents can be set.
    RefreshStatusPanes();
    return true;
}

void CMainFrame::ShowAboutBox()
{
    // The dialog lives on the stack and exec returns when it is closed. Events are served
    // meanwhile, so the window's timers and runs go on behind it.
    CHTMLAboutDialog about(this);
    about.exec();
}

void CMainFrame::ShowCustomizeDialog()
{
    // Takes the window itself, not just a parent pointer, so it can reach the window's public
    // interface, such as Commands(), Toolbars() and Accelerators().
    CCustomizeDialog dialog(*this);
    dialog.exec();
}
