// The latency window in the store: a section of its own, in the file that the
// export copies whole.
#include "probes/LatencyWindowSetting.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LatencyWindowSetting, RoundTripAndRepair)
{
    // The store lives in a temporary directory, so the first Load finds no keys.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Korvex.ini")));
    EXPECT_EQ(LatencyWindowSetting::Load(store), LatencyWindow()) << "nothing stored: the default";

    using K = LatencyWindow::Kind;
    // Kind 0 loads as requests and 1 as seconds. A size outside its kind's range moves to the
    // nearest limit: 1 request becomes kLatencyMinRequests, 100'000 seconds kLatencyMaxSeconds. An
    // unknown kind such as 7 discards the size too, though 300 is valid for seconds.
    const struct { int kind, size; LatencyWindow loaded; } cases[] = {
        {1, 300, {K::Seconds, 300}},
        {0, 5000, {K::Requests, 5000}},
        {0, 1, {K::Requests, kLatencyMinRequests}},
        {0, 2'000'000, {K::Requests, kLatencyMaxRequests}},
        {1, 0, {K::Seconds, kLatencyMinSeconds}},
        {1, 100'000, {K::Seconds, kLatencyMaxSeconds}},
        {7, 300, LatencyWindow()},
    };
    for (const auto& c : cases) {
        // Written as raw integers, not through Save, so that Load meets values outside its ranges.
        store.WriteInt(StoreSection::Latency, QStringLiteral("Window Kind"), c.kind);
        store.WriteInt(StoreSection::Latency, QStringLiteral("Window Size"), c.size);
        EXPECT_EQ(LatencyWindowSetting::Load(store), c.loaded) << c.kind << " " << c.size;
    }
    ASSERT_TRUE(LatencyWindowSetting::Save(store, {K::Seconds, 90}));
    // Read through a second store opened on the same path, not the object that wrote.
    EXPECT_EQ(LatencyWindowSetting::Load(SettingsStore(store.FilePath())), (LatencyWindow{K::Seconds, 90}));
    const std::optional<QByteArray> contents = store.Contents();
    ASSERT_TRUE(contents.has_value());
    EXPECT_TRUE(contents->contains("[Latency]")) << contents->toStdString();
}
