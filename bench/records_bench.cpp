// Saving the session's records: 100,000 rows of a SeqScan (answers with a DNS name,
// timeouts without) written as CSV and as JSON Lines through the save function
// (QSaveFile into a temporary folder), best of 5 each, and as CSV once more with the
// run picked as a selection of the Results text picks it; and what keeping a record
// costs per row (appending to the session's store, target shared as a run shares it).
// Then the same CSV save from a store whose records ride along with a text, as the
// window's do: every row its own anchor, every tenth row cut from the text. No
// packet is sent. Last line:
//   records_bench: rows=<N> csv_mb_s=<x> jsonl_mb_s=<y> csv_selected_mb_s=<s>
//     append_ns=<z> csv_shown_mb_s=<t>
#include "output/RecordWriters.h"
#include "output/RunRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kRounds = 5;

RunRecord Row(const RunStamp& stamp, int i, const QString& name)
{
    RunRecord r;
    r.runId = stamp.runId;
    r.kind = stamp.kind;
    r.target = stamp.target;
    r.timeMs = 1797349643123 + i;
    r.address = qToBigEndian(uint32_t(0x7F010000u + uint32_t(i)));
    r.sequence = 1;
    if (i % 4 == 0) {
        r.outcome = RecordOutcome::Timeout;
    } else {
        r.outcome = RecordOutcome::Answered;
        r.rttMicros = 3 + i % 50;
        r.ttl = 64;
        r.bytes = 2;
        r.dnsName = name;
    }
    return r;
}

// A text of rows, each the anchor of its record, some of them cut.
class RowAnchors : public IRecordAnchors {
public:
    uint32_t AnchorRecord() override
    {
        ++m_rows;
        if (m_rows % 10 != 0)
            m_shown.push_back(m_rows);
        return m_rows;
    }
    std::vector<uint32_t> ShownAnchors(bool) const override { return m_shown; }
    bool MayShowAnchors() const override { return !m_shown.empty(); }

private:
    uint32_t m_rows = 0;
    std::vector<uint32_t> m_shown;
};

double BestCsvMbPerSecond(const QString& path, const RunRecords& records, const QList<uint32_t>& runs)
{
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (const auto error = SaveRecords(path, RecordFormat::Csv, records, runs)) {
            std::fprintf(stderr, "%s\n", qPrintable(*error));
            return -1;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        best = std::max(best, double(QFileInfo(path).size()) / 1e6 / seconds);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    RunRecords records;
    records.setPurgeLimit([] { return qint64(1000) * 1000000; });
    const RunStamp stamp = records.BeginRun(RunKind::SeqScan, QStringLiteral("127.1.0.0-127.1.255.255"), 0);
    const QString name = QStringLiteral("host-in-the-range.example.test");

    std::vector<RunRecord> made;
    made.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        made.push_back(Row(stamp, i, name));
    QElapsedTimer appendTimer;
    appendTimer.start();
    for (RunRecord& r : made)
        records.Append(std::move(r));
    const double appendNs = double(appendTimer.nsecsElapsed()) / kRows;

    double mbPerSecond[3] = {};
    const RecordFormat formats[3] = {RecordFormat::Csv, RecordFormat::JsonLines, RecordFormat::Csv};
    const QList<uint32_t> runs[3] = {{}, {}, {stamp.runId}};
    for (int f = 0; f < 3; ++f) {
        const QString path = dir.filePath(f == 1 ? "records.jsonl" : "records.csv");
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            if (const auto error = SaveRecords(path, formats[f], records, runs[f])) {
                std::fprintf(stderr, "%s\n", qPrintable(*error));
                return 1;
            }
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            mbPerSecond[f] = std::max(mbPerSecond[f], double(QFileInfo(path).size()) / 1e6 / seconds);
        }
    }

    RowAnchors anchors;
    RunRecords anchored;
    anchored.setPurgeLimit([] { return qint64(1000) * 1000000; });
    anchored.setAnchors(&anchors);
    const RunStamp shownStamp = anchored.BeginRun(RunKind::SeqScan, stamp.target, 0);
    for (int i = 0; i < kRows; ++i)
        anchored.Append(Row(shownStamp, i, name));
    const double shownMbPerSecond = BestCsvMbPerSecond(dir.filePath("shown.csv"), anchored, {});
    if (shownMbPerSecond < 0)
        return 1;

    std::printf("records_bench: rows=%d csv_mb_s=%.1f jsonl_mb_s=%.1f csv_selected_mb_s=%.1f append_ns=%.1f "
                "csv_shown_mb_s=%.1f\n",
                kRows, mbPerSecond[0], mbPerSecond[1], mbPerSecond[2], appendNs, shownMbPerSecond);
    return 0;
}
