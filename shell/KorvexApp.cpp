#include "shell/KorvexApp.h"

#include "resources/MakerInfo.h"
#include "resources/StringTable.h"
#include "shell/profiles/CHostViewPane.h"
#include "settings/SettingsStore.h"
#include "shell/MainFrame.h"
#include "probes/CommandIds.h"
#include "shell/OptionPaneFactories.h"
#include "shell/SystemTray.h"

#include <QApplication>
#include <QIcon>

CKorvexApp::CKorvexApp() = default;

CKorvexApp::~CKorvexApp() = default;

void CKorvexApp::SetIdentity()
{
    QCoreApplication::setOrganizationName(LoadString(kStrCompanyName));
    QCoreApplication::setApplicationName(MakerInfo::ProductName);
    QCoreApplication::setApplicationVersion(MakerInfo::ProductFileVersion);
}

bool CKorvexApp::InitInstance()
{
    InitKorvexResources();
    SetIdentity();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvex/korvex.png")));

    m_store = std::make_unique<SettingsStore>();
    CMainFrame::PaneFactories panes;
    AddOptionPaneFactories(panes);
    panes.profileManager = [](CMainFrame& frame) -> QWidget* { return new CHostViewPane(frame); };
    m_mainFrame = std::make_unique<CMainFrame>(*m_store, std::move(panes));
    if (!m_mainFrame->Create()) {
        m_mainFrame.reset();
        return false;
    }

    // The main window's close ends the program, nothing else: while it sits in the
    // tray, closing the last dialog on screen must not.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(m_mainFrame.get(), &CMainFrame::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // Started for the tray, the window is never shown; where there is no tray it
    // shows as usual, and going to the tray below tells the user why it stayed.
    const Options options = m_mainFrame->OptionState().Snapshot();
    const bool hidden = options.m_startTask && SystemTray::Available();
    // A stored layout brings its own placement; the first start fills the screen.
    if (!m_mainFrame->LayoutRestored())
        m_mainFrame->ArrangeDefaultSizesWhenSized();
    if (hidden) {
        if (!m_mainFrame->LayoutRestored())
            m_mainFrame->setWindowState(m_mainFrame->windowState() | Qt::WindowMaximized);
    } else if (m_mainFrame->LayoutRestored()) {
        m_mainFrame->show();
    } else {
        m_mainFrame->showMaximized();
    }

    m_mainFrame->setWindowTitle(MakerInfo::WindowTitle);
    m_mainFrame->RestoreLastHost();
    // Through its command, whose rule wants a server to ping.
    if (options.m_startIsp)
        m_mainFrame->Commands().Execute(ID_ISPINGER);
    if (options.m_startTask)
        m_mainFrame->GoToTray();
    return true;
}
