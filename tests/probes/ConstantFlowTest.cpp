// Constant flow: every request of a trace, whatever its sequence and stamp, keeps
// identifier and checksum; and a message balanced that way is still a valid one.
#include "probes/ConstantFlow.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

void PutWord(std::vector<uint8_t>& m, size_t at, uint16_t value)
{
    m[at] = uint8_t(value >> 8);
    m[at + 1] = uint8_t(value);
}

// An echo request as a path run sends it: header, a 16-byte stamp of which the
// last 8 bytes change from probe to probe, the balance word, then fill.
std::vector<uint8_t> Request(uint16_t identifier, uint16_t sequence, uint64_t probe, size_t size)
{
    std::vector<uint8_t> m(size, 0);
    m[0] = 8;
    PutWord(m, ConstantFlow::kIdentifierOffset, identifier);
    PutWord(m, ConstantFlow::kSequenceOffset, sequence);
    for (int i = 0; i < 8; ++i)
        m[8 + i] = uint8_t(0xA0 + i);
    for (int i = 0; i < 8; ++i)
        m[16 + i] = uint8_t(probe >> (8 * i));
    for (size_t i = 26; i < size; ++i)
        m[i] = uint8_t(i * 7);
    return m;
}

// RFC 1071 as a receiver checks it: the sum over the whole message, checksum in
// place, is all ones.
bool Verifies(const std::vector<uint8_t>& m)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < m.size(); i += 2)
        sum += uint32_t(m[i]) << 8 | (i + 1 < m.size() ? m[i + 1] : 0);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return sum == 0xFFFF;
}

} // namespace

TEST(ConstantFlow, EverySequenceKeepsTheChecksum)
{
    std::mt19937_64 random(3);
    const struct { uint16_t identifier, flowSum; size_t size; } flows[] = {
        {0x1234, 0xBEEF, 64}, {0, 0, 32}, {0xFFFF, 0xFFFF, 33}, {0x0001, 0xFFFE, 27}, {0x8000, 0x7FFF, 56},
    };
    for (const auto& flow : flows) {
        std::set<uint16_t> checksums;
        for (uint32_t sequence = 0; sequence <= 0xFFFF; ++sequence) {
            std::vector<uint8_t> m = Request(flow.identifier, uint16_t(sequence), random(), flow.size);
            ConstantFlow::Balance(m, 24, flow.flowSum);
            const uint16_t checksum = ConstantFlow::Checksum(m);
            checksums.insert(checksum);
            PutWord(m, ConstantFlow::kChecksumOffset, checksum);
            ASSERT_TRUE(Verifies(m)) << "sequence " << sequence;
            ASSERT_EQ(m[ConstantFlow::kIdentifierOffset] << 8 | m[ConstantFlow::kIdentifierOffset + 1],
                      flow.identifier);
        }
        ASSERT_EQ(checksums.size(), 1u) << "identifier " << flow.identifier;
        EXPECT_EQ(*checksums.begin(), ConstantFlow::FlowChecksum(flow.flowSum, flow.identifier));
    }
}

TEST(ConstantFlow, ClassicRequestsVary)
{
    // Without the balance the same requests spread over many checksums: what a
    // per-flow balancer sees as many flows.
    std::set<uint16_t> checksums;
    for (uint16_t sequence = 0; sequence < 64; ++sequence)
        checksums.insert(ConstantFlow::Checksum(Request(0x1234, sequence, sequence, 64)));
    EXPECT_EQ(checksums.size(), 64u);
}

TEST(ConstantFlow, BalanceWordOutsideThePayloadIsRefused)
{
    const std::vector<uint8_t> original = Request(7, 9, 11, 32);
    for (size_t offset : {size_t(0), size_t(6), size_t(25), size_t(31), size_t(32)}) {
        std::vector<uint8_t> m = original;
        ConstantFlow::Balance(m, offset, 0x1111);
        EXPECT_EQ(m, original) << offset;
    }
}
