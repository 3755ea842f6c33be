/*
 * Passes the alerts to the notification service one step at a time, through a queue that Next
 * drains. Each answer clears m_calling and calls Next again, so a step starts only when the one
 * before it is settled. An alert names its notice by the rules' number, and m_number and m_id tie
 * that number to the service's id.
 */
#include "scans/ISPingerAlertNotices.h"

#include <algorithm>

void ISPingerAlertNotices::Deliver(const ISPingerAlert& alert)
{
    // Closing, the program shows nothing new; the Results line has the alert.
    if (m_atExit && alert.notice != ISPingerAlert::Notice::Close)
        return;
    // Queued even when nothing is in progress, so that Next is the one place that starts calls.
    m_waiting.push_back(alert);
    if (!m_calling)
        Next();
}

void ISPingerAlertNotices::CloseAll()
{
    m_waiting.push_back(std::nullopt);
    if (!m_calling)
        Next();
}

void ISPingerAlertNotices::CloseAllAtExit()
{
    // Alerts still waiting would only be closed again.
    std::erase_if(m_waiting, [](const std::optional<ISPingerAlert>& step) {
        return step && step->notice != ISPingerAlert::Notice::Close;
    });
    m_atExit = true;
    // The wait is measured from here, so steps queued earlier use up part of it.
    m_exitDeadline = QDeadlineTimer(kCloseWaitMs);
    CloseAll();
}

void ISPingerAlertNotices::Shown(uint32_t id)
{
    // Removing the id first moves a replaced notice to the newest end without a duplicate; a
    // seventeenth id then pushes out the oldest.
    std::erase(m_shownIds, id);
    m_shownIds.push_back(id);
    if (m_shownIds.size() > kKeptIds)
        m_shownIds.erase(m_shownIds.begin());
}

void ISPingerAlertNotices::Next()
{
    while (!m_waiting.empty()) {
        const std::optional<ISPingerAlert> step = m_waiting.front();
        m_waiting.pop_front();
        if (!step) {
            const std::vector<uint32_t> ids = std::exchange(m_shownIds, {});
            m_number = 0;
            m_id = 0;
            if (ids.empty())
                continue;
            m_calling = true;
            // Set to the full count before the first Close: with three ids the answers count down
            // 2, 1, 0, and only the last goes on with the queue. A failed close counts too.
            m_closesOut = int(ids.size());
            for (const uint32_t id : ids)
                m_notifier.Close(id, [this](bool) {
                    if (--m_closesOut > 0)
                        return;
                    m_calling = false;
                    Next();
                });
            return;
        }
        const ISPingerAlert& alert = *step;
        const bool known = m_id != 0 && alert.noticeNumber == m_number;
        if (alert.notice == ISPingerAlert::Notice::Close) {
            // A notice that was never shown, or has given way to a newer number, has nothing to
            // close.
            if (!known)
                continue;
            const uint32_t id = m_id;
            std::erase(m_shownIds, id);
            m_number = 0;
            m_id = 0;
            m_calling = true;
            m_notifier.Close(id, [this](bool) {
                m_calling = false;
                Next();
            });
            return;
        }
        DesktopNotifier::Notice notice;
        notice.summary = alert.summary;
        notice.body = alert.body;
        notice.urgency = alert.urgency;
        // An update whose notice has no known id goes out as a new notice.
        notice.replaces = alert.notice == ISPingerAlert::Notice::Replace && known ? m_id : 0;
        m_calling = true;
        m_notifier.Notify(notice, [this, alert, replaced = notice.replaces](uint32_t id) {
            m_calling = false;
            // A new id for an update: the old notice was gone already.
            if (id != 0 && replaced != 0 && id != replaced)
                std::erase(m_shownIds, replaced);
            // An id of 0 means the notice was not taken. The old number and id then stay, so a
            // later update still aims at the notice last shown.
            if (id != 0) {
                m_number = alert.noticeNumber;
                m_id = id;
                Shown(id);
            } else if (m_undelivered) {
                m_undelivered(alert);
            }
            Next();
        });
        return;
    }
}
