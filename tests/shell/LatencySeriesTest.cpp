// A series per target in the Latency pane: real pings of loopback addresses, each
// counted in the series of the address it resolved to and listed by its name in
// the selector, which follows a new target; past the bound the oldest idle series
// leaves the selector with its list.
// First: the printers must be seen before any test template takes a QString.
#include "support/QStringPrinter.h"

#include "history/HistoryStore.h"
#include "probes/RunsFrameTest.h"
#include "shell/LatencyPane.h"

#include <QComboBox>
#include <QDateTime>
#include <QTemporaryDir>

namespace {

QStringList SelectorTexts(const LatencyPane& pane)
{
    QStringList texts;
    const auto* box = pane.findChild<QComboBox*>(QStringLiteral("sources"));
    for (int i = 0; box && i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

QString SelectedText(const LatencyPane& pane)
{
    const auto* box = pane.findChild<QComboBox*>(QStringLiteral("sources"));
    return box ? box->currentText() : QString();
}

class LatencySeriesTest : public RunsFrameTest {
protected:
    void Ping(const QString& host, int packets)
    {
        options([packets](Options& o) { o.m_packets = packets; });
        run(ID_PING, host);
        ASSERT_TRUE(WaitUntil([&] { return idle(); }, 30000)) << host.toStdString();
    }
    LatencyModel* Series(const QString& title)
    {
        for (LatencyModel* series : frame->Session().LatencySeries().Series())
            if (series->Title() == title)
                return series;
        return nullptr;
    }
};

} // namespace

TEST_F(LatencySeriesTest, EachHostPingedHasASeriesOfItsOwn)
{
    LatencyPane& pane = *frame->Latency();
    EXPECT_EQ(SelectorTexts(pane), (QStringList{"Ping", "ISPinger"}));

    const struct {
        const char* host;
        int packets;
        QStringList selector;
        const char* selected;
    } pings[] = {
        {"127.0.0.9", 3, {"Ping 127.0.0.9", "ISPinger"}, "Ping 127.0.0.9"},
        {"127.0.0.1", 4, {"Ping 127.0.0.9", "Ping 127.0.0.1", "ISPinger"}, "Ping 127.0.0.1"},
        // The same address as typed otherwise: the same series, with that text beside it.
        {"127.1", 2, {"Ping 127.0.0.9", "Ping 127.0.0.1 (127.1)", "ISPinger"}, "Ping 127.0.0.1 (127.1)"},
    };
    for (const auto& p : pings) {
        ASSERT_NO_FATAL_FAILURE(Ping(p.host, p.packets));
        EXPECT_EQ(SelectorTexts(pane), p.selector) << p.host;
        EXPECT_EQ(SelectedText(pane), p.selected) << p.host;
        EXPECT_EQ(pane.CurrentSource(), &frame->Session().PingLatency()) << p.host;
    }

    LatencyModel* nine = Series("Ping 127.0.0.9");
    LatencyModel* one = Series("Ping 127.0.0.1 (127.1)");
    ASSERT_TRUE(nine && one);
    const struct {
        LatencyModel* series;
        uint64_t requests;
        uint64_t gaps;   // one before each run
    } counts[] = {{nine, 3, 1}, {one, 6, 2}};
    for (const auto& c : counts) {
        const LatencyFigures f = c.series->SessionFigures();
        EXPECT_EQ(f.sent, c.requests) << c.series->Title().toStdString();
        EXPECT_EQ(f.answered, c.requests) << c.series->Title().toStdString();
        EXPECT_EQ(f.inFlight, 0u) << c.series->Title().toStdString();
        uint64_t gaps = 0;
        const LatencyHistory& h = c.series->History();
        for (uint64_t i = h.FirstIndex(); i < h.EndIndex(); ++i)
            gaps += h.At(i).gapBefore;
        EXPECT_EQ(gaps, c.gaps) << c.series->Title().toStdString();
    }
    EXPECT_TRUE(pane.HeaderText().contains("Session: ")) << pane.HeaderText().toStdString();
    EXPECT_TRUE(pane.HeaderText().endsWith("loss 0.0% (0 of 6)")) << pane.HeaderText().toStdString();

    // A series chosen by hand stays in view while the newest target is pinged again;
    // another target brings its own.
    pane.SetCurrentSource(0);
    ASSERT_NO_FATAL_FAILURE(Ping("127.0.0.1", 1));
    EXPECT_EQ(SelectedText(pane), "Ping 127.0.0.9");
    EXPECT_EQ(one->SessionFigures().sent, 7u);
    ASSERT_NO_FATAL_FAILURE(Ping("127.0.0.10", 1));
    EXPECT_EQ(SelectedText(pane), "Ping 127.0.0.10");
    EXPECT_TRUE(pane.TitleText().startsWith("Ping 127.0.0.10  ")) << pane.TitleText().toStdString();
}

// Past its bound the list lets the series begun longest ago go, and so does the
// selector; the one in view that goes makes room for another.
TEST(LatencySeriesPane, TheSelectorFollowsTheListWithinItsBound)
{
    using Kind = LatencySeriesList::Kind;
    LatencySeriesList list(3);
    LatencyPane pane;
    pane.SetSeries(&list);
    const LatencyWindow window{LatencyWindow::Kind::Seconds, 30};
    pane.SetWindow(window);
    EXPECT_EQ(SelectorTexts(pane), (QStringList{"Ping", "ISPinger"}));

    const struct {
        Kind kind;
        const char* address;
        QStringList selector;
        const char* selected;
    } steps[] = {
        {Kind::ISPinger, "127.0.0.2", {"Ping", "ISPinger 127.0.0.2"}, "Ping"},   // another kind: left alone
        {Kind::Ping, "127.0.0.9", {"Ping 127.0.0.9", "ISPinger 127.0.0.2"}, "Ping 127.0.0.9"},
        {Kind::Ping, "127.0.0.1", {"Ping 127.0.0.9", "Ping 127.0.0.1", "ISPinger 127.0.0.2"}, "Ping 127.0.0.1"},
        // Over the bound: the ISPinger's old server, begun first.
        {Kind::ISPinger, "127.0.0.3", {"Ping 127.0.0.9", "Ping 127.0.0.1", "ISPinger 127.0.0.3"}, "Ping 127.0.0.1"},
    };
    for (const auto& s : steps) {
        list.Begin(s.kind, s.address, s.address);
        EXPECT_EQ(SelectorTexts(pane), s.selector) << s.address;
        EXPECT_EQ(SelectedText(pane), s.selected) << s.address;
        EXPECT_LE(list.Series().size(), 3u);
    }
    for (LatencyModel* series : list.Series())
        EXPECT_EQ(series->Window(), window) << "every series, also the new ones, has the pane's window";
    // The series in view goes: another takes its place.
    pane.SetCurrentSource(0);
    ASSERT_EQ(SelectedText(pane), "Ping 127.0.0.9");
    list.Begin(Kind::Ping, "127.0.0.4", "127.0.0.4");
    EXPECT_EQ(SelectorTexts(pane), (QStringList{"Ping 127.0.0.1", "Ping 127.0.0.4", "ISPinger 127.0.0.3"}));
    EXPECT_EQ(SelectedText(pane), "Ping 127.0.0.4");
}

// Looking back from a live series, the history shows that series' own target, not
// the one written to last.
TEST(LatencySeriesPane, TheHistoryShowsTheLiveSeriesOwnTarget)
{
    using Kind = LatencySeriesList::Kind;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        HistoryStore::Config config;
        config.path = path;
        config.clock = [now] { return now; };
        HistoryStore store(config);
        // 127.0.0.1 an hour ago, 127.0.0.9 since.
        const HistorySeries own = store.Series(HistorySource::ContinuousPing, QStringLiteral("127.0.0.1"));
        const HistorySeries other = store.Series(HistorySource::ContinuousPing, QStringLiteral("127.0.0.9"));
        store.Append(own, HistorySample::Answer(now - 3'600'000, 1000));
        store.Append(other, HistorySample::Answer(now - 60'000, 1000));
        ASSERT_TRUE(store.Settle());
    }
    LatencySeriesList list;
    list.Begin(Kind::Ping, QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.9"));
    list.Begin(Kind::Ping, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
    LatencyPane pane;
    pane.SetClock([now] { return now; });
    pane.SetSeries(&list);
    pane.SetHistoryFile(path);
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return pane.StoredTargets().size() == 2 && pane.HistoryWorker()->Idle();
    }));
    ASSERT_EQ(SelectedText(pane), "Ping 127.0.0.1");
    pane.SetTimeBar(LatencyPane::TimeBar::Day);
    int64_t ownId = 0;
    for (const HistoryTarget& t : pane.StoredTargets())
        if (t.target == "127.0.0.1")
            ownId = t.id;
    ASSERT_NE(ownId, 0);
    EXPECT_EQ(pane.StoredSeries(), ownId);
}
