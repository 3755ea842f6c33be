#pragma once
// The Latency pane: latency over time of one source (a ping target, an ISPinger
// server) with its window and session figures, or of a target kept in the history file.
// The models belong to whoever feeds them; the pane only observes, and only while
// it is shown.
//
// Per pixel column: the min-max bar of the answers, the mean line (broken at
// every loss and gap), a loss strip at the bottom whose strength follows the
// fraction lost, and a red column over the full height where all was lost.
// Columns without requests stay empty. The value axis ends at the visible 99th
// percentile; bars cut off there get a mark at the top. Live, the requests of
// the window lie on a tinted ground, its first one marked by a line.
//
// Wheel or +/-: zoom around the pointer; drag or the scroll bar: scroll back;
// Home: the whole history; End: follow the newest requests.
//
// The time bar: Live, or the last hour, day, week, month, or a range, read from
// the history file on a worker (HistoryViewWorker); the plot shows the last answer
// it got and never waits for one. The outage list names every stretch of the
// bar's span that lost everything, or too much in a minute; a click shows it.
#include "history/HistoryViewWorker.h"
#include "probes/LatencyColumns.h"
#include "probes/LatencyModel.h"
#include "probes/LatencySeriesList.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QScrollBar;
class QSpinBox;
class QTimer;
class QTreeWidget;

class LatencyPlot : public QWidget
{
    Q_OBJECT
public:
    static const QColor MeanColor;
    static const QColor LostColor;
    static const QColor WindowGround;   // behind the requests of the window
    static const QColor WindowEdge;

    explicit LatencyPlot(QWidget* parent = nullptr);

    void SetModel(LatencyModel* model);
    LatencyModel* Model() const { return m_model; }

    // Stored: the view [startMs, endMs) of the history, drawn from the columns of
    // the last answer (SetStoredColumns), wherever they fall in it.
    void ShowStored(qint64 startMs, qint64 endMs);
    void ShowLive();
    bool Stored() const { return m_stored; }
    void SetStoredColumns(qint64 startMs, qint64 endMs, std::vector<HistoryColumn> columns);
    void ClearStoredColumns();
    void SetClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The area the columns are drawn in, one column a pixel.
    QRect ColumnArea() const;
    // The view: the time at the left edge of column 0 and the width of a column.
    double StartMs() const;
    double MsPerColumn() const;

    void ShowAll();
    void Follow();
    // factor > 1 zooms in, around the time at column x.
    void Zoom(double factor, int x);
    // Moves the view so that its right edge is at endMs.
    void ScrollTo(double endMs);
    bool FitsAll() const { return m_fit; }
    double SpanMs() const;

    void Paint(QPainter& painter);

    // What the column at x (in the plot) showed at the last paint: its time,
    // min/mean/max and loss; empty outside the columns.
    QString ColumnToolTip(int x) const;
    // Where the value axis' labels and its unit were drawn at the last paint.
    const std::vector<QRect>& ValueLabelRects() const { return m_valueLabels; }
    QRect UnitLabelRect() const;
    // "Shown: min .. avg .. max .. ms  loss ..": of the stored columns in view.
    QString StoredFiguresText() const;

signals:
    void viewChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double FullSpanMs() const;
    double EndMs() const;
    qint64 Now() const;
    std::vector<LatencyColumn> StoredColumns(double start, double perColumn, int columns) const;
    bool HasData() const;

    QPointer<LatencyModel> m_model;
    bool m_fit = true;
    bool m_follow = true;
    double m_spanMs = 60'000;
    double m_endMs = 0;
    int m_dragX = 0;
    QImage m_columnsImage;

    bool m_stored = false;
    double m_storedStartMs = 0;
    double m_storedSpanMs = 3'600'000;
    qint64 m_answerStartMs = 0;
    qint64 m_answerEndMs = 0;
    std::vector<HistoryColumn> m_answer;
    std::function<qint64()> m_clock;

    // The last paint's, for tooltips and tests.
    std::vector<LatencyColumn> m_shown;
    double m_shownStartMs = 0;
    double m_shownPerColumn = 1;
    std::vector<QRect> m_valueLabels;
};

class LatencyPane : public QWidget
{
    Q_OBJECT
public:
    enum class TimeBar { Live, Hour, Day, Week, Month, Range };

    explicit LatencyPane(QWidget* parent = nullptr);
    ~LatencyPane() override;

