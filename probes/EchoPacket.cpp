#include "probes/EchoPacket.h"

namespace {

uint32_t Sum(const uint8_t* data, size_t length, size_t skip1, size_t skip2)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) {
        if (i != skip1 && i != skip2)
            sum += uint32_t(data[i]) << 8 | data[i + 1];
    }
    if (length & 1)
        sum += uint32_t(data[length - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return sum;
}

} // namespace

uint16_t IcmpChecksum(const uint8_t* data, size_t length)
{
    return uint16_t(~Sum(data, length, size_t(-1), size_t(-1)));
}

void CompensateChecksum(uint8_t* icmp, size_t length, size_t offset, uint16_t checksum)
{
    // The words must add up to ~checksum; the word at offset supplies the difference
    // (one's complement arithmetic: subtracting is adding the complement).
    const uint32_t others = Sum(icmp, length, 2, offset);
    uint32_t word = uint32_t(uint16_t(~checksum)) + (~others & 0xffff);
    while (word >> 16)
        word = (word & 0xffff) + (word >> 16);
    icmp[offset] = uint8_t(word >> 8);
    icmp[offset + 1] = uint8_t(word);
}
