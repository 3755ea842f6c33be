#pragma once
// "Save History As...": which target, which time and how to write it. The targets
// come from what the Latency pane has read; the save itself runs on a worker
// (HistorySaver), never on the UI thread.
#include "history/HistoryReader.h"
#include "output/RecordWriters.h"

#include <QDialog>
#include <QObject>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

class QComboBox;
class ThreadWake;
class QDateTimeEdit;

class SaveHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    static const QString kTitle;

    SaveHistoryDialog(std::vector<HistoryTarget> targets, qint64 nowMs, QWidget* parent = nullptr);

    const HistoryTarget* Target() const;
    qint64 StartMs() const;
    qint64 EndMs() const;
    HistoryTier Tier() const;
    RecordFormat Format() const;

private:
    std::vector<HistoryTarget> m_targets;
    QComboBox* m_target;
    QDateTimeEdit* m_from;
    QDateTimeEdit* m_to;
    QComboBox* m_tier;
    QComboBox* m_format;
};

// One save at a time, on a thread of its own; done() on the UI thread with the
// failure text (empty on success).
class HistorySaver : public QObject
{
    Q_OBJECT
public:
    explicit HistorySaver(QObject* parent = nullptr);
    ~HistorySaver() override;

    bool Busy() const { return m_busy; }
    // False while one is busy.
    bool Start(const QString& historyPath, const QString& path, const HistoryTarget& target, qint64 startMs,
               qint64 endMs, HistoryTier tier, RecordFormat format);

signals:
    void done(const QString& failure);

private:
    void Finished();

    std::atomic<bool> m_busy{false};
    ThreadWake* m_wake;
    std::mutex m_mutex;
    QString m_failure;   // the worker's, under m_mutex
    std::thread m_thread;
};

// The save dialog of a records file: a name ending as the format says (added when
// none), and the question before an existing file is replaced. Empty: cancelled.
QString AskRecordsPath(QWidget* parent, const QString& title, RecordFormat& format);
