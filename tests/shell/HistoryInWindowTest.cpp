// The history as the real window keeps it, in a data folder of each test's own:
// the monitoring runs' requests and alerts go in, one-shot pings do not, a damaged
// file at start is moved aside with a line in Results.
#include "scans/ISPingerFrameTest.h"

#include "history/HistoryReader.h"
#include "history/HistoryStore.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/LatencyPane.h"
#include "shell/SaveHistoryDialog.h"
#include "support/ModalDriver.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QDockWidget>
#include <QTreeWidget>

namespace {

// Points XDG_DATA_HOME at a temporary folder before the window exists, because the window opens
// its history at start. Tests append or let runs append, then read the file back through a
// HistoryReader of their own.
class HistoryInWindowTest : public ISPingerFrameTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        // Stops the test before a window is made if the history path does not follow the variable;
        // otherwise the user's own history would be written to.
        ASSERT_TRUE(HistoryFilePath().startsWith(m_data.path()));
        // Called when the path is already redirected but the window not yet made, the one moment
        // at which a derived fixture can put a file where the window will look for it.
        BeforeWindow();
        ISPingerFrameTest::SetUp();
    }
    void TearDown() override
    {
        // The base class tears down first, so whatever the window still does with its history
        // happens in the test's folder.
        ISPingerFrameTest::TearDown();
        qputenv("XDG_DATA_HOME", m_oldData);
    }
    virtual void BeforeWindow() {}

    HistoryStore& Store()
    {
        HistoryStore* store = frame->Session().History();
        EXPECT_TRUE(store);
        return *store;
    }
    // Everything appended so far, as a reader of the file finds it.
    std::vector<HistorySample> Kept(HistorySource source, const QString& target)
    {
        // Appended samples may not have reached the file yet, and the reader sees only the file,
        // so the store is flushed first. A target that is not in the file gives an empty list,
        // which tests use to show that nothing was kept.
        EXPECT_TRUE(Store().Flush());
        HistoryReader reader(HistoryFilePath());
        std::vector<HistorySample> samples;
        if (const std::optional<HistoryTarget> found = reader.Find(source, target))
            reader.Samples(found->id, 0, std::numeric_limits<qint64>::max(),
                           [&](const HistorySample& s) { samples.push_back(s); });
        return samples;
    }
    int RecordsOf(RunKind kind)
    {
        int n = 0;
        // The comparison adds 1 for a record of the wanted kind and 0 for others.
        frame->Session().Records().ForEach([&](const RunRecord& r) { n += r.kind == kind; });
        return n;
    }
    QString ResultsText()
    {
        CRichEditControl50W* text = frame->ResultsPane()->control();
        return text->GetTextRange(0, text->GetTextLength());
    }

    QTemporaryDir m_data;
    QByteArray m_oldData;
};

} // namespace

TEST_F(HistoryInWindowTest, EveryISPingerRequestToLoopbackIsKept)
{
    Server("127.0.0.1");
    // An interval this long does not run out during the test, so the requests are the ones the
    // test triggers itself.
    Interval(999);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    Toggle();
    ASSERT_TRUE(WaitIdle());
    // The first Toggle sends one request and each tick by hand one more: 1 + 2 = 3. Waiting for
    // idle after each keeps one request from overlapping the next.
    for (int i = 0; i < 2; ++i) {
        isp().OnIntervalTick();
        ASSERT_TRUE(WaitIdle());
    }
    Toggle();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(isp().Sent(), 3);

    const std::vector<HistorySample> kept = Kept(HistorySource::ISPinger, "127.0.0.1");
    ASSERT_EQ(kept.size(), 3u);
    for (const HistorySample& s : kept) {
        EXPECT_EQ(s.outcome, RecordOutcome::Answered);
        EXPECT_TRUE(s.Answered());
        // The lower bound leaves a second of slack; the upper bound is the present moment.
        EXPECT_GE(s.timeMs, before - 1000);
        EXPECT_LE(s.timeMs, QDateTime::currentMSecsSinceEpoch());
    }
    // The source is part of what identifies a target, so the same address under the other source
    // must have nothing.
    EXPECT_FALSE(Kept(HistorySource::ContinuousPing, "127.0.0.1").size());
}

