#pragma once
// The hops of one path run and their figures, fed round by round on one thread;
// views observe changed(). Rows go up to the furthest end a round ever had.
//
// Answer limiting: a router that rate-limits the answers it sends itself shows
// loss at its own hop only. A hop is marked so when its loss exceeds the loss of
// every later hop, and of the target, by at least kLimitingPoints points. Until
// the target has answered its loss counts as 100%, so nothing is marked then.
//
// Route changes: a hop's host that differs from the one it had for
// kRouteChangeRounds answered rounds in a row is a change, kept (the newest
// kKeptRouteChanges) and announced by routeChanged().
#include "platform/IpAddress.h"
#include "probes/PathHop.h"
#include "probes/PathOptions.h"
#include "probes/PathRound.h"

#include <QObject>

#include <deque>
#include <memory>
#include <vector>

struct PathParameters
{
    QString target;  // as the user gave it
    IpAddress address;
    PathOptions options;
};

struct RouteChange
{
    qint64 timeMs = 0;  // when the round that confirmed it was sent
    uint64_t round = 0;
    int hop = 0;
    IpAddress from, to;
};

class PathModel : public QObject
{
    Q_OBJECT
public:
    static constexpr double kLimitingPoints = 10.0;
    // The probes all hops of a run keep for their timelines together, about 10
    // bytes each: the most hops share them. The oldest go first; the figures of
    // the run still count them.
    static constexpr uint64_t kKeptProbes = uint64_t(1) << 23;
    static uint64_t HopHistoryCap(int mostHops);
    static constexpr size_t kKeptRouteChanges = 1000;

    enum class Scope { Run, Window };

    explicit PathModel(const PathParameters& parameters, const LatencyWindow& window = {},
                       QObject* parent = nullptr);
    ~PathModel() override;

    const PathParameters& Parameters() const { return m_parameters; }

    void AddRound(const PathRoundResult& round);
    // An answer to a probe of a round that had ended.
    void AddLate(int hop);
    void SetHostName(const IpAddress& address, const QString& name);
    void SetWindow(const LatencyWindow& window);
    const LatencyWindow& Window() const { return m_window; }

    int HopCount() const { return int(m_hops.size()); }
    // number: 1 to HopCount().
    const PathHop& Hop(int number) const { return *m_hops[size_t(number - 1)]; }
    PathHop& Hop(int number) { return *m_hops[size_t(number - 1)]; }

    uint64_t Rounds() const { return m_rounds; }
    uint64_t Late() const { return m_late; }
    qint64 FirstRoundMs() const { return m_firstMs; }
    qint64 LastRoundMs() const { return m_lastMs; }
    // The hop the target answered at in the newest round that reached it; 0 never.
    int TargetHop() const { return m_targetHop; }
    // How the newest round ended, and where.
    PathRoundResult::End LastEnd() const { return m_lastEnd; }
    int LastEndHop() const { return m_lastEndHop; }
    const QString& LastMark() const { return m_lastMark; }
    // The end a round that reaches neither the target nor an unreachable hop takes.
    int KnownEnd() const { return m_knownEnd; }

    PathHopFigures Figures(int hop, Scope scope) const;
    // One flag per hop.
    std::vector<bool> AnswerLimiting(Scope scope) const;

    const std::deque<RouteChange>& RouteChanges() const { return m_changes; }

signals:
    void changed();
    void routeChanged(const RouteChange& change);

private:
    PathParameters m_parameters;
    LatencyWindow m_window;
    std::vector<std::unique_ptr<PathHop>> m_hops;
    std::deque<RouteChange> m_changes;
    uint64_t m_rounds = 0;
    uint64_t m_late = 0;
    qint64 m_firstMs = 0;
    qint64 m_lastMs = 0;
    int m_targetHop = 0;
    int m_knownEnd = 0;
    PathRoundResult::End m_lastEnd = PathRoundResult::End::MostHops;
    int m_lastEndHop = 0;
    QString m_lastMark;
};

// The rule of PathModel on plain figures: lossPercent per hop, NaN where a hop
// has no figures; targetLossPercent 100 when the target never answered.
std::vector<bool> AnswerLimitingMarks(const std::vector<double>& lossPercent, double targetLossPercent,
                                      double points = PathModel::kLimitingPoints);
