// The ISPinger's alert rules driven by scripts of finished requests on a fake clock.
#include "scans/ISPingerAlertRules.h"

#include "output/ResultsSink.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The times in the expected result lines count from here: 4 s on the fake clock reads 15:00:04.
const QDateTime kWallStart(QDate(2026, 12, 15), QTime(15, 0, 0));

// One counter drives both clocks, so elapsed and wall time can't drift apart. The functions from
// Clock() hold a pointer to this object: it has to outlive the rules and stay where it is.
class FakeClock {
public:
    int64_t ms = 0;
    ISPingerAlertClock Clock()
    {
        return {[this] { return ms; }, [this] { return kWallStart.addMSecs(ms); }};
    }
};

// Capitals mark a change of state and the closing, small letters the reminders. The switch has no
// default, so a compiler that warns about unhandled values points to a kind added later.
char Letter(ISPingerAlert::Kind kind)
{
    switch (kind) {
    case ISPingerAlert::Kind::Down: return 'D';
    case ISPingerAlert::Kind::DownReminder: return 'd';
    case ISPingerAlert::Kind::Up: return 'U';
    case ISPingerAlert::Kind::Degraded: return 'G';
    case ISPingerAlert::Kind::DegradedReminder: return 'g';
    case ISPingerAlert::Kind::Normal: return 'N';
    case ISPingerAlert::Kind::Closed: return 'C';
    }
    return '?';
}

// Request 8, a recovery, notice 1 updated in place: "8:U1r". Whatever is neither new nor a
// replacement is written as a close.
std::string Describe(int request, const ISPingerAlert& alert)
{
    const char action = alert.notice == ISPingerAlert::Notice::New       ? 'n'
                        : alert.notice == ISPingerAlert::Notice::Replace ? 'r'
                                                                         : 'c';
    return std::to_string(request) + ":" + Letter(alert.kind) + std::to_string(alert.noticeNumber) + action;
}

// Runs a script: "." answered in 10 ms, "s" answered in 500 ms, "x" unanswered; each
// request is sent at an interval tick and finished by the next ("~" is a minute
// without requests). Answers the alerts as
// "<request>:<kind><notice><n(ew)|r(eplace)|c(lose)>".
struct AlertScript {
    FakeClock clock;
    // Needs the clock above it to be constructed first, and keeps pointing into it, so a script
    // object must not be copied or moved.
    ISPingerAlertRules rules{clock.Clock()};
    std::vector<ISPingerAlert> alerts;
    // Runs on over several calls of Play(), as do the alerts: after "xxx" the next script starts
    // with request 4.
    int requests = 0;
    // Both the time that a request takes on the clock and the interval that the rules are told.
    int64_t stepMs;

    explicit AlertScript(const ISPingerAlertOptions& options, int64_t intervalMs = 1000) : stepMs(intervalMs)
    {
        rules.Begin(QStringLiteral("gw.example"), options, intervalMs);
    }

    std::string Play(const std::string& script)
    {
        std::string out;
        for (const char c : script) {
            // Moves the clock without a request, so the minute does not show in the request
            // numbers.
            if (c == '~') {
                clock.ms += 60 * 1000;
                continue;
            }
            // OnRequest() is called with the clock at the finish, one step after this send time.
            // The length of an outage depends on both.
            const int64_t sent = clock.ms;
            clock.ms += stepMs;
            ++requests;
            const std::optional<int> rtt = c == 'x' ? std::nullopt : std::optional<int>(c == 's' ? 500 : 10);
            for (const ISPingerAlert& alert : rules.OnRequest(sent, rtt)) {
                out += (out.empty() ? "" : " ") + Describe(requests, alert);
                alerts.push_back(alert);
            }
        }
        return out;
    }
};

std::string Repeat(const std::string& part, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// Starts from the defaults, so a case names just the settings in which it differs.
ISPingerAlertOptions With(std::function<void(ISPingerAlertOptions&)> change)
{
    ISPingerAlertOptions options;
    change(options);
    return options;
}

} // namespace

