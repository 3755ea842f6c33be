/*
 * Moves the main window into the notification area and back, and keeps the icon's picture and tip
 * current while it is there. GoToTray() notes the window's state, shows the icon, hides the window
 * and starts a timer; RestoreFromTray() undoes this. Menu items, a click on the icon and the timer
 * all act through the command table, so a restore takes the same route whatever asked for it.
 */
#include "shell/SystemTray.h"

#include "probes/CommandIds.h"
#include "shell/CommandTable.h"

#include <QAction>
#include <QMenu>
#include <QTextBoundaryFinder>
#include <QWidget>

// The window and the command table are held by reference, also in the connected lambdas, so both
// must outlive this object.
SystemTray::SystemTray(QWidget& window, CCommandTable& commands, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_menu(std::make_unique<QMenu>()),
      m_programIcon(QStringLiteral(":/korvex/korvex.png")),
      m_activityIcon(QStringLiteral(":/korvex/ispinger.png")),
      m_degradedIcon(QStringLiteral(":/korvex/ispinger-degraded.png")),
      m_downIcon(QStringLiteral(":/korvex/ispinger-down.png"))
{
    m_icon.setIcon(m_programIcon);
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    auto add = [&](int id, const QString& caption) {
        m_menu->addAction(commands.CreateElement(id, caption, CCommandTable::MenuItem, m_menu.get()));
    };
    add(ID_TRAY_RESTORE, QStringLiteral("&Restore"));
    m_menu->addSeparator();
    add(ID_TRAY_ISPINGER, QStringLiteral("Start ISPi&nger"));
    m_menu->addSeparator();
    add(ID_TRAY_EXIT, QStringLiteral("&Exit"));
    // Its items are the main window's commands, with their captions of the moment.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this, &commands] { commands.UpdateElements(m_menu->actions()); });
    m_icon.setContextMenu(m_menu.get());
    // Half a second is the longest the window normally stays hidden after the notification area
    // has gone, before the restore command runs.
    m_trayWatch.setInterval(500);
    connect(&m_trayWatch, &QTimer::timeout, this, [this, &commands] {
        if (m_inTray && !Available())
            commands.Execute(ID_TRAY_RESTORE);
    });
    connect(&m_icon, &QSystemTrayIcon::activated, this, [&commands](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click; other activations, such as the one for the context menu,
        // don't restore the window.
        if (reason == QSystemTrayIcon::Trigger)
            commands.Execute(ID_TRAY_RESTORE);
    });
}

SystemTray::~SystemTray()
{
    // Members are destroyed in reverse order, m_menu before m_icon, so the icon must let go of the
    // menu first.
    m_icon.setContextMenu(nullptr);
}

bool SystemTray::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString SystemTray::CutTip(const QString& text)
{
    if (text.size() <= kTipLimit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // If a character takes units 126 and 127, counted from 0, position 127 falls inside it; the
    // finder steps back to 126 and the tip keeps 126 units, not half a character.
    finder.setPosition(kTipLimit);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, finder.position()));
}

void SystemTray::GoToTray(const QString& tip)
{
    // A minimised window remembers that it was maximised before; it still comes
    // back restored.
    m_wasMaximised = m_window.isMaximized() && !m_window.isMinimized();
    m_image = IISPingerWindow::kTrayProgramIcon;
    m_alert = Alert::None;
    m_icon.setIcon(m_programIcon);
    m_icon.setToolTip(CutTip(tip));
    // The icon appears before the window is hidden, so there is a way back at each moment.
    m_icon.show();
    m_inTray = true;
    m_window.hide();
    m_trayWatch.start();
}

void SystemTray::RestoreFromTray()
{
    if (m_wasMaximised)
        m_window.showMaximized();
    else
        m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
    RemoveIcon();
}

// Leaves the window as it is; a caller that wants it visible uses RestoreFromTray().
void SystemTray::RemoveIcon()
{
    m_trayWatch.stop();
    m_icon.hide();
    m_inTray = false;
}

// An alert outranks the activity picture, and Down has its own icon apart from Degraded. m_image
// still records the picture asked for while an alert covers it. The icon is changed but not shown,
// so a call outside the tray doesn't make it appear.
void SystemTray::UpdateTrayIcon(IISPingerWindow::TrayImage image, const QString& tip, Alert alert)
{
    m_image = image;
    m_alert = alert;
    m_icon.setIcon(alert == Alert::Down       ? m_downIcon
                   : alert == Alert::Degraded ? m_degradedIcon
                   : image == IISPingerWindow::kTrayActivityIcon ? m_activityIcon
                                                                 : m_programIcon);
    m_icon.setToolTip(CutTip(tip));
}
