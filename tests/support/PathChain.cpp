/*
 * Finds out whether the process runs inside the test chain and runs shell commands in its
 * namespaces. Results rest on exit codes and captured text, and each command line is bounded by
 * timeout. Without a chain, nsName is empty and Run fails before it starts a shell.
 */
#include "PathChain.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pathchain {

namespace {

// Only the client namespace of the chain that set the variable: from the host's
// own namespace the test addresses would lead out of the machine.
bool InClientNamespace(const char* prefix)
{
    struct stat self {}, client {};
    const std::string clientPath = std::string("/run/netns/") + prefix + "-client";
    // A namespace is identified by device and inode together; the two paths themselves always
    // differ.
    return stat("/proc/self/ns/net", &self) == 0 && stat(clientPath.c_str(), &client) == 0
           && self.st_dev == client.st_dev && self.st_ino == client.st_ino;
}

std::string Quoted(const std::string& text)
{
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and reopens: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

bool available()
{
    // Worked out once, at the first call; later changes to the variable or the namespace do not
    // alter the answer.
    static const bool up = [] {
        const char* prefix = std::getenv("KVX_PATHCHAIN");
        return prefix && InClientNamespace(prefix);
    }();
    return up;
}

int routers()
{
    const char* n = std::getenv("KVX_PATHCHAIN_ROUTERS");
    return available() && n ? std::atoi(n) : 0;
}

std::string nsName(const std::string& role)
{
    const char* prefix = std::getenv("KVX_PATHCHAIN");
    return available() && prefix ? std::string(prefix) + "-" + role : std::string();
}

std::string RouterAddress(int hop, bool v6)
{
    // The hop's decimal digits go into the IPv6 group as text: hop 12 gives 2001:2:0:12::2.
    return v6 ? "2001:2:0:" + std::to_string(hop) + "::2" : "198.18." + std::to_string(hop) + ".2";
}

bool Run(const std::string& role, const std::string& command, std::chrono::seconds limit)
{
    const std::string name = nsName(role);
    if (name.empty())
        return false;
    // Quoting keeps the whole command a single argument of the inner sh. On expiry timeout exits
    // non-zero, so the result is false.
    const std::string line = "timeout " + std::to_string(limit.count()) + " ip netns exec " + name + " sh -c "
                             + Quoted(command) + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

std::string Output(const std::string& command, std::chrono::seconds limit)
{
    // timeout covers only the first simple command of the line, so a loop or a list has to be
    // wrapped in sh -c, as Reachable does.
    const std::string line = "timeout " + std::to_string(limit.count()) + " " + command + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(line.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

bool Reachable(const std::string& target)
{
    const std::string ping = target.find(':') != std::string::npos ? "ping -6" : "ping";
    // Up to five tries of a second each; the first answer prints "up" and ends the loop.
    return Output("sh -c " + Quoted("for i in 1 2 3 4 5; do " + ping + " -n -c 1 -W 1 " + target
                                     + " >/dev/null && echo up && break; done"))
           == "up\n";
}

std::vector<std::string> TracerouteHops(const std::string& target, bool v6)
{
    // One probe a hop, a second's wait: the chain answers within microseconds.
    const std::string text =
        Output(std::string("traceroute ") + (v6 ? "-6 " : "") + "-I -n -q 1 -w 1 -m 16 " + target);
    std::vector<std::string> hops;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // "traceroute to ..."
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        int hop = 0;
        std::string address;
        // Hop numbers must run 1, 2, 3 without a gap; any other line discards the whole result.
        if (!(words >> hop >> address) || hop != int(hops.size()) + 1)
            return {};
        hops.push_back(address);
    }
    return hops;
}

// m_role and m_undo are declared before m_ok, so they are set when Run uses m_role.
Change::Change(std::string role, const std::string& apply, std::string undo)
    : m_role(std::move(role)), m_undo(std::move(undo)), m_ok(Run(m_role, apply))
{
}

Change::~Change()
{
    // Runs even if apply failed, since it may have taken effect in part.
    Run(m_role, m_undo);
}

} // namespace pathchain
