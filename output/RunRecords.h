#pragma once
// The records of the session, in the order they came. UI thread only: workers hand
// their records over through the worker channel's queue, in order with their rows.
//
// Bounded like the Results text: past the purge limit (megabytes, read as each
// block begins and whenever the records would pass it) everything goes, and
// Purge() empties it when the Results text is purged or cleared, so that a save
// holds what the window could still show. Records sit in blocks of kBlockRecords:
// appending costs no allocation of its own beyond one block now and then.
#include "output/RunRecord.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class RunRecords {
public:
    struct RunInfo {
        uint32_t runId = 0;
        RunKind kind = RunKind::Ping;
        QString target;
        int64_t startMs = 0;   // UTC milliseconds
    };

    RunRecords();

    void setPurgeLimit(std::function<int()> megabytes) { m_purgeLimit = std::move(megabytes); }
    // Told of every run as it begins.
    void setRunBegun(std::function<void(const RunInfo&)> begun) { m_runBegun = std::move(begun); }
    // Sees every record as it is appended (a command line writes them as they come).
    void setAppended(std::function<void(const RunRecord&)> appended) { m_appended = std::move(appended); }

    // A new run: its id (counting from 1, never reused in a session) and the stamp
    // its records carry.
    RunStamp BeginRun(RunKind kind, const QString& target, int64_t startMs);
    void Append(RunRecord record);
    // Everything goes, but the latest run stays known: it may still be running.
    void Purge();

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Runs that have begun and were not purged, oldest first.
    const QList<RunInfo>& Runs() const { return m_runs; }
    // Bytes the records take, as the purge limit counts them.
    qint64 FootprintBytes() const { return m_footprint; }

    // Calls f(const RunRecord&) for every record in order.
    template <class F> void ForEach(F&& f) const
    {
        for (const auto& block : m_blocks)
            for (const RunRecord& record : *block)
                f(record);
    }
    // The same for the records of the given runs only (all records when runIds is empty).
    template <class F> void ForEachOfRuns(const QList<uint32_t>& runIds, F&& f) const
    {
        if (runIds.isEmpty())
            return ForEach(f);
        std::vector<uint32_t> wanted(runIds.begin(), runIds.end());
        std::sort(wanted.begin(), wanted.end());
        ForEach([&](const RunRecord& record) {
            if (std::binary_search(wanted.begin(), wanted.end(), record.runId))
                f(record);
        });
    }

    static constexpr qsizetype kBlockRecords = 4096;

private:
    qint64 ReadLimit();

    std::vector<std::unique_ptr<std::vector<RunRecord>>> m_blocks;
    QList<RunInfo> m_runs;
    std::function<int()> m_purgeLimit;
    std::function<void(const RunInfo&)> m_runBegun;
    std::function<void(const RunRecord&)> m_appended;
    qsizetype m_count = 0;
    qint64 m_footprint = 0;
    qint64 m_limitBytes = 0;   // as last read
    uint32_t m_nextRunId = 1;
};
