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
// Last line: path_bench: round_cpu_us=r stats_us=a round_stats_us=b figures_us=c repaint_ms=d
//            resize_repaint_ms=e loaded_round_cpu_us=.. loaded_stats_us=.. loaded_round_stats_us=..
//            loaded_repaint_ms=.. load=.. rss_mb_1e5_rounds=.. rss_mb_3e5_rounds=..
// (the resident growth of a 30-hop run after 1e5 and 3e5 rounds: every hop keeps
// PathModel::HopHistoryCap probes, about 280,000)
#include "probes/PathModel.h"
#include "probes/PathRun.h"
#include "shell/PathPane.h"
#include "support/ScriptedEchoTransport.h"

#include "BenchSupport.h"

#include <QFile>
#include <QImage>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Processes that keep a core busy each until they are killed, the bench ends or
// ten minutes are up, whichever comes first.
class BusyProcesses
{
public:
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                alarm(600);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyProcesses()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_pids;
};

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

    double loadedStats = 0, loadedRound = 0, loadedRepaint = 0, loadedRoundCpu = 0;
    QByteArray load;
    {
        BusyProcesses busy(QThread::idealThreadCount());
        QThread::msleep(500);
        loadedRoundCpu = RoundCpuUs();
        loadedStats = StatsUs();
        loadedRound = RoundStatsUs(nullptr);
        loadedRepaint = RepaintMs(model, rounds, pane);
        load = LoadAverage();
    }
    std::printf("path_bench: round_cpu_us=%.2f stats_us=%.3f round_stats_us=%.2f figures_us=%.3f repaint_ms=%.2f "
                "resize_repaint_ms=%.2f loaded_round_cpu_us=%.2f loaded_stats_us=%.3f loaded_round_stats_us=%.2f "
                "loaded_repaint_ms=%.2f load=%s rss_mb_1e5_rounds=%.1f rss_mb_3e5_rounds=%.1f\n",
                roundCpuUs, statsUs, roundUs, figuresUs, repaintMs, resizeMs, loadedRoundCpu, loadedStats, loadedRound,
                loadedRepaint, load.constData(), mbPer100k, mbAtCap);
    return 0;
}
