#pragma once
// The Path pane: the hops of a path run with their figures (over the run or over
// the latency window), a timeline per hop, the route changes, and the Path options
// for the next run. The model belongs to the run; the pane only observes it, and
// redraws at most every kRefreshMs however fast the rounds come.
//
// Timeline: the whole run across the row, one pixel column each, with the min-max
// bar of the column's answers on the row's own scale (up to its visible 99th
// percentile), loss as a red strip at the bottom, red over the full height where
// all was lost. A hop that only limits its answers (PathModel) shows its loss in
// amber with the note "limits answers"; loss that reaches the target stays red.
#include "probes/PathModel.h"
#include "probes/PathOptions.h"

#include "probes/LatencyColumns.h"

#include <QImage>
#include <QPointer>
#include <QStaticText>
#include <QWidget>

#include <unordered_map>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QScrollArea;
class QSpinBox;
class QTimer;

class PathTable : public QWidget
{
    Q_OBJECT
public:
    static const QColor LostColor;
    static const QColor LimitingColor;

    explicit PathTable(QWidget* parent = nullptr);

    void SetModel(PathModel* model);
    void SetScope(PathModel::Scope scope);
    PathModel::Scope Scope() const { return m_scope; }

    int RowHeight() const;
    int HeaderHeight() const { return RowHeight(); }
    // The hop at y, 0 for none.
    int HopAt(int y) const;
    int SelectedHop() const { return m_selected; }
    void SelectHop(int hop);
    // Where the timelines are drawn, in the table's coordinates (row 0's strip).
    int TimelineLeft() const;

    // Sized to its rows; call after the model grew.
    void UpdateSize();
    void Paint(QPainter& painter, const QRect& exposed);
    QSize sizeHint() const override;

signals:
    void hopSelected(int hop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The time a timeline column covers: the shortest of a fixed ladder of whole
    // milliseconds that fits the whole run into the given columns. Columns start
    // at the first round, so they stay where they are as the run grows.
    static qint64 ColumnMs(qint64 spanMs, int columns);

protected:
    void changeEvent(QEvent* event) override;

private:
    // One hop's columns, kept between repaints: a new round changes only the
    // columns from its predecessor's on.
    struct Timeline
    {
        qint64 startMs = 0;
        qint64 columnMs = 0;
        uint64_t firstIndex = 0;
        uint64_t endIndex = 0;
        std::vector<LatencyColumn> columns;
    };
    void PaintTimelines(QPainter& painter, int firstHop, int lastHop);
    const std::vector<LatencyColumn>& Columns(int hop, qint64 startMs, qint64 columnMs, int columns);
    const QStaticText& Text(const QString& text);

    QPointer<PathModel> m_model;
    PathModel::Scope m_scope = PathModel::Scope::Run;
    int m_selected = 0;
    QImage m_timelineImage;
    std::vector<Timeline> m_timelines;
    // Cell texts laid out once: most of them stay the same from round to round.
    std::unordered_map<QString, QStaticText> m_texts;
};

class PathPane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 100;

    explicit PathPane(QWidget* parent = nullptr);

    void SetModel(PathModel* model);
    PathModel* Model() const { return m_model; }

    // The options the next run takes; optionsChanged() tells when the user changes them.
    void SetOptions(const PathOptions& options);
    PathOptions Options() const;

    PathTable* Table() const { return m_table; }
    QString HeaderText() const;
    QStringList RouteChangeLines() const;
    // The hop selected in the table, 0 for none; its history is Hop(n).Latency().
    int SelectedHop() const;

    // Draws now what the last changes of the model left undrawn.
    void Refresh();
    // A dock behind another in its tab group stays visible to Qt, only out of
    // sight; its dock tells the pane, which then redraws nothing until it is back.
    void SetInSight(bool inSight);

protected:
    void showEvent(QShowEvent* event) override;

signals:
    void optionsChanged(const PathOptions& options);
    // The Latency pane can show this hop's full history.
    void hopSelected(LatencyModel* history, int hop);

private:
    void OptionsEdited();
    void AddRouteChange(const RouteChange& change);
    void ModelChanged();

    QPointer<PathModel> m_model;
    QMetaObject::Connection m_changedConnection;
    QMetaObject::Connection m_routeConnection;
    QDoubleSpinBox* m_interval;
    QSpinBox* m_mostHops;
    QSpinBox* m_silentHops;
    QComboBox* m_flow;
    QComboBox* m_scope;
    QLabel* m_header;
    PathTable* m_table;
    QScrollArea* m_scroll;
    QListWidget* m_changes;
    QTimer* m_refreshTimer;
    bool m_settingOptions = false;
    bool m_inSight = true;
};

QString RouteChangeText(const RouteChange& change);
