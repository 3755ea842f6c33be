#pragma once
// The latency history and figures of one source (a ping run, the ISPinger), fed
// request by request on the user-interface thread; views observe changed().
//
// Feeding: Sent() when a request leaves and Resolve() with its outcome, or Add()
// with both at once. MarkGap() before the first request of a new cycle or run: the
// pause is drawn and counted as such, not as loss. CancelNewest() takes a request
// back that was stopped before its outcome.
#include "probes/LatencyHistory.h"
#include "probes/LatencyStats.h"

#include <QObject>
#include <QString>

class LatencyModel : public QObject
{
    Q_OBJECT
public:
    explicit LatencyModel(const QString& title, uint64_t cap = LatencyHistory::kDefaultCap,
                          QObject* parent = nullptr);

    QString Title() const { return m_title; }

    void MarkGap() { m_gapPending = true; }
    void Sent(qint64 timeMs);
    // Resolves the newest request when it is in flight; false otherwise.
    bool Resolve(LatencyOutcome outcome, uint32_t rttUs = 0);
    void Add(qint64 timeMs, LatencyOutcome outcome, uint32_t rttUs = 0);
    void CancelNewest();
    void Clear();

    void SetWindow(const LatencyWindow& window);
    const LatencyWindow& Window() const { return m_stats.Window(); }

    const LatencyHistory& History() const { return m_history; }
    LatencyFigures WindowFigures() const { return m_stats.WindowFigures(); }
    LatencyFigures SessionFigures() const { return m_stats.SessionFigures(); }
    // The first request of the window (History().EndIndex() when it holds none).
    uint64_t WindowBegin() const { return m_stats.WindowBegin(); }

signals:
    void changed();

private:
    void Push(qint64 timeMs, LatencyOutcome outcome, uint32_t rttUs);

    QString m_title;
    LatencyHistory m_history;
    LatencyStats m_stats;
    bool m_gapPending = false;
};
