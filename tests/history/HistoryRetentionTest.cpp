// Retention on a clock the test sets: each tier kept up to the edge of its age and
// not a millisecond past it, raw samples never before their rollups are made, and
// the size limit taking the oldest raw samples first, then the oldest minutes.
#include "HistoryTestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

constexpr qint64 kMinute0 = kDay0 / kMinuteMs + 30;   // 00:30
constexpr qint64 kSampleMs = kMinute0 * kMinuteMs + 20'000;
constexpr qint64 kHour0 = kSampleMs / kHourMs;

struct Kept
{
    size_t raw, minutes, hours, events;
};

Kept KeptAt(const HistoryLimits& limits, qint64 nowMs)
{
    QTemporaryDir dir;
    FakeClock clock;
    clock.nowMs = kSampleMs;
    Messages messages;
    const QString file = dir.filePath("history.sqlite");
    HistoryStore::Config config = StoreConfig(file, clock, messages);
    config.limits = limits;
    {
        HistoryStore store(config);
        const HistorySeries series = store.Series(HistorySource::ISPinger, "198.18.0.1");
        store.Append(series, HistorySample::Answer(kSampleMs, 1000));
        store.AppendEvent(series, {kSampleMs, HistoryEventKind::Down, "198.18.0.1 is not answering"});
        EXPECT_TRUE(store.Flush());
        // Rolled up first, as time goes by, then the clock jumps to the moment asked.
        clock.nowMs = kSampleMs + kHourMs + HistoryDatabase::kRollupGraceMs;
        if (nowMs >= clock.nowMs) {
            EXPECT_TRUE(store.Settle());
        }
        clock.nowMs = nowMs;
        EXPECT_TRUE(store.Settle());
    }
    HistoryReader reader(file);
    const std::optional<HistoryTarget> target = reader.Find(HistorySource::ISPinger, "198.18.0.1");
    if (!target)
        return {0, 0, 0, 0};
    return {AllSamples(reader, target->id).size(), AllRollups(reader, target->id, HistoryTier::Minute).size(),
            AllRollups(reader, target->id, HistoryTier::Hour).size(),
            reader.Events(target->id, 0, qint64(1) << 62).size()};
}

} // namespace

