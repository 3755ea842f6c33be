// Path trace: a 30-hop round of the run logic over the tests' scripted transport
// on a fake clock, statistics included (round_cpu_us: the run's requests built
// and submitted, the scripted network's answers matched and delivered, the round
// ended, every hop's figures updated; mean over 20,000 rounds), the statistics
// of one hop updated per probe (a probe into its run and 100-probe window, mean
// over 1e6), the statistics half of a 30-hop round
// (every TTL's answer into the round, its end decided, every hop updated; mean
// over 1e5 rounds), one hop's figures read (run and window), and the repaint of
// the Path pane at 1600x600 with 30 hops after 100,000 rounds (offscreen, a new
// round before each repaint; median of 9), and again with the width changed before
// each repaint, so that no timeline column is reused. Times
// are the thread's CPU time. Then the same again with every core kept busy.
// The rounds: round trips of 1 to 60 ms growing with the hop, 2% lost, hop 7
// limiting its answers (40% lost), hop 12 balanced between two hosts.
// As root, the wall time of `korvex-cli path -c 3 --interval 0.2` to its end, in a
// chain of network namespaces built here (cli_ms: the client, 11 routers and the
// target at hop 12; median of 5, datagram sockets as Debian's ping group range
// allows them; cli_raw_ms the same with raw sockets), beside `traceroute -I -n -q 1`
// of the same chain, and again with every core kept busy.
// Last line: path_bench: round_cpu_us=r stats_us=a round_stats_us=b figures_us=c repaint_ms=d
//            resize_repaint_ms=e cli_ms=.. cli_raw_ms=.. traceroute_ms=.. loaded_round_cpu_us=..
//            loaded_stats_us=.. loaded_round_stats_us=.. loaded_repaint_ms=.. loaded_cli_ms=.. load=..
//            rss_mb_1e5_rounds=.. rss_mb_3e5_rounds=..
// (the resident growth of a 30-hop run after 1e5 and 3e5 rounds: every hop keeps
// PathModel::HopHistoryCap probes, about 280,000; the cli figures read "skipped"
// without root)
#include "probes/PathModel.h"
#include "probes/PathRun.h"
#include "shell/PathPane.h"
#include "support/ScriptedEchoTransport.h"

#include "BenchSupport.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kHops = 30;

class Rounds
{
public:
    PathRoundResult Next(const PathModel& model)
    {
        ++m_round;
        m_time += 1000;
        PathRound round(m_round, m_time, kHops);
        Answer(round);
        return round.Finish(5, model.KnownEnd());
    }
    void Answer(PathRound& round)
    {
        for (int ttl = 1; ttl <= kHops; ++ttl) {
            const uint32_t roll = m_random() % 1000;
            if (roll < 20 || (ttl == 7 && roll < 400))
                continue;
            HopAnswer a;
            a.kind = ttl == kHops ? HopAnswerKind::EchoReply : HopAnswerKind::TimeExceeded;
            a.from = IpAddress::FromV4(0xC6120000u + uint32_t(ttl) * 256 + (ttl == 12 ? roll % 2 : 0));
            a.rttUs = 1000 + uint32_t(ttl) * 1800 + m_random() % 4000;
            round.Answer(ttl, a);
        }
    }
    qint64 Time() const { return m_time; }
    uint64_t Number() const { return m_round; }

private:
    std::mt19937 m_random{5};
    qint64 m_time = 1'700'000'000'000;
    uint64_t m_round = 0;
};

PathParameters Parameters()
{
    PathParameters p;
    p.target = QStringLiteral("198.18.0.30");
    p.address = IpAddress::FromV4(0xC612001Eu);
    p.options.mostHops = kHops;
    return p;
}

