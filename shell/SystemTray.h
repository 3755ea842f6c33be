#pragma once
// The main window's place in the desktop's notification area: the icon with its
// tip and its menu (restore, start or stop the ISPinger, exit), and the window's
// way there and back.
#include "scans/IISPingerWindow.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

class CCommandTable;
class QMenu;
class QWidget;

class SystemTray : public QObject {
    Q_OBJECT
public:
    // The longest tip the notification area shows, in UTF-16 units.
    static constexpr int kTipLimit = 127;

    SystemTray(QWidget& window, CCommandTable& commands, QObject* parent = nullptr);
    ~SystemTray() override;

    // Whether the desktop has a notification area now. Nothing announces one coming
    // or going: ask at the moment of going there.
    static bool Available();
    // The text cut to kTipLimit units, at the last character boundary that fits.
    static QString CutTip(const QString& text);

    // Shows the icon with the program's picture and the tip, and hides the window.
    // The caller has made sure that the tray is available.
    void GoToTray(const QString& tip);
    // Shows the window as it was (maximised stays maximised) and removes the icon.
    void RestoreFromTray();
    void RemoveIcon();
    bool InTray() const { return m_inTray; }
    // While the ISPinger's server is down or degraded its picture stands in for
    // the monitor's two, so that the state shows at a glance.
    enum class Alert { None, Degraded, Down };
    void UpdateTrayIcon(IISPingerWindow::TrayImage image, const QString& tip, Alert alert = Alert::None);

    QSystemTrayIcon& Icon() { return m_icon; }
    QMenu* Menu() const { return m_menu.get(); }
    // Which picture the icon shows.
    IISPingerWindow::TrayImage Image() const { return m_image; }
    Alert ShownAlert() const { return m_alert; }

private:
    QWidget& m_window;
    QSystemTrayIcon m_icon;
    std::unique_ptr<QMenu> m_menu;   // menu 13000
    QIcon m_programIcon;
    QIcon m_activityIcon;
    QIcon m_degradedIcon;
    QIcon m_downIcon;
    IISPingerWindow::TrayImage m_image = IISPingerWindow::kTrayProgramIcon;
    Alert m_alert = Alert::None;
    bool m_inTray = false;
    bool m_wasMaximised = false;
    // While in the tray: a tray host that goes away takes the icon with it, and the
    // window must not stay hidden with no way back.
    QTimer m_trayWatch;
};
