#pragma once
// The request data of a ping: the Ping String narrowed code unit by code unit to
// its low byte, up to the first zero byte, then two zero bytes. A Ping String too
// long for the buffer is not sent; the marker "Qor" goes instead.
#include "platform/EchoService.h"
#include "settings/OptionValues.h"

#include <QString>
#include <cstdint>

inline constexpr int kPingBufferSize = 5064;
inline constexpr int kPingStringLimit = 5000;

struct PingRequest {
    uint16_t dataLength = 0;   // bytes before the two zero bytes
    uint16_t requestSize = 0;  // dataLength + 2
    uint32_t replySize = 0;    // dataLength + 30
};

// Fills the zeroed buffer `data` (kPingBufferSize bytes).
PingRequest PreparePingRequest(const QString& pingString, uint8_t* data);
// The fixed request of the trace route: "Qor" and two zero bytes.
PingRequest PrepareMarkerRequest(uint8_t* data);

// One echo request of a ping or a continuous-ping cycle: TTL 200, don't-fragment
// as the options say, the options' timeout. Returns the number of replies; the
// round trip of an answer in microseconds goes to roundTripMicros when given.
uint32_t SendPingRequest(EchoHandle handle, uint32_t destination, const uint8_t* data,
                         const PingRequest& request, const Options& options, void* replyBuffer,
                         uint32_t* roundTripMicros = nullptr);
