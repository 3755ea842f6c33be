// The Path pane drawn offscreen over a scripted run: rows and figures, the
// timeline's loss, the answer-limiting mark apart from loss that reaches the
// target, route changes, the hop selection for the Latency pane, and the Path
// options through the store.
#include "shell/PathPane.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

IpAddress Host(int n)
{
    return IpAddress::FromV4(0xC6120000u + uint32_t(n));  // 198.18.0.n
}
const IpAddress kTarget = IpAddress::FromV4(0xC6120909u);

// Hop 1 answers always; hop 2 drops every second answer (limits them); hop 3
// goes silent for rounds 41 to 60 (loss that carries on to the target, hop 4);
// hop 1 moves to another host from round 70 on.
void Feed(PathModel& model, int rounds)
{
    for (int n = 1; n <= rounds; ++n) {
        PathRound round(uint64_t(n), 1'700'000'000'000 + qint64(n) * 1000, 6);
        const bool outage = n > 40 && n <= 60;
        round.Answer(1, {HopAnswerKind::TimeExceeded, 0, Host(n >= 70 ? 11 : 1), 900});
        if (n % 2)
            round.Answer(2, {HopAnswerKind::TimeExceeded, 0, Host(2), 2000 + uint32_t(n % 5) * 100});
        if (!outage) {
            round.Answer(3, {HopAnswerKind::TimeExceeded, 0, Host(3), 3000});
            for (int ttl = 4; ttl <= 6; ++ttl)
                round.Answer(ttl, {HopAnswerKind::EchoReply, 0, kTarget, 4000 + uint32_t(n % 3) * 200});
        }
        model.AddRound(round.Finish(model.Parameters().options.silentHops, model.KnownEnd()));
    }
}

PathParameters Parameters()
{
    PathParameters p;
    p.target = QStringLiteral("198.18.9.9");
    p.address = kTarget;
    p.options.mostHops = 6;
    return p;
}

int CountPixels(const QImage& image, const QRect& area, const QColor& color)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

} // namespace