double StatsUs()
{
    PathHop hop(3, LatencyWindow{});
    std::mt19937 random(3);
    const IpAddress host = IpAddress::FromV4(0xC6120001u);
    std::vector<std::optional<HopAnswer>> answers(4096);
    for (auto& a : answers)
        if (random() % 100 >= 2)
            a = HopAnswer{HopAnswerKind::TimeExceeded, 0, host, 1000 + uint32_t(random() % 20'000)};
    qint64 time = 1'700'000'000'000;
    for (int i = 0; i < 100'000; ++i)
        hop.Add(time += 1000, answers[size_t(i) % answers.size()]);
    const int n = 1'000'000;
    const double start = ThreadCpuMs();
    for (int i = 0; i < n; ++i)
        hop.Add(time += 1000, answers[size_t(i) % answers.size()]);
    return (ThreadCpuMs() - start) * 1e3 / n;
}

double RoundStatsUs(double* figuresUs)
{
    PathModel model(Parameters());
    Rounds rounds;
    for (int i = 0; i < 10'000; ++i)
        model.AddRound(rounds.Next(model));
    const int n = 100'000;
    const double start = ThreadCpuMs();
    for (int i = 0; i < n; ++i)
        model.AddRound(rounds.Next(model));
    const double roundUs = (ThreadCpuMs() - start) * 1e3 / n;
    if (figuresUs) {
        uint64_t sink = 0;
        const int m = 100'000;
        const double s = ThreadCpuMs();
        for (int i = 0; i < m; ++i) {
            const int hop = 1 + i % kHops;
            sink += model.Figures(hop, PathModel::Scope::Run).latency.p95Us;
            sink += model.Figures(hop, PathModel::Scope::Window).latency.p95Us;
        }
        *figuresUs = (ThreadCpuMs() - s) * 1e3 / m;
        std::fprintf(stderr, "figures sink %llu\n", static_cast<unsigned long long>(sink));
    }
    return roundUs;
}

// resized: the pane's width changes before each repaint, so every timeline column
// is aggregated anew.
double RepaintMs(PathModel& model, Rounds& rounds, PathPane& pane, bool resized = false)
{
    std::vector<double> ms;
    for (int i = 0; i < 9; ++i) {
        model.AddRound(rounds.Next(model));
        if (resized) {
            pane.resize(i % 2 ? 1600 : 1599, 600);
            QCoreApplication::processEvents();
        }
        QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
        const double start = ThreadCpuMs();
        pane.Refresh();
        pane.render(&image);
        ms.push_back(ThreadCpuMs() - start);
    }
    return Median(ms);
}

struct ModelFeeder : IPathRunListener
{
    PathModel* model = nullptr;
    int64_t wakeAt = 0;
    void RoundFinished(const PathRoundResult& round) override { model->AddRound(round); }
    void LateAnswer(uint64_t, int hop, const IpAddress&, uint32_t) override { model->AddLate(hop); }
    void WakeAt(int64_t atUs) override { wakeAt = atUs; }
};

double RoundCpuUs()
{
    using namespace std::chrono_literals;
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    const IpAddress target = IpAddress::FromV4(0xC612001Eu);
    std::vector<ScriptedAnswer> answers;
    for (int ttl = 1; ttl <= kHops; ++ttl)
        answers.push_back(ttl < kHops ? ScriptedAnswer::Error(IpAddress::FromV4(0xC6120000u + uint32_t(ttl) * 256), 11,
                                                              0, std::chrono::microseconds(ttl * 900))
                                      : ScriptedAnswer::Reply(std::chrono::microseconds(kHops * 900)));
    const int rounds = 20'000;
    std::vector<ScriptedAnswer> script;
    script.reserve(size_t(rounds + 1000) * kHops);
    for (int r = 0; r < rounds + 1000; ++r)
        script.insert(script.end(), answers.begin(), answers.end());
    transport.Script(target, script);
    PathModel model(Parameters());
    ModelFeeder feeder;
    feeder.model = &model;
    PathRun run(transport, model.Parameters(), 7, feeder);
    auto drive = [&](uint64_t until) {
        while (model.Rounds() < until) {
            transport.RunUntil(std::max(feeder.wakeAt, transport.NowUs() + 1));
            if (transport.NowUs() >= feeder.wakeAt)
                run.Wake();
        }
    };
    run.Start();
    drive(1000);
    const double start = ThreadCpuMs();
    drive(1000 + rounds);
    const double us = (ThreadCpuMs() - start) * 1e3 / rounds;
    run.Cancel();
    return us;
}


// A chain of network namespaces: client - r1 - ... - r(hops-1) - target, link k
// 198.18.k.0/24 (.1 on the near side, .2 on the far one), so router k answers from
// 198.18.k.2 and the target is 198.18.<hops>.2. Only 198.18.0.0/15 is routed, no
// namespace has a default route, the routers send their ICMP answers without rate
// limits. A shell of its own keeps it: it builds the chain, and tears it down when
// this process has gone, however it went (its standard input, a pipe from here,
// then ends), when it gets SIGTERM or SIGHUP, or when the build failed. Chains left
// by a keeper that was killed are swept at the next start.
constexpr const char* kChainScript = R"SH(
set -u
P="$1"; N="$2"
ns() { echo "$P-$1"; }
in_ns() { local n="$1"; shift; ip netns exec "$(ns "$n")" "$@"; }
teardown() {
    local n pid
    for n in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$P-"); do
        for pid in $(ip netns pids "$n" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
        ip netns delete "$n" 2>/dev/null
    done
}
trap teardown EXIT
trap '' INT
trap 'exit 129' HUP
trap 'exit 143' TERM
for n in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^kvxb[0-9]+-'); do
    owner="${n#kvxb}"; owner="${owner%%-*}"
    kill -0 "$owner" 2>/dev/null || ip netns delete "$n" 2>/dev/null
done
nodes="client"
for k in $(seq 1 $((N - 1))); do nodes="$nodes r$k"; done
nodes="$nodes target"
for n in $nodes; do
    ip netns add "$(ns "$n")" || exit 1
    in_ns "$n" ip link set lo up || exit 1
    in_ns "$n" sysctl -qw net.ipv4.icmp_ratelimit=0 net.ipv4.icmp_ratemask=0 net.ipv6.conf.all.disable_ipv6=1         net.ipv6.conf.default.disable_ipv6=1 || exit 1
done
in_ns client sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1
set -- $nodes
near="$1"; shift
k=1
for far in "$@"; do
    ip link add "a$k" netns "$(ns "$near")" type veth peer name "b$k" netns "$(ns "$far")" || exit 1
    in_ns "$near" ip addr add "198.18.$k.1/24" dev "a$k" && in_ns "$far" ip addr add "198.18.$k.2/24" dev "b$k" &&
        in_ns "$near" ip link set "a$k" up && in_ns "$far" ip link set "b$k" up || exit 1
    near="$far"; k=$((k + 1))
done
# Router k: on towards the target over link k + 1, back to the client over link k.
in_ns target ip route add 198.18.0.0/15 via "198.18.$N.1" || exit 1
for k in $(seq 1 $((N - 1))); do
    in_ns "r$k" sysctl -qw net.ipv4.ip_forward=1 || exit 1
    in_ns "r$k" ip route add 198.18.0.0/15 via "198.18.$((k + 1)).2" || exit 1
    if [ "$k" -gt 1 ]; then in_ns "r$k" ip route add 198.18.1.0/24 via "198.18.$k.1" || exit 1; fi
done
in_ns client ip route add 198.18.0.0/15 via 198.18.1.2 || exit 1
in_ns client ping -c 1 -W 2 "198.18.$N.2" >/dev/null || exit 1
echo ready
while read -r _; do :; done
)SH";

class NamespaceChain
{
public:
    explicit NamespaceChain(int hops) : m_hops(hops)
    {
        if (geteuid() != 0)
            return;
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        const QByteArray prefix = "kvxb" + QByteArray::number(getpid());
        m_prefix = prefix;
        const QByteArray count = QByteArray::number(hops);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        const char* args[] = {"bash", "-c", kChainScript, "chain", prefix.constData(), count.constData(), nullptr};
        const int failed = posix_spawnp(&m_keeper, "bash", &actions, nullptr, const_cast<char**>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_keep = input[1];
        if (failed) {
            m_keeper = -1;
            close(output[0]);
            return;
        }
        // Up to a minute for the build and the first ping through it.
        QByteArray said;
        char buffer[64];
        QElapsedTimer waited;
        waited.start();
        while (!said.contains("ready\n") && waited.elapsed() < 60000) {
            pollfd p{output[0], POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                continue;
            const ssize_t n = read(output[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            said.append(buffer, n);
        }
        close(output[0]);
        m_ready = said.contains("ready\n");
        if (!m_ready)
            std::fprintf(stderr, "path_bench: the namespace chain could not be built\n");
    }
    ~NamespaceChain()
    {
        if (m_keep >= 0)
            close(m_keep);
        if (m_keeper > 0)
            waitpid(m_keeper, nullptr, 0);
    }
    bool Ready() const { return m_ready; }
    QString Target() const { return QStringLiteral("198.18.%1.2").arg(m_hops); }

    // Wall ms of the program from its start to its end in the client namespace, -1
    // when it failed; *out gets its standard output.
    double TimeInClient(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) const
    {
        const int client = open(("/run/netns/" + m_prefix + "-client").constData(), O_RDONLY | O_CLOEXEC);
        const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        double ms = -1;
        // The child is forked from this thread: it starts in the namespace this
        // thread is in.
        if (client >= 0 && home >= 0 && setns(client, CLONE_NEWNET) == 0) {
            QProcess run;
            QElapsedTimer timer;
            timer.start();
            run.start(program, arguments);
            const bool started = run.waitForStarted(10000);
            setns(home, CLONE_NEWNET);
            if (started && run.waitForFinished(60000) && run.exitStatus() == QProcess::NormalExit
                && run.exitCode() == 0)
                ms = double(timer.nsecsElapsed()) / 1e6;
            if (out)
                *out = run.readAllStandardOutput();
        }
        if (client >= 0)
            close(client);
        if (home >= 0)
            close(home);
        return ms;
    }
    // Datagram sockets (the client's ping group range allows them), or raw ones.
    bool AllowDatagramSockets(bool allow) const
    {
        QProcess sysctl;
        sysctl.start("ip", {"netns", "exec", QString::fromLatin1(m_prefix + "-client"), "sysctl", "-qw",
                            allow ? "net.ipv4.ping_group_range=0 2147483647" : "net.ipv4.ping_group_range=1 0"});
        return sysctl.waitForFinished(10000) && sysctl.exitCode() == 0;
    }

private:
    int m_hops;
    QByteArray m_prefix;
    pid_t m_keeper = -1;
    int m_keep = -1;
    bool m_ready = false;
};

// The median of five runs of korvex-cli path to the chain's target, after one
// that warms the neighbour tables; checks that every hop answered every round.
QString CliMs(const NamespaceChain& chain, int hops)
{
    if (!chain.Ready())
        return QStringLiteral("skipped");
    const QStringList arguments{"path", chain.Target(), "-c", "3", "--interval", "0.2", "--format", "json"};
    QByteArray out;
    chain.TimeInClient(QStringLiteral(KORVEX_CLI), arguments, &out);
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        const double one = chain.TimeInClient(QStringLiteral(KORVEX_CLI), arguments, &out);
        if (one < 0)
            return QStringLiteral("failed");
        const QJsonObject report = QJsonDocument::fromJson(out).object();
        int answered = 0;
        for (const QJsonValue& hop : report.value(QStringLiteral("hops")).toArray())
            answered += hop.toObject().value(QStringLiteral("run")).toObject().value(QStringLiteral("received")).toInt() == 3;
        if (report.value(QStringLiteral("target_hop")).toInt() != hops || answered != hops)
            std::fprintf(stderr, "path_bench: a run reached hop %d, %d hops answered every round\n",
                         report.value(QStringLiteral("target_hop")).toInt(), answered);
        ms.push_back(one);
    }
    return QString::number(Median(ms), 'f', 1);
}

QByteArray LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0) : QByteArray("?");
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);

    // The memory of a run: 100,000 rounds, and 300,000 (past every hop's cap).
    double mbPer100k = 0, mbAtCap = 0;
    {
        PathModel warmUp(Parameters());
        Rounds warmRounds;
        for (int i = 0; i < 1000; ++i)
            warmUp.AddRound(warmRounds.Next(warmUp));
    }
    {
        const double before = RssMb();
        auto big = std::make_unique<PathModel>(Parameters());
        Rounds bigRounds;
        for (int i = 0; i < 300'000; ++i) {
            big->AddRound(bigRounds.Next(*big));
            if (i + 1 == 100'000)
                mbPer100k = RssMb() - before;
        }
        mbAtCap = RssMb() - before;
    }

    PathModel model(Parameters());
    Rounds rounds;
    for (int i = 0; i < 100'000; ++i)
        model.AddRound(rounds.Next(model));
    PathPane pane;
    pane.resize(1600, 600);
    pane.SetModel(&model);
    pane.show();
    QCoreApplication::processEvents();
    std::fprintf(stderr, "%s\n", qPrintable(pane.HeaderText()));

    double figuresUs = 0;
    const double roundCpuUs = RoundCpuUs();
    const double statsUs = StatsUs();
    const double roundUs = RoundStatsUs(&figuresUs);
    const double repaintMs = RepaintMs(model, rounds, pane);
    const double resizeMs = RepaintMs(model, rounds, pane, true);
    pane.resize(1600, 600);
    QCoreApplication::processEvents();

    constexpr int kChainHops = 12;
    const NamespaceChain chain(kChainHops);
    const QString cliMs = CliMs(chain, kChainHops);
    QString cliRawMs = QStringLiteral("skipped");
    QString tracerouteMs = QStringLiteral("skipped");
    if (chain.Ready()) {
        if (chain.AllowDatagramSockets(false)) {
            cliRawMs = CliMs(chain, kChainHops);
            chain.AllowDatagramSockets(true);
        }
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i)
            ms.push_back(chain.TimeInClient("traceroute", {"-I", "-n", "-q", "1", "-w", "1", chain.Target()}));
        tracerouteMs = QString::number(Median(ms), 'f', 1);
    }

    QString loadedCliMs;
    double loadedStats = 0, loadedRound = 0, loadedRepaint = 0, loadedRoundCpu = 0;
    QByteArray load;
    {
        BusyProcesses busy(QThread::idealThreadCount());
        QThread::msleep(500);
        loadedRoundCpu = RoundCpuUs();
        loadedStats = StatsUs();
        loadedRound = RoundStatsUs(nullptr);
        loadedRepaint = RepaintMs(model, rounds, pane);
        loadedCliMs = CliMs(chain, kChainHops);
        load = LoadAverage();
    }
    std::printf("path_bench: round_cpu_us=%.2f stats_us=%.3f round_stats_us=%.2f figures_us=%.3f repaint_ms=%.2f "
                "resize_repaint_ms=%.2f cli_ms=%s cli_raw_ms=%s traceroute_ms=%s loaded_round_cpu_us=%.2f "
                "loaded_stats_us=%.3f loaded_round_stats_us=%.2f loaded_repaint_ms=%.2f loaded_cli_ms=%s load=%s "
                "rss_mb_1e5_rounds=%.1f rss_mb_3e5_rounds=%.1f\n",
                roundCpuUs, statsUs, roundUs, figuresUs, repaintMs, resizeMs, qPrintable(cliMs), qPrintable(cliRawMs),
                qPrintable(tracerouteMs), loadedRoundCpu, loadedStats, loadedRound, loadedRepaint,
                qPrintable(loadedCliMs), load.constData(), mbPer100k, mbAtCap);
    return 0;
}
