// The path trace's engine path in a 12-hop chain of namespace routers: how long a
// run of 3 rounds at interval 0.2 s takes from its start to the end of its last
// round, over the real echo engine (PathRun and EchoEngine, no korvex-cli).
//
//   path_chain_bench
//
// Root only: it runs itself through tests/net/pathchain.sh with 11 routers (the
// target is hop 12; no ICMP rate limits, no default route, the chain goes when it
// ends), inside the client namespace. Per socket kind (raw, datagram) the median of
// 7 runs, each a fresh run on one engine, most hops 30; then the same with every
// core kept busy (nproc spinning processes). Last line:
//   path_chain_bench: chain12_ms=.. chain12_worst_ms=.. chain12_datagram_ms=..
//     loaded_chain12_ms=.. loaded_chain12_worst_ms=.. loaded_chain12_datagram_ms=..
//     hops=12 rounds=3 interval_s=0.2 runs=7 load=..
// (chain12_ms: the raw socket's median, worst its slowest run; two intervals are
// 400 ms of it.)
#include "BenchSupport.h"
#include "probes/EchoEngine.h"
#include "support/PathChain.h"
#include "support/PathDriver.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int kRouters = 11;
constexpr int kRounds = 3;
constexpr int kRuns = 7;

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}


struct Figure
{
    double medianMs = -1, worstMs = -1;
};

// Milliseconds from a run's start to the end of its last round; -1 when a round
// did not reach the target at hop 12 or the runs did not finish.
Figure Measure(EchoSocketPreference kind)
{
    EchoEngineOptions options;
    options.kind = kind;
    EchoEngine engine(options);
    if (!engine.OpenFamily(IpAddress::Family::V4).open)
        return {};
    PathParameters parameters;
    parameters.target = QString::fromLatin1(pathchain::kTarget);
    parameters.address = *IpAddress::Parse(parameters.target);
    parameters.options.intervalMs = 200;
    std::vector<double> ms;
    for (int run = 0; run < kRuns; ++run) {
        PathDriver driver(engine, parameters, 0x4b56585042454e00ull + uint64_t(run));
        const int64_t startUs = engine.NowUs();
        driver.Start();
        const bool done = driver.WaitRounds(kRounds, 10s);
        driver.Stop();
        const auto rounds = driver.Rounds();
        if (!done)
            return {};
        for (int i = 0; i < kRounds; ++i)
            if (rounds[size_t(i)].end != PathRoundResult::End::Target || rounds[size_t(i)].EndHop() != kRouters + 1)
                return {};
        ms.push_back(double(driver.FinishedUs()[kRounds - 1] - startUs) / 1000.0);
    }
    return {Median(ms), *std::max_element(ms.begin(), ms.end())};
}

QByteArray LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0) : QByteArray("?");
}

int Inside()
{
    if (pathchain::routers() != kRouters || !pathchain::Reachable(pathchain::kTarget)) {
        std::fprintf(stderr, "path_chain_bench: the chain is not up\n");
        return 1;
    }
    const Figure raw = Measure(EchoSocketPreference::Raw);
    const Figure datagram = Measure(EchoSocketPreference::Datagram);
    Figure loadedRaw, loadedDatagram;
    QByteArray load;
    {
        BusyProcesses busy(QThread::idealThreadCount());
        QThread::msleep(500);
        loadedRaw = Measure(EchoSocketPreference::Raw);
        loadedDatagram = Measure(EchoSocketPreference::Datagram);
        load = LoadAverage();
    }
    std::printf("path_chain_bench: chain12_ms=%.1f chain12_worst_ms=%.1f chain12_datagram_ms=%.1f "
                "loaded_chain12_ms=%.1f loaded_chain12_worst_ms=%.1f loaded_chain12_datagram_ms=%.1f hops=%d "
                "rounds=%d interval_s=0.2 runs=%d load=%s\n",
                raw.medianMs, raw.worstMs, datagram.medianMs, loadedRaw.medianMs, loadedRaw.worstMs,
                loadedDatagram.medianMs, kRouters + 1, kRounds, kRuns, load.constData());
    return raw.medianMs > 0 && datagram.medianMs > 0 && loadedRaw.medianMs > 0 && loadedDatagram.medianMs > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--inside")
        return Inside();
    if (geteuid() != 0) {
        std::fprintf(stderr, "path_chain_bench: needs root for its network namespaces\n");
        return 77;
    }
    // The script builds the chain, runs us in its client namespace and removes it
    // on every exit (its traps); a signal to us reaches it through the process group.
    QProcess chain;
    chain.setProcessChannelMode(QProcess::ForwardedChannels);
    chain.start(QStringLiteral("bash"), {QStringLiteral(KORVEX_PATHCHAIN_SCRIPT), QStringLiteral("run"),
                                         QStringLiteral("-n"), QString::number(kRouters),
                                         QCoreApplication::applicationFilePath(), QStringLiteral("--inside")});
    const bool finished = chain.waitForFinished(600'000);
    if (!finished) {
        chain.terminate();
        chain.waitForFinished(10'000);
    }
    return finished && chain.exitStatus() == QProcess::NormalExit ? chain.exitCode() : 1;
}