TEST(HistoryRetention, EachTierAtTheEdgeOfItsAge)
{
    HistoryLimits limits;
    limits.rawMs = 1 * kDayMs;
    limits.minuteMs = 2 * kDayMs;
    limits.hourMs = 3 * kDayMs;
    const qint64 rawEdge = (kMinute0 + 1) * kMinuteMs + limits.rawMs;     // all of its minute is a day old
    const qint64 minuteEdge = (kMinute0 + 1) * kMinuteMs + limits.minuteMs;
    const qint64 hourEdge = (kHour0 + 1) * kHourMs + limits.hourMs;
    HistoryLimits noAge = limits;
    noAge.rawMs = noAge.minuteMs = noAge.hourMs = 0;
    HistoryLimits minuteOld = limits;
    minuteOld.rawMs = kMinuteMs;   // older than a minute, but its hour is not rolled up yet

    const struct {
        const char* name;
        HistoryLimits limits;
        qint64 now;
        Kept kept;
    } cases[] = {
        {"raw, just before its edge", limits, rawEdge - 1, {1, 1, 1, 1}},
        {"raw, at its edge", limits, rawEdge, {0, 1, 1, 1}},
        {"minutes, just before", limits, minuteEdge - 1, {0, 1, 1, 1}},
        {"minutes, at the edge", limits, minuteEdge, {0, 0, 1, 1}},
        {"hours, just before", limits, hourEdge - 1, {0, 0, 1, 1}},
        {"hours, at the edge", limits, hourEdge, {0, 0, 0, 0}},
        {"no age limit", noAge, kSampleMs + 20 * 365 * kDayMs, {1, 1, 1, 1}},
        {"raw waits for its hour", minuteOld, (kHour0 + 1) * kHourMs, {1, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        const Kept kept = KeptAt(c.limits, c.now);
        EXPECT_EQ(kept.raw, c.kept.raw) << c.name;
        EXPECT_EQ(kept.minutes, c.kept.minutes) << c.name;
        EXPECT_EQ(kept.hours, c.kept.hours) << c.name;
        EXPECT_EQ(kept.events, c.kept.events) << c.name;
    }
}

TEST(HistoryRetention, SizeLimitTakesTheOldestRawFirstThenMinutesAndSaysSoOnce)
{
    QTemporaryDir dir;
    FakeClock clock;
    Messages messages;
    const QString file = dir.filePath("history.sqlite");
    HistoryStore::Config config = StoreConfig(file, clock, messages);
    constexpr int kSeconds = 3 * 86'400;
    const qint64 end = kDay0 + qint64(kSeconds) * 1000;
    clock.nowMs = end + kHourMs;
    std::vector<HistorySample> samples;
    for (int i = 0; i < kSeconds; ++i)
        samples.push_back(HistorySample::Answer(kDay0 + qint64(i) * 1000, 20'000 + uint32_t(i * 7919 % 5000)));

    HistoryStore store(config);
    const HistorySeries series = store.Series(HistorySource::ISPinger, "198.18.0.1");
    store.Append(series, samples);
    ASSERT_TRUE(store.Settle());
    HistoryReader reader(file);
    const int64_t id = reader.Find(HistorySource::ISPinger, "198.18.0.1")->id;
    const qint64 full = reader.UsedBytes();
    ASSERT_EQ(AllSamples(reader, id).size(), samples.size());
    const size_t minutes = AllRollups(reader, id, HistoryTier::Minute).size();
    ASSERT_EQ(minutes, size_t(kSeconds / 60));

    HistoryLimits limits = config.limits;
    limits.sizeBytes = full / 2;
    store.SetLimits(limits);
    ASSERT_TRUE(store.Settle());
    EXPECT_LE(reader.UsedBytes(), limits.sizeBytes);
    std::vector<HistorySample> left = AllSamples(reader, id);
    ASSERT_FALSE(left.empty());
    EXPECT_LT(left.size(), samples.size());
    EXPECT_EQ(left.back(), samples.back()) << "the newest raw samples stay";
    EXPECT_EQ(AllRollups(reader, id, HistoryTier::Minute).size(), minutes) << "no minute goes while raw ones are left";
    EXPECT_EQ(messages.Count(HistoryMessage::Kind::SizeLimit), 1);

    // More samples at the limit: room is made again, without another line.
    std::vector<HistorySample> more;
    for (int i = 0; i < 3600; ++i)
        more.push_back(HistorySample::Answer(end + qint64(i) * 1000, 30'000));
    clock.nowMs = end + 3 * kHourMs;
    store.Append(series, more);
    ASSERT_TRUE(store.Settle());
    EXPECT_LE(reader.UsedBytes(), limits.sizeBytes);
    EXPECT_EQ(AllSamples(reader, id).back(), more.back());
    EXPECT_EQ(messages.Count(HistoryMessage::Kind::SizeLimit), 1);

    // A limit below what the rollups take: every raw sample that is rolled up goes,
    // then the oldest minutes; the hours stay, and the file gives its pages back.
    limits.sizeBytes = 96 * 1024;
    store.SetLimits(limits);
    ASSERT_TRUE(store.Settle());
    const std::vector<HistoryRollup> minutesLeft = AllRollups(reader, id, HistoryTier::Minute);
    EXPECT_LT(AllSamples(reader, id).size(), 3600u);
    EXPECT_LT(minutesLeft.size(), minutes);
    ASSERT_FALSE(minutesLeft.empty());
    EXPECT_GT(minutesLeft.front().startMs, kDay0);
    EXPECT_EQ(AllRollups(reader, id, HistoryTier::Hour).size(), size_t(kSeconds / 3600 + 1));
    EXPECT_LE(reader.UsedBytes(), limits.sizeBytes);
    EXPECT_LE(QFileInfo(file).size(), limits.sizeBytes + 64 * 1024);
    EXPECT_EQ(messages.Count(HistoryMessage::Kind::SizeLimit), 2) << "once for each limit";
    for (const HistoryMessage& m : messages.All())
        EXPECT_EQ(m.kind, HistoryMessage::Kind::SizeLimit) << m.text.toStdString();
}
