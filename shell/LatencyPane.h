#pragma once
// The Latency pane: latency over time of one source (the ping run, the ISPinger)
// with its window and session figures. The models belong to whoever feeds them;
// the pane only observes, and only while it is shown.
//
// Per pixel column: the min-max bar of the answers, the mean line (broken at
// every loss and gap), a loss strip at the bottom whose strength follows the
// fraction lost, and a red column over the full height where all was lost.
// Columns without requests stay empty. The value axis ends at the visible 99th
// percentile; bars cut off there get a mark at the top.
//
// Wheel or +/-: zoom around the pointer; drag or the scroll bar: scroll back;
// Home: the whole history; End: follow the newest requests.
#include "probes/LatencyModel.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QScrollBar;
class QSpinBox;
class QTimer;

class LatencyPlot : public QWidget
{
    Q_OBJECT
public:
    static const QColor MeanColor;
    static const QColor LostColor;

    explicit LatencyPlot(QWidget* parent = nullptr);

    void SetModel(LatencyModel* model);
    LatencyModel* Model() const { return m_model; }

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

signals:
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double FullSpanMs() const;
    double EndMs() const;

    QPointer<LatencyModel> m_model;
    bool m_fit = true;
    bool m_follow = true;
    double m_spanMs = 60'000;
    double m_endMs = 0;
    int m_dragX = 0;
    QImage m_columnsImage;
};

class LatencyPane : public QWidget
{
    Q_OBJECT
public:
    explicit LatencyPane(QWidget* parent = nullptr);

    // Sources in the selector, in the order added.
    void AddSource(LatencyModel* model);
    void RemoveSource(LatencyModel* model);
    void SetCurrentSource(int index);
    LatencyModel* CurrentSource() const;

    // Applies to every source; windowChanged() tells when the user changes it.
    void SetWindow(const LatencyWindow& window);
    LatencyWindow Window() const { return m_window; }

    // A dock behind another in its tab group stays visible to Qt, only out of
    // sight; its dock tells the pane, which then stops watching its source.
    void SetInSight(bool inSight);

    // The pane as it is shown, header and all.
    bool SaveImage(const QString& path);

    LatencyPlot* Plot() const { return m_plot; }
    QString HeaderText() const;
    static QString CapText(uint64_t cap);

signals:
    void windowChanged(const LatencyWindow& window);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Observe(bool on);
    bool Watching() const { return isVisible() && m_inSight; }
    void Refresh();
    void UpdateScrollBar();
    void WindowEdited();
    void SaveClicked();

    QList<QPointer<LatencyModel>> m_sources;
    LatencyWindow m_window;
    QMetaObject::Connection m_observed;
    QComboBox* m_sourceBox;
    QSpinBox* m_windowSize;
    QComboBox* m_windowKind;
    QLabel* m_header;
    QLabel* m_capNote;
    LatencyPlot* m_plot;
    QScrollBar* m_scrollBar;
    QTimer* m_refreshTimer;
    double m_scrollUnitMs = 1;
    bool m_inSight = true;
};