TEST_F(HistoryInWindowTest, TheAlertsOfAnOutageAreKeptAsEvents)
{
    ISPingerAlertOptions alerts;
    alerts.m_enabled = true;
    alerts.m_downAfter = 2;
    alerts.m_upAfter = 1;
    Alerts(alerts);
    Scripted();
    Server("127.0.0.1");
    Interval(999);
    // A dot is an answer and an x a loss. The second x reaches m_downAfter = 2 and raises Down;
    // the one answer after it reaches m_upAfter = 1 and raises Recovery. All four requests are
    // kept as samples, two of them unanswered.
    Play(".xx.");
    Toggle();
    ASSERT_TRUE(WaitIdle());

    ASSERT_TRUE(Store().Flush());
    HistoryReader reader(HistoryFilePath());
    const std::optional<HistoryTarget> target = reader.Find(HistorySource::ISPinger, "127.0.0.1");
    ASSERT_TRUE(target);
    std::vector<HistoryEventKind> kinds;
    for (const HistoryStoredEvent& e : reader.Events(target->id, 0, std::numeric_limits<qint64>::max()))
        kinds.push_back(e.event.kind);
    EXPECT_EQ(kinds, (std::vector<HistoryEventKind>{HistoryEventKind::Down, HistoryEventKind::Recovery}));
    const std::vector<HistorySample> kept = Kept(HistorySource::ISPinger, "127.0.0.1");
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const HistorySample& s) { return !s.Answered(); }), 2);
}

TEST_F(HistoryInWindowTest, ContinuousPingIsKeptAndAOneShotPingIsNot)
{
    options([](Options& o) {
        o.m_contPing = false;
        o.m_packets = 2;
    });
    // The two runs use different loopback addresses, so the target list at the end shows which of
    // them was kept.
    run(ID_PING, "127.0.0.3");
    ASSERT_TRUE(WaitUntil([&] { return idle(); }, 30000));
    // The one-shot ping does leave its two records in the session; it is only the history file
    // that must not have it.
    ASSERT_EQ(RecordsOf(RunKind::Ping), 2);

    options([](Options& o) {
        o.m_contPing = true;
        o.m_packets = 1;
        o.m_contPingInterval = 1;
    });
    run(ID_PING, "127.0.0.2");
    ASSERT_TRUE(WaitUntil([&] { return RecordsOf(RunKind::ContinuousPing) >= 2; }, 30000));
    // The same command cancels a run that is under way.
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }, 30000));

    const std::vector<HistorySample> kept = Kept(HistorySource::ContinuousPing, "127.0.0.2");
    // How many cycles finish before the cancel takes effect varies, so the file is compared with
    // the session's records and not with a fixed number.
    EXPECT_EQ(int(kept.size()), RecordsOf(RunKind::ContinuousPing));
    for (const HistorySample& s : kept)
        EXPECT_TRUE(s.Answered());
    HistoryReader reader(HistoryFilePath());
    for (const HistoryTarget& t : reader.Targets())
        EXPECT_NE(t.target, "127.0.0.3") << "a one-shot ping is not kept";
}

TEST_F(HistoryInWindowTest, ThePaneReadsTheFileAndLooksAgainWhileInSight)
{
    EXPECT_EQ(frame->Latency()->HistoryWorker()->Path(), HistoryFilePath());
    // The timer is to run only while the Latency pane can be seen. Raising one dock hides the
    // other behind it, and the change is waited for because it may take some turns of the event
    // loop.
    const QTimer* timer = frame->Latency()->HistoryRefreshTimer();
    EXPECT_EQ(timer->interval(), LatencyPane::kHistoryRefreshMs);
    EXPECT_FALSE(timer->isActive()) << "behind Results";
    frame->LatencyDock()->raise();
    ASSERT_TRUE(WaitUntil([&] { return timer->isActive(); }));
    frame->ResultsDock()->raise();
    ASSERT_TRUE(WaitUntil([&] { return !timer->isActive(); }));
}

