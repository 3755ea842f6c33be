#pragma once
// The ISPinger's alerts on the desktop: keeps the id the notification service gave
// the rules' open notice, so that an update replaces it and a close removes it.
// One call at a time, in the rules' order: an update waits for the id of the
// notice it replaces. Nothing waits on the bus; answers come through the event loop.
#include "platform/DesktopNotifier.h"
#include "scans/ISPingerAlertRules.h"

#include <QDeadlineTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class ISPingerAlertNotices {
public:
    // How long the program's close waits for its notices to go.
    static constexpr int kCloseWaitMs = 1000;
    // The notices of ours kept for a last close; older ones have long expired.
    static constexpr std::size_t kKeptIds = 16;

    // Gets each alert no notification service took (never a Close), for a fallback.
    using Undelivered = std::function<void(const ISPingerAlert& alert)>;

    explicit ISPingerAlertNotices(Undelivered undelivered = {}, DesktopNotifier::Bus bus = &DesktopNotifier::SessionBus)
        : m_undelivered(std::move(undelivered)), m_notifier(std::move(bus))
    {
    }

    // Shows, updates or closes the notice the alert names.
    void Deliver(const ISPingerAlert& alert);
    // Takes every notice of ours off the desktop, once the calls before it are done:
    // a critical one never expires by itself. At the program's close nothing is
    // shown after it.
    void CloseAll();
    void CloseAllAtExit();
    // Every alert given has had its answer.
    bool Idle() const { return !m_calling && m_waiting.empty(); }
    // The program's close waits for this, kCloseWaitMs at most.
    bool ClosingAtExit() const { return m_atExit && !Idle() && !m_exitDeadline.hasExpired(); }

    DesktopNotifier& Notifier() { return m_notifier; }

private:
    void Next();
    void Shown(uint32_t id);

    Undelivered m_undelivered;
    // An empty entry closes every notice of ours.
    std::deque<std::optional<ISPingerAlert>> m_waiting;
    bool m_calling = false;
    int m_closesOut = 0;
    bool m_atExit = false;
    QDeadlineTimer m_exitDeadline;
    int m_number = 0;    // the rules' number of the notice on the desktop
    uint32_t m_id = 0;   // and the service's id of it
    std::vector<uint32_t> m_shownIds;   // every notice of ours not closed yet, newest last
    // Last: its pending answers go before the state they would change.
    DesktopNotifier m_notifier;
};