// By default the third miss in a row is an outage and the second answer in a row its end. In
// "...xxx.." the misses are requests 4 to 6, hence "6:D1n", and the answers 7 and 8, hence
// "8:U1r". The number after the letter is the notice: it stays while alerts update the same one
// and rises for a new one.
TEST(ISPingerAlertRules, Scripts)
{
    const ISPingerAlertOptions defaults;
    // Loss is switched off and the limit set at 200 ms, so "s" with 500 ms lies above it and "."
    // with 10 ms below.
    const auto latencyOnly = With([](auto& o) { o.m_lossPercent = 0; o.m_latencyMs = 200; });
    const struct {
        const char* name;
        ISPingerAlertOptions options;
        std::string script;
        // Sets the scale for the time rules. At 60000 a request takes a minute, so a reminder
        // every 30 minutes falls 30 requests after the last one: 3, 33, 63. At 1000 the same
        // script would end before the first reminder.
        int64_t stepMs;
        // Ten requests of the pattern "x.." hold three or four misses, 30 or 40 percent. One
        // notice for the whole run shows that this swing does not switch the state back and forth.
        // After a recovery the count begins anew: up at request 5, degraded at 5 + 12 = 17.
        std::string alerts;
    } cases[] = {
        {"two misses in a row are no outage", defaults, "..xx..........xx......", 1000, ""},
        {"down after three, up after two", defaults, "...xxx..", 1000, "6:D1n 8:U1r"},
        {"a miss among the answers starts the recovery over", defaults, ".xxx.x..", 1000, "4:D1n 8:U1r"},
        {"one and one", With([](auto& o) { o.m_downAfter = 1; o.m_upAfter = 1; }), "x.x.", 1000,
         "1:D1n 2:U1r 3:D1r 4:U1r"},
        {"flapping keeps one notice", defaults, "xxx..xxx..xxx..", 10000,
         "3:D1n 5:U1r 8:D1r 10:U1r 13:D1r 15:U1r"},
        {"down again after five quiet minutes is a new notice", defaults, "xxx..~~~~~xxx..", 1000,
         "3:D1n 5:U1r 8:D2n 10:U2r"},
        {"reminders replace the notice", defaults, Repeat("x", 70), 60000, "3:D1n 33:d1r 63:d1r"},
        {"no reminders at Renotify 0", With([](auto& o) { o.m_renotify = 0; }), Repeat("x", 70), 60000, "3:D1n"},
        {"no alerts when disabled", With([](auto& o) { o.m_enabled = false; }), "xxx.." + Repeat("x.", 10), 1000,
         ""},
        {"degraded by loss, back to normal with the margin", defaults, Repeat("x.", 6) + Repeat(".", 12), 1000,
         "12:G1n 23:N1r"},
        {"a line at the edge gives one notice", defaults, Repeat("x..", 30), 1000, "12:G1n"},
        {"degraded reminders", defaults, Repeat("x..", 30), 60000, "12:G1n 42:g1r 72:g1r"},
        {"degraded by p95, back to normal below 0.8 of it", latencyOnly, Repeat("s", 12) + Repeat(".", 14), 1000,
         "12:G1n 26:N1r"},
        {"loss is not judged with LossPercent 0", latencyOnly, Repeat("x.", 20), 1000, ""},
        {"thresholds at 0 are off", With([](auto& o) { o.m_lossPercent = 0; }), Repeat("x.", 20) + Repeat("s", 20),
         1000, ""},
        {"an outage ends a degradation and the window starts afresh", defaults,
         Repeat("x.", 6) + "xxx" + Repeat(".", 20), 1000, "12:G1n 15:D1r 17:U1r"},
        {"degraded soon after a recovery updates its notice", defaults, "xxx.." + Repeat("x.", 6), 1000,
         "3:D1n 5:U1r 17:G1r"},
    };
    for (const auto& c : cases) {
        // A new run for a case, so requests and notices count from 1 and no state is carried over.
        AlertScript run(c.options, c.stepMs);
        EXPECT_EQ(run.Play(c.script), c.alerts) << c.name;
    }
}

