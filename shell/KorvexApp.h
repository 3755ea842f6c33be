#pragma once
// The application object: sets up the settings root, builds and shows the main
// window (or sends it to the tray), restores the last host and starts the ISPinger
// when the options say so.
#include <memory>

class SettingsStore;
class CMainFrame;

class CKorvexApp {
public:
    CKorvexApp();
    ~CKorvexApp();

    // The organisation, name and version every part of the program reports.
    static void SetIdentity();
    // False when the program must end at once.
    bool InitInstance();
    CMainFrame* MainWindow() const { return m_mainFrame.get(); }

private:
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<CMainFrame> m_mainFrame;
};
