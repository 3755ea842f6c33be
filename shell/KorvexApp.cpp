#include "shell/KorvexApp.h"

#include "resources/MakerInfo.h"
#include "resources/StringTable.h"
#include "settings/CHostViewPane.h"
#include "settings/SettingsStore.h"
#include "shell/MainFrame.h"
#include "shell/OptionPaneFactories.h"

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

    // A stored layout brings its own placement; the first start fills the screen.
    if (m_mainFrame->LayoutRestored())
        m_mainFrame->show();
    else
        m_mainFrame->showMaximized();

    m_mainFrame->setWindowTitle(MakerInfo::WindowTitle);
    m_mainFrame->RestoreLastHost();
    return true;
}
