// Rollups and views of a real store against figures made here from the samples
// themselves, and the tier each part of a view comes from.
#include "HistoryTestSupport.h"

#include "history/HistoryPacking.h"
#include "history/HistoryTierPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

// Stays outside the anonymous namespace because GoogleTest finds it by argument-dependent lookup
// on HistoryOutage. Times print as seconds from kDay0, so an outage starting at kDay0 + 600000
// reads as 600 s in a failure message.
void PrintTo(const HistoryOutage& o, std::ostream* out)
{
    *out << "[" << (o.startMs - kDay0) / 1000.0 << " s, " << (o.endMs - kDay0) / 1000.0 << " s" << (o.allLost ? ", all lost]" : "]");
}

namespace {

// Sorted, nearest rank; jitter over consecutive answers.
HistoryRollup Expected(qint64 startMs, std::vector<HistorySample> samples)
{
    // The samples come in by value, so the caller's order is untouched. Jitter pairs each answer
    // with the one before it in time, not in order of arrival, so the sort has to come before the
    // loop.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const HistorySample& a, const HistorySample& b) { return a.timeMs < b.timeMs; });
    HistoryRollup r;
    r.startMs = startMs;
    std::vector<uint32_t> rtts;
    bool hasLast = false;
    uint32_t last = 0;
    for (const HistorySample& s : samples) {
        ++r.sent;
        // A loss counts as sent and lost but leaves last alone, so the answers on either side of
        // it still form a jitter pair: 100, lost, 130 gives one pair and a sum of 30.
        if (!s.Answered()) {
            ++r.lost;
            continue;
        }
        rtts.push_back(s.rttUs);
        r.sumUs += s.rttUs;
        if (hasLast) {
            // The smaller value is taken from the larger because both are unsigned and a negative
            // difference would wrap.
            r.jitterSumUs += s.rttUs > last ? s.rttUs - last : last - s.rttUs;
            ++r.jitterPairs;
        }
        hasLast = true;
        last = s.rttUs;
    }
    std::sort(rtts.begin(), rtts.end());
    // Without an answer the minimum, maximum and percentiles keep the values a fresh HistoryRollup
    // has, and rank never indexes an empty vector.
    if (!rtts.empty()) {
        r.minUs = rtts.front();
        r.maxUs = rtts.back();
        // Adding 99 before dividing rounds the rank up, and the 1 turns it into an index. For 60
        // answers p50 takes index 29, and p95 takes 5799 / 100 = 57, so index 56. A single answer
        // is index 0 for both.
        const auto rank = [&](int percent) { return rtts[(size_t(percent) * rtts.size() + 99) / 100 - 1]; };
        r.p50Us = rank(50);
        r.p95Us = rank(95);
    }
    return r;
}

// One shape of input for the comparison with raw samples: the name goes into the failure trace and
// make builds the samples afresh when the case runs.
struct Case
{
    const char* name;
    std::function<std::vector<HistorySample>()> make;
};

// An hour of answers, one a second, each 0 to 10 ms late so that times are not round but still
// rise. Sample 1 lies at 1004 ms and took 20000 + 7919 % 3000 = 21919 us.
std::vector<HistorySample> Steady()
{
    std::vector<HistorySample> s;
    for (int i = 0; i < 3600; ++i)
        s.push_back(HistorySample::Answer(kDay0 + i * 1000 + (i * 37) % 11, 20'000 + uint32_t(i * 7919 % 3000)));
    return s;
}

// The order of the tests decides the outcome where they overlap: second 101 fits both of the first
// two and becomes a plain loss, while second 601 is HostUnreachable although it lies in minute 10.
// That minute has no answer at all, which covers a rollup without round-trip figures.
std::vector<HistorySample> Lossy()
{
    std::vector<HistorySample> s;
    for (int i = 0; i < 3600; ++i) {
        const qint64 t = kDay0 + i * 1000;
        if (i % 7 == 3)
            s.push_back(HistorySample::Lost(t));
        else if (i % 50 == 1)
            s.push_back(HistorySample::Lost(t, RecordOutcome::HostUnreachable));
        else if (i / 60 == 10)
            s.push_back(HistorySample::Lost(t));   // minute 10 lost whole
        else
            s.push_back(HistorySample::Answer(t, 15'000 + uint32_t((i * i) % 40'000)));
    }
    return s;
}

// A probe every 4 s fills the hour with 15 samples a minute, 3 of them lost. The samples with a
// time carry TtlExpiredTransit instead of the outcome Answer gives, so the figures must not depend
// on that one outcome.
std::vector<HistorySample> PathHop()
{
    std::vector<HistorySample> s;
    for (int i = 0; i < 900; ++i) {
        const qint64 t = kDay0 + i * 4000;
        if (i % 5 == 0)
            s.push_back(HistorySample::Lost(t, RecordOutcome::TtlExpiredReassembly));
        else
            s.push_back({t, 3'000 + uint32_t(i % 13) * 100, RecordOutcome::TtlExpiredTransit});
    }
    return s;
}

// The seed is fixed and the standard defines what mt19937 returns, so each run gets the same
// samples. Gaps run from 1 to 20000 ms, hence times strictly rise and no minute is empty. Answers
// of 0 us and 98 s are mixed in to test both ends of the range.
std::vector<HistorySample> Irregular()
{
    std::mt19937 random(7);
    std::vector<HistorySample> s;
    qint64 t = kDay0 + 5;
    while (t < kDay0 + kHourMs) {
        const uint32_t kind = random() % 10;
        if (kind == 0)
            s.push_back(HistorySample::Lost(t));
        else if (kind == 1)
            s.push_back(HistorySample::Answer(t, 0));
        else if (kind == 2)
            s.push_back(HistorySample::Answer(t, 98'000'000));   // a 98 s answer
        else
            s.push_back(HistorySample::Answer(t, 100 + random() % 500'000));
        t += 1 + random() % 20'000;
    }
    return s;
}

// The last millisecond of minute 0 must still count to that minute. One answer makes minimum,
// maximum and both percentiles equal and gives no jitter pair.
std::vector<HistorySample> Single()
{
    return {HistorySample::Answer(kDay0 + 59'999, 1234)};
}

// Two writers' batches interleaved within the minutes: times not in order.
std::vector<HistorySample> Interleaved()
{
    // Even samples rise from 0 to 598 s while odd ones fall from 2999 to 2401 s. Only minutes 0 to
    // 9 and 40 to 49 hold samples, so 20 minute rows are expected, and in the later ten the
    // samples arrive in falling order.
    std::vector<HistorySample> s;
    for (int i = 0; i < 600; ++i)
        s.push_back(HistorySample::Answer(kDay0 + (i % 2 ? 3'000'000 - i * 1000 : i * 1000), 9'000 + uint32_t(i)));
    return s;
}

} // namespace

TEST(HistoryRollup, FiguresAgreeWithTheRawSamples)
{
    const Case cases[] = {
        {"steady", Steady}, {"lossy", Lossy}, {"path hop", PathHop},
        {"irregular", Irregular}, {"single", Single}, {"interleaved", Interleaved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        FakeClock clock;
        clock.nowMs = kDay0;
        Messages messages;
        const std::vector<HistorySample> samples = c.make();
        {
            HistoryStore store(StoreConfig(dir.filePath("history.sqlite"), clock, messages));
            const HistorySeries series = store.Series(HistorySource::ISPinger, "198.18.0.1");
            // In pieces of uneven size, each its own batch: rows grow across batches.
            size_t at = 0;
            // Sizes go 1, 4, 13, 40, 121 and so on, and the last is cut to what is left. Flushing
            // after each append keeps the batches apart, so a minute may be filled by several of
            // them.
            for (size_t size = 1; at < samples.size(); size = size * 3 + 1) {
                const size_t n = std::min(size, samples.size() - at);
                store.Append(series, std::span(samples).subspan(at, n));
                ASSERT_TRUE(store.Flush());
                at += n;
            }
            // All cases end within the first hour, so at two hours that hour is over and Settle
            // can roll up its minutes and the hour itself before the store closes.
            clock.nowMs = kDay0 + 2 * kHourMs;
            ASSERT_TRUE(store.Settle());
        }
        EXPECT_TRUE(messages.All().empty());

        HistoryReader reader(dir.filePath("history.sqlite"));
        const std::optional<HistoryTarget> target = reader.Find(HistorySource::ISPinger, "198.18.0.1");
        ASSERT_TRUE(target.has_value());
        std::vector<HistorySample> sorted = samples;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const HistorySample& a, const HistorySample& b) { return a.timeMs < b.timeMs; });
        EXPECT_EQ(target->firstMs, sorted.front().timeMs);
        EXPECT_EQ(target->lastMs, sorted.back().timeMs);
        EXPECT_EQ(AllSamples(reader, target->id), sorted);

        std::map<qint64, std::vector<HistorySample>> byMinute;
        // The division drops the remainder, so kDay0 + 59999 goes under kDay0. Minutes without a
        // sample get no entry, just as the store is expected to hold no row for them.
        for (const HistorySample& s : samples)
            byMinute[s.timeMs / kMinuteMs * kMinuteMs].push_back(s);
        const std::vector<HistoryRollup> minutes = AllRollups(reader, target->id, HistoryTier::Minute);
        ASSERT_EQ(minutes.size(), byMinute.size());
        size_t i = 0;
        // The map runs in rising order of start, the order expected of the rows. The size check
        // above has to stop the test first, or i could run past the end of minutes.
        for (const auto& [start, inMinute] : byMinute)
            EXPECT_EQ(minutes[i++], Expected(start, inMinute)) << "minute at " << start;
        const std::vector<HistoryRollup> hours = AllRollups(reader, target->id, HistoryTier::Hour);
        ASSERT_EQ(hours.size(), 1u);
        // The hour is held against all samples at once, not against sums of its minutes. Steady
        // has 3599 jitter pairs over the hour, while its 60 minutes of 59 pairs each hold only
        // 3540: pairs across a minute's end must count too.
        EXPECT_EQ(hours[0], Expected(kDay0, samples));
    }
}

TEST(HistoryRollup, TierPlan)
{
    constexpr qint64 kNever = std::numeric_limits<qint64>::max();
    const qint64 m = kMinuteMs, h = kHourMs;
    // Raw kept from hour 30, minutes rolled from hour 0 up to minute 3000, hours
    // from hour 0 up to hour 49.
    HistoryCoverage c;
    // Index 0 is raw, 1 minutes and 2 hours, each range running up to but not including its toMs.
    // Minute 3000 is hour 50, so minutes reach one hour further than hours, and only raw covers
    // what comes after.
    c.fromMs[0] = 30 * h;
    c.toMs[0] = kNever;
    c.fromMs[1] = 0;
    c.toMs[1] = 3000 * m;
    c.fromMs[2] = 0;
    c.toMs[2] = 49 * h;
    using T = HistoryTier;
    // The preferred tier is used where it has data. Past its end a finer tier takes over, as in
    // hours to 49, minutes to 50, then raw; where raw is already gone the coarser minutes step in.
    // Time that no tier covers gives no piece, so a range from hour -5 starts at 0.
    const struct {
        const char* name;
        qint64 start, end;
        T preferred;
        std::vector<HistoryPiece> pieces;
    } cases[] = {
        {"raw where kept", 40 * h, 41 * h, T::Raw, {{T::Raw, 40 * h, 41 * h}}},
        {"raw gone: minutes", 10 * h, 31 * h, T::Raw, {{T::Minute, 10 * h, 30 * h}, {T::Raw, 30 * h, 31 * h}}},
        {"minutes, the newest raw", 45 * h, 55 * h, T::Minute, {{T::Minute, 45 * h, 3000 * m}, {T::Raw, 3000 * m, 55 * h}}},
        {"hours, then minutes, then raw", 40 * h, 51 * h, T::Hour,
         {{T::Hour, 40 * h, 49 * h}, {T::Minute, 49 * h, 3000 * m}, {T::Raw, 3000 * m, 51 * h}}},
        {"before anything", -5 * h, 1 * h, T::Hour, {{T::Hour, 0, 1 * h}}},
        {"empty range", 5 * h, 5 * h, T::Raw, {}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(PlanTiers(k.start, k.end, k.preferred, c), k.pieces) << k.name;

    // The argument is the width of one column in milliseconds: 86400000 / 1600 = 54000.
    EXPECT_EQ(PreferredTier(54'000), T::Raw);      // a day in 1,600 columns
    EXPECT_EQ(PreferredTier(378'000), T::Minute);  // a week
    EXPECT_EQ(PreferredTier(19'710'000), T::Hour); // a year
}

TEST(HistoryRollup, ColumnsFromEachTierAgreeWithTheRawSamples)
{
    QTemporaryDir dir;
    FakeClock clock;
    clock.nowMs = kDay0;
    Messages messages;
    constexpr int kSeconds = 2 * 86'400;
    std::vector<HistorySample> samples;
    for (int i = 0; i < kSeconds; ++i) {
        const qint64 t = kDay0 + qint64(i) * 1000 + i % 3;
        // Besides every 97th second, seconds 40001 to 40299 are lost in one stretch, so some
        // columns have no answer at all. The multiplication for the others is unsigned and wraps
        // by definition, which scatters the times between 10000 and 18999 us.
        if (i % 97 == 0 || (i > 40'000 && i < 40'300))
            samples.push_back(HistorySample::Lost(t));
        else
            samples.push_back(HistorySample::Answer(t, 10'000 + uint32_t((i * 2654435761u) % 9000)));
    }
    const qint64 end = kDay0 + qint64(kSeconds) * 1000;
    {
        HistoryStore store(StoreConfig(dir.filePath("history.sqlite"), clock, messages));
        store.Append(store.Series(HistorySource::ContinuousPing, "::1"), samples);
        // The last hour stays unrolled: its columns come from the raw samples.
        clock.nowMs = end - kHourMs + HistoryDatabase::kRollupGraceMs;
        ASSERT_TRUE(store.Settle());
    }
    HistoryReader reader(dir.filePath("history.sqlite"));
    const std::optional<HistoryTarget> target = reader.Find(HistorySource::ContinuousPing, "::1");
    ASSERT_TRUE(target.has_value());

    // The widths are 54 s, 30 minutes and 2 hours. The last two start and end on whole minutes or
    // hours, so rollups can fill them without splitting a row and the figures can be compared
    // exactly.
    const struct {
        const char* name;
        qint64 start;
        qint64 end;
        int columns;
        HistoryTier tier;   // of the columns before the last hour
    } cases[] = {
        {"a day, raw", kDay0, kDay0 + kDayMs, 1600, HistoryTier::Raw},
        {"two days by half hours, minutes", kDay0, end, 96, HistoryTier::Minute},
        {"two days by two hours, hours", kDay0, end, 24, HistoryTier::Hour},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<HistoryColumn> columns = reader.Columns(target->id, k.start, k.end, k.columns);
        ASSERT_EQ(columns.size(), size_t(k.columns));
        const double width = double(k.end - k.start) / k.columns;
        for (int c = 0; c < k.columns; ++c) {
            // A column takes the whole milliseconds from its rounded-up start to just before the
            // next one's. Neighbours share that bound, so a sample falls into exactly one column.
            const qint64 from = k.start + qint64(std::ceil(c * width));
            const qint64 to = k.start + qint64(std::ceil((c + 1) * width));
            std::vector<HistorySample> inColumn;
            for (const HistorySample& s : samples)
                if (s.timeMs >= from && s.timeMs < to)
                    inColumn.push_back(s);
            const HistoryRollup e = Expected(from, inColumn);
            const HistoryColumn& got = columns[size_t(c)];
            ASSERT_EQ(got.hasData, e.sent > 0) << c;
            EXPECT_EQ(got.answered, e.Answered()) << c;
            EXPECT_EQ(got.lost, e.lost) << c;
            EXPECT_EQ(got.minUs, e.minUs) << c;
            EXPECT_EQ(got.maxUs, e.maxUs) << c;
            EXPECT_NEAR(got.meanUs, e.MeanUs(), 1e-6) << c;
            // The start of the column decides. Of the 96 half hours the last two start within the
            // unrolled hour and must be raw; the last of the 24 starts two hours before the end
            // and is still expected as Hour, although its second half has raw samples only.
            EXPECT_EQ(got.tier, from < end - kHourMs ? k.tier : HistoryTier::Raw) << c;
        }
    }
}

TEST(HistoryRollup, PackedSamplesRoundTripAndADamagedTailGivesWhatItCan)
{
    // Minute 100 starts at 6000000 ms, and the samples span it to its last millisecond. The final
    // one is earlier than the one before it, so times must be able to step back, and its round
    // trip is the largest value below kNoRtt.
    RawMinuteEncoder encoder(100);
    const std::vector<HistorySample> samples = {
        HistorySample::Answer(6'000'000, 0),
        HistorySample::Lost(6'000'999),
        {6'001'500, 77, RecordOutcome::OtherHostResponded},
        HistorySample::Lost(6'059'999, RecordOutcome::PortUnreachable),
        HistorySample::Answer(6'030'000, HistorySample::kNoRtt - 1),
    };
    for (const HistorySample& s : samples)
        encoder.Append(s);
    std::vector<HistorySample> sorted = samples;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const HistorySample& a, const HistorySample& b) { return a.timeMs < b.timeMs; });
    EXPECT_EQ(DecodeRawMinute(100, encoder.Bytes()), sorted);

    std::vector<uint8_t> cut = encoder.Bytes();
    cut.pop_back();
    cut.push_back(0xff);   // a varint that never ends
    RawMinuteDecoder decoder(100, cut);
    HistorySample s;
    int read = 0;
    // Next returns false both at the end and at damage; Damaged tells the two apart. Only the last
    // sample's bytes were spoiled, so four of the five come out.
    while (decoder.Next(s))
        ++read;
    EXPECT_TRUE(decoder.Damaged());
    EXPECT_EQ(read, 4);
    // Appending to it keeps what could be read.
    RawMinuteEncoder more(100, cut);
    more.Append(HistorySample::Answer(6'040'000, 5));
    EXPECT_EQ(DecodeRawMinute(100, more.Bytes()).size(), 5u);
}

TEST(HistoryRollup, OutagesFromRawSamplesAndFromRollups)
{
    // An hour of a 1 s target, second n at kDay0 + n s.
    std::vector<HistorySample> samples;
    // Per minute of 60: 10 lost at 100 is 17 %, every second one at 600 is 50 %, every fourth at
    // 1200 is 25 %. From 2410 on two of every five are lost, 20 in all, which with the ten before
    // makes 50 %. Second 2410 is itself lost, so that run is 11 long.
    const auto lost = [](int n) {
        return (n >= 100 && n < 110) || n == 200 || n == 201 || (n >= 600 && n < 660 && n % 2 == 0)
               || (n >= 1200 && n < 1260 && n % 4 == 0) || (n >= 1500 && n < 1504) || (n >= 2400 && n < 2410)
               || (n >= 2410 && n < 2460 && n % 5 % 2 == 0 && n % 5 != 4) || n >= 3590;
    };
    for (int n = 0; n < 3600; ++n) {
        if (n >= 1504 && n < 1800)
            continue;   // not monitored meanwhile
        const qint64 t = kDay0 + n * 1000LL;
        samples.push_back(lost(n) ? HistorySample::Lost(t) : HistorySample::Answer(t, 20'000));
    }
    const auto s = [](qint64 seconds) { return kDay0 + seconds * 1000; };
    const std::vector<HistoryOutage> fromRaw = {
        {s(100), s(110), true},     // up to the answer that ends it
        {s(600), s(660), false},    // a minute that lost half
        {s(1500), s(1503), true},   // up to its last loss: the monitor stopped
        {s(2400), s(2460), false},  // ten in a row in a minute that lost more besides
        {s(3590), s(3599), true},   // still going at the end
    };
    // Minutes keep counts, not the order of losses. The runs at 100 and 3590 are 10 of 60 in their
    // minutes and disappear, while minute 25 has just four samples, all lost, and is reported
    // whole.
    const std::vector<HistoryOutage> fromMinutes = {
        {s(600), s(660), false},
        {s(1500), s(1560), true},
        {s(2400), s(2460), false},
    };

    QTemporaryDir dir;
    FakeClock clock;
    clock.nowMs = kDay0;
    Messages messages;
    HistoryStore::Config config = StoreConfig(dir.filePath("history.sqlite"), clock, messages);
    HistoryStore store(config);
    store.Append(store.Series(HistorySource::ISPinger, "198.18.0.1"), samples);
    clock.nowMs = kDay0 + 2 * kHourMs;
    ASSERT_TRUE(store.Settle());
    HistoryReader reader(dir.filePath("history.sqlite"));
    const int64_t id = reader.Find(HistorySource::ISPinger, "198.18.0.1")->id;
    EXPECT_EQ(reader.Outages(id, kDay0, kDay0 + kHourMs), fromRaw);
    EXPECT_EQ(reader.Outages(id, s(1000), s(2000)), std::vector<HistoryOutage>{fromRaw[2]}) << "a range of it";
    HistoryOutageRule strict;
    // Now the runs of 10 are too short and the minutes at 50 % too mild. The run of 11 from 2400
    // remains, ending at the answer at 2411, and minute 25 qualifies by its loss of 100 % rather
    // than by its run of 4, so it gets the bounds of the minute.
    strict.lostInARow = 11;
    strict.lossPercent = 60;
    EXPECT_EQ(reader.Outages(id, kDay0, kDay0 + kHourMs, strict),
              (std::vector<HistoryOutage>{{s(1500), s(1560), false}, {s(2400), s(2411), true}}));

    // Once the raw samples are gone, the minutes tell it, at their bounds.
    HistoryLimits limits = config.limits;
    limits.rawMs = kMinuteMs;
    store.SetLimits(limits);
    ASSERT_TRUE(store.Settle());
    // Without this check the raw samples might still be there and the next comparison would say
    // nothing about the minutes.
    ASSERT_TRUE(AllSamples(reader, id).empty());
    EXPECT_EQ(reader.Outages(id, kDay0, kDay0 + kHourMs), fromMinutes);
}
