// The ISPinger's alerts in the real main window, its requests scripted on
// loopback: the alert lines in Results and the log, and the status words (the
// tray tip is the same text).
#include "ISPingerFrameTest.h"

#include "shell/KvoISPingerAlertsDialog.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Each prefix stops where the text starts to vary. kDownLine includes the count of 3, so it
// matches only runs that keep the default number of losses; the dialog test, which lowers it to 2,
// spells out its own line.
const QString kLoopback = "127.0.0.1";
const QString kDownLine = "{ISPinger alert: 127.0.0.1 is not answering (3 requests in a row) - ";
const QString kUpLine = "{ISPinger alert: 127.0.0.1 answers again after ";
const QString kLossLine = "{ISPinger alert: 127.0.0.1 loss ";
const QString kNormalLine = "{ISPinger alert: 127.0.0.1 is back to normal - ";

// Drives the monitor one scripted request at a time, so a test decides after exactly which answer
// the alert state is looked at.
class ISPingerAlertsTest : public ISPingerFrameTest {
protected:
    // Ready on loopback with ticks left to the test; the first Play starts.
    void Start(const ISPingerAlertOptions& options)
    {
        // Saved before the first Play, because the monitor reads the alert values when it starts.
        // The 999-second interval keeps its own timer from adding requests, and the mark comes
        // last so that counts cover this run only.
        Alerts(options);
        Scripted();
        Server(kLoopback);
        Interval(999);
        MarkNow();
    }
    // Plays c until the status changes, at most `most` requests; the count played.
    int PlayUntilStatusChanges(char c, int most)
    {
        // Only the first three words count: "ISPinger: Active -" against "ISPinger: Active,
        // degraded". A new percentage alone, which follows almost every request, is therefore no
        // change.
        const QString before = Status().section(' ', 0, 2);
        for (int i = 1; i <= most; ++i) {
            Play(std::string(1, c));
            if (Status().section(' ', 0, 2) != before)
                return i;
        }
        // No change within the limit; callers check for a result above 0.
        return -1;
    }
};

TEST_F(ISPingerAlertsTest, DownAndBackGiveOneLineEachAndTheStatusSaysDown)
{
    // Both passes share one window, so the disabled one goes first: it leaves the bus unreached,
    // as the enabled pass expects before its first alert.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        ISPingerAlertOptions options;
        options.m_enabled = enabled;
        // Makes the next Play start the monitor through the button; otherwise the second pass
        // would send ticks to a stopped one.
        m_played = 0;
        const int paneWidth = frame->StatusBar()->Pane(ID_PANE_ISPINGER)->width();
        Start(options);
        Play(".xx");
        EXPECT_EQ(Status(), "ISPinger: Active - 33% ping success.") << "two in a row are not yet down";
        EXPECT_FALSE(isp().AlertNotices().Notifier().BusReached()) << "no alert yet: no bus";
        // The third loss in a row, the default limit: 1 of 4 answered gives 25%.
        Play("x");
        EXPECT_EQ(isp().AlertNotices().Notifier().BusReached(), enabled) << "the first notice reaches for it";
        EXPECT_EQ(Status(), enabled ? "ISPinger: Active, down - 25% ping success."
                                    : "ISPinger: Active - 25% ping success.");
        EXPECT_EQ(frame->IspStatusText(), Status()) << "the tray tip";
        CStatusPane* pane = frame->StatusBar()->Pane(ID_PANE_ISPINGER);
        EXPECT_EQ(pane->toolTip(), Status()) << "the whole line, which the pane may cut";
        EXPECT_EQ(pane->width(), paneWidth) << "its width stays";
        EXPECT_EQ(isp().AlertState(),
                  enabled ? ISPingerAlertRules::State::Down : ISPingerAlertRules::State::Normal);
        Play("xx.");
        EXPECT_EQ(Count(kUpLine), 0) << "one answer is not yet up again";
        // The second answer in a row ends the outage. By now 3 of 8 are answered, and 37.5 is cut
        // to 37, not rounded.
        Play(".");
        EXPECT_EQ(Status(), "ISPinger: Active - 37% ping success.");
        // A second outage in the same run, hence two down lines but one up line. The run stops
        // while down, with 3 of 11 answered: 27%.
        Play("xxx");
        Toggle();
        EXPECT_EQ(Count(kDownLine), enabled ? 2 : 0) << Written().toStdString();
        EXPECT_EQ(Count(kUpLine), enabled ? 1 : 0);
        EXPECT_EQ(Count("ISPinger alert"), enabled ? 3 : 0);
        if (enabled) {
            EXPECT_LT(At(kDownLine), At(kUpLine));
            EXPECT_EQ(FormatOf("127.0.0.1 is not answering").color, qRgb(255, 0, 0)) << "the failure style";
            EXPECT_EQ(FormatOf("127.0.0.1 answers again").color, qRgb(0, 0, 255)) << "never the red of the line before";
        }
        EXPECT_TRUE(Written().endsWith(StopLine(27, kLoopback))) << "the stop line stays the last";

        // A new run starts the rules afresh: its first loss is no outage.
        MarkNow();
        // The run before ended down in the enabled pass, so a state carried over would show in
        // this status.
        m_played = 0;
        Play("x.");
        EXPECT_EQ(Status(), "ISPinger: Active - 50% ping success.");
        EXPECT_EQ(Count("ISPinger alert"), 0);
        Toggle();
    }
}

