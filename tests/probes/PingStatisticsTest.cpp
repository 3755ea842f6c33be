// The summary lines of a ping run from its counters.
#include "probes/PingStatistics.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct StatisticsCase {
    const char* name;
    uint32_t sent;
    std::vector<uint32_t> rtts;   // the counted replies, in order
    const char* lossLine;         // empty: none written
    const char* roundTripLine;
};

class PingStatisticsTest : public ::testing::TestWithParam<StatisticsCase> {};

TEST_P(PingStatisticsTest, Lines)
{
    const StatisticsCase& c = GetParam();
    PingTotals totals;
    totals.sent = c.sent;
    for (uint32_t rtt : c.rtts)
        totals.CountReply(rtt);
    EXPECT_EQ(PacketLossLine(totals), QString::fromUtf8(c.lossLine));
    EXPECT_EQ(RoundTripLine(totals), QString::fromUtf8(c.roundTripLine));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PingStatisticsTest,
    ::testing::Values(
        StatisticsCase{"NothingSent", 0, {}, "", ""},
        StatisticsCase{"NothingBack", 4, {}, "{0 of 4 packets returned successfully : 100.0% PACKET LOSS} \\par }", ""},
        StatisticsCase{"ThreeOfFive", 5, {7, 7, 7},
                       "{3 of 5 packets returned successfully : 40.0% PACKET LOSS} \\par }",
                       "{Round Trip Time (in milliseconds) Maximum/ Minimum/Average: 7/7/7}\\par }"},
        StatisticsCase{"OneOfThree", 3, {4},
                       "{1 of 3 packets returned successfully : 66.7% PACKET LOSS} \\par }",
                       "{Round Trip Time (in milliseconds) Maximum/ Minimum/Average: 4/4/4}\\par }"},
        // The zero in the middle is the minimum; the average is truncated (35 / 3).
        StatisticsCase{"TenZeroTwentyFive", 3, {10, 0, 25},
                       "{3 of 3 packets returned successfully : 0.0% PACKET LOSS} \\par }",
                       "{Round Trip Time (in milliseconds) Maximum/ Minimum/Average: 25/0/11}\\par }"},
        // The minimum starts at the first reply, not at the zero of an empty counter.
        StatisticsCase{"MinimumFromFirstReply", 2, {10, 25},
                       "{2 of 2 packets returned successfully : 0.0% PACKET LOSS} \\par }",
                       "{Round Trip Time (in milliseconds) Maximum/ Minimum/Average: 25/10/17}\\par }"}),
    [](const ::testing::TestParamInfo<StatisticsCase>& info) { return std::string(info.param.name); });

} // namespace
