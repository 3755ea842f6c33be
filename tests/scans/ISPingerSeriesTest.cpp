// The ISPinger's latency in the real main window: a series per server, a new one
// when the server changes, listed by name in the Latency pane; a request still out
// when the server changes is counted in its own server's series.
// First: the printers must be seen before any test template takes a QString.
#include "support/QStringPrinter.h"

#include "ISPingerFrameTest.h"

#include "probes/LatencyModel.h"
#include "shell/LatencyPane.h"

#include <QComboBox>

namespace {

class ISPingerSeriesTest : public ISPingerFrameTest {
protected:
    QStringList SelectorTexts()
    {
        QStringList texts;
        const auto* box = frame->Latency()->findChild<QComboBox*>(QStringLiteral("sources"));
        for (int i = 0; box && i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }
    // One run on loopback, its first request answered by the real socket.
    void RunOnce(const QString& server)
    {
        Server(server);
        Interval(999);
        Toggle();
        ASSERT_TRUE(isp().Active());
        ASSERT_TRUE(WaitUntil([&] { return isp().Sent() == 1 && Idle(); })) << server.toStdString();
        Toggle();
    }
};

} // namespace

TEST_F(ISPingerSeriesTest, AServerChangeStartsANewSeries)
{
    LatencyPane& pane = *frame->Latency();
    pane.SetCurrentSource(1);
    EXPECT_EQ(pane.CurrentSource(), &frame->Session().ISPingerLatency());

    const struct {
        const char* server;
        QStringList selector;
        uint64_t sent;   // in the server's series, after the run
    } runs[] = {
        {"127.0.0.1", {"Ping", "ISPinger 127.0.0.1"}, 1},
        {"127.0.0.2", {"Ping", "ISPinger 127.0.0.1", "ISPinger 127.0.0.2"}, 1},
        {"127.0.0.1", {"Ping", "ISPinger 127.0.0.1", "ISPinger 127.0.0.2"}, 2},
    };
    for (const auto& r : runs) {
        ASSERT_NO_FATAL_FAILURE(RunOnce(r.server));
        LatencyModel& series = frame->Session().ISPingerLatency();
        EXPECT_EQ(series.Title(), QStringLiteral("ISPinger ") + r.server);
        EXPECT_EQ(SelectorTexts(), r.selector) << r.server;
        EXPECT_EQ(pane.CurrentSource(), &series) << "the selector follows the server, " << r.server;
        EXPECT_EQ(series.SessionFigures().sent, r.sent) << r.server;
        EXPECT_EQ(series.SessionFigures().answered, r.sent) << r.server;
    }
}

// Stopped and started on another server while a request waits for its answer: the
// answer goes to the old server's series, the new run's requests to the new one's.
TEST_F(ISPingerSeriesTest, ARequestOutAcrossTheChangeStaysWithItsServer)
{
    EchoScript& script = StartWithARequestHeld();
    LatencyModel& first = frame->Session().ISPingerLatency();
    EXPECT_EQ(first.Title(), "ISPinger 127.0.0.1");
    EXPECT_EQ(first.SessionFigures().inFlight, 1u);
    Toggle();
    Server("127.0.0.2");
    Toggle();
    LatencyModel& second = frame->Session().ISPingerLatency();
    ASSERT_NE(&second, &first);
    EXPECT_EQ(second.Title(), "ISPinger 127.0.0.2");

    script.Answers({true, false});
    script.Release();   // the old request is answered
    ASSERT_TRUE(WaitUntil([&] { return script.Entered() == 2; }));
    script.Release();
    ASSERT_TRUE(WaitIdle());
    const struct {
        LatencyModel* series;
        uint64_t answered, lost;
    } expected[] = {{&first, 1, 0}, {&second, 0, 1}};
    for (const auto& e : expected) {
        const LatencyFigures f = e.series->SessionFigures();
        EXPECT_EQ(f.sent, 1u) << e.series->Title().toStdString();
        EXPECT_EQ(f.inFlight, 0u) << e.series->Title().toStdString();
        EXPECT_EQ(f.answered, e.answered) << e.series->Title().toStdString();
        EXPECT_EQ(f.lost, e.lost) << e.series->Title().toStdString();
    }
    Toggle();
}
