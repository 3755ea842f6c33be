#include "probes/ConstantFlow.h"

namespace {

constexpr size_t kNoWord = SIZE_MAX;

// Ones' complement sum of the big-endian words, folded, leaving out the words at
// the given offsets. An odd last byte is padded with zero.
uint16_t OnesSum(std::span<const uint8_t> bytes, size_t skip1 = kNoWord, size_t skip2 = kNoWord,
                 size_t skip3 = kNoWord)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        if (i == skip1 || i == skip2 || i == skip3)
            continue;
        const uint32_t high = bytes[i];
        const uint32_t low = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        sum += high << 8 | low;
    }
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(sum);
}

uint16_t OnesAdd(uint16_t a, uint16_t b)
{
    uint32_t sum = uint32_t(a) + b;
    sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(sum);
}

} // namespace

namespace ConstantFlow {

uint16_t Checksum(std::span<const uint8_t> message)
{
    return uint16_t(~OnesSum(message, kChecksumOffset));
}

void Balance(std::span<uint8_t> message, size_t offset, uint16_t flowSum)
{
    if (offset % 2 || offset < kHeaderSize || offset + 2 > message.size())
        return;
    const uint16_t rest = OnesSum(message, kChecksumOffset, kIdentifierOffset, offset);
    // flowSum - rest; in ones' complement ~rest is -rest.
    const uint16_t balance = OnesAdd(flowSum, uint16_t(~rest));
    message[offset] = uint8_t(balance >> 8);
    message[offset + 1] = uint8_t(balance);
}

uint16_t FlowChecksum(uint16_t flowSum, uint16_t identifier)
{
    uint16_t sum = OnesAdd(flowSum, identifier);
    // A folded sum of a message that is not all zero is never 0 (the echo type is 8).
    if (sum == 0)
        sum = 0xFFFF;
    return uint16_t(~sum);
}

} // namespace ConstantFlow
