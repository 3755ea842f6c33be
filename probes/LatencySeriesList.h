#pragma once
// The latency series of the runs, one a target: the ping runs' (single and
// continuous) by the address the run resolved, the ISPinger's by its server's
// address, each titled by its kind, that address and the host text typed for it
// ("Ping 127.0.0.1", "Ping 127.0.0.1 (localhost)"). A run's requests go to the
// current series of its kind, which Begin() picks as the run starts.
//
// At most Bound() series are kept: past it, the one begun longest ago that is not
// the current one of its kind goes (removing() first), so memory stays within
// Bound() histories. Until the first run of a kind, its current series is an empty
// one without a target, which that run then takes.
//
// One thread: the user-interface thread.
#include "probes/LatencyModel.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class LatencySeriesList : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Ping, ISPinger };
    static constexpr int kDefaultBound = 16;

    // bound: at least 3 (two current series and the one being made).
    explicit LatencySeriesList(int bound = kDefaultBound, uint64_t cap = LatencyHistory::kDefaultCap,
                               QObject* parent = nullptr);
    ~LatencySeriesList() override;

    int Bound() const { return m_bound; }
    LatencyModel& Current(Kind kind) const;
    // The series of address (made, or taken over, when there is none yet), now the
    // current one of its kind; hostText is shown beside the address when it differs.
    LatencyModel& Begin(Kind kind, const QString& address, const QString& hostText);

    // In the order made.
    std::vector<LatencyModel*> Series() const;
    std::optional<Kind> KindOf(const LatencyModel* series) const;
    // Empty for a series that has no target yet, or is not in the list.
    QString AddressOf(const LatencyModel* series) const;
    QString HostTextOf(const LatencyModel* series) const;

    static QString TitleOf(Kind kind, const QString& address, const QString& hostText);

signals:
    void added(LatencyModel* series);
    // Just before the series is deleted.
    void removing(LatencyModel* series);
    void renamed(LatencyModel* series);
    // A run begins on series; previous was the current one of its kind before.
    void begun(LatencyModel* series, LatencyModel* previous);

private:
    struct Entry
    {
        std::unique_ptr<LatencyModel> model;
        Kind kind;
        QString address;
        QString hostText;
        uint64_t lastBegun = 0;
    };
    const Entry* Find(const LatencyModel* series) const;
    Entry& Make(Kind kind, const QString& address, const QString& hostText);
    void DropIdleOverBound();

    const int m_bound;
    const uint64_t m_cap;
    std::vector<Entry> m_entries;
    LatencyModel* m_current[2] = {};
    uint64_t m_clock = 0;
};
