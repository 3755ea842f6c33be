#include "probes/PingRequest.h"

#include <cstring>

namespace {

PingRequest Sized(const uint8_t* data)
{
    PingRequest r;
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
