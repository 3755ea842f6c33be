#pragma once
// korvex-cli path: a path run (probes/PathRun) over the echo engine, its rounds
// gathered in a PathModel, and the model's report in the format asked for:
// - with -c, after that many rounds;
// - without -c, with standard output a terminal and the text format: the table,
//   redrawn each round until SIGINT or SIGTERM;
// - else at SIGINT or SIGTERM.
// jsonl writes the lines of a round's probes as the round ends, in every case.
//
// The run reports on the engine's thread (and on this one, from Start and Wake);
// what it reports is queued under a lock and taken here, woken by an eventfd, so
// that the model and the output stay on one thread. Needs a QCoreApplication.
#include "cli/CliOptions.h"
#include "cli/OutputDevice.h"
#include "output/PathReport.h"
#include "probes/PathModel.h"
#include "probes/PathRun.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>

class EchoEngine;
class QSocketNotifier;

class CliPath : public QObject, public IPathRunListener {
    Q_OBJECT
public:
    explicit CliPath(const CliOptions& options);
    ~CliPath() override;

    // Resolves the target, runs to the end and gives the exit status.
    int Exec();

private:
    struct Late {
        uint64_t round;
        int hop;
        IpAddress from;
        uint32_t rttUs;
    };

    // The run's reports, on whichever thread it makes them.
    void RoundFinished(const PathRoundResult& round) override;
    void LateAnswer(uint64_t round, int hop, const IpAddress& from, uint32_t rttUs) override;
    void WakeAt(int64_t atUs) override;
    void NotifyLocked();

    std::optional<int> Resolve();
    int Run();
    void TakeQueued();
    void ArmWake();
    void OnWake();
    void OnSignal();
    void AddRound(const PathRoundResult& round);
    void AddLate(const Late& late);
    PathReport Report() const;
    void Draw();
    void ShowProgress();
    void ClearProgress();
    bool Write(const QByteArray& bytes);
    void Finish(bool interrupted);

    const CliOptions m_options;
    const bool m_live;
    PathParameters m_parameters;
    OutputDevice m_out{1};
    std::unique_ptr<EchoEngine> m_engine;
    std::unique_ptr<PathModel> m_model;
    std::unique_ptr<PathRun> m_run;   // after the engine and the model: destroyed first

    std::mutex m_mutex;
    std::vector<PathRoundResult> m_queuedRounds;
    std::vector<Late> m_queuedLate;
    int64_t m_queuedWakeUs = 0;
    bool m_notified = false;

    int m_eventFd = -1;
    std::unique_ptr<QSocketNotifier> m_events;
    std::unique_ptr<QSocketNotifier> m_signals;
    QTimer m_wake;
    int64_t m_wakeUs = 0;
    // When the rounds that late answers may still come for were sent.
    std::deque<std::pair<uint64_t, qint64>> m_sentMs;
    qint64 m_startMs = 0;
    bool m_drawn = false;
    bool m_progressShown = false;
    bool m_outputFailed = false;
    int m_exit = -1;
};
