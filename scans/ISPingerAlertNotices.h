#pragma once
// The ISPinger's alerts on the desktop: keeps the id the notification service gave
// the rules' open notice, so that an update replaces it and a close removes it.
#include "platform/DesktopNotifier.h"
#include "scans/ISPingerAlertRules.h"

class ISPingerAlertNotices {
public:
    explicit ISPingerAlertNotices(DesktopNotifier& notifier) : m_notifier(notifier) {}

    // Shows, updates or closes the notice the alert names. False when no
    // notification service took it: the caller falls back to the tray balloon.
    bool Deliver(const ISPingerAlert& alert);

private:
    DesktopNotifier& m_notifier;
    int m_number = 0;    // the rules' number of the notice on the desktop
    uint32_t m_id = 0;   // and the service's id of it
};
