// The view's worker over a real history file: answers come on the asking thread,
// and of several questions of a kind asked in a row the newest one is always read.
#include "HistoryTestSupport.h"

#include "history/HistoryViewWorker.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

TEST(HistoryViewWorker, TheNewestQuestionOfAKindIsAlwaysAnswered)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    FakeClock clock;
    clock.nowMs = kDay0 + kDayMs;
    Messages messages;
    {
        HistoryStore store(StoreConfig(path, clock, messages));
        const HistorySeries series = store.Series(HistorySource::ISPinger, QStringLiteral("gw.example"));
        std::vector<HistorySample> samples;
        for (qint64 t = kDay0; t < kDay0 + 3'600'000; t += 1000)
            samples.push_back(t % 60'000 < 10'000 ? HistorySample::Lost(t) : HistorySample::Answer(t, 2000));
        store.Append(series, samples);
        ASSERT_TRUE(store.Settle());
    }

    HistoryViewWorker worker(path);
    std::vector<HistoryViewWorker::Answer> answers;
    QObject::connect(&worker, &HistoryViewWorker::answered, [&] {
        for (HistoryViewWorker::Answer& a : worker.TakeAnswers())
            answers.push_back(std::move(a));
    });
    worker.AskTargets();
    ASSERT_TRUE(WaitUntil([&] { return worker.Idle(); }, 10'000));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].targets.size(), 1u);
    const int64_t id = answers[0].targets[0].id;

    // A view scrolling: each range asked before the last may or may not be read.
    answers.clear();
    uint64_t last = 0;
    for (int i = 0; i < 50; ++i)
        last = worker.AskColumns(id, kDay0 + i * 60'000, kDay0 + i * 60'000 + 600'000, 600);
    const uint64_t outages = worker.AskOutages(kDay0, kDay0 + kDayMs, {});
    ASSERT_TRUE(WaitUntil([&] { return worker.Idle(); }, 10'000));
    ASSERT_GE(answers.size(), 2u);
    ASSERT_LE(answers.size(), 51u);
    const auto columns = std::find_if(answers.rbegin(), answers.rend(), [](const auto& a) {
        return a.question.kind == HistoryViewWorker::Kind::Columns;
    });
    ASSERT_NE(columns, answers.rend());
    EXPECT_EQ(columns->question.ticket, last);
    EXPECT_EQ(columns->question.startMs, kDay0 + 49 * 60'000);
    ASSERT_EQ(columns->columns.size(), 600u);
    // A second a column, the first ten seconds of each minute lost.
    EXPECT_TRUE(columns->columns[0].AllLost());
    EXPECT_EQ(columns->columns[10].answered, 1u);
    EXPECT_EQ(columns->columns[10].minUs, 2000u);

    const auto outageAnswer = std::find_if(answers.begin(), answers.end(), [&](const auto& a) {
        return a.question.ticket == outages;
    });
    ASSERT_NE(outageAnswer, answers.end());
    EXPECT_EQ(outageAnswer->outages.size(), 60u);
    EXPECT_EQ(outageAnswer->outages.front().outage, (HistoryOutage{kDay0, kDay0 + 10'000, true}));
    EXPECT_EQ(outageAnswer->outages.front().target.target, QStringLiteral("gw.example"));
}
