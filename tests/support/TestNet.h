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
//
// IPv6 on the same links: 198.18.N.H is also 2001:2:0:N::H (2001:2:0:N::/64), so
// the hops are 2001:2:0:1::2, 2001:2:0:2::2 and 2001:2:0:3::2, and the target holds
// 2001:2:0:10::1, ::2, ::3 and, for path MTU tests, 2001:2:0:11::1 to ::4. The
// routers answer as for IPv4: 2001:2:0:20::/64 no route (r2, an unreachable
// route), 30 no route (r1, none), 40 silent (r3), 50 administratively prohibited
// (r2); besides, r1's nftables rules answer 2001:2:0:60::4 port unreachable, ::5
// source address policy and ::6 reject route, and r3 answers "address unreachable"
// for 2001:2:0:4::99 after a failed neighbour lookup (0.2 s). Duplicate address
// detection is off, the routers' ICMPv6 rate limit is 0, and the fixture has
// pinged through every link once. "nodns" has no IPv6.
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

constexpr const char* kClient6 = "2001:2:0:1::1";
constexpr const char* kRouter1v6 = "2001:2:0:1::2";
constexpr const char* kRouter2v6 = "2001:2:0:2::2";
constexpr const char* kRouter3v6 = "2001:2:0:3::2";   // no reverse name
constexpr const char* kTarget6 = "2001:2:0:10::1";
constexpr const char* kTarget6b = "2001:2:0:10::2";
constexpr const char* kTarget6c = "2001:2:0:10::3";
constexpr const char* kTargetLink6 = "2001:2:0:4::2";
constexpr const char* kNoRoute6 = "2001:2:0:20::1";        // r2: unreachable route
constexpr const char* kNoRouteAtR1v6 = "2001:2:0:30::1";   // r1: no route at all
constexpr const char* kSilentDrop6 = "2001:2:0:40::1";
constexpr const char* kProhibited6 = "2001:2:0:50::1";     // r2
constexpr const char* kPortUnreachable6 = "2001:2:0:60::4"; // r1 (nftables)
constexpr const char* kPolicyFail6 = "2001:2:0:60::5";      // r1 (nftables)
constexpr const char* kRejectRoute6 = "2001:2:0:60::6";     // r1 (nftables)
constexpr const char* kAddressUnreachable6 = "2001:2:0:4::99"; // r3 (2001:2:0:3::2)
// Fresh destinations behind the 1280-byte link, one per test that learns a path MTU.
constexpr const char* kMtuTarget6[] = {"2001:2:0:11::1", "2001:2:0:11::2", "2001:2:0:11::3", "2001:2:0:11::4"};

// Names served by dnsmasq (everything else is NXDOMAIN):
//   one.kvx.test    A 198.18.10.1
//   three.kvx.test  A 198.18.10.1, 198.18.10.2, 198.18.10.3
//   www.kvx.test    CNAME web.kvx.test, web.kvx.test CNAME one.kvx.test
//   PTR: 198.18.1.2 r1.kvx.test, 198.18.2.2 r2.kvx.test, 198.18.10.1 one.kvx.test,
//        198.18.4.2 target.kvx.test; none for 198.18.3.2, 198.18.10.2, 198.18.10.3
//   six.kvx.test    AAAA 2001:2:0:10::1 only (an A query: no data)
//   alias6.kvx.test CNAME six.kvx.test
//   dual.kvx.test   A 198.18.10.1 and AAAA 2001:2:0:10::1
//   PTR: 2001:2:0:1::2 r1.kvx.test, 2001:2:0:2::2 r2.kvx.test,
//        2001:2:0:4::2 target.kvx.test, 2001:2:0:10::1 six.kvx.test
constexpr const char* kNameOne = "one.kvx.test";
constexpr const char* kNameThree = "three.kvx.test";
constexpr const char* kNameAlias = "www.kvx.test";
constexpr const char* kNameMissing = "missing.kvx.test";
constexpr const char* kNameSix = "six.kvx.test";
constexpr const char* kNameAlias6 = "alias6.kvx.test";
constexpr const char* kNameDual = "dual.kvx.test";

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
