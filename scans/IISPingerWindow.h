#pragma once
// What the ISPinger needs of the main window beyond what every run needs
// (IRunWindow): its server box, its two status panes and the tray icon. Called on
// the UI thread only.
#include "settings/ISPingerAlertOptions.h"

#include <QString>

class IISPingerWindow {
public:
    // The tray icon's pictures: the program's, and the monitor's activity icon.
    enum TrayImage { kTrayProgramIcon = 128, kTrayActivityIcon = 347 };

    virtual ~IISPingerWindow() = default;

    // The server box (1070) of the ISPinger pane, read-only while the monitor runs.
    virtual void SetIspServerReadOnly(bool readOnly) = 0;
    // The monitor's line in status pane 901, also the tray tip.
    virtual void SetIspStatusText(const QString& text) = 0;
    virtual QString IspStatusText() const = 0;
    // The flash indicator: off, or lit for an answered or an unanswered request.
    enum class Flash { Off, Answered, Unanswered };
    virtual void SetIspFlash(Flash flash) = 0;
    // Whether the window sits in the tray, and the tray icon's picture and tip then.
    virtual bool InTray() const = 0;
    virtual void UpdateTrayIcon(TrayImage image, const QString& tip) = 0;
    // A balloon from the tray icon, for alerts no notification service took.
    virtual void ShowTrayBalloon(const QString& title, const QString& text, bool critical) = 0;
    // The alert values as stored now; read at each start of the monitor.
    virtual ISPingerAlertOptions IspAlertOptions() const = 0;
};
