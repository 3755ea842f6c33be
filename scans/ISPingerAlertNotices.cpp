#include "scans/ISPingerAlertNotices.h"

void ISPingerAlertNotices::Deliver(const ISPingerAlert& alert)
{
    m_waiting.push_back(alert);
    if (!m_calling)
        Next();
}

void ISPingerAlertNotices::Next()
{
    while (!m_waiting.empty()) {
        const ISPingerAlert alert = m_waiting.front();
        m_waiting.pop_front();
        const bool known = m_id != 0 && alert.noticeNumber == m_number;
        if (alert.notice == ISPingerAlert::Notice::Close) {
            if (!known)
                continue;
            const uint32_t id = m_id;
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
        notice.replaces = alert.notice == ISPingerAlert::Notice::Replace && known ? m_id : 0;
        m_calling = true;
        m_notifier.Notify(notice, [this, alert](uint32_t id) {
            m_calling = false;
            if (id != 0) {
                m_number = alert.noticeNumber;
                m_id = id;
            } else if (m_undelivered) {
                m_undelivered(alert);
            }
            Next();
        });
        return;
    }
}
