#pragma once
// A Latency pane on one model, shown offscreen and grabbed once: where a time
// falls among its columns and what a column shows.
#include "probes/LatencyModel.h"
#include "shell/LatencyPane.h"

#include <QColor>
#include <QImage>
#include <QtTest/QTest>
#include <gtest/gtest.h>

class LatencyPaneShot {
public:
    // Call through ASSERT_NO_FATAL_FAILURE.
    void Take(LatencyModel& model)
    {
        pane.AddSource(&model);
        pane.resize(900, 360);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        plot = pane.Plot();
        image = plot->grab().toImage();
        area = plot->ColumnArea();
        ASSERT_GE(area.width(), 300);
    }

    int ColumnAt(qint64 ms) const { return int((double(ms) - plot->StartMs()) / plot->MsPerColumn()); }
    // Pixels of the mean line in column c.
    int MeanPixels(int c) const
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            n += QColor(image.pixel(area.left() + c, y)) == LatencyPlot::MeanColor;
        return n;
    }
    // Whether column c is red near its top (the full-height column of total loss).
    bool TopIsLost(int c) const
    {
        return QColor(image.pixel(area.left() + c, area.top() + 5)) == LatencyPlot::LostColor;
    }

    LatencyPane pane;
    LatencyPlot* plot = nullptr;
    QImage image;
    QRect area;
};
