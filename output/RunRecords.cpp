#include "output/RunRecords.h"

namespace {

// A string's own bytes count only once per text: the target is shared by a run's
// records and mostly by its rows' DNS names too.
qint64 RecordFootprint(const RunRecord& record, const RunRecord* previous)
{
    qint64 bytes = qint64(sizeof(RunRecord) + sizeof(uint32_t));
    if (!previous || !record.target.isSharedWith(previous->target))
        bytes += record.target.size() * 2;
    if (!previous || !record.dnsName.isSharedWith(previous->dnsName))
        bytes += record.dnsName.size() * 2;
    return bytes;
}

} // namespace

RunRecords::RunRecords() : m_purgeLimit([] { return qint64(1000000); }) {}

std::vector<uint32_t> RunRecords::Sorted(const QList<uint32_t>& ids)
{
    std::vector<uint32_t> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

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
    m_limitBytes = (m_purgeLimit ? m_purgeLimit() : 1000000) * kLimitFactor;
    return m_limitBytes;
}

void RunRecords::Append(RunRecord record)
{
    if (m_appended)
        m_appended(record);
    uint32_t anchor = 0;
    // Nothing shows a record that comes while there is no text (just purged or cleared).
    if (m_anchors && (anchor = m_anchors->AnchorRecord()) == 0)
        return;
    qint64 bytes = RecordFootprint(record, m_count ? &m_blocks.back()->records.back() : nullptr);
    const bool newBlock = m_blocks.empty() || qsizetype(m_blocks.back()->records.size()) == kBlockRecords;
    // The limit (an option behind a lock) is read as a block begins and before
    // anything goes, not for every record.
    if ((newBlock || m_footprint + bytes > m_limitBytes) && m_footprint + bytes > ReadLimit()) {
        MakeRoom(bytes);
        bytes = RecordFootprint(record, m_count ? &m_blocks.back()->records.back() : nullptr);
    }
    if (m_blocks.empty() || qsizetype(m_blocks.back()->records.size()) == kBlockRecords) {
        m_blocks.push_back(std::make_unique<Block>());
        m_blocks.back()->records.reserve(size_t(kBlockRecords));
        m_blocks.back()->anchors.reserve(size_t(kBlockRecords));
    }
    m_blocks.back()->records.push_back(std::move(record));
    m_blocks.back()->anchors.push_back(anchor);
    m_footprint += bytes;
    ++m_count;
}

void RunRecords::MakeRoom(qint64 bytes)
{
    // First what no text holds and no undo can bring back.
    if (m_anchors) {
        const std::vector<uint32_t> kept = m_anchors->ShownAnchors(true);
        Rebuild([&](qsizetype, uint32_t anchor) { return std::binary_search(kept.begin(), kept.end(), anchor); });
    }
    // Then the oldest, down to seven eighths, so that this runs once per eighth of
    // the bound at most.
    const qint64 room = m_limitBytes - m_limitBytes / 8;
    if (m_footprint + bytes <= room)
        return;
    qint64 freed = 0;
    qsizetype drop = 0;
    const RunRecord* previous = nullptr;
    for (const auto& block : m_blocks) {
        for (size_t i = 0; i < block->records.size() && m_footprint + bytes - freed > room; ++i) {
            freed += RecordFootprint(block->records[i], previous);
            previous = &block->records[i];
            m_lostAnchor = std::max(m_lostAnchor, block->anchors[i]);
            const uint32_t run = block->records[i].runId;
            if (!std::binary_search(m_lostRuns.begin(), m_lostRuns.end(), run))
                m_lostRuns.insert(std::upper_bound(m_lostRuns.begin(), m_lostRuns.end(), run), run);
            ++drop;
        }
        if (m_footprint + bytes - freed <= room)
            break;
    }
    Rebuild([&](qsizetype index, uint32_t) { return index >= drop; });
}

void RunRecords::Rebuild(const std::function<bool(qsizetype, uint32_t)>& keep)
{
    std::vector<std::unique_ptr<Block>> old;
    old.swap(m_blocks);
    m_count = 0;
    m_footprint = 0;
    qsizetype index = 0;
    const RunRecord* previous = nullptr;
    for (const auto& block : old) {
        for (size_t i = 0; i < block->records.size(); ++i, ++index) {
            if (!keep(index, block->anchors[i]))
                continue;
            if (m_blocks.empty() || qsizetype(m_blocks.back()->records.size()) == kBlockRecords) {
                m_blocks.push_back(std::make_unique<Block>());
                m_blocks.back()->records.reserve(size_t(kBlockRecords));
                m_blocks.back()->anchors.reserve(size_t(kBlockRecords));
            }
            Block& to = *m_blocks.back();
            m_footprint += RecordFootprint(block->records[i], previous);
            to.records.push_back(std::move(block->records[i]));
            to.anchors.push_back(block->anchors[i]);
            previous = &to.records.back();   // the block's room is reserved: it never moves
            ++m_count;
        }
    }
}

void RunRecords::Purge()
{
    m_blocks.clear();
    m_count = 0;
    m_footprint = 0;
    m_lostAnchor = 0;
    m_lostRuns.clear();
    if (m_runs.size() > 1)
        m_runs.remove(0, m_runs.size() - 1);
}

RunRecords::SaveExtent RunRecords::Extent(const QList<uint32_t>& runIds) const
{
    SaveExtent extent;
    ForEachShown(runIds, [&](const RunRecord& record) {
        if (extent.records++ == 0)
            extent.firstMs = record.timeMs;
    });
    if (m_lostRuns.empty())
        return extent;
    const std::vector<uint32_t> wanted = Sorted(runIds);
    const bool ofThese = wanted.empty() || std::any_of(wanted.begin(), wanted.end(), [&](uint32_t run) {
        return std::binary_search(m_lostRuns.begin(), m_lostRuns.end(), run);
    });
    if (!ofThese)
        return extent;
    if (!m_anchors) {
        extent.olderLost = true;
        return extent;
    }
    // Anchors grow with the text: shown text at or before the newest lost anchor may
    // be the text of a record that went.
    const std::vector<uint32_t> shown = m_anchors->ShownAnchors(false);
    extent.olderLost = !shown.empty() && shown.front() <= m_lostAnchor;
    return extent;
}
