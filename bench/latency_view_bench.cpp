// Latency view: repaint time of a 1600x300 latency plot (offscreen, whole history
// in view, columns aggregated anew each time; median of 9) with 1e5, 1e6 and 1e7
// requests stored; resident growth per stored request at 1e6; one request (sent,
// then answered or lost) into a 100,000-request window, mean over 1e6; one p95
// query over 100,000 answers, mean. Times are the thread's CPU time, which the
// load of a shared machine leaves alone.
// The requests: one a second, round trips of 10 to 60 ms with spikes, 2% lost,
// an outage of 300 every 50,000 and a pause before every 10,000th.
// Last line: latency_view_bench: repaint_ms_1e5=a repaint_ms_1e6=b repaint_ms_1e7=c
//            bytes_per_sample=d update_us=e p95_us=f
// Goals: repaint_ms_1e5 <= 5, repaint_ms_1e6 <= 8, repaint_ms_1e7 <= 12,
//        bytes_per_sample <= 8.5, update_us <= 2, p95_us <= 1.
#include "probes/LatencyModel.h"
#include "history/RttRankCounts.h"
#include "shell/LatencyPane.h"

#include "BenchSupport.h"

#include <QImage>
#include <QPainter>
#include <cstdio>
#include <memory>
#include <random>

namespace {

class Feeder
{
public:
    void Next(LatencyModel& model)
    {
        ++m_count;
        m_time += 1000;
        if (m_count % 10'000 == 0) {
            model.MarkGap();
            m_time += 30'000;
        }
        model.Sent(m_time);
        const bool outage = m_count % 50'000 < 300;
        const int roll = int(m_random() % 1000);
        if (outage || roll < 20) {
            model.Resolve(roll % 5 ? LatencyOutcome::TimedOut : LatencyOutcome::RouterError);
            return;
        }
        uint32_t rtt = 10'000 + uint32_t(m_random() % 50'000);
        if (roll > 995)
            rtt *= 8;
        model.Resolve(LatencyOutcome::Answered, rtt);
    }

private:
    std::mt19937 m_random{7};
    qint64 m_time = 1'700'000'000'000;
    uint64_t m_count = 0;
};

double RepaintMs(uint64_t requests)
{
    LatencyModel model(QStringLiteral("Ping"));
    Feeder feeder;
    for (uint64_t i = 0; i < requests; ++i)
        feeder.Next(model);
    LatencyPlot plot;
    plot.resize(1600, 300);
    plot.SetModel(&model);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (int i = 0; i < 9; ++i) {
        const double start = ThreadCpuMs();
        QPainter painter(&image);
        plot.Paint(painter);
        painter.end();
        ms.push_back(ThreadCpuMs() - start);
    }
    return Median(ms);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);

    // Memory first, on a fresh heap, once the code has been paged in.
    double bytesPerSample = 0;
    {
        LatencyModel warmUp(QStringLiteral("Ping"));
        Feeder feeder;
        for (int i = 0; i < 1000; ++i)
            feeder.Next(warmUp);
    }
    {
        const double before = RssMb();
        auto model = std::make_unique<LatencyModel>(QStringLiteral("Ping"));
        Feeder feeder;
        for (int i = 0; i < 1'000'000; ++i)
            feeder.Next(*model);
        bytesPerSample = (RssMb() - before) * 1024 * 1024 / 1e6;
    }

    double updateUs = 0;
    {
        LatencyModel model(QStringLiteral("Ping"));
        model.SetWindow({LatencyWindow::Kind::Requests, 100'000});
        Feeder feeder;
        for (int i = 0; i < 200'000; ++i)
            feeder.Next(model);
        const int n = 1'000'000;
        const double start = ThreadCpuMs();
        for (int i = 0; i < n; ++i)
            feeder.Next(model);
        updateUs = (ThreadCpuMs() - start) * 1e3 / n;
        std::fprintf(stderr, "window: %llu answers, p95 %u us\n",
                     static_cast<unsigned long long>(model.WindowFigures().answered), model.WindowFigures().p95Us);
    }

    double p95Us = 0;
    {
        RttRankCounts ranks;
        std::mt19937 random(11);
        for (int i = 0; i < 100'000; ++i)
            ranks.Add(10'000 + uint32_t(random() % 190'000));
        const int n = 1'000'000;
        uint64_t sink = 0;
        const double start = ThreadCpuMs();
        for (int i = 0; i < n; ++i)
            sink += ranks.Percentile(95 - (i & 1));
        p95Us = (ThreadCpuMs() - start) * 1e3 / n;
        std::fprintf(stderr, "p95 sink %llu\n", static_cast<unsigned long long>(sink));
    }

    const double r5 = RepaintMs(100'000);
    const double r6 = RepaintMs(1'000'000);
    const double r7 = RepaintMs(10'000'000);
    std::printf("latency_view_bench: repaint_ms_1e5=%.2f repaint_ms_1e6=%.2f repaint_ms_1e7=%.2f "
                "bytes_per_sample=%.2f update_us=%.3f p95_us=%.3f\n",
                r5, r6, r7, bytesPerSample, updateUs, p95Us);
    return 0;
}