TEST(PathPane, ShowsHopsTimelinesLimitingAndRouteChanges)
{
    PathModel model(Parameters());
    Feed(model, 100);
    PathPane pane;
    pane.resize(1600, 600);
    pane.SetModel(&model);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.Refresh();
    if (qEnvironmentVariableIsSet("KORVEX_PATH_PANE_SHOT"))
        pane.grab().save(qEnvironmentVariable("KORVEX_PATH_PANE_SHOT"));

    EXPECT_EQ(pane.HeaderText(), QStringLiteral("Path to 198.18.9.9: 100 rounds, the target answers at hop 4"));
    ASSERT_EQ(pane.RouteChangeLines().size(), 1);
    EXPECT_TRUE(pane.RouteChangeLines()[0].endsWith(QStringLiteral("hop 1: 198.18.0.1 to 198.18.0.11")))
        << pane.RouteChangeLines()[0].toStdString();
    EXPECT_EQ(model.AnswerLimiting(PathModel::Scope::Run), (std::vector<bool>{false, true, false, false}));

    PathTable* table = pane.Table();
    QImage image(table->size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        table->Paint(painter, table->rect());
    }
    const int rowHeight = table->RowHeight();
    auto rowArea = [&](int hop, int left, int right) {
        return QRect(left, table->HeaderHeight() + (hop - 1) * rowHeight, right - left, rowHeight - 2);
    };
    const QRect timeline2 = rowArea(2, table->TimelineLeft(), table->width() - 5);
    const QRect timeline3 = rowArea(3, table->TimelineLeft(), table->width() - 5);
    const QRect cells2 = rowArea(2, 0, table->TimelineLeft() - 1);
    const QRect cells3 = rowArea(3, 0, table->TimelineLeft() - 1);
    // Hop 3's outage: a fifth of the run red over the full height of its timeline.
    const int red3 = CountPixels(image, timeline3, PathTable::LostColor);
    EXPECT_GT(red3, timeline3.width() * (rowHeight - 3) / 6) << red3;
    EXPECT_LT(red3, timeline3.width() * (rowHeight - 3) / 4) << red3;
    // Hop 2: its loss in amber with its note, not in red; hop 3's loss in red.
    EXPECT_GT(CountPixels(image, cells2, PathTable::LimitingColor), 3);
    EXPECT_EQ(CountPixels(image, cells2, PathTable::LostColor), 0);
    EXPECT_GT(CountPixels(image, cells3, PathTable::LostColor), 3);
    EXPECT_EQ(CountPixels(image, cells3, PathTable::LimitingColor), 0);
    EXPECT_GT(CountPixels(image, timeline2, PathTable::LostColor), 0) << "its lost answers in the strip";

    // Selecting a hop hands its history to whoever shows it in the Latency pane.
    QSignalSpy selected(&pane, &PathPane::hopSelected);
    QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(40, table->HeaderHeight() + rowHeight + rowHeight / 2));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].value<LatencyModel*>(), &model.Hop(2).Latency());
    EXPECT_EQ(selected[0][1].toInt(), 2);
    EXPECT_EQ(pane.SelectedHop(), 2);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(pane.SelectedHop(), 3);

    // New rounds show after the refresh, not one repaint per round; out of sight
    // they wait until the pane is back.
    QLabel* header = pane.findChild<QLabel*>(QStringLiteral("pathHeader"));
    Feed(model, 3);
    EXPECT_TRUE(pane.HeaderText().contains(QStringLiteral("103 rounds")));
    QTRY_VERIFY(header->text().contains(QStringLiteral("103 rounds")));
    pane.SetInSight(false);
    Feed(model, 1);
    QTest::qWait(3 * PathPane::kRefreshMs);
    EXPECT_TRUE(header->text().contains(QStringLiteral("103 rounds"))) << header->text().toStdString();
    pane.SetInSight(true);
    EXPECT_TRUE(header->text().contains(QStringLiteral("104 rounds"))) << header->text().toStdString();
}

TEST(PathPane, OptionsThroughTheStore)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Korvex.ini")));
    PathPane pane;
    pane.SetOptions(PathSetting::Load(store));
    EXPECT_EQ(pane.Options(), PathOptions());
    QObject::connect(&pane, &PathPane::optionsChanged,
                     [&](const PathOptions& options) { PathSetting::Save(store, options); });

    QSignalSpy changed(&pane, &PathPane::optionsChanged);
    pane.findChild<QDoubleSpinBox*>(QStringLiteral("pathInterval"))->setValue(0.25);
    pane.findChild<QSpinBox*>(QStringLiteral("pathMostHops"))->setValue(99);
    pane.findChild<QSpinBox*>(QStringLiteral("pathSilentHops"))->setValue(3);
    QComboBox* flow = pane.findChild<QComboBox*>(QStringLiteral("pathFlow"));
    flow->setCurrentIndex(flow->findText(QStringLiteral("Classic")));
    EXPECT_EQ(changed.size(), 4);
    const PathOptions expected{250, kPathMaxHops, 3, PathFlow::Classic};
    EXPECT_EQ(pane.Options(), expected);

    PathPane reopened;
    reopened.SetOptions(PathSetting::Load(SettingsStore(store.FilePath())));
    EXPECT_EQ(reopened.Options(), expected);
    // The interval's bounds are the store's.
    QDoubleSpinBox* interval = reopened.findChild<QDoubleSpinBox*>(QStringLiteral("pathInterval"));
    EXPECT_DOUBLE_EQ(interval->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(interval->maximum(), 60.0);
    QSignalSpy quiet(&reopened, &PathPane::optionsChanged);
    reopened.SetOptions(PathOptions());
    EXPECT_EQ(quiet.size(), 0) << "set by the program, not the user";
}
