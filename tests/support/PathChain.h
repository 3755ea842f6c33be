#pragma once
// The chain of routers that tests/net/pathchain.sh builds around a test executable
// (or that a benchmark brings up itself); the process runs in its client
// namespace. Router k is hop k and answers from 198.18.k.2 (2001:2:0:k::2); the
// target is hop Routers() + 1.
//
//   client - r1 - r2 - r3 - ... - rN - target
//             \- a2 -/        a2 answers from 198.18.150.2 (2001:2:0:150::2)
//
//   kTarget     198.18.200.1  over r2
//   kBalanced   198.18.201.1  r1 balances it over r2 and a2 (equal-cost multipath)
//   kMovable    198.18.202.1  over r2 until a test moves it (MoveToAlternative)
#include <chrono>
#include <string>
#include <vector>

namespace pathchain {

constexpr const char* kTarget = "198.18.200.1";
constexpr const char* kBalanced = "198.18.201.1";
constexpr const char* kMovable = "198.18.202.1";
constexpr const char* kAlternative = "198.18.150.2";
constexpr const char* kTarget6 = "2001:2:0:200::1";

// True when this process runs inside the client namespace of a live chain.
bool available();
int routers();
// "r1", "a2", "target": the namespace as ip-netns knows it; empty without a chain.
std::string nsName(const std::string& role);
std::string RouterAddress(int hop, bool v6 = false);

// Runs a shell command inside the role's namespace, killed after the limit;
// true when it exited 0.
bool Run(const std::string& role, const std::string& command,
         std::chrono::seconds limit = std::chrono::seconds(10));
// Its standard output.
std::string Output(const std::string& command, std::chrono::seconds limit = std::chrono::seconds(30));

// True once target answered a ping from this namespace, within a few seconds: a
// neighbour left unresolved by an earlier change (or not found yet, over IPv6)
// costs the first packets.
bool Reachable(const std::string& target);

// The hops `traceroute -I -n` (with -6 for IPv6) finds in this namespace, one
// address per hop, "*" where a hop stayed silent; empty when it failed.
std::vector<std::string> TracerouteHops(const std::string& target, bool v6 = false);

// A change to a namespace of the chain, undone when it goes.
class Change
{
public:
    Change(std::string role, const std::string& apply, std::string undo);
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    bool ok() const { return m_ok; }

private:
    std::string m_role, m_undo;
    bool m_ok;
};

} // namespace pathchain

#define REQUIRE_PATHCHAIN()                                                                \
    do {                                                                                   \
        if (!pathchain::available())                                                       \
            GTEST_SKIP() << "needs the namespace chain (run as root through "              \
                            "tests/net/pathchain.sh)";                                     \
    } while (0)
