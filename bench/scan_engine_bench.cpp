// The echo engine at scan widths, against fping in the same run.
//
//   scan_engine_bench [--loaded]
//
// Builds its own namespace pair (root only): a client, and a host at 198.18.0.2
// that owns 198.19.0.1 and 198.19.0.2 and drops everything else sent to
// 198.19.0.0/24 (a blackhole route). The client routes 198.19.0.0/24 to the host,
// so the silent addresses are never on-link (a failed neighbour lookup would turn
// silence into "host unreachable"). Nothing has a default route; the namespaces go
// when the benchmark ends. It then runs itself inside the client namespace, where
// the datagram socket is allowed (ping_group_range):
//   silent_s     198.19.0.1-254, timeout 1 s, 256 in flight, default interval (1 ms)
//   silent0_s    the same at interval 0, and fping_silent_s of
//                `fping -g 198.19.0.1 198.19.0.254 -r 0 -t 1000 -i 0 -q`;
//                silent_ratio = silent0_s / fping_silent_s (medians of 3 pairs)
//   rtt_skew_us  median round trip of 256 requests in flight at interval 0 on
//                127.0.0.1 (8 bursts) minus the median of 1,000 lone requests
//   loopback     127.1.0.0/16 (65,534 addresses) 256 wide at interval 0:
//                loopback_ms, fping_loopback_ms of `fping -g 127.1.0.0/16 -r 0 -i 0
//                -q`, engine_loopback_ratio, and user_us_per_address (user CPU
//                time of the process, all threads, per address)
//   silent6_s    2001:2:1::/120 (two answering, the rest dropped), timeout 1 s,
//                256 in flight at the default interval
//   engine_rss_growth_mb  resident memory gained while 127.0.0.1-127.15.255.254
//                (1,048,574 addresses) goes through 256 wide at interval 0
// --loaded keeps every core busy (nproc spinning processes) meanwhile. Last line:
//   scan_engine_bench: silent_s=... silent0_s=... fping_silent_s=... silent_ratio=...
//     rtt_lone_us=... rtt_burst_us=... rtt_skew_us=... loopback_ms=...
//     fping_loopback_ms=... engine_loopback_ratio=... user_us_per_address=...
//     silent6_s=... engine_rss_growth_mb=... overflows=... kind=datagram|raw loaded=0|1
#include "probes/EchoEngine.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

std::string g_prefix;

bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void Teardown()
{
    if (g_prefix.empty())
        return;
    Run("ip netns delete " + g_prefix + "-client");
    Run("ip netns delete " + g_prefix + "-host");
    g_prefix.clear();
}

void OnSignal(int)
{
    Teardown();
    _exit(130);
}

bool BuildNetwork()
{
    const std::string c = g_prefix + "-client", h = g_prefix + "-host";
    const std::string inC = "ip -n " + c + " ", inH = "ip -n " + h + " ";
    const std::string steps[] = {
        "ip netns add " + c, "ip netns add " + h,
        inC + "link set lo up", inH + "link set lo up",
        "ip link add c0 netns " + c + " type veth peer name h0 netns " + h,
        inC + "addr add 198.18.0.1/30 dev c0", inC + "link set c0 up",
        inH + "addr add 198.18.0.2/30 dev h0", inH + "link set h0 up",
        inH + "addr add 198.19.0.1/32 dev lo", inH + "addr add 198.19.0.2/32 dev lo",
        inH + "route add blackhole 198.19.0.0/24",
        inC + "route add 198.19.0.0/24 via 198.18.0.2",
        "ip netns exec " + c + " sysctl -qw net.ipv4.ping_group_range='0 2147483647'",
        // The same for IPv6: 2001:2::2 owns 2001:2:1::1 and ::2 and drops the rest
        // of 2001:2:1::/120.
        inC + "addr add 2001:2::1/126 dev c0 nodad", inH + "addr add 2001:2::2/126 dev h0 nodad",
        inH + "addr add 2001:2:1::1/128 dev lo nodad", inH + "addr add 2001:2:1::2/128 dev lo nodad",
        inH + "-6 route add blackhole 2001:2:1::/120",
        inC + "-6 route add 2001:2:1::/120 via 2001:2::2",
        // The host's neighbour entry is there before the first measure.
        "ip netns exec " + c + " ping -c 1 -W 2 198.18.0.2",
        "ip netns exec " + c + " ping -6 -c 1 -W 2 2001:2::2",
    };
    for (const std::string& step : steps) {
        if (!Run(step)) {
            std::fprintf(stderr, "scan_engine_bench: failed: %s\n", step.c_str());
            return false;
        }
    }
    return true;
}


