#pragma once
// The history file as a view asks about it: the targets kept, the columns of a
// range, the outages of every target. The questions are read on a thread of the
// worker's own, through a reader of its own, never on the thread that asks.
//
// Asking never waits. Of the questions of one kind not yet taken up, only the
// newest is read: a view that scrolls fast gets its last range, not every range
// it passed. answered() comes on the thread the worker lives in, through its event
// loop; TakeAnswers() there gives what was read, in the order read.
#include "history/HistoryReader.h"

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class HistoryViewWorker : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Targets = 0, Columns = 1, Outages = 2 };

    struct Question
    {
        Kind kind = Kind::Targets;
        uint64_t ticket = 0;
        int64_t series = 0;     // Columns
        qint64 startMs = 0;     // Columns, Outages
        qint64 endMs = 0;
        int columns = 0;
        HistoryOutageRule rule; // Outages
    };

    struct TargetOutage
    {
        HistoryTarget target;
        HistoryOutage outage;
    };

    struct Answer
    {
        Question question;
        std::vector<HistoryTarget> targets;
        std::vector<HistoryColumn> columns;
        std::vector<TargetOutage> outages;   // by start, at most kMaxOutages
        bool outagesCut = false;             // there were more
        SqliteStatus status;
    };

    static constexpr size_t kMaxOutages = 1000;

    explicit HistoryViewWorker(QString path, QObject* parent = nullptr);
    ~HistoryViewWorker() override;

    const QString& Path() const { return m_path; }

    // Each gives the ticket its answer will carry.
    uint64_t AskTargets();
    uint64_t AskColumns(int64_t series, qint64 startMs, qint64 endMs, int columns);
    uint64_t AskOutages(qint64 startMs, qint64 endMs, const HistoryOutageRule& rule);

    std::vector<Answer> TakeAnswers();
    // Tests: nothing asked is waiting, being read or not yet taken.
    bool Idle() const;

signals:
    void answered();

private:
    uint64_t Ask(Question question);
    void Run();
    Answer Read(const Question& question);

    const QString m_path;
    HistoryReader m_reader;   // the thread's

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Question> m_waiting[3];
    std::vector<Answer> m_answers;
    uint64_t m_lastTicket = 0;
    bool m_reading = false;
    bool m_told = false;      // answered() is on its way
    bool m_stop = false;
    const int m_wakeFd;
    std::thread m_thread;
};
