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
    // First what no text holds and no undo can bring back, if there is any.
    if (m_anchors) {
        const std::vector<uint32_t> kept = m_anchors->ShownAnchors(true);
        const auto alive = [&](uint32_t anchor) { return std::binary_search(kept.begin(), kept.end(), anchor); };
        const bool anyGone = std::any_of(m_blocks.begin(), m_blocks.end(), [&](const auto& block) {
            return !std::all_of(block->anchors.begin(), block->anchors.end(), alive);
        });
        if (anyGone)
            Rebuild(alive);
    }
    // Then the oldest, down to seven eighths, so that this runs once per eighth of
    // the bound at most.
    const qint64 room = m_limitBytes - m_limitBytes / 8;
    qint64 freed = 0;
    qsizetype dropped = 0;
    size_t wholeBlocks = 0;
    size_t inBlock = 0;
    const RunRecord* previous = nullptr;
    while (wholeBlocks < m_blocks.size() && m_footprint + bytes - freed > room) {
        const Block& block = *m_blocks[wholeBlocks];
        const RunRecord& record = block.records[inBlock];
        freed += RecordFootprint(record, previous);
        previous = &record;
        m_lostAnchor = std::max(m_lostAnchor, block.anchors[inBlock]);
        if (!std::binary_search(m_lostRuns.begin(), m_lostRuns.end(), record.runId))
            m_lostRuns.insert(std::upper_bound(m_lostRuns.begin(), m_lostRuns.end(), record.runId), record.runId);
        ++dropped;
        if (++inBlock == block.records.size()) {
            ++wholeBlocks;
            inBlock = 0;
        }
    }
    if (dropped == 0)
        return;
    // The new first record's texts count in full: the one it shared them with goes.
    if (wholeBlocks < m_blocks.size()) {
        const RunRecord& first = m_blocks[wholeBlocks]->records[inBlock];
        freed -= RecordFootprint(first, nullptr) - RecordFootprint(first, previous);
    }
    m_blocks.erase(m_blocks.begin(), m_blocks.begin() + long(wholeBlocks));
    if (inBlock > 0) {
        Block& first = *m_blocks.front();
        first.records.erase(first.records.begin(), first.records.begin() + long(inBlock));
        first.anchors.erase(first.anchors.begin(), first.anchors.begin() + long(inBlock));
    }
    m_footprint -= freed;
    m_count -= dropped;
}

void RunRecords::Rebuild(const std::function<bool(uint32_t)>& keep)
{
    std::vector<std::unique_ptr<Block>> old;
    old.swap(m_blocks);
    m_count = 0;
    m_footprint = 0;
    const RunRecord* previous = nullptr;
    for (const auto& block : old) {
        for (size_t i = 0; i < block->records.size(); ++i) {
            if (!keep(block->anchors[i]))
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
