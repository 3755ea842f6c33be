#pragma once
// The history's limits (days of each tier, size limit) and the disk it uses now,
// from the Other options pane. The size in use is read on a thread of its own.
#include "settings/HistoryOptions.h"

#include <QDialog>

#include <mutex>
#include <thread>

class QLabel;
class QSpinBox;

class HistoryOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    static const QString kTitle;

    HistoryOptionsDialog(const HistoryOptions& options, const QString& historyPath, QWidget* parent = nullptr);
    ~HistoryOptionsDialog() override;

    HistoryOptions Options() const;
    QLabel* UsedLabel() const { return m_used; }

private:
    void ShowUsed();

    QSpinBox* m_rawDays;
    QSpinBox* m_minuteDays;
    QSpinBox* m_hourDays;
    QSpinBox* m_sizeLimit;
    QLabel* m_used;
    std::mutex m_mutex;
    qint64 m_usedBytes = -1;   // the reader's, under m_mutex
    std::thread m_reader;
};