TEST(ISPingerAlertRules, TextsAndLines)
{
    AlertScript run(ISPingerAlertOptions{});
    // Begins again under a name with braces, a backslash and a letter outside ASCII, which the
    // result lines must escape and the notices must show unchanged.
    run.rules.Begin(QStringLiteral("gw{1}\\é"), ISPingerAlertOptions{});
    // Outage from the send of the first miss (t = 1 s) to the first answer of the
    // recovery (t = 136 s).
    run.Play(".xxx");
    run.Play(std::string(131, 'x'));
    run.Play("..");
    run.Play(Repeat("x.", 6));
    run.Play(Repeat(".", 12));
    // Request n finishes at second n. Down is seen at 4 s and up at 137 s, the outage lasting 136
    // - 1 = 135 s. The degradation comes at 137 + 12 = 149 s, or 15:02:29, and the return to
    // normal at 160 s, or 15:02:40. The outage is too short for a reminder, so there are four
    // alerts.
    ASSERT_EQ(run.alerts.size(), 4u);
    // The name as RTF: braces and the backslash get a backslash, and é becomes its code 233 with
    // "?" for readers that don't know Unicode escapes.
    const QString server = QStringLiteral("gw\\{1\\}\\\\\\u233?");

    const ISPingerAlert& down = run.alerts[0];
    EXPECT_EQ(down.urgency, ISPingerAlert::kCritical);
    EXPECT_EQ(down.summary, QStringLiteral("gw{1}\\é is not answering"));
    EXPECT_EQ(down.body, "No answer to 3 requests in a row.");
    // One closing brace more than the line opens, the same form as the fragments of the string
    // table; it ends the group begun by the sink.
    EXPECT_EQ(down.resultLine, "{ISPinger alert: " + server +
                                   " is not answering (3 requests in a row) - Dec 15, 2026  15:00:04} \\par }");
    EXPECT_EQ(down.resultStyle, ResultStyle::Red);

    const ISPingerAlert& up = run.alerts[1];
    EXPECT_EQ(up.summary, QStringLiteral("gw{1}\\é answers again"));
    EXPECT_EQ(up.body, "It was down for 2 min 15 s.");
    EXPECT_EQ(up.resultLine,
              "{ISPinger alert: " + server + " answers again after 2 min 15 s - Dec 15, 2026  15:02:17} \\par }");
    EXPECT_EQ(up.resultStyle, ResultStyle::Blue);

    const ISPingerAlert& degraded = run.alerts[2];
    EXPECT_EQ(degraded.urgency, ISPingerAlert::kNormal);
    // Misses and answers alternate, so five of ten are lost. The p95 counts the answers alone, all
    // of 10 ms.
    EXPECT_EQ(degraded.body, "Loss 50%, p95 10 ms over the last 10 requests.");
    EXPECT_EQ(degraded.resultLine, "{ISPinger alert: " + server +
                                       " loss 50%, p95 10 ms over the last 10 requests - Dec 15, 2026  15:02:29} \\par }");
    EXPECT_EQ(degraded.resultStyle, ResultStyle::Red);

    const ISPingerAlert& normal = run.alerts[3];
    EXPECT_EQ(normal.summary, QStringLiteral("gw{1}\\é is back to normal"));
    EXPECT_EQ(normal.resultLine,
              "{ISPinger alert: " + server + " is back to normal - Dec 15, 2026  15:02:40} \\par }");
    EXPECT_EQ(normal.resultStyle, ResultStyle::Blue);
}

TEST(ISPingerAlertRules, OneUnansweredRequestIsSaidInTheSingular)
{
    AlertScript run(With([](auto& o) { o.m_downAfter = 1; }));
    EXPECT_EQ(run.Play("x"), "1:D1n");
    EXPECT_EQ(run.alerts[0].body, "No answer to 1 request.");
    EXPECT_TRUE(run.alerts[0].resultLine.startsWith("{ISPinger alert: gw.example is not answering (1 request unanswered) - "))
        << run.alerts[0].resultLine.toStdString();
    // Holds the text of the present problem for as long as it lasts; after the two answers below
    // it is empty again.
    EXPECT_EQ(run.rules.ProblemText(), "gw.example is not answering");
    run.Play("..");
    EXPECT_EQ(run.rules.ProblemText(), "");
}

