// The engine without a window, as a command-line program will run it: the session
// with a view of plain values and a Results text that keeps what reaches it, a ping
// of 127.0.0.1, and the rows that reach the sink.
#include "output/IResultsText.h"
#include "probes/CWorkerChannel.h"
#include "probes/RunController.h"
#include "scans/IISPingerWindow.h"
#include "scans/IScanWindow.h"
#include "session/ISessionView.h"
#include "session/KorvexSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One object plays all three window roles, so the tests pass the same view three times to the
// session. What a test sets or checks is kept in the public fields; the other calls do nothing or
// give a neutral answer, such as an empty list or false.
class HeadlessView : public ISessionView, public IScanWindow, public IISPingerWindow {
public:
    // Stands for the text in the host box: a test sets it before it gives a command, and the
    // session gets it through HostBoxText.
    QString host;
    QStringList history;
    // Message boxes, application messages and notices all end up here, so one check for an empty
    // list covers the three of them.
    QStringList messages;
    QString status;

    QString HostBoxText() override { return host; }
    bool ShowHostBoxBalloon(const QString&, const QString&) override { return false; }
    bool HostHistoryContains(const QString& h) override { return history.contains(h); }
    void AddHostHistory(const QString& h, bool) override { history << h; }
    void FocusHostBox() override {}
    int ContPingIntervalBoxValue() override { return 1; }
    void ShowMessage(const QString& title, const QString& text, int) override { messages << title + ": " + text; }
    void AppMessage(const QString& text) override { messages << text; }
    void Beep() override {}
    void RefreshCommandStates() override {}
    void RequestRefresh() override {}
    void SetStatusText(const QString& text) override { status = text; }
    void SetCaption(const QString&) override {}
    void ShowNotice(const QString& text) override { messages << text; }
    void FocusHostBoxAtStart() override {}
    void ShowTrayBalloon(const QString&, const QString&, bool) override {}
    ISPingerAlertOptions IspAlertOptions() const override { return {}; }

    QStringList ListScanEntries() override { return {}; }
    SeqScanRange SeqScanFields() override { return {}; }
    void ShowSeqScanCheckFailure(const SeqScanCheckFailure&) override {}

    void SetIspServerReadOnly(bool) override {}
    void SetIspStatusText(const QString&) override {}
    QString IspStatusText() const override { return {}; }
    void SetIspFlash(Flash) override {}
    bool InTray() const override { return false; }
    void UpdateTrayIcon(TrayImage, const QString&) override {}
};

// Keeps every insertion as it came.
class ResultsRecord : public IResultsText {
public:
    // Kept as separate insertions, so a test can note the count before a command and later look
    // only at what came after it.
    QStringList inserted;

    void ApplyDefaultLook() override {}
    void SetInsertionFormat(const RtfCharFormat&) override {}
    void InsertRtfAtEnd(const QString& text) override
    {
        inserted << text;
        m_length += text.size();
    }
    // Counts the RTF source as inserted, control words included, not the visible characters.
    qint64 GetTextLength() const override { return m_length; }
    // Two bytes for each UTF-16 unit of the inserted text.
    qint64 GetTextLengthBytes() const override { return 2 * m_length; }
    // Ignores the bounds and returns everything inserted so far.
    QString GetTextRange(qint64, qint64) const override { return inserted.join(QString()); }
    void KeepPurgedText(const QString&) override {}
    void Purge() override
    {
        inserted.clear();
        m_length = 0;
    }
    void SelectAll() override {}
    void Clear() override { Purge(); }

private:
    // Sum of the sizes in inserted: both change together on an insertion and on a purge.
    qint64 m_length = 0;
};

