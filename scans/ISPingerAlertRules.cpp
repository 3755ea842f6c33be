/*
 * Decides from the stream of finished requests when the server is down, degraded or normal, and
 * returns the alerts each change calls for. OnRequest first forgets old recoveries, then hands the
 * request to Answered or Unanswered, which count runs of equal results for outages and feed the
 * window that Evaluate judges for degradation. A reminder is considered only when the request
 * raised nothing else. Alert gives every alert its notice number and restarts the reminder
 * interval. Begin must come before the first request, since it sets the server, the options and
 * the window size.
 */
#include "scans/ISPingerAlertRules.h"

#include "output/ReportTime.h"
#include "output/ResultsSink.h"
#include "output/RtfEscape.h"

#include <algorithm>
#include <chrono>

namespace {

QString Ordinal(int n)
{
    // The last two digits settle the teens: 11 and 112 take "th", while 22 takes "nd" and 101
    // takes "st".
    const int tens = n % 100;
    const int ones = n % 10;
    const char* suffix = "th";
    if (tens < 11 || tens > 13)
        suffix = ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
    return QString::number(n) + QLatin1String(suffix);
}

} // namespace

ISPingerAlertClock ISPingerAlertClock::System()
{
    // The steady clock keeps outage lengths right when the wall clock is set; the second function
    // serves only the time printed in the lines.
    return {[] {
                return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
            },
            [] { return QDateTime::currentDateTime(); }};
}

ISPingerAlertRules::ISPingerAlertRules(ISPingerAlertClock clock) : m_clock(std::move(clock)) {}

// Zero parts are left out, but something is always shown: 134400 ms rounds to 134 s and gives "2
// min 14 s", 3600000 ms gives "1 h", and 400 ms or a negative length gives "0 s".
QString ISPingerAlertRules::DurationText(int64_t ms)
{
    // Measured lengths, to the nearest second.
    const int64_t seconds = ms > 0 ? (ms + 500) / 1000 : 0;
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 % 60;
    QStringList parts;
    if (hours > 0)
        parts << QString::number(hours) + QStringLiteral(" h");
    if (minutes > 0)
        parts << QString::number(minutes) + QStringLiteral(" min");
    if (seconds % 60 > 0 || parts.isEmpty())
        parts << QString::number(seconds % 60) + QStringLiteral(" s");
    return parts.join(QLatin1Char(' '));
}

std::vector<ISPingerAlert> ISPingerAlertRules::Begin(const QString& server, const ISPingerAlertOptions& options,
                                                     int64_t intervalMs)
{
    // Reset comes first, to close the notice of the previous run. The interval is kept at 1 or
    // more because Unanswered divides by it.
    std::vector<ISPingerAlert> alerts = Reset();
    m_server = server;
    m_intervalMs = std::max<int64_t>(1, intervalMs);
    m_options = options.Clamped();
    m_recent = RecentRequests(std::size_t(m_options.m_window));
    return alerts;
}

std::vector<ISPingerAlert> ISPingerAlertRules::Reset()
{
    std::vector<ISPingerAlert> alerts;
    if (m_notice != 0) {
        ISPingerAlert closed;
        closed.kind = ISPingerAlert::Kind::Closed;
        closed.notice = ISPingerAlert::Notice::Close;
        closed.noticeNumber = m_notice;
        alerts.push_back(closed);
    }
    // m_lastNotice is left alone, so notice numbers stay unique across runs and a late Close
    // cannot match a newer notice.
    m_recent.Clear();
    m_state = State::Normal;
    m_unansweredInRow = m_answeredInRow = m_evaluationsInRow = 0;
    m_recoveries.clear();
    m_notice = 0;
    return alerts;
}

std::vector<ISPingerAlert> ISPingerAlertRules::OnRequest(int64_t sentMs, std::optional<double> rttMs)
{
    std::vector<ISPingerAlert> alerts;
    // With alerts off, a request changes no counter and no state.
    if (!m_options.m_enabled)
        return alerts;
    const int64_t now = m_clock.elapsedMs();
    // Entries are in time order, so dropping from the front until one is younger than five minutes
    // is enough.
    while (!m_recoveries.empty() && now - m_recoveries.front() >= kFlapMs)
        m_recoveries.pop_front();
    // Past the flapping time the last notice is left to the desktop.
    if (m_state == State::Normal && m_notice != 0 && now - m_lastRecoveryMs >= kFlapMs)
        m_notice = 0;

    if (rttMs)
        Answered(*rttMs, alerts);
    else
        Unanswered(std::min(sentMs, now), alerts);
    if (alerts.empty())
        Remind(alerts);
    return alerts;
}