    // Sources in the selector, in the order added; those of a series list after the
    // last one of their kind.
    void AddSource(LatencyModel* model);
    void RemoveSource(LatencyModel* model);
    void SetCurrentSource(int index);
    LatencyModel* CurrentSource() const;
    // Every series of the list becomes a source, as they come and go; the selector
    // follows a new run (see RunBegun).
    void SetSeries(LatencySeriesList* list);

    // Applies to every source; windowChanged() tells when the user changes it.
    void SetWindow(const LatencyWindow& window);
    LatencyWindow Window() const { return m_window; }

    // A dock behind another in its tab group stays visible to Qt, only out of
    // sight; its dock tells the pane, which then stops watching its source.
    void SetInSight(bool inSight);

    // The history file to look back into (empty: none; the time bar then stays
    // Live). The pane reads it on a worker of its own; the file may not exist yet.
    void SetHistoryFile(const QString& path);
    HistoryViewWorker* HistoryWorker() const { return m_worker.get(); }
    // Reads the targets and outages again (after new samples were written); while
    // the pane is in sight, also every kHistoryRefreshMs.
    void RefreshHistory();
    static constexpr int kHistoryRefreshMs = 30'000;
    const QTimer* HistoryRefreshTimer() const { return m_historyTimer; }
    // The outages of one target since a time, the plot on that span: the
    // ISPinger's outages since its start. Another choice of the time bar shows
    // every target's again.
    void ShowOutagesOf(HistorySource source, const QString& target, qint64 sinceMs);
    // The wall clock of the time bar, ms since the epoch.
    void SetClock(std::function<qint64()> clock);

    void SetTimeBar(TimeBar bar);
    TimeBar CurrentTimeBar() const { return m_bar; }
    // Shows [startMs, endMs) of the stored target (its id in the file).
    void ShowStored(int64_t series, qint64 startMs, qint64 endMs);
    int64_t StoredSeries() const { return m_series; }
    const std::vector<HistoryTarget>& StoredTargets() const { return m_targets; }
    QTreeWidget* OutageList() const { return m_outageList; }

    // The plot with the host, the time range and the header figures above it.
    QImage RenderImage();
    bool SaveImage(const QString& path);

    LatencyPlot* Plot() const { return m_plot; }
    QString HeaderText() const;
    QString TitleText() const;
    static QString CapText(uint64_t cap);

signals:
    void windowChanged(const LatencyWindow& window);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Observe(bool on);
    std::optional<LatencySeriesList::Kind> KindOf(const LatencyModel* model) const;
    void RunBegun(LatencyModel* series, LatencyModel* previous);
    bool Watching() const { return isVisible() && m_inSight; }
    void Refresh();
    void UpdateScrollBar();
    void WindowEdited();
    void SaveClicked();
    void BarClicked(int id);
    void RangeEdited();
    void AskColumns();
    void AskOutages();
    void TakeAnswers();
    void ShowTargets();
    void ShowOutages(const HistoryViewWorker::Answer& answer);
    void OutageChosen(int row);
    void TargetChosen(int index);
    qint64 Now() const;
    int64_t DefaultSeries() const;
    const HistoryTarget* FindTarget(int64_t series) const;
    void UpdateBarControls();
    void UpdateHistoryTimer();

    QList<QPointer<LatencyModel>> m_sources;
    QPointer<LatencySeriesList> m_seriesList;
    LatencyWindow m_window;
    QMetaObject::Connection m_observed;
    QComboBox* m_sourceBox;
    QComboBox* m_targetBox;
    QWidget* m_windowControls;
    QSpinBox* m_windowSize;
    QComboBox* m_windowKind;
    QWidget* m_barRow;
    QButtonGroup* m_barButtons;
    QDateTimeEdit* m_from;
    QDateTimeEdit* m_to;
    QLabel* m_header;
    QLabel* m_capNote;
    LatencyPlot* m_plot;
    QScrollBar* m_scrollBar;
    QWidget* m_outages;
    QSpinBox* m_outagePercent;
    QTreeWidget* m_outageList;
    QLabel* m_outageNote;
    QTimer* m_refreshTimer;
    QTimer* m_historyTimer;
    // The outage list shows only this target when set.
    std::optional<std::pair<HistorySource, QString>> m_outageFilter;
    double m_scrollUnitMs = 1;
    bool m_inSight = true;

    std::unique_ptr<HistoryViewWorker> m_worker;
    std::function<qint64()> m_clock;
    TimeBar m_bar = TimeBar::Live;
    std::vector<HistoryTarget> m_targets;
    std::vector<HistoryViewWorker::TargetOutage> m_outageRows;
    int64_t m_series = 0;
    uint64_t m_columnsTicket = 0;
    uint64_t m_outagesTicket = 0;
};
