// korvex-cli as a script runs it: a SeqScan of 127.1.0.0/16 (65,534 addresses: fping
// -g leaves out the network and broadcast addresses, and so does korvex-cli) in JSON
// Lines to /dev/null, against fping over the same range in the same run.
//
//   cli_bench
//
// Ours: `korvex-cli seqscan 127.1.0.0/16 --format jsonl`, once with every row and
// once with --only-failures; one echo request per address (the scan's default), a
// 2 s timeout (the scan's default), the next request as soon as the last is answered.
// Theirs: `fping -g 127.1.0.0/16 -r 0 -t 2000 -i 0 -q`: the same single request and
// timeout, no wait between targets (-i 0, its fastest), no output per target
// (-q). Wall time from start to end of each program, and the peak resident memory
// of ours (rusage of the child). Three rounds of the three; times and ratios are
// medians, each ratio against fping of its own round. Both must end with status 0
// (every address answered). Only loopback is addressed. Last line:
//   cli_bench: addresses=65534 ours_ms=<x> only_failures_ms=<s> fping_ms=<y>
//     ratio=<x/y> only_failures_ratio=<s/y> rss_mb=<peak of ours>
#include "BenchSupport.h"

#include <QCoreApplication>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kRange = "127.1.0.0/16";
constexpr int kAddresses = 65534;

struct Spawned {
    double ms = -1;
    double rssMb = 0;
};

double NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs argv with standard output and error to /dev/null; -1 ms unless it ends with 0.
Spawned Run(std::vector<const char*> argv)
{
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Spawned result;
    const double start = NowMs();
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return result;
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result;
    result.ms = NowMs() - start;
    result.rssMb = double(usage.ru_maxrss) / 1024.0;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kRounds = 3;
    std::vector<double> oursMs, onlyFailuresMs, peerMs, ratios, onlyFailuresRatios;
    double rssMb = 0;
    for (int round = 1; round <= kRounds; ++round) {
        const Spawned peer = Run({"fping", "-g", kRange, "-r", "0", "-t", "2000", "-i", "0", "-q"});
        const Spawned ours = Run({KORVEX_CLI, "seqscan", kRange, "--format", "jsonl"});
        const Spawned onlyFailures = Run({KORVEX_CLI, "seqscan", kRange, "--format", "jsonl", "--only-failures"});
        if (ours.ms < 0 || onlyFailures.ms < 0 || peer.ms <= 0) {
            std::fprintf(stderr, "cli_bench: a run failed (ours %.1f ms, only failures %.1f ms, fping %.1f ms)\n",
                         ours.ms, onlyFailures.ms, peer.ms);
            return 1;
        }
        std::printf("round %d: ours_ms=%.1f only_failures_ms=%.1f fping_ms=%.1f rss_mb=%.1f/%.1f\n", round, ours.ms,
                    onlyFailures.ms, peer.ms, ours.rssMb, onlyFailures.rssMb);
        std::fflush(stdout);
        oursMs.push_back(ours.ms);
        onlyFailuresMs.push_back(onlyFailures.ms);
        peerMs.push_back(peer.ms);
        ratios.push_back(ours.ms / peer.ms);
        onlyFailuresRatios.push_back(onlyFailures.ms / peer.ms);
        rssMb = std::max({rssMb, ours.rssMb, onlyFailures.rssMb});
    }
    std::printf("cli_bench: addresses=%d ours_ms=%.1f only_failures_ms=%.1f fping_ms=%.1f ratio=%.2f "
                "only_failures_ratio=%.2f rss_mb=%.1f\n",
                kAddresses, Median(oursMs), Median(onlyFailuresMs), Median(peerMs), Median(ratios),
                Median(onlyFailuresRatios), rssMb);
    return 0;
}
