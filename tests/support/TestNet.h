#pragma once
// Access to the namespace test network that tests/net/testnet.sh builds around a
// test executable. The addresses are fixed: every run has its own namespaces.
#include <gtest/gtest.h>
#include <string>

namespace testnet {

// True when this process runs inside the client namespace of a live test network.
bool available();
// Name of a namespace of the current test network ("client", "r1", "r2", "r3",
// "target", "nodns"), as ip-netns knows it; empty when no network is up.
std::string nsName(const std::string& role);

} // namespace testnet

#define REQUIRE_TESTNET()                                                                  \
    do {                                                                                   \
        if (!testnet::available())                                                         \
            GTEST_SKIP() << "needs the namespace test network (run as root through "       \
                            "tests/net/testnet.sh)";                                       \
    } while (0)