void ISPingerAlertRules::Unanswered(int64_t sentMs, std::vector<ISPingerAlert>& alerts)
{
    const int64_t now = m_clock.elapsedMs();
    m_answeredInRow = 0;
    // The outage will be dated from the send of this first request, even though it is declared
    // only some requests later.
    if (++m_unansweredInRow == 1)
        m_firstUnansweredMs = sentMs;
    if (m_state == State::Down)
        return;
    if (m_unansweredInRow < m_options.m_downAfter) {
        // The ticks it made the monitor skip were requests without an answer too.
        const int64_t intervals = std::clamp<int64_t>((now - sentMs) / m_intervalMs, 1, int64_t(m_recent.Capacity()));
        // A request sent at 0 and given up at 5000 ms, with a 1000 ms interval, adds five losses;
        // the count runs from 1 to the window's capacity. Each loss is evaluated, so one long wait
        // can supply all the bad evaluations needed. After an alert the remaining losses are still
        // recorded but no longer judged, so one request gives at most one alert.
        for (int64_t i = 0; i < intervals; ++i) {
            m_recent.Add(std::nullopt);
            if (alerts.empty())
                Evaluate(alerts);
        }
        return;
    }
    m_recoveries.push_back(now);  // stands for this outage in the count below
    const int outages = int(m_recoveries.size());
    m_recoveries.pop_back();
    const bool reuse = m_notice != 0;
    // The state must change before ProblemText is called, which words the summary from it. This
    // also takes over from Degraded, and the problem is then dated from the outage.
    m_state = State::Down;
    m_problemSinceMs = m_firstUnansweredMs;
    // After the outage the window has to fill again before the line can be judged degraded.
    m_recent.Clear();
    m_evaluationsInRow = 0;
    ISPingerAlert alert = Alert(ISPingerAlert::Kind::Down, reuse);
    alert.urgency = ISPingerAlert::kCritical;
    alert.summary = ProblemText();
    const bool one = m_unansweredInRow == 1;
    alert.body = outages > 1 ? QStringLiteral("Down again, ") + Ordinal(outages) + QStringLiteral(" outage in 5 min.")
                 : one       ? QStringLiteral("No answer to 1 request.")
                             : QStringLiteral("No answer to %1 requests in a row.").arg(m_unansweredInRow);
    alert.resultLine = Line(one ? QStringLiteral(" is not answering (1 request unanswered)")
                                : QStringLiteral(" is not answering (%1 requests in a row)").arg(m_unansweredInRow));
    alert.resultStyle = ResultStyle::Red;
    alerts.push_back(alert);
}

void ISPingerAlertRules::Answered(double rttMs, std::vector<ISPingerAlert>& alerts)
{
    const int64_t now = m_clock.elapsedMs();
    m_unansweredInRow = 0;
    // Answers during an outage stay out of the window; they only count toward its end.
    if (m_state != State::Down) {
        m_recent.Add(rttMs);
        Evaluate(alerts);
        return;
    }
    if (++m_answeredInRow == 1)
        m_firstAnsweredMs = now;
    if (m_answeredInRow < m_options.m_upAfter)
        return;
    // Measured to the first answer of the run, not to the one that confirms it: unanswered since
    // 10 s and answered from 70 s on reads "1 min", even if the third answer needed comes at 72 s.
    const QString length = DurationText(m_firstAnsweredMs - m_problemSinceMs);
    m_state = State::Normal;
    m_answeredInRow = 0;
    m_lastRecoveryMs = now;
    // Only the ends of outages are kept here. A return from Degraded sets m_lastRecoveryMs alone,
    // so it keeps the notice in use but does not count as an outage.
    m_recoveries.push_back(now);
    ISPingerAlert alert = Alert(ISPingerAlert::Kind::Up, true);
    alert.summary = m_server + QStringLiteral(" answers again");
    alert.body = QStringLiteral("It was down for ") + length + QStringLiteral(".");
    alert.resultLine = Line(QStringLiteral(" answers again after ") + length);
    alert.resultStyle = ResultStyle::Blue;
    alerts.push_back(alert);
}

bool ISPingerAlertRules::Bad() const
{
    const int64_t count = int64_t(m_recent.Count());
    const int64_t lost = int64_t(m_recent.Lost());
    const std::optional<double> p95 = m_recent.P95();
    // Multiplied out to avoid rounding: with a limit of 20% and 10 requests, 2 losses give 200 >=
    // 200 and are bad. Without an answered request there may be no p95, and then loss alone
    // decides.
    return (m_options.m_lossPercent > 0 && lost * 100 >= m_options.m_lossPercent * count) ||
           (m_options.m_latencyMs > 0 && p95 && *p95 >= m_options.m_latencyMs);
}

bool ISPingerAlertRules::ClearlyGood() const
{
    const int64_t count = int64_t(m_recent.Count());
    const int64_t lost = int64_t(m_recent.Lost());
    const std::optional<double> p95 = m_recent.P95();
    // The same limits with a margin, so that a value near the threshold does not flip the state:
    // 20% over 10 requests allows no loss at all (300 > 200 for one), and a 100 ms limit needs a
    // p95 under 80 ms.
    return (m_options.m_lossPercent == 0 || lost * 100 * 3 <= m_options.m_lossPercent * count) &&
           (m_options.m_latencyMs == 0 || !p95 || *p95 * 5 < double(m_options.m_latencyMs) * 4);
}

