// Loopback echo loop of the echo service against iputils ping in the same run.
//
//   echo_bench [N [auto|datagram|raw]]   N sequential echoes to 127.0.0.1
//                                        (default 2000, socket kind auto)
//
// Ours: one handle, N IcmpSendEcho calls of 56 bytes (ping's default payload).
// Theirs: `ping -c N -i 0 -q 127.0.0.1`, wall time minus the wall time of
// `ping -c 1` (its start-up). Each side is the best of 7 interleaved runs.
// IPv6 alike on ::1: ours is the echo engine with one request in flight, the next
// submitted from the sink as the answer comes (as ping -i 0 sends on each reply),
// from the first request to the last answer (the engine and its socket opened
// before, as ping's start-up is taken off its time); theirs `ping -6`. Only loopback is ever addressed.
// Last line:
//   echo_bench: n=<N> ours_ms=<x> ping_ms=<y> ratio=<x/y> ours6_ms=... ping6_ms=... ratio6=...
#include "platform/EchoService.h"
#include "probes/EchoEngine.h"

#include <condition_variable>
#include <mutex>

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

// One request at a time through the engine, each sent from the sink of the last.
class EchoLoop6 : public IEchoSink {
public:
    EchoLoop6(long n) : m_n(n)
    {
        m_request.destination = *IpAddress::Parse(u"::1");
        m_request.data = QByteArray(kPayload, '\0');
        for (int i = 0; i < kPayload; ++i)
            m_request.data[i] = char(i);
        m_request.timeout = std::chrono::milliseconds(1000);
    }
    void Start(IEchoClient& client)
    {
        m_client = &client;
        Next();
    }
    void EchoResults(std::span<const EchoResult> results) override
    {
        for (const EchoResult& r : results) {
            if (r.outcome == EchoOutcome::Late)
                continue;
            if (r.outcome == EchoOutcome::Reply)
                ++m_answered;
            if (++m_done < m_n) {
                Next();
            } else {
                std::lock_guard lock(m_mutex);
                m_finished = true;
                m_changed.notify_all();
            }
        }
    }
    long Wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_finished; });
        return m_answered;
    }

private:
    void Next()
    {
        m_request.tag = uint64_t(m_done);
        m_client->Submit(m_request);
    }
    const long m_n;
    EchoRequest m_request;
    IEchoClient* m_client = nullptr;
    long m_done = 0;       // engine thread only, once started
    long m_answered = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
};

// Runs our IPv6 loop once; milliseconds, or negative when no socket opens.
double runOurs6(long n, EchoSocketPreference kind)
{
    EchoEngineOptions options;
    options.kind = kind;
    EchoEngine engine(options);
    if (!engine.OpenFamily(IpAddress::Family::V6).open)
        return -1;
    EchoLoop6 loop(n);
    auto client = engine.OpenClient(loop);
    client->SetInterval(std::chrono::microseconds(0));
    const auto start = Clock::now();
    loop.Start(*client);
    const long answered = loop.Wait();
    const auto elapsed = Clock::now() - start;
    client.reset();
    if (answered != n) {
        std::fprintf(stderr, "echo_bench: only %ld of %ld IPv6 echoes answered\n", answered, n);
        return -1;
    }
    return ms(elapsed);
}

// Runs ping once; returns milliseconds, or a negative value with *why set.
double runPing(long n, std::string* why, bool v6 = false)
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
    char* argv4[] = {const_cast<char*>("ping"), const_cast<char*>("-c"), const_cast<char*>(count.c_str()),
                     const_cast<char*>("-i"), const_cast<char*>("0"), const_cast<char*>("-q"),
                     const_cast<char*>("127.0.0.1"), nullptr};
    char* argv6[] = {const_cast<char*>("ping"), const_cast<char*>("-6"), const_cast<char*>("-c"),
                     const_cast<char*>(count.c_str()), const_cast<char*>("-i"), const_cast<char*>("0"),
                     const_cast<char*>("-q"), const_cast<char*>("::1"), nullptr};
    char** argv = v6 ? argv6 : argv4;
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
    // The same for IPv6 on ::1.
    double ours6 = -1, full6 = -1, startup6 = -1;
    std::string why6;
    for (int r = 0; r < kRounds && why6.empty(); ++r) {
        const double t = runOurs6(n, kind);
        if (t < 0) {
            why6 = "no IPv6 echo on ::1";
            break;
        }
        ours6 = ours6 < 0 ? t : std::min(ours6, t);
        const double p = runPing(n, &why6, true);
        const double s = why6.empty() ? runPing(1, &why6, true) : -1;
        if (why6.empty()) {
            full6 = full6 < 0 ? p : std::min(full6, p);
            startup6 = startup6 < 0 ? s : std::min(startup6, s);
        }
    }
    char six[160];
    if (why6.empty()) {
        const double theirs6 = std::max(full6 - startup6, 0.001);
        std::printf("echo_bench: ping -6 wall %.3f ms, start-up %.3f ms\n", full6, startup6);
        std::snprintf(six, sizeof(six), " ours6_ms=%.3f ping6_ms=%.3f ratio6=%.3f", ours6, theirs6, ours6 / theirs6);
    } else {
        std::printf("echo_bench: %s\n", why6.c_str());
        std::snprintf(six, sizeof(six), " ours6_ms=%.3f ping6_ms=nan ratio6=nan", ours6);
    }

    if (!why.empty()) {
        std::printf("echo_bench: %s\n", why.c_str());
        std::printf("echo_bench: n=%ld ours_ms=%.3f ping_ms=nan ratio=nan%s\n", n, ours, six);
        return 1;
    }
    const double theirs = std::max(full - startup, 0.001);
    std::printf("echo_bench: ping wall %.3f ms, start-up %.3f ms\n", full, startup);
    std::printf("echo_bench: n=%ld ours_ms=%.3f ping_ms=%.3f ratio=%.3f%s\n", n, ours, theirs, ours / theirs, six);
    return why6.empty() ? 0 : 1;
}