// Keeps `width` requests outstanding, the next one sent as one ends.
class Window : public IEchoSink {
public:
    Window(IEchoTransport& transport, std::vector<EchoRequest> requests, size_t width, std::chrono::microseconds interval)
        : m_requests(std::move(requests)), m_width(width), m_finals(m_requests.size())
    {
        for (size_t i = 0; i < m_requests.size(); ++i)
            m_requests[i].tag = i;
        m_client = transport.OpenClient(*this);
        m_client->SetInterval(interval);
    }
    ~Window() override { m_client.reset(); }

    // Wall time in seconds from the first send to the last final result; -1 past a minute.
    double Run()
    {
        QElapsedTimer timer;
        timer.start();
        {
            std::lock_guard lock(m_mutex);
            const size_t n = std::min(m_width, m_requests.size());
            m_next = n;
            m_client->Submit(std::span<const EchoRequest>(m_requests.data(), n));
        }
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, 120s, [&] { return m_done == m_requests.size(); }))
            return -1;
        return double(timer.nsecsElapsed()) / 1e9;
    }
    const std::vector<EchoResult>& Finals() const { return m_finals; }

    void EchoResults(std::span<const EchoResult> results) override
    {
        std::lock_guard lock(m_mutex);
        size_t ended = 0;
        for (const EchoResult& r : results) {
            if (r.outcome == EchoOutcome::Late)
                continue;
            m_finals[r.tag] = r;
            ++ended;
        }
        m_done += ended;
        const size_t more = std::min(ended, m_requests.size() - m_next);
        if (more) {
            m_client->Submit(std::span<const EchoRequest>(m_requests.data() + m_next, more));
            m_next += more;
        }
        if (m_done == m_requests.size())
            m_changed.notify_all();
    }

private:
    std::vector<EchoRequest> m_requests;
    const size_t m_width;
    std::unique_ptr<IEchoClient> m_client;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_next = 0;
    size_t m_done = 0;
    std::vector<EchoResult> m_finals;
};

std::vector<EchoRequest> Requests(uint32_t first, size_t count, std::chrono::milliseconds timeout)
{
    static const QByteArray data(56, 'k');
    std::vector<EchoRequest> requests(count);
    for (size_t i = 0; i < count; ++i) {
        requests[i].destination = IpAddress::FromV4(first + uint32_t(i));
        requests[i].data = data;
        requests[i].timeout = timeout;
    }
    return requests;
}

double UserSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
}

double MedianUs(std::vector<EchoResult> results)
{
    std::vector<double> rtts;
    for (const EchoResult& r : results) {
        if (r.outcome == EchoOutcome::Reply)
            rtts.push_back(r.rttUs);
    }
    return Median(rtts);
}

