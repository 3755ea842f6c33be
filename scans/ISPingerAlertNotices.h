#pragma once
// The ISPinger's alerts on the desktop: keeps the id the notification service gave
// the rules' open notice, so that an update replaces it and a close removes it.
// One call at a time, in the rules' order: an update waits for the id of the
// notice it replaces. Nothing waits on the bus; answers come through the event loop.
#include "platform/DesktopNotifier.h"
#include "scans/ISPingerAlertRules.h"

#include <deque>
#include <functional>

class ISPingerAlertNotices {
public:
    // Gets each alert no notification service took (never a Close), for a fallback.
    using Undelivered = std::function<void(const ISPingerAlert& alert)>;

    explicit ISPingerAlertNotices(Undelivered undelivered = {}, DesktopNotifier::Bus bus = &DesktopNotifier::SessionBus)
        : m_undelivered(std::move(undelivered)), m_notifier(std::move(bus))
    {
    }

    // Shows, updates or closes the notice the alert names.
    void Deliver(const ISPingerAlert& alert);
    // Every alert given has had its answer.
    bool Idle() const { return !m_calling && m_waiting.empty(); }

    DesktopNotifier& Notifier() { return m_notifier; }

private:
    void Next();

    Undelivered m_undelivered;
    std::deque<ISPingerAlert> m_waiting;
    bool m_calling = false;
    int m_number = 0;    // the rules' number of the notice on the desktop
    uint32_t m_id = 0;   // and the service's id of it
    // Last: its pending answers go before the state they would change.
    DesktopNotifier m_notifier;
};
