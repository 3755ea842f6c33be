// The Latency pane drawn offscreen: no mean line over an outage or a pause.
#include "LatencyPaneShot.h"

#include <QTemporaryDir>

TEST(LatencyPane, NoLineCrossesAnOutageOrAPause)
{
    const qint64 t0 = 1'700'000'000'000;
    LatencyModel model(QStringLiteral("Ping"));
    auto answer = [&](int second) {
        model.Sent(t0 + second * 1000);
        model.Resolve(LatencyOutcome::Answered, 20'000 + uint32_t(second % 7) * 700);
    };
    for (int s = 0; s < 100; ++s)
        answer(s);
    for (int s = 100; s < 160; ++s)
        model.Add(t0 + s * 1000, LatencyOutcome::TimedOut);
    for (int s = 160; s < 220; ++s)
        answer(s);
    model.MarkGap(); // the next cycle, a minute later
    for (int s = 280; s < 340; ++s)
        answer(s);

    LatencyPaneShot shot;
    ASSERT_NO_FATAL_FAILURE(shot.Take(model));
    LatencyPane& pane = shot.pane;
    LatencyPlot* plot = shot.plot;
    auto columnAt = [&](qint64 ms) { return shot.ColumnAt(ms); };
    auto meanPixels = [&](int c) { return shot.MeanPixels(c); };
    // The outage from its first loss to its last; the pause strictly between the
    // cycles' requests. A column is narrower than the ping interval.
    ASSERT_LT(plot->MsPerColumn(), 1000);
    const struct { int from, to; bool lost; } holes[] = {
        {columnAt(t0 + 100'000), columnAt(t0 + 159'000), true},
        {columnAt(t0 + 219'000) + 1, columnAt(t0 + 280'000) - 1, false},
    };
    for (const auto& hole : holes) {
        const int from = hole.from, to = hole.to;
        ASSERT_LT(from + 5, to);
        for (int c = from; c <= to; ++c) {
            EXPECT_EQ(meanPixels(c), 0) << "column " << c;
            if (hole.lost)
                EXPECT_TRUE(shot.TopIsLost(c)) << "full-height red where all was lost, column " << c;
            else
                EXPECT_FALSE(shot.TopIsLost(c)) << "no data is not loss, column " << c;
        }
    }
    for (qint64 second : {50, 190, 310})
        EXPECT_GT(meanPixels(columnAt(t0 + second * 1000)), 0) << "the line is drawn where answers are";

    EXPECT_TRUE(pane.HeaderText().contains(QStringLiteral("loss 21.4% (60 of 280)"))) << pane.HeaderText().toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("latency.png"));
    ASSERT_TRUE(pane.SaveImage(path));
    EXPECT_EQ(QImage(path).size(), pane.size());
}
