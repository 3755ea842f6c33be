// The Latency pane looking back into a real history file in a temporary folder:
// last night's outage in the outage list, and a click on it draws it red where it
// was, read on the pane's worker.
#include "history/HistoryStore.h"
#include "shell/LatencyPane.h"

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Waits until the pane's worker has read all it was asked and the pane has taken
// the answers (taking one may ask more).
bool Settled(LatencyPane& pane)
{
    for (int i = 0; i < 2000; ++i) {
        QApplication::processEvents();
        if (pane.HistoryWorker()->Idle())
            return true;
        QTest::qWait(5);
    }
    return false;
}

} // namespace

TEST(LatencyHistoryPane, DrawsLastNightsOutageFromTheStore)
{
    // Last night, 22:00 to 04:00, one request every 5 s; all lost 02:00 to 02:10.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QDateTime end(QDate::currentDate(), QTime(4, 0));
    if (end.toMSecsSinceEpoch() > now - 3'600'000)
        end = end.addDays(-1);
    const qint64 nightEnd = end.toMSecsSinceEpoch();
    const qint64 nightStart = nightEnd - 6 * 3'600'000;
    const qint64 outageStart = nightEnd - 2 * 3'600'000;
    const qint64 outageEnd = outageStart + 10 * 60'000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        HistoryStore::Config config;
        config.path = path;
        config.clock = [now] { return now; };
        HistoryStore store(config);
        const HistorySeries series = store.Series(HistorySource::ContinuousPing, QStringLiteral("127.0.0.1"));
        std::vector<HistorySample> samples;
        for (qint64 t = nightStart; t < nightEnd; t += 5000)
            samples.push_back(t >= outageStart && t < outageEnd
                                  ? HistorySample::Lost(t)
                                  : HistorySample::Answer(t, 15'000 + uint32_t((t / 5000) % 9) * 1000));
        store.Append(series, samples);
        ASSERT_TRUE(store.Settle());
    }

    LatencyPane pane;
    pane.SetClock([now] { return now; });
    pane.resize(1000, 520);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.SetHistoryFile(path);
    pane.SetTimeBar(LatencyPane::TimeBar::Week);
    ASSERT_TRUE(Settled(pane));
    ASSERT_EQ(pane.StoredTargets().size(), 1u);
    EXPECT_TRUE(pane.Plot()->Stored());

    QTreeWidget* list = pane.OutageList();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = list->topLevelItem(0);
    const auto time = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("dd.MM.yyyy HH:mm:ss"); };
    EXPECT_EQ(row->text(0), "127.0.0.1 (Ping)");
    EXPECT_EQ(row->text(1), time(outageStart));
    EXPECT_EQ(row->text(2), time(outageEnd));   // the first answer after it
    EXPECT_EQ(row->text(3), "10 min");

    // A click takes the plot there.
    list->scrollToItem(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    ASSERT_TRUE(Settled(pane));
    LatencyPlot* plot = pane.Plot();
    EXPECT_EQ(pane.CurrentTimeBar(), LatencyPane::TimeBar::Range);
    ASSERT_LT(plot->StartMs(), outageStart - 60'000);
    ASSERT_GT(plot->StartMs() + plot->SpanMs(), outageEnd + 60'000);
    ASSERT_LT(plot->MsPerColumn(), 5000.0);

    const QImage image = plot->grab().toImage();
    const QRect area = plot->ColumnArea();
    const auto columnAt = [&](qint64 ms) { return int((double(ms) - plot->StartMs()) / plot->MsPerColumn()); };
    const auto redAt = [&](int c, int y) { return QColor(image.pixel(area.left() + c, y)) == LatencyPlot::LostColor; };
    const auto meanIn = [&](int c) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (QColor(image.pixel(area.left() + c, y)) == LatencyPlot::MeanColor)
                return true;
        return false;
    };
    const int from = columnAt(outageStart) + 1, to = columnAt(outageEnd - 5000) - 1;
    ASSERT_GT(to - from, 50);
    for (int c = from; c <= to; ++c) {
        EXPECT_TRUE(redAt(c, area.top() + 5) && redAt(c, area.center().y())) << "column " << c;
        EXPECT_FALSE(meanIn(c)) << "column " << c;
    }
    for (const qint64 t : {outageStart - 60'000, outageEnd + 60'000}) {
        const int c = columnAt(t);
        EXPECT_FALSE(redAt(c, area.top() + 5)) << "column " << c;
        EXPECT_TRUE(meanIn(c) || meanIn(c + 1)) << "column " << c;
    }
    EXPECT_TRUE(pane.HeaderText().startsWith("Shown: min 15.000  avg ")) << pane.HeaderText().toStdString();
    EXPECT_TRUE(pane.TitleText().startsWith("127.0.0.1 (Ping)  ")) << pane.TitleText().toStdString();

    // Scrolled a quarter of a view into the past, the outage is drawn where it now falls.
    const int before = columnAt(outageStart + 5 * 60'000);
    plot->ScrollTo(plot->StartMs() + plot->SpanMs() * 3 / 4);
    ASSERT_TRUE(Settled(pane));
    const QImage moved = plot->grab().toImage();
    const int c = columnAt(outageStart + 5 * 60'000);
    ASSERT_GT(c, before + 100);
    ASSERT_LT(c, area.width() - 10);
    EXPECT_EQ(QColor(moved.pixel(area.left() + c, area.top() + 5)), LatencyPlot::LostColor);
}
