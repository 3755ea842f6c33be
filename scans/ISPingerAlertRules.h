#pragma once
// When the ISPinger's server goes bad, and when it is good again: the alert rules,
// fed with every finished request of the monitor and a clock, answering with the
// alerts to give. No timers and no threads of its own; the UI thread drives it.
//
// - Down after DownAfter unanswered requests in a row; up again after UpAfter
//   answered ones in a row. The outage lasts from the send of its first unanswered
//   request to the first answer of the run that ends it.
// - Degraded when the last Window requests (a full window) show loss >= LossPercent
//   or p95 >= LatencyMs, for 3 requests in a row; normal again only with a margin
//   (loss <= LossPercent / 3 and p95 < 0.8 x LatencyMs) for 5 in a row. A threshold
//   of 0 is off. An outage starts the window afresh: its losses are the outage's.
//   An unanswered request counts once for every interval it kept the line without
//   an answer: the monitor sends no other request while one waits, so a line that
//   is dead half the time would otherwise show as one loss per outage.
// - One desktop notice at a time: while a problem lasts, reminders every Renotify
//   minutes (0: none) replace it; an outage that begins within 5 minutes of a
//   recovery replaces it too and counts the outages of the last 5 minutes, so a
//   flapping line keeps one notice. Down and recovery are never held back.
#include "output/ResultStyle.h"
#include "settings/ISPingerAlertOptions.h"
#include "scans/RecentRequests.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The clock of the rules: a monotonic one for lengths, the wall clock for the lines.
struct ISPingerAlertClock {
    std::function<int64_t()> elapsedMs;
    std::function<QDateTime()> now;

    static ISPingerAlertClock System();
};

struct ISPingerAlert {
    enum class Kind { Down, DownReminder, Up, Degraded, DegradedReminder, Normal, Closed };
    // What becomes of the desktop notice: a new one, an update of notice
    // `notice` (given by an earlier New), or its removal.
    enum class Notice { New, Replace, Close };
    // The freedesktop urgency levels.
    enum Urgency : uint8_t { kLow = 0, kNormal = 1, kCritical = 2 };

    Kind kind = Kind::Down;
    Notice notice = Notice::New;
    int noticeNumber = 0;  // the rules' own number of the notice, from 1
    Urgency urgency = kNormal;
    QString summary;       // plain text
    QString body;          // plain text
    // The line for Results and the log, and its style code (ResultStyle): red for
    // a problem, blue when it is over, never left to the line before; the line is
    // empty for reminders and for Closed.
    QString resultLine;
    ResultStyle resultStyle = ResultStyle::Unchanged;
};

class ISPingerAlertRules {
public:
    enum class State { Normal, Down, Degraded };

    static constexpr int kDegradedAfter = 3;   // bad evaluations in a row
    static constexpr int kNormalAfter = 5;     // good evaluations in a row
    static constexpr int64_t kFlapMs = 5 * 60 * 1000;

    explicit ISPingerAlertRules(ISPingerAlertClock clock = ISPingerAlertClock::System());

    // A run of the monitor begins for the server (its text as typed) with these
    // values and the interval of its requests: the rules start afresh (and close a
    // notice still open).
    std::vector<ISPingerAlert> Begin(const QString& server, const ISPingerAlertOptions& options,
                                     int64_t intervalMs = 1000);
    // The monitor stops: the rules start afresh; a notice still open is closed.
    std::vector<ISPingerAlert> Reset();

    // One finished request, sent at sentMs (ElapsedMs() then): its round-trip time
    // in ms, or nullopt when unanswered.
    std::vector<ISPingerAlert> OnRequest(int64_t sentMs, std::optional<double> rttMs);
    // The rules' monotonic clock, for the send times.
    int64_t ElapsedMs() const { return m_clock.elapsedMs(); }

    State CurrentState() const { return m_state; }
    const ISPingerAlertOptions& Options() const { return m_options; }
    // While down or degraded, what is wrong ("gw is not answering"); else empty.
    QString ProblemText() const;

    // "2 min 14 s"
    static QString DurationText(int64_t ms);
    // A round trip in a notice: "0.08", "12".
    static QString MsText(double ms);

private:
    void Answered(double rttMs, std::vector<ISPingerAlert>& alerts);
    void Unanswered(int64_t sentMs, std::vector<ISPingerAlert>& alerts);
    void Evaluate(std::vector<ISPingerAlert>& alerts);
    void Remind(std::vector<ISPingerAlert>& alerts);
    bool Bad() const;
    bool ClearlyGood() const;
    ISPingerAlert Alert(ISPingerAlert::Kind kind, bool reuseNotice);
    QString WindowFigures(bool sentence = false) const;
    QString Line(const QString& what) const;

    ISPingerAlertClock m_clock;
    ISPingerAlertOptions m_options;
    QString m_server;
    int64_t m_intervalMs = 1000;
    RecentRequests m_recent;
    State m_state = State::Normal;
    int m_unansweredInRow = 0;
    int m_answeredInRow = 0;
    int m_evaluationsInRow = 0;      // toward Degraded, or back to Normal
    int64_t m_firstUnansweredMs = 0;  // the send of the current run's first unanswered request
    int64_t m_firstAnsweredMs = 0;    // of the current run of answered ones
    int64_t m_problemSinceMs = 0;
    int64_t m_lastNoticeMs = 0;
    int64_t m_lastRecoveryMs = 0;
    std::deque<int64_t> m_recoveries;  // of the last 5 minutes
    int m_notice = 0;                  // the open notice, 0 for none
    int m_lastNotice = 0;
};
