// The Latency pane drawn offscreen: no mean line over an outage or a pause.
#include "LatencyPaneShot.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QRegularExpression>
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
}

namespace {

// Requests a second from t0, answered in rttUs, the ones in [lostFrom, lostTo) lost.
void Feed(LatencyModel& model, qint64 t0, int count, uint32_t rttUs, int lostFrom = -1, int lostTo = -1)
{
    for (int s = 0; s < count; ++s) {
        model.Sent(t0 + s * 1000);
        if (s >= lostFrom && s < lostTo)
            model.Resolve(LatencyOutcome::TimedOut);
        else
            model.Resolve(LatencyOutcome::Answered, rttUs);
    }
}

// How many of the columns [from, to) show colour in the plot's top pixel row.
int TopRowOf(const LatencyPaneShot& shot, int from, int to, const QColor& color)
{
    int n = 0;
    for (int c = from; c < to; ++c)
        n += QColor(shot.image.pixel(shot.area.left() + c, shot.area.top() + 2)) == color;
    return n;
}

} // namespace

// "Window: last N requests" shows on the plot: the window's requests on a tinted
// ground from its first one on, the rest of the session on white.
TEST(LatencyPane, MarksTheWindowsSpan)
{
    const qint64 t0 = 1'700'000'000'000;
    for (const int window : {100, 250}) {
        LatencyModel model(QStringLiteral("Ping"));
        Feed(model, t0, 400, 20'000);
        LatencyPaneShot shot;
        shot.pane.SetWindow({LatencyWindow::Kind::Requests, window});
        ASSERT_NO_FATAL_FAILURE(shot.Take(model));
        const int edge = shot.ColumnAt(t0 + (400 - window) * 1000);
        const int columns = shot.area.width();
        // Grid lines cross the ground here and there.
        EXPECT_GT(TopRowOf(shot, edge + 2, columns, LatencyPlot::WindowGround), (columns - edge - 2) * 9 / 10) << window;
        EXPECT_EQ(TopRowOf(shot, 0, edge - 1, LatencyPlot::WindowGround), 0) << window;
        EXPECT_GT(shot.MeanPixels(edge - 3), 0) << "the session before the window is drawn, " << window;
        int edgePixels = 0;
        for (int c = edge - 1; c <= edge + 1; ++c)
            edgePixels += QColor(shot.image.pixel(shot.area.left() + c, shot.area.center().y() + 20)) == LatencyPlot::WindowEdge;
        EXPECT_EQ(edgePixels, 1) << window;
    }
}

// The picture saved is the plot as drawn, under a heading with the source, the
// time range and the header figures; no controls, no scroll bar.
TEST(LatencyPane, SavesThePlotWithItsHeading)
{
    const qint64 t0 = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 0)).toMSecsSinceEpoch();
    LatencyModel model(QStringLiteral("Ping"));
    Feed(model, t0, 120, 20'000, 40, 60);
    LatencyPaneShot shot;
    ASSERT_NO_FATAL_FAILURE(shot.Take(model));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("latency.png"));
    ASSERT_TRUE(shot.pane.SaveImage(path));
    const QImage saved = QImage(path).convertToFormat(QImage::Format_RGB32);
    const QImage plot = shot.plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.width(), plot.width());
    const int heading = saved.height() - plot.height();
    ASSERT_GT(heading, 3 * QFontMetrics(shot.pane.font()).lineSpacing());
    EXPECT_EQ(saved.copy(0, heading, plot.width(), plot.height()), plot);
    const QString title = shot.pane.TitleText();
    EXPECT_TRUE(title.startsWith(QStringLiteral("Ping  14.03.2026 09:26:"))) << title.toStdString();
    EXPECT_TRUE(title.contains(QStringLiteral(" - 14.03.2026 09:27:"))) << title.toStdString();
    // The heading is not blank: its text is drawn.
    int dark = 0;
    for (int y = 0; y < heading; ++y)
        for (int x = 0; x < saved.width(); ++x)
            dark += qGray(saved.pixel(x, y)) < 160;
    EXPECT_GT(dark, 200);
}

// The column under the mouse tells its time, its round trips and its loss; a
// small round trip keeps two decimals.
TEST(LatencyPane, ColumnToolTips)
{
    const qint64 t0 = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 0)).toMSecsSinceEpoch();
    LatencyModel model(QStringLiteral("Ping"));
    Feed(model, t0, 120, 80, 40, 60);
    LatencyPaneShot shot;
    ASSERT_NO_FATAL_FAILURE(shot.Take(model));
    const int x = shot.area.left();
    const QString answered = shot.plot->ColumnToolTip(x + shot.ColumnAt(t0 + 10'000));
    EXPECT_TRUE(QRegularExpression("^09:26:(09|10)\\.\\d{3} - 09:26:1[01]\\.\\d{3}\n").match(answered).hasMatch()) << answered.toStdString();
    EXPECT_TRUE(answered.contains(QStringLiteral("min 0.08  mean 0.08  max 0.08 ms"))) << answered.toStdString();
    EXPECT_TRUE(answered.contains(QStringLiteral("loss 0.0% (0 of 1)"))) << answered.toStdString();
    const QString lost = shot.plot->ColumnToolTip(x + shot.ColumnAt(t0 + 50'000));
    EXPECT_TRUE(lost.contains(QStringLiteral("no answers\nloss 100.0% (1 of 1)"))) << lost.toStdString();
    EXPECT_TRUE(shot.plot->ColumnToolTip(x - 5).isEmpty());

    // Every control of the pane says what it does.
    for (QWidget* w : shot.pane.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            EXPECT_FALSE(w->toolTip().isEmpty()) << w->metaObject()->className();
        }
    }
}

// The unit at the top of the value axis is never overwritten by a value label.
TEST(LatencyPane, ValueLabelsLeaveTheUnitFree)
{
    const qint64 t0 = 1'700'000'000'000;
    for (const uint32_t rttUs : {80u, 950u, 9'000u, 20'000u, 95'000u, 1'234'000u}) {
        for (const int height : {140, 260, 360}) {
            LatencyModel model(QStringLiteral("Ping"));
            Feed(model, t0, 60, rttUs);
            LatencyPaneShot shot;
            ASSERT_NO_FATAL_FAILURE(shot.Take(model));
            shot.pane.resize(900, height + 120);
            QApplication::processEvents();
            shot.plot->grab();
            const auto& labels = shot.plot->ValueLabelRects();
            EXPECT_GE(labels.size(), 2u) << rttUs << " " << height;
            for (const QRect& label : labels)
                EXPECT_FALSE(label.intersects(shot.plot->UnitLabelRect())) << rttUs << " " << height;
        }
    }
}
