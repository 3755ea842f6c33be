#pragma once
// The figures of one hop of a path run, over the whole run and over the latency
// window: every host that answered there with its share of the answers, loss,
// sent, received, last, average, best, worst, standard deviation, exact p50 and
// p95 and jitter (LatencyStats), and the answers that came late. Its history is a
// LatencyModel, so that the Latency pane can show any hop as it shows a ping.
//
// The window of the host shares follows the rule of LatencyStats: the last N
// probes, or those sent in the last T seconds up to the newest one.
#include "platform/IpAddress.h"
#include "probes/LatencyModel.h"
#include "probes/PathRound.h"

#include <deque>
#include <optional>
#include <vector>

struct HopHost
{
    IpAddress address;
    QString name;  // empty until a reverse lookup gave one
    uint64_t answers = 0;
};

struct PathHopFigures
{
    LatencyFigures latency;
    std::vector<HopHost> hosts;  // most answers first

    double LossPercent() const { return 100.0 * latency.LossFraction(); }
    double SharePercent(const HopHost& host) const
    {
        return latency.answered ? 100.0 * double(host.answers) / double(latency.answered) : 0.0;
    }
};

class PathHop
{
public:
    // Probes a hop keeps for its timeline by default; its figures cover the whole run.
    static constexpr uint64_t kHistoryCap = uint64_t(1) << 19;
    static constexpr int kRouteChangeRounds = 3;

    struct HostChange
    {
        IpAddress from, to;
    };

    PathHop(int number, const LatencyWindow& window, uint64_t cap = kHistoryCap);

    int Number() const { return m_number; }
    // One round's probe: its answer, or none when it was lost. A change of the
    // hop's host that has held for kRouteChangeRounds answered rounds in a row.
    std::optional<HostChange> Add(qint64 sentMs, const std::optional<HopAnswer>& answer);
    void AddLate() { ++m_late; }
    bool SetHostName(const IpAddress& address, const QString& name);
    void SetWindow(const LatencyWindow& window);

    PathHopFigures RunFigures() const;
    PathHopFigures WindowFigures() const;
    uint64_t Late() const { return m_late; }
    // The mark of its last unreachable answer, empty when its last answer was none.
    const QString& Mark() const { return m_mark; }
    // The host that the hop settled on (none before its first answer).
    IpAddress CurrentHost() const;

    LatencyModel& Latency() { return m_latency; }
    const LatencyModel& Latency() const { return m_latency; }

private:
    static constexpr uint16_t kLost = UINT16_MAX;
    uint16_t HostId(const IpAddress& address);
    void FollowWindow();
    PathHopFigures Figures(const LatencyFigures& latency, const std::vector<uint64_t>& answers) const;

    int m_number;
    LatencyModel m_latency;
    std::vector<HopHost> m_hosts;
    std::vector<uint64_t> m_windowAnswers;  // per host
    // The host of every stored probe, beside the history's samples.
    std::deque<uint16_t> m_hostOf;
    uint64_t m_hostFirst = 0;  // the history index of m_hostOf's front
    uint64_t m_windowBegin = 0;
    uint64_t m_late = 0;
    QString m_mark;
    uint16_t m_current = kLost;
    uint16_t m_candidate = kLost;
    int m_streak = 0;
};