TEST(ISPingerAlertRules, FlappingCountsTheOutagesOfTheLastFiveMinutes)
{
    AlertScript run(ISPingerAlertOptions{}, 10000);
    run.Play("xxx..xxx..xxx..");
    QStringList bodies;
    for (const ISPingerAlert& alert : run.alerts)
        bodies << alert.body;
    // At 10 s a request, the first outage runs from the send at 0 s to the answer finished at 40
    // s. The second starts at 50 s and ends at 90 s, again 40 s. All three begin within five
    // minutes, so the later ones are counted as 2nd and 3rd.
    EXPECT_EQ(bodies, QStringList({"No answer to 3 requests in a row.", "It was down for 40 s.",
                                   "Down again, 2nd outage in 5 min.", "It was down for 40 s.",
                                   "Down again, 3rd outage in 5 min.", "It was down for 40 s."}));
    for (const ISPingerAlert& alert : run.alerts)
        EXPECT_FALSE(alert.resultLine.isEmpty()) << "down and recovery are never held back";
}

// After "xxx" and the reset, "xx.xxx" is requests 4 to 9. If the old misses still counted, an
// outage would come before request 9; instead it takes the three new ones, 7 to 9, and opens
// notice 2.
TEST(ISPingerAlertRules, ResetClosesTheOpenNoticeAndStartsAfresh)
{
    AlertScript run(ISPingerAlertOptions{});
    EXPECT_EQ(run.Play("xxx"), "3:D1n");
    const std::vector<ISPingerAlert> closed = run.rules.Reset();
    ASSERT_EQ(closed.size(), 1u);
    // The close belongs to no request, so 0 stands in its place.
    EXPECT_EQ(Describe(0, closed[0]), "0:C1c");
    EXPECT_TRUE(closed[0].resultLine.isEmpty());
    EXPECT_EQ(run.rules.CurrentState(), ISPingerAlertRules::State::Normal);
    EXPECT_TRUE(run.rules.Reset().empty()) << "nothing left to close";

    // The misses before the reset count no more; a new outage is a new notice.
    EXPECT_EQ(run.Play("xx.xxx"), "9:D2n");
    // A new server: the notice of the old one goes.
    const std::vector<ISPingerAlert> begun = run.rules.Begin(QStringLiteral("other"), ISPingerAlertOptions{});
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(Describe(0, begun[0]), "0:C2c");
    // These answers belong to the new server. Two in a row would end an outage, but the outage was
    // the old server's, so no recovery may be reported.
    EXPECT_EQ(run.Play(".."), "");
    EXPECT_EQ(run.rules.CurrentState(), ISPingerAlertRules::State::Normal);
}

// The monitor's own schedule on the fake clock: a tick every interval, the first at
// once; a tick that finds a request waiting sends none. The line answers a request
// sent while it is up in 10 ms; one sent while it is down times out after 2000 ms.
// A request that times out just as a tick comes finishes before that tick or after
// it, as the two threads fall.
struct LineRun {
    int64_t intervalMs = 1000;
    // Matters when a timeout and a tick fall on the same millisecond. At a 1 s interval a miss
    // sent at 0 ends at 2000. Finished before that tick, the next request goes out at 2 s;
    // finished after it, the tick is lost and the next goes out at 3 s. A dead line is thus asked
    // every 2 s or every 3 s.
    bool finishedBeforeTick = true;
    ISPingerAlertOptions options;

    int sent = 0;
    int answered = 0;
    std::vector<ISPingerAlert> alerts;

