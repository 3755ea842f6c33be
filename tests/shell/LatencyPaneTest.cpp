// The Latency pane drawn offscreen: no mean line over an outage or a pause.
#include "probes/LatencyModel.h"
#include "shell/LatencyPane.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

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

    LatencyPane pane;
    pane.AddSource(&model);
    pane.resize(900, 360);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    LatencyPlot* plot = pane.Plot();
    const QImage image = plot->grab().toImage();
    const QRect area = plot->ColumnArea();
    ASSERT_GE(area.width(), 300);

    auto columnAt = [&](qint64 ms) { return int((double(ms) - plot->StartMs()) / plot->MsPerColumn()); };
    auto meanPixels = [&](int c) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            n += QColor(image.pixel(area.left() + c, y)) == LatencyPlot::MeanColor;
        return n;
    };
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
            const QColor top(image.pixel(area.left() + c, area.top() + 5));
            if (hole.lost)
                EXPECT_EQ(top, LatencyPlot::LostColor) << "full-height red where all was lost, column " << c;
            else
                EXPECT_NE(top, LatencyPlot::LostColor) << "no data is not loss, column " << c;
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