TEST_F(HistoryInWindowTest, TheISPingerPaneOpensItsOutagesSinceItsStart)
{
    Scripted();
    Server("127.0.0.1");
    Interval(999);
    // Four losses between answers make one outage, hence the single row expected in the list.
    Play("..xxxx..");
    Toggle();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(Store().Flush());
    // Another target's outage does not show.
    const HistorySeries other = Store().Series(HistorySource::ContinuousPing, "127.0.0.9");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The losses are stamped a second apart, from ten to six seconds before now, under another
    // source and another address.
    for (int i = 0; i < 5; ++i)
        Store().Append(other, HistorySample::Lost(now - 10'000 + i * 1000));
    ASSERT_TRUE(Store().Flush());

    // Emitting the signal stands for the user's double click on the status bar pane.
    emit frame->StatusBar()->paneDoubleClicked(ID_PANE_ISPINGER);
    EXPECT_TRUE(frame->LatencyDock()->isVisible());
    QTreeWidget* list = frame->Latency()->OutageList();
    // The list is filled after the signal has returned. The wait ends at the first row, and the
    // check after it makes sure that there is no second one.
    ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() > 0; }));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "127.0.0.1 (ISPinger)");
    EXPECT_EQ(frame->Latency()->CurrentTimeBar(), LatencyPane::TimeBar::Range);
}

namespace {

// Plants 8192 bytes of the letter k where the window expects its history. They lack the header
// every SQLite file starts with, so the file cannot be opened as a database.
class DamagedHistoryAtStartTest : public HistoryInWindowTest {
protected:
    void BeforeWindow() override
    {
        // QFile does not create folders, and the temporary data folder starts out empty.
        QDir().mkpath(QFileInfo(HistoryFilePath()).path());
        QFile file(HistoryFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'k'));
    }
};

} // namespace

