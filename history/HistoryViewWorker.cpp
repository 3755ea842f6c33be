/*
 * Reads the history on a thread of its own, so that the thread that asks does not wait for the
 * file. Ask() leaves a question in the slot of its kind, Run() takes one at a time and has Read()
 * answer it with the lock released, and the answer is queued in m_answers. A write to the eventfd
 * then makes the notifier emit answered(), after which TakeAnswers() collects what has gathered.
 */
#include "history/HistoryViewWorker.h"

#include <QSocketNotifier>

#include <algorithm>

#include <sys/eventfd.h>
#include <unistd.h>

// Answers come back under our own lock with an eventfd as the wake-up, not as
// events posted from the worker: those are ordered only by Qt's queue, which race
// checkers cannot see into.
HistoryViewWorker::HistoryViewWorker(QString path, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_reader(m_path), m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_wakeFd >= 0) {
        auto* notifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            uint64_t count = 0;
            // Reading sets the counter back to zero, so the notifier does not fire again for the
            // same wake-up.
            if (::read(m_wakeFd, &count, sizeof count) == sizeof count)
                emit answered();
        });
    }
    m_thread = std::thread([this] { Run(); });
}

HistoryViewWorker::~HistoryViewWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // The read in progress is finished first, while questions still waiting are dropped. The
    // descriptor is closed after the join because the worker writes to it.
    m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

uint64_t HistoryViewWorker::Ask(Question question)
{
    std::lock_guard lock(m_mutex);
    question.ticket = ++m_lastTicket;
    // One slot a kind: a newer question replaces one still waiting. If ticket 4 waits when 5 of
    // the same kind is asked, 4 gets no answer.
    m_waiting[int(question.kind)] = question;
    m_wake.notify_all();
    return question.ticket;
}

uint64_t HistoryViewWorker::AskTargets()
{
    Question q;
    q.kind = Kind::Targets;
    return Ask(q);
}

uint64_t HistoryViewWorker::AskColumns(int64_t series, qint64 startMs, qint64 endMs, int columns)
{
    Question q;
    q.kind = Kind::Columns;
    q.series = series;
    q.startMs = startMs;
    q.endMs = endMs;
    q.columns = columns;
    return Ask(q);
}

uint64_t HistoryViewWorker::AskOutages(qint64 startMs, qint64 endMs, const HistoryOutageRule& rule)
{
    Question q;
    q.kind = Kind::Outages;
    q.startMs = startMs;
    q.endMs = endMs;
    q.rule = rule;
    return Ask(q);
}

std::vector<HistoryViewWorker::Answer> HistoryViewWorker::TakeAnswers()
{
    std::lock_guard lock(m_mutex);
    // Cleared together with taking the answers, so the next one signals again.
    m_told = false;
    return std::exchange(m_answers, {});
}

bool HistoryViewWorker::Idle() const
{
    std::lock_guard lock(m_mutex);
    // Answers not collected yet count as work too.
    return !m_reading && m_answers.empty() && std::none_of(std::begin(m_waiting), std::end(m_waiting), [](const auto& q) { return q.has_value(); });
}

void HistoryViewWorker::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The columns first: they are what the user waits to see.
        std::optional<Question>* next = nullptr;
        m_wake.wait(lock, [&] {
            for (const Kind kind : {Kind::Columns, Kind::Targets, Kind::Outages})
                if (m_waiting[int(kind)]) {
                    next = &m_waiting[int(kind)];
                    return true;
                }
            return m_stop;
        });
        if (m_stop)
            return;
        // Copied and its slot emptied before unlocking, so a new question of this kind can be left
        // during the read.
        const Question question = **next;
        next->reset();
        m_reading = true;
        lock.unlock();
        Answer answer = Read(question);
        lock.lock();
        m_reading = false;
        m_answers.push_back(std::move(answer));
        // One wake-up is enough until TakeAnswers(), which takes all answers at once.
        if (!m_told && m_wakeFd >= 0) {
            m_told = true;
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
        }
    }
}

HistoryViewWorker::Answer HistoryViewWorker::Read(const Question& question)
{
    Answer answer;
    answer.question = question;
    switch (question.kind) {
    case Kind::Targets:
        answer.targets = m_reader.Targets();
        break;
    case Kind::Columns:
        answer.columns = m_reader.Columns(question.series, question.startMs, question.endMs, question.columns);
        break;
    case Kind::Outages:
        for (const HistoryTarget& target : m_reader.Targets()) {
            const qint64 start = std::max(question.startMs, target.firstMs);
            // The end is exclusive, so 1 ms is added to keep the target's last sample in the
            // range.
            const qint64 end = std::min(question.endMs, target.lastMs + 1);
            if (start >= end)
                continue;
            for (const HistoryOutage& outage : m_reader.Outages(target.id, start, end, question.rule))
                answer.outages.push_back({target, outage});
        }
        // Outages were gathered target by target; sorting by start puts the newest last, and equal
        // starts keep the order of the targets.
        std::stable_sort(answer.outages.begin(), answer.outages.end(),
                         [](const TargetOutage& a, const TargetOutage& b) { return a.outage.startMs < b.outage.startMs; });
        // The newest are kept: the ones a user looks for.
        if (answer.outages.size() > kMaxOutages) {
            answer.outages.erase(answer.outages.begin(), answer.outages.end() - long(kMaxOutages));
            answer.outagesCut = true;
        }
        break;
    }
    answer.status = m_reader.Status();
    return answer;
}