void ISPingerAlertRules::Evaluate(std::vector<ISPingerAlert>& alerts)
{
    if (!m_recent.Full())
        return;
    const bool degraded = m_state == State::Degraded;
    // One counter serves both directions, as only the change out of the present state is looked
    // for; a single contrary evaluation starts it again from 0.
    if (!(degraded ? ClearlyGood() : Bad())) {
        m_evaluationsInRow = 0;
        return;
    }
    if (++m_evaluationsInRow < (degraded ? kNormalAfter : kDegradedAfter))
        return;
    m_evaluationsInRow = 0;
    const int64_t now = m_clock.elapsedMs();
    if (degraded) {
        m_state = State::Normal;
        m_lastRecoveryMs = now;
        ISPingerAlert alert = Alert(ISPingerAlert::Kind::Normal, true);
        alert.summary = m_server + QStringLiteral(" is back to normal");
        alert.body = WindowFigures(true) + QStringLiteral(".");
        alert.resultLine = Line(QStringLiteral(" is back to normal"));
        alert.resultStyle = ResultStyle::Blue;
        alerts.push_back(alert);
        return;
    }
    const bool reuse = m_notice != 0;
    m_state = State::Degraded;
    m_problemSinceMs = now;
    ISPingerAlert alert = Alert(ISPingerAlert::Kind::Degraded, reuse);
    alert.summary = ProblemText();
    alert.body = WindowFigures(true) + QStringLiteral(".");
    alert.resultLine = Line(QStringLiteral(" ") + WindowFigures());
    alert.resultStyle = ResultStyle::Red;
    alerts.push_back(alert);
}

void ISPingerAlertRules::Remind(std::vector<ISPingerAlert>& alerts)
{
    const int64_t now = m_clock.elapsedMs();
    // Time counts from the last notice of any kind, so a Renotify of 10 means 600000 ms after it.
    // As this runs only when a request finishes, a reminder can come later than that.
    if (m_state == State::Normal || m_options.m_renotify == 0 ||
        now - m_lastNoticeMs < int64_t(m_options.m_renotify) * 60 * 1000)
        return;
    const QString length = DurationText(now - m_problemSinceMs);
    const bool down = m_state == State::Down;
    ISPingerAlert alert = Alert(down ? ISPingerAlert::Kind::DownReminder : ISPingerAlert::Kind::DegradedReminder, true);
    alert.summary = ProblemText();
    if (down) {
        alert.urgency = ISPingerAlert::kCritical;
        alert.body = QStringLiteral("Not answering for ") + length + QStringLiteral(".");
    } else {
        alert.body = QStringLiteral("Degraded for ") + length + QStringLiteral(": ") + WindowFigures() +
                     QStringLiteral(".");
    }
    alerts.push_back(alert);
}

QString ISPingerAlertRules::ProblemText() const
{
    switch (m_state) {
    case State::Down:
        return m_server + QStringLiteral(" is not answering");
    case State::Degraded:
        return m_server + QStringLiteral(" is degraded");
    case State::Normal:
        break;
    }
    return QString();
}

ISPingerAlert ISPingerAlertRules::Alert(ISPingerAlert::Kind kind, bool reuseNotice)
{
    ISPingerAlert alert;
    alert.kind = kind;
    if (reuseNotice && m_notice != 0) {
        alert.notice = ISPingerAlert::Notice::Replace;
    } else {
        alert.notice = ISPingerAlert::Notice::New;
        // Counting up before use keeps 0 free to mean that no notice is open.
        m_notice = ++m_lastNotice;
    }
    alert.noticeNumber = m_notice;
    m_lastNoticeMs = m_clock.elapsedMs();
    return alert;
}

// Two decimals under 10 ms, so that a fast line does not read "0 ms".
QString ISPingerAlertRules::MsText(double ms)
{
    return QString::number(ms, 'f', ms < 10 ? 2 : 0);
}

// "loss 40%, p95 120 ms over the last 10 requests"
QString ISPingerAlertRules::WindowFigures(bool sentence) const
{
    const std::optional<double> p95 = m_recent.P95();
    const int64_t count = int64_t(m_recent.Count());
    // Whole percent, rounded down: 1 lost of 3 reads 33%. An empty window gives 0 instead of a
    // division by zero.
    const int64_t loss = count > 0 ? int64_t(m_recent.Lost()) * 100 / count : 0;
    return (sentence ? QStringLiteral("Loss") : QStringLiteral("loss")) +
           QStringLiteral(" %1%, p95 %2 ms over the last %3 requests")
        .arg(loss)
        .arg(p95 ? MsText(*p95) : QStringLiteral("-"))
        .arg(count);
}

QString ISPingerAlertRules::Line(const QString& what) const
{
    // Only the server's text is escaped, since it is typed by the user and goes into RTF here; the
    // notices carry it plain.
    return QStringLiteral("{ISPinger alert: ") + RtfEscape(m_server) + what + QStringLiteral(" - ") +
           ReportTimeText(m_clock.now()) + QStringLiteral("} \\par }");
}
