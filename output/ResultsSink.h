#pragma once
// The one output path of every run: a fragment is filled, copied into the log while
// logging is on, appended to the Results control in its style, and the text is
// re-measured, purged at its limit, and its size shown. It also anchors the run
// records to the text they come with, so that a save holds what the text shows: a
// record takes the rows and report lines written since the record before it, or
// since the heading or summary line before them (a row, or the rows of a lookup),
// else the last block of the text (a record whose row is hidden rides along with the
// text before it).
#include "output/ResultStyle.h"
#include "output/RunRecords.h"
#include "platform/RtfDocument.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class IResultsText;
class LogFile;

class ResultsSink : public IRecordAnchors {
public:
    ResultsSink(IResultsText* control, LogFile* log);

    // Results purge limit in megabytes ("PurgeStatus"), read at every measure.
    void setPurgeLimit(std::function<int()> megabytes) { m_purgeLimit = std::move(megabytes); }
    // Called after every measure, so that the window repaints the size pane.
    void setSizeChanged(std::function<void()> changed) { m_sizeChanged = std::move(changed); }
    // Called when the text goes at the purge limit, so that what rides along with the
    // text (the run records) goes with it. Clearing is an edit: undo brings it back.
    void setPurged(std::function<void()> purged) { m_purged = std::move(purged); }

    void InitResultsWindow();
    // Rows written together: the log's name is checked before the first of them and
    // the text measured after the last, not at every row. Batches may nest.
    void BeginBatch();
    void EndBatch();
    void WriteResult(const QString& text, const QString& argument, ResultStyle style);
    // PurgeAtLimit, then MeasureText.
    void UpdateResultsSize();
    // Past the purge limit the text goes (onto the clipboard first).
    void PurgeAtLimit();
    // The size and the pane's look for it.
    void MeasureText();
    // Double-click on the size pane: the text goes, not to the clipboard.
    void ClearAllText();

    // The text-size pane's text for a size in bytes.
    static QString SizeText(double bytes);
    // The text's size in bytes, and the pane's text for it, as last measured.
    double textBytes() const { return m_textBytes; }
    const QString& sizeText() const { return m_sizeText; }
    // Bytes, or megabytes once the size reached 100,000 bytes, as the pane shows it.
    double textSize() const { return m_textSize; }
    const QString& currentFragment() const { return m_fragment; }

    // Which run wrote which text, so that a selection names its runs. A run's text
    // reaches from its start to the next run's start. MarkRunStart() goes before the
    // first line of a run that may begin (its heading, or the lookup of its name);
    // BeginRunText() gives the oldest mark not yet taken, or the end of the text, to
    // the run that began. A purge keeps the latest run, from the new start on.
    void MarkRunStart();
    void BeginRunText(uint32_t runId);
    // The user replaced `removed` characters at `from` with `added` ones: the runs'
    // text moves with it.
    void TextEdited(qint64 from, qint64 removed, qint64 added);
    // The runs whose text touches [first, last), oldest first.
    QList<uint32_t> RunsInRange(qint64 first, qint64 last) const;

    uint32_t AnchorRecord() override;
    std::vector<uint32_t> ShownAnchors(bool undoable) const override;
    bool MayShowAnchors() const override;

private:
    void ForgetRunTexts();

    struct RunText {
        qint64 start;
        uint32_t runId;
    };

    IResultsText* m_control;
    LogFile* m_log;
    std::function<int()> m_purgeLimit;
    std::function<void()> m_sizeChanged;
    std::function<void()> m_purged;
    RtfCharFormat m_styleFormat;
    QString m_fragment;
    double m_textSize = 0;
    double m_textBytes = 0;
    QString m_sizeText;
    std::vector<RunText> m_runTexts;
    qint64 m_markedStart = -1;   // < 0: no mark waits for its run
    uint32_t m_nextTag = 1;
    qint64 m_untaggedFrom = -1;   // where the rows since the last record begin; < 0: none
    int m_batchDepth = 0;
    bool m_measureDue = false;
};
