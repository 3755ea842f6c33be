#pragma once
// Constant flow for ICMP echo (the Paris traceroute idea): a router that balances
// load per flow hashes the addresses and the first bytes of the ICMP header, which
// for an echo request are type, code, checksum and identifier. Every request of a
// path run keeps the same identifier; two bytes of its payload compensate the
// sequence (and whatever else changes), so the checksum stays the same as well and
// every request takes the path of the first one.
//
// The balance word makes the ones' complement sum of every 16-bit word of the
// message, identifier and checksum left out, a fixed flow sum. The checksum is then
// ~(flow sum + identifier), whatever the sequence: the datagram socket, which puts
// its own identifier in, keeps it constant as long as the identifier stays.
#include <cstddef>
#include <cstdint>
#include <span>

namespace ConstantFlow {

inline constexpr size_t kChecksumOffset = 2;
inline constexpr size_t kIdentifierOffset = 4;
inline constexpr size_t kSequenceOffset = 6;
inline constexpr size_t kHeaderSize = 8;

// The ICMP checksum of a message as a sender fills it (RFC 1071), computed with
// the checksum field taken as zero.
uint16_t Checksum(std::span<const uint8_t> message);

// Sets the two bytes at offset (even, past the header, inside the message) so that
// the message's words other than identifier and checksum sum to flowSum.
void Balance(std::span<uint8_t> message, size_t offset, uint16_t flowSum);

// The checksum that every balanced message of a flow carries.
uint16_t FlowChecksum(uint16_t flowSum, uint16_t identifier);

} // namespace ConstantFlow
