// Constant flow: every request of a trace, whatever its sequence and the stamp in
// its data, keeps identifier and checksum once its compensation word is set; and
// a message compensated that way is still a valid one.
#include "probes/EchoPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr size_t kChecksumOffset = 2;
constexpr size_t kIdentifierOffset = 4;
constexpr size_t kSequenceOffset = 6;

void PutWord(std::vector<uint8_t>& m, size_t at, uint16_t value)
{
    m[at] = uint8_t(value >> 8);
    m[at + 1] = uint8_t(value);
}

// An echo request as a path run sends it: header, a 16-byte stamp of which the
// last 8 bytes change from probe to probe, the compensation word, then fill.
std::vector<uint8_t> Request(uint16_t identifier, uint16_t sequence, uint64_t probe, size_t size)
{
    std::vector<uint8_t> m(size, 0);
    m[0] = 8;
    PutWord(m, kIdentifierOffset, identifier);
    PutWord(m, kSequenceOffset, sequence);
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
    const struct { uint16_t identifier, checksum; size_t size; } flows[] = {
        {0x1234, 0xBEEF, 64}, {0, 0, 32}, {0xFFFF, 0xFFFE, 33}, {0x0001, 0x0001, 27}, {0x8000, 0x7FFF, 56},
    };
    for (const auto& flow : flows) {
        std::set<uint16_t> checksums;
        for (uint32_t sequence = 0; sequence <= 0xFFFF; ++sequence) {
            std::vector<uint8_t> m = Request(flow.identifier, uint16_t(sequence), random(), flow.size);
            CompensateChecksum(m.data(), m.size(), 24, flow.checksum);
            const uint16_t checksum = IcmpChecksum(m.data(), m.size());
            checksums.insert(checksum);
            PutWord(m, kChecksumOffset, checksum);
            ASSERT_TRUE(Verifies(m)) << "sequence " << sequence;
            ASSERT_EQ(m[kIdentifierOffset] << 8 | m[kIdentifierOffset + 1], flow.identifier);
        }
        ASSERT_EQ(checksums.size(), 1u) << "identifier " << flow.identifier;
        EXPECT_EQ(*checksums.begin(), flow.checksum);
    }
}

TEST(ConstantFlow, ClassicRequestsVary)
{
    // Without the compensation the same requests spread over many checksums: what
    // a per-flow balancer sees as many flows.
    std::set<uint16_t> checksums;
    for (uint16_t sequence = 0; sequence < 64; ++sequence) {
        const std::vector<uint8_t> m = Request(0x1234, sequence, sequence, 64);
        checksums.insert(IcmpChecksum(m.data(), m.size()));
    }
    EXPECT_EQ(checksums.size(), 64u);
}
