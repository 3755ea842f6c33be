#include "output/RunRecords.h"

namespace {

// A string's own bytes count only once per text: the target is shared by a run's
// records and mostly by its rows' DNS names too.
qint64 RecordFootprint(const RunRecord& record, const RunRecord* previous)
{
    qint64 bytes = qint64(sizeof(RunRecord));
    if (!previous || !record.target.isSharedWith(previous->target))
        bytes += record.target.size() * 2;
    if (!previous || !record.dnsName.isSharedWith(previous->dnsName))
        bytes += record.dnsName.size() * 2;
    return bytes;
}

} // namespace

RunRecords::RunRecords() : m_purgeLimit([] { return 1; }) {}

RunStamp RunRecords::BeginRun(RunKind kind, const QString& target, int64_t startMs)
{
    const uint32_t id = m_nextRunId++;
    m_runs.append({id, kind, target, startMs});
    if (m_runBegun)
        m_runBegun(m_runs.last());
    return {id, kind, target};
}

qint64 RunRecords::ReadLimit()
{
    m_limitBytes = qint64(m_purgeLimit ? m_purgeLimit() : 1) * 1000000;
    return m_limitBytes;
}

void RunRecords::Append(RunRecord record)
{
    if (m_appended)
        m_appended(record);
    qint64 bytes = RecordFootprint(record, m_count ? &m_blocks.back()->back() : nullptr);
    const bool newBlock = m_blocks.empty() || qsizetype(m_blocks.back()->size()) == kBlockRecords;
    // The limit (an option behind a lock) is read as a block begins and before
    // anything goes, not for every record.
    if ((newBlock || m_footprint + bytes > m_limitBytes) && m_footprint + bytes > ReadLimit()) {
        Purge();
        bytes = RecordFootprint(record, nullptr);
    }
    if (m_blocks.empty() || qsizetype(m_blocks.back()->size()) == kBlockRecords) {
        m_blocks.push_back(std::make_unique<std::vector<RunRecord>>());
        m_blocks.back()->reserve(size_t(kBlockRecords));
    }
    m_blocks.back()->push_back(std::move(record));
    m_footprint += bytes;
    ++m_count;
}

void RunRecords::Purge()
{
    m_blocks.clear();
    m_count = 0;
    m_footprint = 0;
    if (m_runs.size() > 1)
        m_runs.remove(0, m_runs.size() - 1);
}
