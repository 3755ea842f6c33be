#pragma once
// Access to the namespace test network that tests/net/testnet.sh builds around a
// test executable. The test process runs inside the client namespace. The
// addresses are fixed: every run has namespaces of its own.
//
//   client 198.18.1.1 -- 198.18.1.2 r1 198.18.2.1 -- 198.18.2.2 r2 198.18.3.1
//     -- (MTU 1280) -- 198.18.3.2 r3 198.18.4.1 -- 198.18.4.2 target
//   target also holds 198.18.10.1, .2, .3 and runs dnsmasq on 198.18.4.2:53.
//   198.18.20.0/24: r2 answers "host unreachable"; 198.18.30.0/24: r1 answers
//   "net unreachable"; 198.18.40.0/24: r3 drops silently; 198.18.50.0/24: r2
//   answers "administratively prohibited". No namespace has a
//   default route. The "nodns" namespace has only loopback up, and a resolver
//   configuration naming the test DNS server it cannot reach.
#include <gtest/gtest.h>
#include <string>

namespace testnet {

constexpr const char* kClient = "198.18.1.1";
constexpr const char* kRouter1 = "198.18.1.2";   // hop 1 as seen from the client
constexpr const char* kRouter2 = "198.18.2.2";   // hop 2
constexpr const char* kRouter3 = "198.18.3.2";   // hop 3 (no reverse name)
constexpr const char* kTarget = "198.18.10.1";   // hop 4
constexpr const char* kTarget2 = "198.18.10.2";
constexpr const char* kTarget3 = "198.18.10.3";
constexpr const char* kTargetLink = "198.18.4.2"; // also the DNS server
constexpr const char* kHostUnreachable = "198.18.20.1"; // answered by r2 (198.18.2.2)
constexpr const char* kNetUnreachable = "198.18.30.1";  // answered by r1 (198.18.1.2)
constexpr const char* kSilentDrop = "198.18.40.1";
constexpr const char* kProhibited = "198.18.50.1";   // answered by r2 (198.18.2.2)
constexpr int kSmallMtu = 1280;                           // on the r2-r3 link

// Names served by dnsmasq (everything else is NXDOMAIN):
//   one.kvx.test    A 198.18.10.1
//   three.kvx.test  A 198.18.10.1, 198.18.10.2, 198.18.10.3
//   www.kvx.test    CNAME web.kvx.test, web.kvx.test CNAME one.kvx.test
//   PTR: 198.18.1.2 r1.kvx.test, 198.18.2.2 r2.kvx.test, 198.18.10.1 one.kvx.test,
//        198.18.4.2 target.kvx.test; none for 198.18.3.2, 198.18.10.2, 198.18.10.3
constexpr const char* kNameOne = "one.kvx.test";
constexpr const char* kNameThree = "three.kvx.test";
constexpr const char* kNameAlias = "www.kvx.test";
constexpr const char* kNameMissing = "missing.kvx.test";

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
