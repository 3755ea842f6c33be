#include "scans/ISPingerAlertNotices.h"

bool ISPingerAlertNotices::Deliver(const ISPingerAlert& alert)
{
    const bool known = m_id != 0 && alert.noticeNumber == m_number;
    if (alert.notice == ISPingerAlert::Notice::Close) {
        if (!known)
            return true;
        const uint32_t id = m_id;
        m_number = 0;
        m_id = 0;
        return m_notifier.Close(id);
    }
    DesktopNotifier::Notice notice;
    notice.summary = alert.summary;
    notice.body = alert.body;
    notice.urgency = alert.urgency;
    notice.replaces = alert.notice == ISPingerAlert::Notice::Replace && known ? m_id : 0;
    const uint32_t id = m_notifier.Notify(notice);
    if (id == 0)
        return false;
    m_number = alert.noticeNumber;
    m_id = id;
    return true;
}