// Serves events until the condition holds; false after the time is up.
bool ServeUntil(const std::function<bool()>& done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that came true during the last round of
    // events still counts. It runs on the calling thread between rounds, never in the middle of an
    // event handler started here.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString Row(int packet, const char* address)
{
    return QString("\\pard\\intbl  %1 \\cell \\pard\\intbl %2  \\cell").arg(packet).arg(address);
}

// Whether the texts come in this order, each within one insertion or across them.
bool InOrder(const QString& all, const QStringList& texts)
{
    qsizetype from = 0;
    for (const QString& t : texts) {
        const qsizetype at = all.indexOf(t, from);
        if (at < 0)
            return false;
        // The next search starts one character after the start of this match, so the same text
        // listed twice needs two occurrences.
        from = at + 1;
    }
    return true;
}

// The session started as the program starts it, three packets a run, no log.
void StartSession(KorvexSession& session, ResultsRecord& results, bool contPing)
{
    // Options are set before the results and the log are prepared. The three packets set here are
    // what the row counts, the loss line and the cycle arithmetic in the tests rely on.
    session.OptionState().Update([contPing](Options& o) {
        o.m_packets = 3;
        o.m_timeout = 1;
        o.m_statistics = true;
        o.m_contPing = contPing;
        o.m_logCheck = false;
    });
    session.AttachResults(&results);
    session.PrepareResultsAndLog();
    session.StartWinsock();
    // A failed ASSERT only returns from this helper, which is why the tests call it inside
    // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a half started session.
    ASSERT_TRUE(session.BindEchoService());
    // Waits for the lookup made at start to end, so that a test gives its first command with that
    // task out of the way.
    ASSERT_TRUE(ServeUntil([&] { return session.Runs().startupLookupTask == 0; }));
}

} // namespace

TEST(HeadlessSession, RunsWithQtCoreAlone)
{
    // The exact class name is compared: a QGuiApplication or QApplication would report its own
    // name.
    EXPECT_STREQ(QCoreApplication::instance()->metaObject()->className(), "QCoreApplication");
    // The memory map lists every library loaded into the process, including those pulled in only
    // through another library.
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libQt6Gui")) << "the engine loads no GUI library";
    EXPECT_FALSE(mapped.contains("libQt6Widgets"));
}

TEST(HeadlessSession, PingOfLoopbackReachesTheSink)
{
    // View and results are declared before the session, so they are destroyed after it and outlive
    // the references and the pointer it was given.
    HeadlessView view;
    ResultsRecord results;
    KorvexSession session(view, view, view);
    ASSERT_NO_FATAL_FAILURE(StartSession(session, results, false));
    ASSERT_FALSE(results.inserted.isEmpty());
    EXPECT_TRUE(results.inserted.first().startsWith("{\\rtf1 ")) << "the banner comes first";
    // Marks the end of the startup output; the rows of the ping are taken from here on.
    const qsizetype before = results.inserted.size();

    view.host = "127.0.0.1";
    session.RunController().OnCommand(ID_PING);
    // Waits for the worker threads as well as for the end of the run, so the output is read after
    // both are done.
    ASSERT_TRUE(ServeUntil([&] {
        return !session.Runs().Busy() && session.Workers().LiveThreads() == 0;
    }));

    const QString rows = results.inserted.mid(before).join(QString());
    EXPECT_TRUE(InOrder(rows, {" \\par {Starting ping to 127.0.0.1 - ", Row(1, "127.0.0.1"), Row(2, "127.0.0.1"),
                               Row(3, "127.0.0.1"), "{Ping Successful} \\par }",
                               "{3 of 3 packets returned successfully : 0.0% PACKET LOSS} \\par }"}))
        << rows.toStdString();
    EXPECT_EQ(session.Runs().statusText, "Ready");
    EXPECT_EQ(view.history, QStringList{"127.0.0.1"});
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('\n').toStdString();

    ASSERT_TRUE(session.EndRuns());
    session.ReleaseServices();
}