TEST_F(ISPingerAlertsTest, LossOverTheWindowIsDegradedUntilClearlyGood)
{
    ISPingerAlertOptions options;
    options.m_downAfter = 100;   // the losses never make an outage here
    Start(options);
    Play("x");
    // With the first "x", this alternates losses and answers, so ten requests in a row always hold
    // five losses: the 50% over 10 in the alert line.
    const int untilDegraded = [&] {
        for (int i = 1; i <= 30; ++i) {
            Play(i % 2 ? "." : "x");
            if (isp().AlertState() != ISPingerAlertRules::State::Normal)
                return i;
        }
        return -1;
    }();
    ASSERT_GT(untilDegraded, 0) << "50% loss stays under the threshold";
    EXPECT_TRUE(Status().startsWith("ISPinger: Active, degraded - ")) << Status().toStdString();
    EXPECT_EQ(frame->IspStatusText(), Status());
    EXPECT_EQ(Count(kLossLine), 1);
    EXPECT_EQ(FormatOf("127.0.0.1 loss").color, qRgb(255, 0, 0));
    // A loopback answer takes microseconds: its p95 keeps two decimals.
    EXPECT_TRUE(Written().contains(QRegularExpression(QRegularExpression::escape(Piece(kLossLine + "50%, p95 0."))
                                                      + "\\d\\d" + QRegularExpression::escape(" ms over the last 10 requests - "))))
        << Written().toStdString();

    Play(".x.x.x");
    EXPECT_EQ(Count(kLossLine), 1) << "one line while it lasts";
    // Ten answers push every loss out of a ten-request window, so 30 leaves ample room.
    EXPECT_GT(PlayUntilStatusChanges('.', 30), 0) << "answers bring it back";
    EXPECT_TRUE(Status().startsWith("ISPinger: Active - ")) << Status().toStdString();
    EXPECT_EQ(Count(kNormalLine), 1);
    EXPECT_EQ(FormatOf("127.0.0.1 is back to normal").color, qRgb(0, 0, 255));
    EXPECT_EQ(isp().AlertState(), ISPingerAlertRules::State::Normal);
    Toggle();
}

TEST_F(ISPingerAlertsTest, TheAlertsDialogSavesItsValuesForTheNextStart)
{
    ASSERT_NE(pane().AlertsButton(), nullptr);
    EXPECT_FALSE(pane().AlertsButton()->toolTip().isEmpty());
    {
        CKvoISPingerAlertsDialog dialog(frame->Store(), frame);
        EXPECT_FALSE(dialog.EnabledBox()->isChecked()) << "as stored";
        EXPECT_FALSE(dialog.EnabledBox()->toolTip().isEmpty());
        for (const char* name : {"DownAfter", "UpAfter", "Window", "LossPercent", "LatencyMs", "Renotify"}) {
            // Stops the test here, since the next line dereferences the box.
            ASSERT_NE(dialog.Box(name), nullptr) << name;
            EXPECT_FALSE(dialog.Box(name)->toolTip().isEmpty()) << name;
        }
        EXPECT_EQ(dialog.Box("Window")->minimum(), ISPingerAlertOptions::kWindow.minimum);
        EXPECT_EQ(dialog.Box("LatencyMs")->maximum(), ISPingerAlertOptions::kLatencyMs.maximum);
        dialog.EnabledBox()->setChecked(true);
        dialog.Box("DownAfter")->setValue(2);
        dialog.Box("LatencyMs")->setValue(150);
        dialog.accept();
    }
    // All else stays at the defaults, so the comparison also covers the boxes left alone. Enabled
    // had to be ticked because SetUp stored it as off.
    ISPingerAlertOptions expected;
    expected.m_downAfter = 2;
    expected.m_latencyMs = 150;
    EXPECT_EQ(LoadISPingerAlertOptions(frame->Store()), expected);

    // Set up by hand, because Start would save its own options over those from the dialog.
    Scripted();
    Server(kLoopback);
    Interval(999);
    MarkNow();
    // Two losses are enough only if the start read the saved 2; the default 3 would give no line.
    Play("xx");
    EXPECT_EQ(Count("{ISPinger alert: 127.0.0.1 is not answering (2 requests in a row) - "), 1);
    Toggle();
}

} // namespace
