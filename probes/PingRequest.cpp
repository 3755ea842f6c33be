/*
 * Builds the payload of a ping and sends it through the blocking echo call. Either Prepare
 * function fills the caller's buffer and returns the sizes that SendPingRequest needs with it.
 */
#include "probes/PingRequest.h"

#include <algorithm>
#include <cstring>

namespace {

PingRequest Sized(const uint8_t* data)
{
    PingRequest r;
    // Counts up to the first zero byte, so the data must be terminated. "Qor" gives length 3,
    // request size 5 with both zeros, and reply size 33.
    r.dataLength = uint16_t(std::strlen(reinterpret_cast<const char*>(data)));
    r.requestSize = uint16_t(r.dataLength + 2);
    r.replySize = uint32_t(r.dataLength) + 30;
    return r;
}

} // namespace

PingRequest PrepareMarkerRequest(uint8_t* data)
{
    std::memcpy(data, "Qor", 3);
    data[3] = 0;
    data[4] = 0;
    return Sized(data);
}

PingRequest PreparePingRequest(const QString& pingString, uint8_t* data)
{
    if (pingString.size() > kPingStringLimit)
        return PrepareMarkerRequest(data);
    const qsizetype n = pingString.size();
    for (qsizetype i = 0; i < n; ++i)
        data[i] = uint8_t(pingString[i].unicode() & 0xFF);
    data[n] = 0;
    data[n + 1] = 0;
    return Sized(data);
}

uint32_t SendPingRequest(EchoHandle handle, uint32_t destination, const uint8_t* data,
                         const PingRequest& request, const Options& options, void* replyBuffer,
                         uint32_t* roundTripMicros)
{
    EchoRequestOptions requestOptions;
    requestOptions.ttl = 200;
    requestOptions.flags = options.m_fragment ? kEchoFlagDontFragment : 0;
    return IcmpSendEchoTimed(handle, destination, data, request.requestSize, &requestOptions, replyBuffer,
                             request.replySize, uint32_t(std::max(0, options.m_timeout)) * 1000u, roundTripMicros);
}