int Inside(bool loaded)
{
    std::unique_ptr<BusyProcesses> busy;
    if (loaded)
        busy = std::make_unique<BusyProcesses>(int(std::thread::hardware_concurrency()));
    EchoEngine engine;
    const EchoFamilyStatus status = engine.OpenFamily(IpAddress::Family::V4);
    if (!status.open) {
        std::fprintf(stderr, "scan_engine_bench: no ICMP socket (errno %d)\n", status.error);
        return 1;
    }
    const uint32_t silentFirst = 0xc6130001u;   // 198.19.0.1
    std::vector<double> paced, fast, peer, ratios;
    for (int round = 0; round < 3; ++round) {
        Window a(engine, Requests(silentFirst, 254, 1000ms), 256, 1000us);
        paced.push_back(a.Run());
        size_t answered = 0;
        for (const EchoResult& r : a.Finals())
            answered += r.outcome == EchoOutcome::Reply;
        if (answered != 2) {
            std::fprintf(stderr, "scan_engine_bench: %zu of the 2 owned addresses answered\n", answered);
            return 1;
        }
        const double p = TimePeer(QStringLiteral("fping"),
                                  {"-g", "198.19.0.1", "198.19.0.254", "-r", "0", "-t", "1000", "-i", "0", "-q"},
                                  false) / 1000.0;
        Window b(engine, Requests(silentFirst, 254, 1000ms), 256, 0us);
        const double f = b.Run();
        peer.push_back(p);
        fast.push_back(f);
        ratios.push_back(p > 0 ? f / p : 0);
    }

    std::vector<double> paced6;
    for (int round = 0; round < 3; ++round) {
        std::vector<EchoRequest> requests(256);
        const IpAddress first = *IpAddress::Parse(u"2001:2:1::");
        for (size_t i = 0; i < requests.size(); ++i) {
            requests[i].destination = first.Plus(i);
            requests[i].data = QByteArray(56, 'k');
            requests[i].timeout = 1000ms;
        }
        Window w(engine, requests, 256, 1000us);
        paced6.push_back(w.Run());
        size_t answered = 0;
        for (const EchoResult& r : w.Finals())
            answered += r.outcome == EchoOutcome::Reply;
        if (answered != 2) {
            std::fprintf(stderr, "scan_engine_bench: %zu of the 2 owned IPv6 addresses answered\n", answered);
            return 1;
        }
    }

    // Lone requests, then bursts of 256 at once, on one address.
    std::vector<EchoResult> lone, burst;
    for (int i = 0; i < 1000; ++i) {
        Window w(engine, Requests(0x7f000001u, 1, 1000ms), 1, 0us);
        w.Run();
        lone.push_back(w.Finals()[0]);
    }
    for (int i = 0; i < 8; ++i) {
        std::vector<EchoRequest> same = Requests(0x7f000001u, 256, 1000ms);
        for (EchoRequest& r : same)
            r.destination = IpAddress::FromV4(0x7f000001u);
        Window w(engine, same, 256, 0us);
        w.Run();
        burst.insert(burst.end(), w.Finals().begin(), w.Finals().end());
    }
    const double loneUs = MedianUs(lone), burstUs = MedianUs(burst);

    std::vector<double> loopMs, peerLoopMs, userUs;
    for (int round = 0; round < 3; ++round) {
        const double peerMs = TimePeer(QStringLiteral("fping"), {"-g", "127.1.0.0/16", "-r", "0", "-i", "0", "-q"}, false);
        Window w(engine, Requests(0x7f010001u, 65534, 2000ms), 256, 0us);
        const double user0 = UserSeconds();
        const double s = w.Run();
        const double user = UserSeconds() - user0;
        size_t answered = 0;
        for (const EchoResult& r : w.Finals())
            answered += r.outcome == EchoOutcome::Reply;
        if (answered != 65534) {
            std::fprintf(stderr, "scan_engine_bench: %zu of 65534 loopback addresses answered\n", answered);
            return 1;
        }
        loopMs.push_back(s * 1000);
        peerLoopMs.push_back(peerMs);
        userUs.push_back(user * 1e6 / 65534);
    }
    const double loop = Median(loopMs), peerLoop = Median(peerLoopMs);

    // The memory of a /12 (1,048,574 addresses) going through, 256 wide: the engine
    // holds what is in flight and the reserved sequences, not the range.
    const double rssBefore = RssMb();
    double wideRss = 0;
    {
        constexpr size_t kWide = 1048574;
        constexpr size_t kChunk = 65536;
        for (size_t done = 0; done < kWide; done += kChunk) {
            const size_t n = std::min(kChunk, kWide - done);
            Window w(engine, Requests(0x7f000001u + uint32_t(done), n, 1000ms), 256, 0us);
            if (w.Run() < 0)
                return 1;
            wideRss = std::max(wideRss, RssMb());
        }
    }
    std::printf("scan_engine_bench: silent_s=%.3f silent0_s=%.3f fping_silent_s=%.3f silent_ratio=%.3f "
                "rtt_lone_us=%.1f rtt_burst_us=%.1f rtt_skew_us=%.1f loopback_ms=%.1f fping_loopback_ms=%.1f "
                "engine_loopback_ratio=%.3f user_us_per_address=%.3f silent6_s=%.3f engine_rss_growth_mb=%.1f "
                "overflows=%llu kind=%s loaded=%d\n",
                Median(paced), Median(fast), Median(peer), Median(ratios), loneUs, burstUs, burstUs - loneUs,
                loop, peerLoop, peerLoop > 0 ? loop / peerLoop : 0, Median(userUs), Median(paced6),
                wideRss - rssBefore,
                static_cast<unsigned long long>(engine.Stats().receiveOverflows),
                status.kind == EchoSocketKind::Datagram ? "datagram" : "raw", loaded ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool inside = false, loaded = false;
    for (int i = 1; i < argc; ++i) {
        inside = inside || std::string(argv[i]) == "--inside";
        loaded = loaded || std::string(argv[i]) == "--loaded";
    }
    if (inside)
        return Inside(loaded);
    if (geteuid() != 0) {
        std::fprintf(stderr, "scan_engine_bench: needs root for its network namespaces\n");
        return 77;
    }
    g_prefix = "kvxseb" + std::to_string(getpid());
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    Teardown();
    g_prefix = "kvxseb" + std::to_string(getpid());
    if (!BuildNetwork()) {
        Teardown();
        return 1;
    }
    QProcess self;
    self.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments = {"netns", "exec", QString::fromStdString(g_prefix + "-client"),
                             QCoreApplication::applicationFilePath(), "--inside"};
    if (loaded)
        arguments << "--loaded";
    self.start("ip", arguments);
    const bool finished = self.waitForFinished(900000);
    if (!finished)
        self.kill();
    Teardown();
    return finished && self.exitStatus() == QProcess::NormalExit ? self.exitCode() : 1;
}
