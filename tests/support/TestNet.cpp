#include "TestNet.h"

#include <sys/stat.h>

#include <cstdlib>

namespace testnet {

namespace {

// The variables alone could be set in the host's own namespace, where the test
// addresses lead out of the machine: the process must also sit in the client
// namespace of the test network that set them.
bool InClientNamespace(const char* prefix)
{
    struct stat self {}, client {};
    const std::string clientPath = std::string("/run/netns/") + prefix + "-client";
    return stat("/proc/self/ns/net", &self) == 0 && stat(clientPath.c_str(), &client) == 0 &&
           self.st_dev == client.st_dev && self.st_ino == client.st_ino;
}

} // namespace

bool available()
{
    // Decided once, by the main thread's namespace at the first ask.
    static const bool up = [] {
        const char* flag = std::getenv("KVX_TESTNET");
        const char* prefix = std::getenv("KVX_TESTNET_PREFIX");
        return flag && std::string(flag) == "1" && prefix && InClientNamespace(prefix);
    }();
    return up;
}

std::string nsName(const std::string& role)
{
    const char* prefix = std::getenv("KVX_TESTNET_PREFIX");
    if (!available() || !prefix)
        return {};
    return std::string(prefix) + "-" + role;
}

} // namespace testnet