TEST(HeadlessSession, TraceOfLoopbackRecordsTheHopInMicroseconds)
{
    HeadlessView view;
    ResultsRecord results;
    KorvexSession session(view, view, view);
    ASSERT_NO_FATAL_FAILURE(StartSession(session, results, false));

    view.host = "127.0.0.1";
    session.RunController().OnCommand(ID_TRACE);
    ASSERT_TRUE(ServeUntil([&] {
        return !session.Runs().Busy() && session.Workers().LiveThreads() == 0;
    }));

    std::vector<RunRecord> hops;
    session.Records().ForEach([&](const RunRecord& r) {
        if (r.kind == RunKind::Trace)
            hops.push_back(r);
    });
    // The target is the machine itself, so the first hop is already the destination and the trace
    // has just one record. Fatal, because hops[0] is read next.
    ASSERT_EQ(hops.size(), 1u);
    EXPECT_EQ(hops[0].outcome, RecordOutcome::Answered);
    EXPECT_EQ(hops[0].sequence, 1u);
    // Loopback answers well within a millisecond: whole milliseconds would read 0.
    EXPECT_GT(hops[0].rttMicros, 0);

    ASSERT_TRUE(session.EndRuns());
    session.ReleaseServices();
}

TEST(HeadlessSession, ContinuousPingOfLoopbackFeedsThePingLatency)
{
    HeadlessView view;
    ResultsRecord results;
    KorvexSession session(view, view, view);
    ASSERT_NO_FATAL_FAILURE(StartSession(session, results, true));
    // A reference, not a copy: the conditions below watch this history grow while events are
    // served.
    const LatencyHistory& history = session.PingLatency().History();

    view.host = "127.0.0.1";
    session.RunController().OnCommand(ID_PING);
    // Two cycles, then the cancel: between cycles it ends at once, during the third
    // one after that cycle.
    ASSERT_TRUE(ServeUntil([&] { return history.Size() >= 6 && session.RunController().NextCycleTimerActive(); }));
    // The command that started the continuous ping also cancels it.
    session.RunController().OnCommand(ID_PING);
    ASSERT_TRUE(ServeUntil([&] {
        return !session.Runs().Busy() && !session.Runs().IsActive(ForegroundRun::ContinuousPing) && session.Workers().LiveThreads() == 0;
    }));

    // Six samples are two cycles of three packets, when the cancel came between cycles; nine mean
    // that a third cycle had begun and was finished first.
    ASSERT_TRUE(history.Size() == 6 || history.Size() == 9) << history.Size();
    std::vector<int64_t> recordedUs;
    session.Records().ForEach([&](const RunRecord& r) {
        if (r.kind == RunKind::ContinuousPing)
            recordedUs.push_back(r.rttMicros);
    });
    // Equal counts are required before the loop, which uses one index for both lists.
    ASSERT_EQ(recordedUs.size(), size_t(history.Size()));
    for (uint64_t i = 0; i < history.Size(); ++i) {
        // Positions in the history count from FirstIndex, so the offset i is added to it, while
        // the record list starts at 0.
        const LatencySample s = history.At(history.FirstIndex() + i);
        EXPECT_EQ(s.outcome, LatencyOutcome::Answered) << i;
        EXPECT_GT(s.rttUs, 0u) << i;
        EXPECT_EQ(int64_t(s.rttUs), recordedUs[i]) << "the row's record holds the same round trip, " << i;
        // With three packets a cycle, samples 0, 3 and, after a third cycle, 6 open a cycle and
        // carry the gap; 1, 2, 4 and 5 do not.
        EXPECT_EQ(s.gapBefore, i % 3 == 0) << "a pause before each cycle, " << i;
    }
    const LatencyFigures figures = session.PingLatency().SessionFigures();
    EXPECT_EQ(figures.answered, history.Size());
    EXPECT_EQ(figures.lost, 0u);
    EXPECT_EQ(figures.inFlight, 0u);

    ASSERT_TRUE(session.EndRuns());
    session.ReleaseServices();
}
