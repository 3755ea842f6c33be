#include "TestNet.h"

#include <cstdlib>

namespace testnet {

bool available()
{
    const char* up = std::getenv("KVX_TESTNET");
    return up && std::string(up) == "1";
}

std::string nsName(const std::string& role)
{
    const char* prefix = std::getenv("KVX_TESTNET_PREFIX");
    if (!available() || !prefix)
        return {};
    return std::string(prefix) + "-" + role;
}

} // namespace testnet
