/*
 * Exercises a store of run records: beginning a run yields a stamp, records built from that stamp
 * are appended, and iteration, size and extent queries show what is held. Answer builds the
 * records, and Sequences turns what the store yields into plain numbers, so one list comparison
 * checks selection and order together. The tests cover selection by run id, what a purge leaves
 * behind, and the dropping of the oldest records once the footprint passes a bound derived from a
 * limit the caller supplies.
 */
#include "output/RunRecords.h"

#include <gtest/gtest.h>

namespace {

// Leaves timeMs at its default; a test that compares times sets it on the returned record before
// appending.
RunRecord Answer(const RunStamp& stamp, uint32_t sequence)
{
    RunRecord r;
    r.runId = stamp.runId;
    r.kind = stamp.kind;
    r.target = stamp.target;
    r.sequence = sequence;
    r.rttMicros = 5;
    return r;
}

// Packs run and sequence into one number: run 2, sequence 1 gives 2001. With a single run of id 1,
// subtracting 1000 gives the sequence back however large it is. An empty id list selects the
// records of all runs.
QList<uint32_t> Sequences(const RunRecords& records, const QList<uint32_t>& runIds = {})
{
    QList<uint32_t> seen;
    records.ForEachOfRuns(runIds, [&](const RunRecord& r) { seen.append(r.runId * 1000 + r.sequence); });
    return seen;
}

TEST(RunRecords, RunsGetTheirOwnIdsAndAreSelectedById)
{
    RunRecords records;
    const RunStamp ping = records.BeginRun(RunKind::Ping, "localhost", 10);
    const RunStamp isp = records.BeginRun(RunKind::ISPinger, "isp.test", 20);
    const RunStamp scan = records.BeginRun(RunKind::SeqScan, "127.0.0.1-127.0.0.3", 30);
    EXPECT_EQ(ping.runId, 1u);
    EXPECT_EQ(isp.runId, 2u);
    EXPECT_EQ(scan.runId, 3u);
    EXPECT_EQ(scan.target, "127.0.0.1-127.0.0.3");

    // The ISPinger's records interleave with a foreground run's.
    records.Append(Answer(ping, 1));
    records.Append(Answer(isp, 1));
    records.Append(Answer(ping, 2));
    records.Append(Answer(scan, 1));
    records.Append(Answer(isp, 2));

    EXPECT_EQ(records.size(), 5);
    EXPECT_EQ(Sequences(records), (QList<uint32_t>{1001, 2001, 1002, 3001, 2002}));
    EXPECT_EQ(Sequences(records, {2}), (QList<uint32_t>{2001, 2002}));
    // The order of the ids does not matter: records come in the order they were appended, so run 1
    // leads although 3 is named first.
    EXPECT_EQ(Sequences(records, {3, 1}), (QList<uint32_t>{1001, 1002, 3001}));
    // An unknown id selects nothing, unlike the empty list, which selects everything.
    EXPECT_EQ(Sequences(records, {9}), QList<uint32_t>{});
    ASSERT_EQ(records.Runs().size(), 3);
    EXPECT_EQ(records.Runs()[1].kind, RunKind::ISPinger);
    EXPECT_EQ(records.Runs()[1].startMs, 20);
}

TEST(RunRecords, PurgeKeepsTheLatestRunAndNeverReusesAnId)
{
    RunRecords records;
    const RunStamp first = records.BeginRun(RunKind::Ping, "a", 0);
    records.Append(Answer(first, 1));
    const RunStamp second = records.BeginRun(RunKind::Trace, "b", 0);
    records.Append(Answer(second, 1));

    // Drops the records but keeps the entry of the latest run, so a run still in progress can go
    // on appending with its old stamp.
    records.Purge();
    EXPECT_TRUE(records.isEmpty());
    EXPECT_EQ(records.FootprintBytes(), 0);
    ASSERT_EQ(records.Runs().size(), 1);
    EXPECT_EQ(records.Runs()[0].runId, second.runId);

    records.Append(Answer(second, 2));
    EXPECT_EQ(Sequences(records), QList<uint32_t>{2002});
    // Two ids were given out and only one run is still listed, yet the next id is 3: ids do not
    // follow the length of the list.
    EXPECT_EQ(records.BeginRun(RunKind::Lookup, "c", 0).runId, 3u);
}

TEST(RunRecords, PastTheBoundTheOldestGoAndASaveSaysFromWhenItHoldsThem)
{
    RunRecords records;
    qint64 limit = 250000;   // the bound: four times that, about three blocks
    // The lambda captures limit by reference, so the later doubling takes effect without another
    // call here.
    records.setPurgeLimit([&] { return limit; });
    const RunStamp scan = records.BeginRun(RunKind::SeqScan, "127.0.0.0/16", 0);
    auto append = [&](uint32_t sequence) {
        RunRecord r = Answer(scan, sequence);
        // With the time equal to the sequence, the extent's firstMs can be checked against the
        // first sequence kept.
        r.timeMs = sequence;
        records.Append(std::move(r));
    };

    // The target is shared, so it counts once.
    uint32_t n = 0;
    append(++n);
    // The first record's footprint includes the target text; the second adds only its own share,
    // which gives perRecord.
    const qint64 withTarget = records.FootprintBytes();
    append(++n);
    const qint64 perRecord = records.FootprintBytes() - withTarget;
    // The expected footprint for the current size: for 3 records, withTarget plus 2 times
    // perRecord.
    auto counted = [&] { return withTarget + (records.size() - 1) * perRecord; };
    // Stops while the footprint is still within the bound, so nothing has been dropped when the
    // checks below run.
    while (records.FootprintBytes() + 2 * qint64(sizeof(RunRecord)) <= RunRecords::kLimitFactor * limit)
        append(++n);
    ASSERT_GT(records.size(), 2 * RunRecords::kBlockRecords);
    EXPECT_EQ(records.size(), qsizetype(n));
    EXPECT_FALSE(records.Extent().olderLost);
    EXPECT_EQ(records.Extent().records, qsizetype(n));

    // Past it, the oldest go down to seven eighths of it, and the new one stays.
    append(++n);
    // The loop left less room than two records take, so this second append passes the bound at the
    // latest.
    append(++n);
    // With a factor of four the bound is 1,000,000 bytes and seven eighths of it 875,000; the
    // allowance of two records covers those appended around the drop.
    EXPECT_LE(records.FootprintBytes(), RunRecords::kLimitFactor * limit * 7 / 8 + qint64(sizeof(RunRecord)) * 2);
    QList<uint32_t> kept = Sequences(records);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(kept.last(), 1000 + n);
    // Sequences rise by one, so a span equal to the count means records went from the front only.
    EXPECT_EQ(kept.last() - kept.first() + 1, uint32_t(kept.size())) << "no gap";
    RunRecords::SaveExtent extent = records.Extent();
    EXPECT_TRUE(extent.olderLost);
    EXPECT_EQ(extent.records, kept.size());
    EXPECT_EQ(extent.firstMs, int64_t(kept.first() - 1000));
    EXPECT_FALSE(records.Extent({scan.runId + 1}).olderLost) << "a run that lost nothing";
    EXPECT_EQ(records.FootprintBytes(), counted()) << "the new first record counts the target";

    // Again and again, across the blocks.
    for (uint32_t i = 0; i < 3 * uint32_t(RunRecords::kBlockRecords); ++i)
        append(++n);
    kept = Sequences(records);
    EXPECT_EQ(kept.last(), 1000 + n);
    EXPECT_EQ(kept.last() - kept.first() + 1, uint32_t(kept.size())) << "no gap";
    EXPECT_LE(records.FootprintBytes(), RunRecords::kLimitFactor * limit);
    EXPECT_EQ(records.FootprintBytes(), counted());
    EXPECT_EQ(records.Extent().firstMs, int64_t(kept.first() - 1000));

    // A raised limit counts before anything goes.
    limit *= 2;
    const qsizetype before = records.size();
    for (uint32_t i = 0; i < 2 * uint32_t(RunRecords::kBlockRecords); ++i)
        append(++n);
    // Growth by exactly the number appended shows that nothing was dropped under the doubled
    // bound.
    EXPECT_EQ(records.size(), before + 2 * RunRecords::kBlockRecords);

    records.Purge();
    // A purge also clears the mark that older records were lost, not just the records.
    EXPECT_FALSE(records.Extent().olderLost);
    EXPECT_EQ(records.Extent().records, 0);
}

} // namespace