    // Alerts as "<second of the clock>:<kind>".
    std::string Play(int64_t lengthMs, const std::function<bool(int64_t ms)>& up)
    {
        FakeClock clock;
        ISPingerAlertRules rules(clock.Clock());
        rules.Begin(QStringLiteral("gw.example"), options, intervalMs);
        std::string out;
        std::optional<int64_t> sentAt;
        bool waitingAnswered = false;
        // Needs a request to be out, as it reads sentAt, and clears it at the end so that a tick
        // can send again. The clock is set to the finish first, because the rules read it during
        // OnRequest().
        auto finish = [&](int64_t at) {
            clock.ms = at;
            const std::optional<int> rtt = waitingAnswered ? std::optional<int>(10) : std::nullopt;
            for (const ISPingerAlert& alert : rules.OnRequest(*sentAt, rtt)) {
                out += (out.empty() ? "" : " ") + std::to_string(at / 1000) + ":" + Letter(alert.kind);
                alerts.push_back(alert);
            }
            sentAt.reset();
        };
        for (int64_t tick = 0; tick < lengthMs; tick += intervalMs) {
            if (sentAt) {
                const int64_t done = *sentAt + (waitingAnswered ? 10 : 2000);
                if (done < tick || (done == tick && finishedBeforeTick))
                    finish(done);
            }
            // Still waiting, so this tick is skipped and not made up for later.
            if (sentAt)
                continue;
            clock.ms = tick;
            sentAt = tick;
            // Whether the line is up is decided at the send; a change while the request is out has
            // no effect on it.
            waitingAnswered = up(tick);
            ++sent;
            answered += waitingAnswered;
        }
        // The last request would otherwise be left out of the judgement, since no tick follows
        // that could finish it.
        if (sentAt)
            finish(*sentAt + (waitingAnswered ? 10 : 2000));
        return out;
    }
    // The latest alert of that kind, or null. It points into alerts, so another Play() may leave
    // it dangling.
    const ISPingerAlert* Last(ISPingerAlert::Kind kind) const
    {
        for (auto it = alerts.rbegin(); it != alerts.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
};

TEST(ISPingerAlertRules, OnTheMonitorsSchedule)
{
    const auto downOnly = With([](auto& o) { o.m_downAfter = 1; });
    // Dead for 3 s, then alive for 3 s, over and over.
    const auto halfDead = [](int64_t ms) { return ms / 3000 % 2 == 1; };
    // Down from the first time up to, but not including, the second. With a send every second,
    // 10500 to 11500 hits just the one at 11 s.
    const auto dropped = [](int64_t from, int64_t to) { return [=](int64_t ms) { return ms < from || ms >= to; }; };
    const struct {
        const char* name;
        ISPingerAlertOptions options;
        int64_t intervalMs;
        int64_t lengthMs;
        std::function<bool(int64_t)> up;
        // The 12 s drop, timeouts first: misses sent at 11, 13 and 15 s, the third ending at 17,
        // hence "17:D". Ticks first: sent at 11, 14 and 17, ending at 19. Both ways the answers
        // sent at 23 and 24 s end it, "24:U". The line dead half the time loses at most two
        // requests in a row, short of an outage, so the loss has to reveal it.
        std::string alerts[2];   // a timeout finished before the tick, after it
    } cases[] = {
        {"a line dead half the time is degraded", {}, 1000, 60000, halfDead, {"11:G", "14:G"}},
        {"so it is at a 2 s interval", {}, 2000, 60000, halfDead, {"22:G", "34:G"}},
        {"one lost request is no alert", {}, 1000, 30000, dropped(10500, 11500), {"", ""}},
        {"a 12 s drop is one outage", {}, 1000, 40000, dropped(10500, 22500), {"17:D 24:U", "19:D 24:U"}},
        {"a 3 s drop at DownAfter 1", downOnly, 1000, 30000, dropped(10500, 13500), {"13:D 16:U", "13:D 15:U"}},
        {"a steady line", {}, 1000, 60000, [](int64_t) { return true; }, {"", ""}},
    };
    for (const auto& c : cases) {
        for (const bool before : {true, false}) {
            LineRun run;
            run.options = c.options;
            run.intervalMs = c.intervalMs;
            run.finishedBeforeTick = before;
            EXPECT_EQ(run.Play(c.lengthMs, c.up), c.alerts[before ? 0 : 1])
                << c.name << (before ? "" : ", timeouts after the tick") << " - " << run.answered << " of "
                << run.sent << " answered";
        }
    }
}

TEST(ISPingerAlertRules, AnOutageLastsFromTheSendOfItsFirstUnansweredRequest)
{
    // Seen only at its sends, a drop may seem up to an interval longer or shorter.
    const struct {
        int64_t from, to;
        ISPingerAlertOptions options;
        // For the 3 s drop the first miss goes out at 11 s. With timeouts first, another is lost
        // at 13 s and the answer sent at 15 ends the outage: 4 s. With ticks first, the request at
        // 14 s is already answered: 3 s.
        const char* length[2];   // a timeout finished before the tick, after it
    } cases[] = {
        {10500, 22500, {}, {"It was down for 12 s.", "It was down for 12 s."}},
        {10500, 13500, With([](auto& o) { o.m_downAfter = 1; }), {"It was down for 4 s.", "It was down for 3 s."}},
    };
    for (const auto& c : cases) {
        for (const bool before : {true, false}) {
            LineRun run;
            run.options = c.options;
            run.finishedBeforeTick = before;
            run.Play(40000, [&](int64_t ms) { return ms < c.from || ms >= c.to; });
            // Checked for null before use, since a run without a recovery has no such alert.
            const ISPingerAlert* up = run.Last(ISPingerAlert::Kind::Up);
            ASSERT_NE(up, nullptr) << c.length[0];
            EXPECT_EQ(up->body, c.length[before ? 0 : 1]) << (before ? "" : "timeouts after the tick");
        }
    }
}

TEST(ISPingerAlertRules, DurationText)
{
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {{0, "0 s"},         {999, "1 s"},       {14000, "14 s"},   {120000, "2 min"},
                 {134000, "2 min 14 s"}, {3600000, "1 h"}, {3661000, "1 h 1 min 1 s"}, {-5, "0 s"},
                 {499, "0 s"},   {11990, "12 s"},     {59500, "1 min"}};
    // Rounds to whole seconds before splitting into units: 59500 ms is 60 s and so "1 min", not
    // "60 s". Units that are zero are left out unless nothing else remains, and a negative length
    // reads "0 s".
    for (const auto& c : cases)
        EXPECT_EQ(ISPingerAlertRules::DurationText(c.ms), c.text) << c.ms;
}

TEST(ISPingerAlertRules, RoundTripsUnderTenMsKeepTwoDecimals)
{
    const struct {
        double ms;
        const char* text;
    } cases[] = {{0.08, "0.08"}, {0.004, "0.00"}, {9.994, "9.99"}, {10, "10"}, {120.4, "120"}, {0, "0.00"}};
    // The switch is at 10: 9.994 gives "9.99", while 120.4 gives "120". Two decimals keep a fast
    // local line from reading as 0 ms, though 0.004 still does.
    for (const auto& c : cases)
        EXPECT_EQ(ISPingerAlertRules::MsText(c.ms), c.text) << c.ms;
}

// Loss is taken over all requests kept, the p95 over the answered ones by nearest rank. Twenty
// answers: 0.95 * 20 = 19, the 19th smallest. Ten answers: 9.5 goes up to 10, the largest. Without
// answers there is no p95, and without requests the loss is 0.
TEST(RecentRequests, LossAndExactP95)
{
    const struct {
        std::size_t capacity;
        std::vector<std::optional<double>> requests;
        double loss;
        std::optional<double> p95;
    } cases[] = {
        {10, {}, 0.0, std::nullopt},
        {10, {std::nullopt, std::nullopt}, 100.0, std::nullopt},
        {10, {7}, 0.0, 7},
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.0, 10},
        {20, {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0.0, 19},
        {4, {std::nullopt, 900, 5, std::nullopt, 3, 4}, 25.0, 5},   // the oldest two fell out
        {10, {0.08, 0.081, 0.079}, 0.0, 0.081},                       // exact below a millisecond
    };
    for (const auto& c : cases) {
        // With a capacity of 4, six requests leave 5, a miss, 3 and 4: one of four lost is 25
        // percent, and the p95 of the three answers is 5. The 900 ms that fell out must not count
        // any more.
        RecentRequests recent(c.capacity);
        for (const auto& r : c.requests)
            recent.Add(r);
        EXPECT_EQ(recent.LossPercent(), c.loss);
        EXPECT_EQ(recent.P95(), c.p95);
        // Full once as many requests were added as fit, whether answered or not, and still full
        // when older ones drop out.
        EXPECT_EQ(recent.Full(), c.requests.size() >= c.capacity);
    }
}
