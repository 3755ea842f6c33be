#pragma once
// The records of the session, in the order they came. UI thread only: workers hand
// their records over through the worker channel's queue, in order with their rows.
//
// A record rides along with the Results text it came with: its row, or where no row
// shows it (Verbose off, "only failures") the run's text before it. It is saved
// while that text is shown, goes when the text is cut, cleared or purged, and comes
// back when undo brings the text back. The anchors (the Results sink) tie each
// record to the text as it comes.
//
// Bounded: the records take at most kLimitFactor times the Results purge limit
// (read as each block begins and whenever the records would pass it), as
// FootprintBytes counts them. A row's text takes at least a third of its record's
// footprint (a SeqScan row of a short address, the least), so the records of all
// the rows the text can hold fit. Past the bound
// (records of hidden rows only) the records whose text can no longer come back go
// first, then the oldest; a save then says from when it holds them (Extent()).
// Records sit in blocks of kBlockRecords: appending costs no allocation of its own
// beyond one block now and then.
#include "output/RunRecord.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// What ties records to the text they came with.
class IRecordAnchors {
public:
    virtual ~IRecordAnchors() = default;
    // The anchor of a record that comes now; 0 when there is no text to ride along
    // with, so that the record is not kept.
    virtual uint32_t AnchorRecord() = 0;
    // The anchors of the text shown, and with `undoable` also of the text that undo
    // may bring back; sorted, without duplicates.
    virtual std::vector<uint32_t> ShownAnchors(bool undoable) const = 0;
    // Cheap: false when the text shown holds no anchor at all.
    virtual bool MayShowAnchors() const = 0;
};

class RunRecords {
public:
    struct RunInfo {
        uint32_t runId = 0;
        RunKind kind = RunKind::Ping;
        QString target;
        int64_t startMs = 0;   // UTC milliseconds
    };
    // What a save of some runs holds.
    struct SaveExtent {
        qsizetype records = 0;
        int64_t firstMs = 0;      // the first record's time, UTC milliseconds
        bool olderLost = false;   // records older than the first went at the bound, their text still shown
    };

    RunRecords();

    // The Results purge limit in bytes; read again at the next record.
    void setPurgeLimit(std::function<qint64()> bytes)
    {
        m_purgeLimit = std::move(bytes);
        m_limitBytes = 0;
    }
    // Without anchors every record is taken as shown.
    void setAnchors(IRecordAnchors* anchors) { m_anchors = anchors; }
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

    // The records kept, shown or not.
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Cheap: false when a save would hold nothing because no text shows a record.
    bool AnyShown() const { return m_count > 0 && (!m_anchors || m_anchors->MayShowAnchors()); }
    // Runs that have begun and were not purged, oldest first.
    const QList<RunInfo>& Runs() const { return m_runs; }
    // Bytes the records take, as the bound counts them.
    qint64 FootprintBytes() const { return m_footprint; }
    // The bound as last read.
    qint64 LimitBytes() const { return m_limitBytes; }

    // Calls f(const RunRecord&) for every record kept, in order.
    template <class F> void ForEach(F&& f) const
    {
        for (const auto& block : m_blocks)
            for (const RunRecord& record : block->records)
                f(record);
    }
    // The same for the records of the given runs only (all records when runIds is empty).
    template <class F> void ForEachOfRuns(const QList<uint32_t>& runIds, F&& f) const
    {
        if (runIds.isEmpty())
            return ForEach(f);
        const std::vector<uint32_t> wanted = Sorted(runIds);
        ForEach([&](const RunRecord& record) {
            if (std::binary_search(wanted.begin(), wanted.end(), record.runId))
                f(record);
        });
    }
    // What a save holds: the records of the given runs (all runs when runIds is
    // empty) whose text is shown, in order.
    template <class F> void ForEachShown(const QList<uint32_t>& runIds, F&& f) const
    {
        if (!m_anchors)
            return ForEachOfRuns(runIds, f);
        const std::vector<uint32_t> shown = m_anchors->ShownAnchors(false);
        const std::vector<uint32_t> wanted = Sorted(runIds);
        for (const auto& block : m_blocks)
            for (size_t i = 0; i < block->records.size(); ++i) {
                const RunRecord& record = block->records[i];
                if (std::binary_search(shown.begin(), shown.end(), block->anchors[i])
                    && (wanted.empty() || std::binary_search(wanted.begin(), wanted.end(), record.runId)))
                    f(record);
            }
    }
    SaveExtent Extent(const QList<uint32_t>& runIds = {}) const;

    static constexpr qsizetype kBlockRecords = 4096;
    static constexpr int kLimitFactor = 4;

private:
    struct Block {
        std::vector<RunRecord> records;
        std::vector<uint32_t> anchors;   // one per record
    };

    static std::vector<uint32_t> Sorted(const QList<uint32_t>& ids);
    qint64 ReadLimit();
    void MakeRoom(qint64 bytes);
    // Keeps the records whose anchor keep() takes, in order.
    void Rebuild(const std::function<bool(uint32_t)>& keep);

    std::vector<std::unique_ptr<Block>> m_blocks;
    QList<RunInfo> m_runs;
    std::function<qint64()> m_purgeLimit;
    IRecordAnchors* m_anchors = nullptr;
    std::function<void(const RunInfo&)> m_runBegun;
    std::function<void(const RunRecord&)> m_appended;
    qsizetype m_count = 0;
    qint64 m_footprint = 0;
    qint64 m_limitBytes = 0;   // as last read
    uint32_t m_nextRunId = 1;
    // The newest anchor and the runs of the records that went at the bound.
    uint32_t m_lostAnchor = 0;
    std::vector<uint32_t> m_lostRuns;
};
