// Loopback echo loop of the echo service against iputils ping in the same run.
//
//   echo_bench [N [auto|datagram|raw]]   N sequential echoes to 127.0.0.1
//                                        (default 2000, socket kind auto)
//
// Ours: one handle, N IcmpSendEcho calls of 56 bytes (ping's default payload).
// Theirs: `ping -c N -i 0 -q 127.0.0.1`, wall time minus the wall time of
// `ping -c 1` (its start-up). Each side is the best of 7 interleaved runs. Only
// loopback is ever addressed. Last line:
//   echo_bench: n=<N> ours_ms=<x> ping_ms=<y> ratio=<x/y>
#include "platform/EchoService.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;
constexpr uint16_t kPayload = 56;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs our loop once; returns milliseconds, or a negative value on failure.
double runOurs(long n, EchoSocketPreference kind)
{
    const uint32_t loopback = inet_addr("127.0.0.1");
    std::vector<uint8_t> data(kPayload);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    std::vector<uint8_t> reply(kPayload + 30);

    const auto start = Clock::now();
    const EchoHandle handle = IcmpCreateFileOfKind(kind);
    if (handle == kInvalidEchoHandle)
        return -1;
    long answered = 0;
    for (long i = 0; i < n; ++i)
        answered += IcmpSendEcho(handle, loopback, data.data(), kPayload, nullptr, reply.data(),
                                 uint32_t(reply.size()), 1000);
    IcmpCloseHandle(handle);
    const auto elapsed = Clock::now() - start;
    if (answered != n) {
        std::fprintf(stderr, "echo_bench: only %ld of %ld echoes answered\n", answered, n);
        return -1;
    }
    return ms(elapsed);
}

// Runs ping once; returns milliseconds, or a negative value with *why set.
double runPing(long n, std::string* why)
{
    int errPipe[2];
    if (pipe(errPipe) != 0) {
        *why = "pipe failed";
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    const std::string count = std::to_string(n);
    char* argv[] = {const_cast<char*>("ping"), const_cast<char*>("-c"), const_cast<char*>(count.c_str()),
                    const_cast<char*>("-i"), const_cast<char*>("0"), const_cast<char*>("-q"),
                    const_cast<char*>("127.0.0.1"), nullptr};
    pid_t pid;
    const auto start = Clock::now();
    const int spawned = posix_spawnp(&pid, "ping", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errPipe[1]);
    if (spawned != 0) {
        close(errPipe[0]);
        *why = "cannot start ping (iputils-ping installed?)";
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto elapsed = Clock::now() - start;
    std::string err;
    char chunk[256];
    for (ssize_t got; (got = read(errPipe[0], chunk, sizeof(chunk))) > 0;)
        err.append(chunk, size_t(got));
    close(errPipe[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = err.find("interval") != std::string::npos
                   ? "ping refuses -i 0 for this user (needs root or cap_net_raw): " + err
                   : "ping failed: " + err;
        return -1;
    }
    return ms(elapsed);
}

} // namespace

int main(int argc, char** argv)
{
    const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    const std::string kindName = argc > 2 ? argv[2] : "auto";
    const EchoSocketPreference kind = kindName == "datagram" ? EchoSocketPreference::Datagram
                                      : kindName == "raw"    ? EchoSocketPreference::Raw
                                                             : EchoSocketPreference::Auto;
    if (n < 1 || n > 1000000 || (kind == EchoSocketPreference::Auto && kindName != "auto")) {
        std::fprintf(stderr, "usage: echo_bench [N [auto|datagram|raw]], 1 <= N <= 1000000\n");
        return 2;
    }

    // Rounds interleave both sides so that both meet the same machine load.
    double ours = -1, full = -1, startup = -1;
    std::string why;
    for (int r = 0; r < kRounds; ++r) {
        const double t = runOurs(n, kind);
        if (t < 0) {
            std::fprintf(stderr, "echo_bench: no echo handle: %s\n",
                         EchoHandleFailureHint().toLocal8Bit().constData());
            return 1;
        }
        ours = ours < 0 ? t : std::min(ours, t);
        if (!why.empty())
            continue;
        const double p = runPing(n, &why);
        const double s = why.empty() ? runPing(1, &why) : -1;
        if (why.empty()) {
            full = full < 0 ? p : std::min(full, p);
            startup = startup < 0 ? s : std::min(startup, s);
        }
    }
    if (!why.empty()) {
        std::printf("echo_bench: %s\n", why.c_str());
        std::printf("echo_bench: n=%ld ours_ms=%.3f ping_ms=nan ratio=nan\n", n, ours);
        return 1;
    }
    const double theirs = std::max(full - startup, 0.001);
    std::printf("echo_bench: ping wall %.3f ms, start-up %.3f ms\n", full, startup);
    std::printf("echo_bench: n=%ld ours_ms=%.3f ping_ms=%.3f ratio=%.3f\n", n, ours, theirs, ours / theirs);
    return 0;
}