TEST_F(DamagedHistoryAtStartTest, IsMovedAsideWithARedLineInResults)
{
    // The text stops at the parenthesis, so the test does not depend on the details that follow
    // it.
    const QString said = "The history file was damaged (";
    ASSERT_TRUE(WaitUntil([&] { return ResultsText().contains(said); }, 10000)) << ResultsText().toStdString();
    EXPECT_EQ(ResultsText().count(said), 1);
    EXPECT_EQ(FormatOf(said).color, qRgb(255, 0, 0));
    // What comes after "damaged-" in the new name is left open by the pattern; exactly one such
    // file may exist.
    const QStringList aside =
        QDir(QFileInfo(HistoryFilePath()).path()).entryList({"history.sqlite.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile moved(QFileInfo(HistoryFilePath()).path() + "/" + aside[0]);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    // The damaged file must keep its content byte for byte, so nothing in it is lost by the move.
    EXPECT_EQ(moved.readAll(), QByteArray(8192, 'k'));
    // The new file takes the samples.
    const HistorySeries series = Store().Series(HistorySource::ISPinger, "127.0.0.1");
    Store().Append(series, HistorySample::Answer(QDateTime::currentMSecsSinceEpoch(), 40));
    EXPECT_EQ(Kept(HistorySource::ISPinger, "127.0.0.1").size(), 1u);
}

TEST_F(HistoryInWindowTest, SaveHistoryAsWritesTheRowsOfTheChosenRange)
{
    // A sample a minute over three hours; the save takes the middle hour.
    const qint64 end = QDateTime::currentMSecsSinceEpoch() / 60'000 * 60'000;
    const HistorySeries series = Store().Series(HistorySource::ISPinger, "127.0.0.1");
    // The end is rounded down to a whole minute, so 125,000 ms would become 120,000. The loop then
    // writes 180 samples, from end minus 180 minutes to end minus 1 minute.
    for (qint64 t = end - 3 * 3'600'000; t < end; t += 60'000)
        Store().Append(series, HistorySample::Answer(t, 700));
    ASSERT_TRUE(Store().Flush());
    frame->Latency()->RefreshHistory();
    // RefreshHistory does not deliver its result at once, so the test waits until the pane knows
    // the target before it saves.
    ASSERT_TRUE(WaitUntil([&] { return !frame->Latency()->StoredTargets().empty(); }));

    const QString path = m_dir.filePath("hour.csv");
    QStringList titles;
    ModalDriver driver;
    // Runs for both dialogs of the save. They have the same title, so the type tells them apart:
    // the file dialog gets the path, the other one the range.
    driver.setOnSeen([&] {
        QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        titles << dialog->windowTitle();
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            // This is the name Qt gives the line edit in its own file dialog; a native dialog
            // would have no such child.
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            return;
        }
        dialog->findChild<QDateTimeEdit*>("from")->setDateTime(QDateTime::fromMSecsSinceEpoch(end - 2 * 3'600'000));
        dialog->findChild<QDateTimeEdit*>("to")->setDateTime(QDateTime::fromMSecsSinceEpoch(end - 3'600'000));
    });
    ASSERT_TRUE(frame->Commands().Execute(ID_SAVE_HISTORY_AS));
    ASSERT_TRUE(frame->HistorySaving());
    // The save goes on after the command has returned, so the file is read only when it is no
    // longer busy.
    ASSERT_TRUE(WaitUntil([&] { return !frame->HistorySaving()->Busy(); }));
    EXPECT_EQ(titles, (QStringList{"Save History As", "Save History As"}));
    EXPECT_TRUE(driver.seen().size() == 2) << "no failure shown";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArrayList rows = file.readAll().split('\n');
    // The line break at the end of the file leaves an empty last piece, which must not count as a
    // row.
    rows.removeAll(QByteArray());
    // The range runs from end minus 120 to end minus 60 minutes. Sixty rows mean that the sample
    // on the upper bound is left out; with both bounds included there would be 61.
    ASSERT_EQ(rows.size(), 1 + 60) << "the heading and an hour of minutes";
    EXPECT_TRUE(rows[1].contains("127.0.0.1"));
    EXPECT_TRUE(rows[1].contains("700"));
}

TEST_F(HistoryInWindowTest, TheHistorySettingsShowTheDiskInUseAndApplyToTheRunningStore)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const HistorySeries series = Store().Series(HistorySource::ISPinger, "127.0.0.1");
    // A hundred samples about three days old: inside a limit of 30 days, outside the limit of 2
    // days set below.
    for (int i = 0; i < 100; ++i)
        Store().Append(series, HistorySample::Answer(now - 3 * kDayMs + i * 1000, 500));
    ASSERT_TRUE(Store().Settle());
    ASSERT_EQ(Kept(HistorySource::ISPinger, "127.0.0.1").size(), 100u) << "within the 30 days";

    QString used;
    ModalDriver driver;
    driver.setOnSeen([&] {
        QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_EQ(dialog->windowTitle(), "History");
        auto* label = dialog->findChild<QLabel*>("used");
        // The size is not there as soon as the dialog opens, so the label is waited for until it
        // ends in a unit.
        EXPECT_TRUE(WaitUntil([&] { return label->text().endsWith(" MB"); }));
        used = label->text();
        dialog->findChild<QSpinBox*>("rawDays")->setValue(2);
        dialog->findChild<QSpinBox*>("sizeLimit")->setValue(512);
    });
    frame->OptionPaneDialogs().m_other->HistoryButton()->click();
    EXPECT_EQ(driver.seen().size(), 1);
    EXPECT_FALSE(used.isEmpty());

    // The default of -1 would show a key that was never written. Minute Days was not touched in
    // the dialog and still has to be saved.
    EXPECT_EQ(m_store->ReadInt("History", "Raw Days", -1), 2);
    EXPECT_EQ(m_store->ReadInt("History", "Size Limit MB", -1), 512);
    EXPECT_EQ(m_store->ReadInt("History", "Minute Days", -1), 400);
    // The running store keeps its requests two days now.
    ASSERT_TRUE(Store().Settle());
    EXPECT_TRUE(Kept(HistorySource::ISPinger, "127.0.0.1").empty());
}
