#include "output/ResultsSink.h"

#include "output/IResultsText.h"
#include "output/LogFile.h"
#include "output/TextFormat.h"
#include "resources/StringTable.h"

namespace {

const RtfRgb kWhite = RtfColor(255, 255, 255);

} // namespace

ResultsSink::ResultsSink(IResultsText* control, LogFile* log)
    : m_control(control), m_log(log), m_purgeLimit([] { return 1; })
{
}

void ResultsSink::InitResultsWindow()
{
    m_styleFormat = RtfCharFormat{};   // black on white, not bold
    m_control->ApplyDefaultLook();
    m_control->SetInsertionFormat(m_styleFormat);
    WriteResult(LoadString(2000), QString(), ResultStyle::Unchanged);
}

void ResultsSink::WriteResult(const QString& text, const QString& argument, ResultStyle style)
{
    m_fragment = FillResultText(text, argument);
    if (m_log)
        m_log->AppendFragment(m_fragment);

    if (style != ResultStyle::Unchanged) {
        m_styleFormat.background = kWhite;
        switch (style) {
        case ResultStyle::Red: m_styleFormat.color = RtfColor(255, 0, 0); m_styleFormat.bold = false; break;
        case ResultStyle::Bold: m_styleFormat.color = RtfColor(0, 0, 0); m_styleFormat.bold = true; break;
        case ResultStyle::BoldRed: m_styleFormat.color = RtfColor(255, 0, 0); m_styleFormat.bold = true; break;
        case ResultStyle::Blue: m_styleFormat.color = RtfColor(0, 0, 255); m_styleFormat.bold = false; break;
        case ResultStyle::Heading:
            m_styleFormat.color = RtfColor(0, 0, 0);
            m_styleFormat.bold = true;
            m_styleFormat.background = RtfColor(160, 160, 160);
            break;
        case ResultStyle::EchoStatus:
            m_styleFormat.color = kWhite;
            m_styleFormat.bold = false;
            m_styleFormat.background = RtfColor(255, 0, 0);
            break;
        default: break;   // colour and weight stay as the last styled write left them
        }
        m_control->SetInsertionFormat(m_styleFormat);
    }

    // Rows and ordinary report lines go with the record that comes next. A heading,
    // summary or notice ends them: what came before it is not the next record's.
    if (style != ResultStyle::Unchanged && style != ResultStyle::EchoStatus)
        m_untaggedFrom = -1;
    else if (m_untaggedFrom < 0)
        m_untaggedFrom = m_control->GetTextLength();
    m_control->InsertRtfAtEnd(QStringLiteral("{\\rtf1 ") + m_fragment);
    // The purge goes at the row that crosses the limit, so that the text is the same
    // however the rows were batched; only the size pane waits for the batch's end.
    PurgeAtLimit();
    if (m_batchDepth > 0)
        m_measureDue = true;
    else
        MeasureText();
}

void ResultsSink::BeginBatch()
{
    ++m_batchDepth;
    if (m_log)
        m_log->BeginBatch();
}

void ResultsSink::EndBatch()
{
    if (m_batchDepth == 0)
        return;
    if (m_log)
        m_log->EndBatch();
    if (--m_batchDepth == 0 && m_measureDue) {
        m_measureDue = false;
        MeasureText();
    }
}

QString ResultsSink::SizeText(double bytes)
{
    // Measured after every batch of rows: a whole count of bytes needs no printf pattern.
    const qint64 whole = qint64(bytes);
    if (bytes < 100000.0 && double(whole) == bytes)
        return QStringLiteral("Text Size: ") + QString::number(whole) + QStringLiteral(" Bytes");
    if (bytes < 100000.0)
        return FormatText(QStringLiteral("Text Size: %.0f Bytes"), {bytes});
    return FormatText(QStringLiteral("Text Size: %.2f Mb"), {bytes / 1000000.0});
}

void ResultsSink::UpdateResultsSize()
{
    PurgeAtLimit();
    MeasureText();
}

void ResultsSink::PurgeAtLimit()
{
    const double limit = double(m_purgeLimit ? m_purgeLimit() : 1) * 1000000.0;
    if (double(m_control->GetTextLengthBytes()) > limit) {
        // The purged text is not lost: it waits on the clipboard.
        m_control->KeepPurgedText(m_control->GetTextRange(0, m_control->GetTextLength()));
        m_control->Purge();
        ForgetRunTexts();
        // No tag is left anywhere, not even for undo.
        m_nextTag = 1;
        m_untaggedFrom = -1;
        if (m_purged)
            m_purged();
    }
}

void ResultsSink::MeasureText()
{
    const double bytes = double(m_control->GetTextLengthBytes());
    m_textBytes = bytes;
    m_sizeText = SizeText(bytes);
    m_textSize = bytes < 100000.0 ? bytes : bytes / 1000000.0;
    if (m_sizeChanged)
        m_sizeChanged();
}

void ResultsSink::ClearAllText()
{
    m_control->SelectAll();
    m_control->Clear();
    ForgetRunTexts();
    UpdateResultsSize();
}

void ResultsSink::MarkRunStart()
{
    if (m_markedStart < 0)
        m_markedStart = m_control->GetTextLength();
}

void ResultsSink::BeginRunText(uint32_t runId)
{
    m_runTexts.push_back({m_markedStart >= 0 ? m_markedStart : m_control->GetTextLength(), runId});
    m_markedStart = -1;
}

void ResultsSink::TextEdited(qint64 from, qint64 removed, qint64 added)
{
    m_untaggedFrom = -1;
    // A start inside what went begins where the new text does.
    auto move = [&](qint64& start) {
        if (start >= from + removed)
            start += added - removed;
        else if (start > from)
            start = from;
    };
    for (RunText& run : m_runTexts)
        move(run.start);
    if (m_markedStart >= 0)
        move(m_markedStart);
}

QList<uint32_t> ResultsSink::RunsInRange(qint64 first, qint64 last) const
{
    QList<uint32_t> runs;
    for (size_t i = 0; i < m_runTexts.size(); ++i) {
        const qint64 start = m_runTexts[i].start;
        const qint64 end = i + 1 < m_runTexts.size() ? m_runTexts[i + 1].start : INT64_MAX;
        if (start < end && start < last && first < end)
            runs.append(m_runTexts[i].runId);
    }
    return runs;
}

void ResultsSink::ForgetRunTexts()
{
    // The latest run may still be writing; a mark whose run has not begun yet is
    // gone with its text, but the run still begins at the new start.
    if (m_runTexts.size() > 1)
        m_runTexts.erase(m_runTexts.begin(), m_runTexts.end() - 1);
    if (!m_runTexts.empty())
        m_runTexts.front().start = 0;
    if (m_markedStart > 0)
        m_markedStart = 0;
}

uint32_t ResultsSink::AnchorRecord()
{
    if (!m_control->KeepsTags())
        return 1;
    const uint32_t tag = m_control->TagBlocks(m_untaggedFrom, m_nextTag);
    m_untaggedFrom = -1;
    // Past the last tag new blocks share it: that takes 2^31 rows between two purges.
    if (tag == m_nextTag && m_nextTag + 1 < RtfTables::kTagSet)
        ++m_nextTag;
    return tag;
}

std::vector<uint32_t> ResultsSink::ShownAnchors(bool undoable) const
{
    if (!m_control->KeepsTags())
        return {1};
    return m_control->Tags(undoable);
}

bool ResultsSink::MayShowAnchors() const
{
    return !m_control->KeepsTags() || m_control->HasTags();
}
