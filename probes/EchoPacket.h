#pragma once
// The bytes of an echo request: the ICMP checksum and the constant flow's
// compensation, shared by the engine and the scripted transport.
#include <cstddef>
#include <cstdint>

// The Internet checksum of data, as it goes into the header (big-endian value).
uint16_t IcmpChecksum(const uint8_t* data, size_t length);

// Rewrites the 16-bit word at `offset` (even) of the ICMP message so that its checksum
// becomes `checksum`, whatever the other words hold. The checksum field itself is
// left as it is and not counted.
void CompensateChecksum(uint8_t* icmp, size_t length, size_t offset, uint16_t checksum);
