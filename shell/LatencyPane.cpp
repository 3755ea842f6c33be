/*
 * Draws request latencies over time and surrounds the plot with the controls that choose what it
 * shows. The plot has two modes: live, where each paint aggregates columns from the model's
 * history, and stored, where they come from the last answer of a worker that reads the history
 * file. A moved view emits viewChanged, on which the pane updates its scroll bar and, in stored
 * mode, asks the worker for new columns; TakeAnswers hands them to the plot later. In live mode a
 * change in the model starts a short timer that ends in Refresh. Going out of sight drops the
 * model's signal and stops both timers.
 */
#include "shell/LatencyPane.h"

#include "probes/LatencyColumns.h"
#include "probes/LatencyModel.h"
#include "probes/LatencyWindowSetting.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kAxisWidth = 52;
constexpr int kTimeAxisHeight = 16;
constexpr int kLossStripHeight = 6;
constexpr int kStrengths = 16;   // loss strip shades
// The narrowest view: zooming in stops here, and a live history without requests reports this span
// too.
constexpr double kMinSpanMs = 200;
// About six years. ShowStored and Zoom both clamp the stored span to it.
constexpr double kMaxStoredSpanMs = 6.0 * 366 * 86'400'000;
constexpr int kRefreshMs = 100;  // header and picture at most this often
// Stored columns without requests for longer than this break the mean line: the
// monitor was not running. Shorter ones lie between two requests.
constexpr double kStoredGapMs = 2 * 60'000;

const QColor kBackground(255, 255, 255);
const QColor kGrid(228, 228, 228);
const QColor kBar(168, 196, 232);
const QColor kClipMark(90, 0, 0);
const QColor kText(80, 80, 80);

QString Ms(double us)
{
    // Latencies are held in microseconds and shown in milliseconds: 12345 prints as 12.345.
    return QString::number(us / 1000.0, 'f', 3);
}

// Two decimals below 10 ms, one below 100, none above.
QString ShortMs(double us)
{
    const double ms = us / 1000.0;
    // The decimals are chosen before rounding, so 9996 us, being 9.996 ms, still gets two and
    // prints as 10.00.
    return QString::number(ms, 'f', ms < 10 ? 2 : ms < 100 ? 1 : 0);
}

QString FiguresText(const QString& label, const LatencyFigures& f)
{
    QString text = label + QStringLiteral(": ");
    if (f.answered) {
        // The last value and the jitter can be missing although there are answers, and then show a
        // dash: jitter needs at least one pair.
        text += QStringLiteral("last %1  min %2  avg %3  p95 %4  max %5  jitter %6 ms")
                    .arg(f.hasLast ? Ms(f.lastUs) : QStringLiteral("-"), Ms(f.minUs), Ms(f.meanUs), Ms(f.p95Us),
                         Ms(f.maxUs), f.jitterPairs ? Ms(f.jitterUs) : QStringLiteral("-"));
    } else {
        text += QStringLiteral("no answers");
    }
    const QLocale locale;
    // With nothing completed there is no share to state, so the loss part is left out.
    if (f.Completed())
        text += QStringLiteral("  loss %1% (%2 of %3)")
                    .arg(QString::number(100.0 * f.LossFraction(), 'f', 1), locale.toString(qulonglong(f.lost)),
                         locale.toString(qulonglong(f.Completed())));
    return text;
}

QString LossText(uint64_t lost, uint64_t completed)
{
    const QLocale locale;
    // Zero completed requests print as 0.0%, since the division is skipped for them.
    return QStringLiteral("loss %1% (%2 of %3)")
        .arg(QString::number(completed ? 100.0 * double(lost) / double(completed) : 0.0, 'f', 1),
             locale.toString(qulonglong(lost)), locale.toString(qulonglong(completed)));
}

QString WindowLabel(const LatencyWindow& window)
{
    return window.kind == LatencyWindow::Kind::Seconds ? QStringLiteral("Last %1 s").arg(window.size)
                                                       : QStringLiteral("Last %1 requests").arg(window.size);
}

QString TimeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// "10 s", "4 min 10 s", "2 h 5 min"
QString LengthText(qint64 ms)
{
    // Rounded to the nearest second: 59 499 ms gives 59 s, while 59 500 ms gives 60 and so prints
    // as 1 min.
    const qint64 s = (ms + 500) / 1000;
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return s % 60 ? QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60) : QStringLiteral("%1 min").arg(s / 60);
    // From an hour on, leftover seconds are dropped: 3659 s is 60 whole minutes and prints as 1 h.
    const qint64 m = s / 60;
    return m % 60 ? QStringLiteral("%1 h %2 min").arg(m / 60).arg(m % 60) : QStringLiteral("%1 h").arg(m / 60);
}

// "127.0.0.1 (Ping)", in the names the source selector gives the runs.
QString TargetName(const HistoryTarget& t)
{
    const QString source = t.source == HistorySource::ISPinger         ? QStringLiteral("ISPinger")
                           : t.source == HistorySource::ContinuousPing ? QStringLiteral("Ping")
                                                                       : QStringLiteral("Path");
    return t.target + QStringLiteral(" (") + source + u')';
}

// A round step (1, 2 or 5 times a power of ten) of about a fifth of range.
double AxisStep(double range)
{
    // range must be above zero, or the logarithm has no usable value. For a range of 130, raw is
    // 26 and power 10, and of 10, 20 and 50 the first to reach 26 is 50.
    const double raw = range / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    // Taken when raw lies above five times power: a range of 35 gives raw 7 and power 1, hence a
    // step of 10.
    return 10 * power;
}

// A round time step near want: 1, 2, 5, 10, 15, 30 of a second, minute or hour,
// then days.
double TimeStep(double want)
{
    // Below a second the decimal steps fit. AxisStep divides by five, so the factor cancels out: a
    // want of 300 gives 500.
    if (want < 1000)
        return AxisStep(want * 5);
    static const double steps[] = {1e3,   2e3,    5e3,    10e3,    15e3,    30e3,    60e3,     120e3,    300e3,
                                   600e3, 900e3,  1800e3, 3600e3,  7200e3,  10800e3, 21600e3,  43200e3,  86400e3,
                                   2 * 86400e3, 7 * 86400e3, 14 * 86400e3, 30 * 86400e3, 91 * 86400e3, 365 * 86400e3};
    for (double s : steps)
        if (s >= want)
            return s;
    // Beyond the table the step is the next whole multiple of 365 days.
    return std::ceil(want / (365 * 86400e3)) * 365 * 86400e3;
}

qint64 BarSpanMs(LatencyPane::TimeBar bar)
{
    // Day, Live and Range share the default of one day. For Live this is the time the outage list
    // covers; for Range the callers replace the result with the times in the two edits.
    switch (bar) {
    case LatencyPane::TimeBar::Hour: return 3'600'000;
    case LatencyPane::TimeBar::Week: return 7 * 86'400'000LL;
    case LatencyPane::TimeBar::Month: return 30 * 86'400'000LL;
    default: return 86'400'000;
    }
}

} // namespace

const QColor LatencyPlot::MeanColor(0, 60, 150);
const QColor LatencyPlot::LostColor(220, 30, 30);
const QColor LatencyPlot::WindowGround(240, 246, 236);
const QColor LatencyPlot::WindowEdge(70, 150, 60);

LatencyPlot::LatencyPlot(QWidget* parent) : QWidget(parent)
{
    // keyPressEvent needs the focus, which the plot can get by a click as well as by Tab.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kAxisWidth + 120, 120);
    // Paint fills the whole rectangle first, so Qt need not clear the background before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LatencyPlot::SetModel(LatencyModel* model)
{
    m_model = model;
    // A new model starts with its whole history in view. In stored mode the flags wait, because
    // SpanMs and EndMs look at m_stored first.
    m_fit = m_follow = true;
    update();
    emit viewChanged();
}

qint64 LatencyPlot::Now() const
{
    // A clock set from outside replaces the system time, so the limit on scrolling into the future
    // follows it too.
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void LatencyPlot::ShowStored(qint64 startMs, qint64 endMs)
{
    m_stored = true;
    // The start is kept and only the span is clamped, so an end before the start or too close to
    // it yields a view of 200 ms from the start. Columns read earlier stay until the next answer.
    m_storedSpanMs = std::clamp(double(endMs - startMs), kMinSpanMs, kMaxStoredSpanMs);
    m_storedStartMs = double(startMs);
    update();
    emit viewChanged();
}

void LatencyPlot::ShowLive()
{
    // When the plot is live already, the user's zoom and scroll position must survive another
    // call.
    if (!m_stored)
        return;
    m_stored = false;
    ClearStoredColumns();
    m_fit = m_follow = true;
    update();
    emit viewChanged();
}

void LatencyPlot::SetStoredColumns(qint64 startMs, qint64 endMs, std::vector<HistoryColumn> columns)
{
    // The answer keeps its own time range, because the view may have moved since the question;
    // StoredColumns maps one onto the other. No viewChanged is emitted here: the pane would take
    // it as a reason to ask again, and each answer would bring on the next question.
    m_answerStartMs = startMs;
    m_answerEndMs = endMs;
    m_answer = std::move(columns);
    update();
}

void LatencyPlot::ClearStoredColumns()
{
    m_answer.clear();
    m_answerStartMs = m_answerEndMs = 0;
    update();
}

QRect LatencyPlot::ColumnArea() const
{
    // At least one pixel each way, as MsPerColumn divides by the width. A widget 500 pixels wide
    // leaves 500 - 52 - 4 = 444 columns, one per pixel.
    return QRect(kAxisWidth, 4, std::max(1, width() - kAxisWidth - 4), std::max(1, height() - 4 - kTimeAxisHeight));
}

QRect LatencyPlot::UnitLabelRect() const
{
    return QRect(0, ColumnArea().top(), kAxisWidth - 4, fontMetrics().height());
}

double LatencyPlot::FullSpanMs() const
{
    if (!m_model || m_model->History().Empty())
        return kMinSpanMs;
    const LatencyHistory& h = m_model->History();
    // One step more than the last request, so that it gets a column of its own.
    return std::max(kMinSpanMs, double(h.LastTime() - h.FirstTime()) * 1.001 + 1);
}

double LatencyPlot::SpanMs() const
{
    if (m_stored)
        return m_storedSpanMs;
    // A zoomed span is capped by what the history holds, so a short history fills the plot instead
    // of leaving part of it blank.
    return m_fit ? FullSpanMs() : std::min(m_spanMs, FullSpanMs());
}

double LatencyPlot::EndMs() const
{
    if (m_stored)
        return m_storedStartMs + m_storedSpanMs;
    if (!m_model || m_model->History().Empty())
        return 0;
    const LatencyHistory& h = m_model->History();
    if (m_fit)
        return double(h.FirstTime()) + FullSpanMs();
    const double newest = double(h.LastTime()) + 1;
    // The end is worked out from the newest request at each call, so a following view moves on
    // with every arrival without anyone setting a position.
    if (m_follow)
        return newest;
    return std::clamp(m_endMs, double(h.FirstTime()) + SpanMs(), newest);
}

double LatencyPlot::StartMs() const
{
    return EndMs() - SpanMs();
}

double LatencyPlot::MsPerColumn() const
{
    return SpanMs() / ColumnArea().width();
}

void LatencyPlot::ShowAll()
{
    // Fitting everything is a matter of the live history; a stored view stays as it is.
    if (m_stored)
        return;
    m_fit = m_follow = true;
    update();
    emit viewChanged();
}

void LatencyPlot::Follow()
{
    if (m_stored) {
        // Stored mode has no lasting follow: this jumps once to the present and keeps the span.
        ScrollTo(double(Now()));
        return;
    }
    m_follow = true;
    update();
    emit viewChanged();
}

void LatencyPlot::Zoom(double factor, int x)
{
    const double span = SpanMs();
    const double start = StartMs();
    // The time under x, which has to stay under x. For a view from 0 to 1000 with this time at
    // 250, factor 2 makes the span 500 and the end 250 + 750 * 500 / 1000 = 625; the view then
    // starts at 125, and 250 lies a quarter of the way in as before.
    const double at = start + (x - ColumnArea().left()) * MsPerColumn();
    if (m_stored) {
        const double newSpan = std::clamp(span / factor, kMinSpanMs, kMaxStoredSpanMs);
        // Set before ScrollTo, which works out the start from the end it is given and this span.
        m_storedSpanMs = newSpan;
        ScrollTo(at + (start + span - at) * newSpan / span);
        return;
    }
    const double newSpan = std::max(kMinSpanMs, span / factor);
    // Zooming out as far as the whole history goes back to fitting, so that new requests widen the
    // view again.
    if (newSpan >= FullSpanMs()) {
        ShowAll();
        return;
    }
    const double newEnd = at + (start + span - at) * newSpan / span;
    // Must be cleared before ScrollTo, which would otherwise take the view for a fitted one and
    // overwrite m_spanMs with the full span.
    m_fit = false;
    m_spanMs = newSpan;
    ScrollTo(newEnd);
}

void LatencyPlot::ScrollTo(double endMs)
{
    if (m_stored) {
        // Into the past as far as one likes; the future holds nothing.
        m_storedStartMs = std::min(endMs, double(Now()) + m_storedSpanMs / 20) - m_storedSpanMs;
        update();
        emit viewChanged();
        return;
    }
    // The first scroll out of a fitted view freezes the span it had. SpanMs has to be read while
    // m_fit is still set.
    if (m_fit)
        m_spanMs = SpanMs();
    m_fit = false;
    m_endMs = endMs;
    // Reaching the newest request by scrolling turns following on again, and scrolling away from
    // it turns following off.
    m_follow = m_model && !m_model->History().Empty() && endMs >= double(m_model->History().LastTime()) + 1;
    update();
    emit viewChanged();
}

bool LatencyPlot::HasData() const
{
    // An answer can consist of nothing but columns without requests, so its size alone does not
    // tell.
    if (m_stored)
        return std::any_of(m_answer.begin(), m_answer.end(), [](const HistoryColumn& c) { return c.hasData; });
    return m_model && !m_model->History().Empty();
}

// The last answer's columns at the view's: a view that moved since shows what the
// answer holds of it until the next one comes.
std::vector<LatencyColumn> LatencyPlot::StoredColumns(double start, double perColumn, int columns) const
{
    std::vector<LatencyColumn> result(size_t(std::max(columns, 0)));
    // Without an answer all columns stay blank. The check also keeps answerPer, by which the times
    // are divided below, above zero.
    if (m_answer.empty() || m_answerEndMs <= m_answerStartMs)
        return result;
    const double answerPer = double(m_answerEndMs - m_answerStartMs) / double(m_answer.size());
    int emptySince = -1;   // the first column of the run without requests
    bool anyBefore = false;
    for (int c = 0; c < columns; ++c) {
        // Each view column is sampled at its middle: from a start of 0 at 10 ms a column, column 3
        // looks up 35 ms. Where the answer's columns have another width, one of them may show up
        // several times or not at all.
        const double t = start + (c + 0.5) * perColumn;
        if (t < double(m_answerStartMs) || t >= double(m_answerEndMs))
            continue;
        // The quotient can round up to the number of columns at the very end of the answer, hence
        // the limit to the last index.
        const HistoryColumn& from = m_answer[std::min(m_answer.size() - 1, size_t((t - double(m_answerStartMs)) / answerPer))];
        if (!from.hasData) {
            if (emptySince < 0)
                emptySince = c;
            continue;
        }
        LatencyColumn& to = result[size_t(c)];
        to.hasData = true;
        to.answered = from.answered;
        to.lost = from.lost;
        to.minUs = from.minUs;
        to.maxUs = from.maxUs;
        to.meanUs = from.meanUs;
        // Where in the column the losses were is not kept: the line breaks on both sides.
        to.leadingBreak = to.trailingBreak = from.lost > 0;
        // Measured in time, so it holds at every zoom: at 30 s a column, four empty columns make
        // exactly two minutes and are still bridged, five break the line. An empty run at the left
        // edge has nothing before it to break from.
        const bool gap = emptySince >= 0 && anyBefore && (c - emptySince) * perColumn > kStoredGapMs;
        to.leadingBreak = to.leadingBreak || gap;
        // A request lasts until the next one: columns between two that come close
        // enough show the one before, as the live view does.
        if (emptySince >= 0 && anyBefore && !gap) {
            // The column before the run has data: anyBefore says there was one, and emptySince was
            // set at the first empty column after it. The run is filled only once a later column
            // with data turns up, so empty columns at the end of the view stay empty.
            LatencyColumn held = result[size_t(emptySince - 1)];
            held.held = true;
            held.leadingBreak = held.lost > 0;
            held.trailingBreak = false;
            std::fill(result.begin() + emptySince, result.begin() + c, held);
        }
        emptySince = -1;
        anyBefore = true;
    }
    return result;
}

void LatencyPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void LatencyPlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_stored)
        emit viewChanged();   // more or fewer columns to read
}

// Draws for the widget as well as for RenderImage, so it uses the given painter and the widget's
// own coordinates. The order in the column image matters, as each step overwrites pixels: window
// ground, grid, columns, window edge. The columns, start and scale drawn are remembered for the
// tool tip.
void LatencyPlot::Paint(QPainter& painter)
{
    painter.fillRect(rect(), kBackground);
    const QRect area = ColumnArea();
    const int valueBottom = area.bottom() - kLossStripHeight; // the loss strip lies below the values
    const int valueHeight = valueBottom - area.top();
    m_valueLabels.clear();
    painter.setPen(kText);
    const int columns = area.width();
    const double start = StartMs();
    const double perColumn = MsPerColumn();
    // ColumnToolTip has to describe the picture on the screen, and the view may move before the
    // next paint.
    m_shownStartMs = start;
    m_shownPerColumn = perColumn;
    if (!HasData()) {
        // Blank columns replace the last picture's, so the tool tip reports no requests instead of
        // old figures.
        m_shown.assign(size_t(columns), LatencyColumn());
        painter.drawText(area, Qt::AlignCenter,
                         m_stored ? QStringLiteral("Nothing kept in this time") : QStringLiteral("No requests yet"));
        return;
    }

    std::vector<LatencyColumn> cols = m_stored ? StoredColumns(start, perColumn, columns)
                                               : AggregateColumns(m_model->History(), start, perColumn, columns);
    const std::vector<int> joins = MeanLineJoins(cols);
    // The axis ends a tenth above the value from VisibleP99, so that a few outliers do not flatten
    // the rest. The floor of 100 us keeps top, by which yOf divides, above zero. With top at 2000
    // and 200 pixels of height, 500 us lies 50 pixels above valueBottom; anything beyond top is
    // drawn at the top.
    const double top = std::max(100.0, VisibleP99(cols) * 1.1);
    auto yOf = [&](double us) { return valueBottom - int(std::lround(std::min(us, top) / top * valueHeight)); };

    // The window's requests, live: from the column of its first one to the end.
    int windowX = -1;
    if (!m_stored) {
        const LatencyHistory& h = m_model->History();
        // The history may have dropped the oldest requests of the window already, so the later of
        // the two beginnings counts.
        const uint64_t first = std::max(m_model->WindowBegin(), h.FirstIndex());
        if (first < h.EndIndex()) {
            const double x = (double(h.TimeAt(first)) - start) / perColumn;
            // Three cases: -1, the window begins right of the view and nothing is tinted; 0, it
            // begins at or before the left edge and all is tinted, but without an edge line; above
            // 0, it is tinted from there and gets the line and its label.
            windowX = x < 0 ? 0 : x >= columns ? -1 : int(x);
        }
    }

    // The columns go pixel by pixel into an image of their own (a bar is a run
    // down one pixel column), which is then drawn at once; lines and text on top.
    if (m_columnsImage.size() != area.size())
        m_columnsImage = QImage(area.size(), QImage::Format_RGB32);
    // The image is kept from one paint to the next, so the last picture has to be wiped first.
    m_columnsImage.fill(kBackground);
    QRgb* const bits = reinterpret_cast<QRgb*>(m_columnsImage.bits());
    // The way from a pixel to the one below it, counted in pixels because bits points to whole
    // pixels, not bytes.
    const qsizetype stride = m_columnsImage.bytesPerLine() / qsizetype(sizeof(QRgb));
    // Takes widget coordinates with both ends included; x and both y must lie inside the column
    // area. The ends may come in either order: the smaller latency has the larger y, so a bar from
    // minimum to maximum arrives upside down.
    auto run = [&](int x, int y1, int y2, QRgb color) {
        if (y1 > y2)
            std::swap(y1, y2);
        for (QRgb* p = bits + (y1 - area.top()) * stride + (x - area.left()); y1 <= y2; ++y1, p += stride)
            *p = color;
    };
    auto row = [&](int y, QRgb color) {
        QRgb* p = bits + (y - area.top()) * stride;
        std::fill(p, p + columns, color);
    };
    if (windowX >= 0)
        for (int y = 0; y < area.height(); ++y) {
            QRgb* p = bits + y * stride;
            std::fill(p + windowX, p + columns, WindowGround.rgb());
        }

    // top is in microseconds and the grid in milliseconds. A top of 2200 us is a range of 2.2,
    // which gives a step of 0.5 and lines at 0, 0.5, 1, 1.5 and 2.
    const double step = AxisStep(top / 1000.0); // value grid, in ms
    for (double v = 0; v * 1000 <= top; v += step)
        row(yOf(v * 1000), kGrid.rgb());
    // At 100 ms a column, 150 pixels are 15 000 ms, which is a step of its own. The first label is
    // a whole multiple of the step, not an offset from the start, so labels stay at their times
    // while the view scrolls.
    const double labelStepMs = TimeStep(perColumn * 150); // a label every 150 pixels or so
    const double firstLabel = std::ceil(start / labelStepMs) * labelStepMs;
    for (double t = firstLabel; t < start + perColumn * columns; t += labelStepMs)
        run(area.left() + int((t - start) / perColumn), area.top(), area.bottom(), kGrid.rgb());

    std::array<QRgb, kStrengths> shades;
    for (int s = 0; s < kStrengths; ++s) {
        // The weight of the loss colour over the background. The weakest shade has (40 + 13) /
        // 255, about 0.21, so it can still be seen; the strongest has 255 / 255 and is the plain
        // colour.
        const double a = (40 + (255 - 40) * (s + 1) / kStrengths) / 255.0;
        shades[size_t(s)] = qRgb(int(LostColor.red() * a + kBackground.red() * (1 - a)),
                                 int(LostColor.green() * a + kBackground.green() * (1 - a)),
                                 int(LostColor.blue() * a + kBackground.blue() * (1 - a)));
    }
    QVector<QLine> meanLines;
    QVector<QPoint> means;
    for (int c = 0; c < columns; ++c) {
        const LatencyColumn& column = cols[size_t(c)];
        if (!column.hasData)
            continue;
        const int x = area.left() + c;
        // Painted over the full height, loss strip included. It has no latency to draw, so the bar
        // and the mean are skipped.
        if (column.AllLost()) {
            run(x, area.top(), area.bottom(), LostColor.rgb());
            continue;
        }
        if (column.lost) {
            // Rounded up and held to at least 1, so that a single loss among many still shows:
            // 0.001 * 16 is 0.016 and gives strength 1. Half the requests lost gives 8, which is
            // shade 7 counted from zero.
            const int strength = std::clamp(int(std::ceil(column.LostFraction() * kStrengths)), 1, kStrengths);
            run(x, valueBottom + 1, area.bottom(), shades[size_t(strength - 1)]);
        }
        if (!column.answered)
            continue;
        run(x, yOf(column.minUs), yOf(column.maxUs), kBar.rgb());
        // yOf has cut the bar at the top, so three dark pixels there tell that the maximum lies
        // beyond the axis.
        if (column.maxUs > top)
            run(x, area.top(), area.top() + 2, kClipMark.rgb());
        const QPoint mean(x, yOf(column.meanUs));
        means.append(mean);
        // A negative entry means that no line leads to this mean; any other is the index of the
        // column the line comes from.
        if (joins[size_t(c)] >= 0) {
            const int from = joins[size_t(c)];
            meanLines.append(QLine(QPoint(area.left() + from, yOf(cols[size_t(from)].meanUs)), mean));
        }
    }
    // Drawn after the columns, so the edge stays visible across the bars.
    if (windowX > 0)
        run(area.left() + windowX, area.top(), area.bottom(), WindowEdge.rgb());
    painter.drawImage(area.topLeft(), m_columnsImage);
    painter.setPen(QPen(MeanColor, 0));
    painter.drawLines(meanLines);
    // A mean without a join on either side has no line at all, so the points are what makes it
    // visible.
    painter.drawPoints(means);

    painter.setPen(kText);
    // The unit sits at the top of the axis; a value label that would touch it is left out.
    const QRect unit = UnitLabelRect();
    const int labelHeight = fontMetrics().height();
    for (double v = 0; v * 1000 <= top; v += step) {
        const QRect label(0, yOf(v * 1000) - labelHeight / 2, kAxisWidth - 4, labelHeight);
        if (label.intersects(unit))
            continue;
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'g', 4));
        m_valueLabels.push_back(label);
    }
    painter.drawText(unit, Qt::AlignRight | Qt::AlignTop, QStringLiteral("ms"));
    if (windowX > 0) {
        painter.setPen(WindowEdge);
        painter.drawText(QRect(area.left() + windowX + 3, area.top(), 80, labelHeight), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("window"));
        painter.setPen(kText);
    }
    // A label shows the parts in which neighbours differ: steps of 15 s need seconds, steps of 5
    // min the date and minutes, and steps of a day only the date.
    const QString format = labelStepMs >= 86'400'000 ? QStringLiteral("dd.MM.")
                           : labelStepMs >= 60'000   ? QStringLiteral("dd.MM. HH:mm")
                           : labelStepMs >= 1000     ? QStringLiteral("HH:mm:ss")
                                                     : QStringLiteral("HH:mm:ss.zzz");
    for (double t = firstLabel; t < start + perColumn * columns; t += labelStepMs) {
        const int x = area.left() + int((t - start) / perColumn);
        painter.drawText(QRect(x - 60, area.bottom() + 1, 120, kTimeAxisHeight), Qt::AlignCenter,
                         QDateTime::fromMSecsSinceEpoch(qint64(t)).toString(format));
    }
    m_shown = std::move(cols);
}

QString LatencyPlot::ColumnToolTip(int x) const
{
    const QRect area = ColumnArea();
    const int c = x - area.left();
    // An empty text makes event() hide the tip. The check against m_shown covers a plot that has
    // not been painted, or has grown since it was.
    if (c < 0 || c >= area.width() || size_t(c) >= m_shown.size())
        return {};
    const qint64 from = qint64(std::floor(m_shownStartMs + c * m_shownPerColumn));
    const qint64 to = qint64(std::floor(m_shownStartMs + (c + 1) * m_shownPerColumn));
    // Columns shorter than a second need milliseconds, and this case is tested first, so it holds
    // in stored mode too. Otherwise the date is added when the view is longer than a day or
    // stored.
    const QString format = m_shownPerColumn < 1000                        ? QStringLiteral("HH:mm:ss.zzz")
                           : m_shownPerColumn * area.width() > 86'400'000 || m_stored ? QStringLiteral("dd.MM.yyyy HH:mm:ss")
                                                                                   : QStringLiteral("HH:mm:ss");
    QString text = QDateTime::fromMSecsSinceEpoch(from).toString(format) + QStringLiteral(" - ")
                   + QDateTime::fromMSecsSinceEpoch(to).toString(format);
    const LatencyColumn& column = m_shown[size_t(c)];
    if (!column.hasData)
        return text + QStringLiteral("\nno requests");
    if (column.answered)
        text += QStringLiteral("\nmin %1  mean %2  max %3 ms")
                    .arg(ShortMs(column.minUs), ShortMs(column.meanUs), ShortMs(column.maxUs));
    else
        text += QStringLiteral("\nno answers");
    text += u'\n' + LossText(column.lost, uint64_t(column.answered) + column.lost);
    if (column.held)
        text += QStringLiteral("\n(none of its own: the request before)");
    return text;
}

bool LatencyPlot::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The tip belongs to one pixel column: the rectangle given to showText is one pixel wide,
        // so moving sideways ends the tip and the next column gets its own.
        const QString text = ColumnToolTip(help->pos().x());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this, QRect(help->pos().x(), 0, 1, height()));
        return true;
    }
    return QWidget::event(event);
}

void LatencyPlot::wheelEvent(QWheelEvent* event)
{
    // Qt counts 120 units for one notch of a usual wheel. Each notch zooms by 1.25, so three give
    // about 1.95; turning back gives the inverse factor, and finer wheels give fractions of a
    // notch.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        Zoom(std::pow(1.25, notches), int(event->position().x()));
    event->accept();
}

void LatencyPlot::mousePressEvent(QMouseEvent* event)
{
    m_dragX = int(event->position().x());
}

void LatencyPlot::mouseMoveEvent(QMouseEvent* event)
{
    // A fitted live view shows everything there is, so there is nowhere to drag it.
    if (!(event->buttons() & Qt::LeftButton) || (m_fit && !m_stored))
        return;
    const int x = int(event->position().x());
    // The picture follows the pointer: 10 pixels to the right at 50 ms a column move the end 500
    // ms back. m_dragX is then moved along, so each event adds only its own distance.
    ScrollTo(EndMs() - (x - m_dragX) * MsPerColumn());
    m_dragX = x;
}

void LatencyPlot::keyPressEvent(QKeyEvent* event)
{
    const int middle = ColumnArea().center().x();
    switch (event->key()) {
    case Qt::Key_Home: ShowAll(); break;
    case Qt::Key_End: Follow(); break;
    case Qt::Key_Plus: Zoom(2, middle); break;
    case Qt::Key_Minus: Zoom(0.5, middle); break;
    // A quarter of the view at a time keeps most of the picture for orientation. As with dragging,
    // a fitted live view does not move.
    case Qt::Key_Left: if (!m_fit || m_stored) ScrollTo(EndMs() - SpanMs() / 4); break;
    case Qt::Key_Right: if (!m_fit || m_stored) ScrollTo(EndMs() + SpanMs() / 4); break;
    default: QWidget::keyPressEvent(event); return;
    }
}

LatencyPane::LatencyPane(QWidget* parent)
    : QWidget(parent), m_sourceBox(new QComboBox(this)), m_targetBox(new QComboBox(this)),
      m_windowControls(new QWidget(this)), m_windowSize(new QSpinBox(m_windowControls)),
      m_windowKind(new QComboBox(m_windowControls)), m_barRow(new QWidget(this)), m_barButtons(new QButtonGroup(this)),
      m_from(new QDateTimeEdit(m_barRow)), m_to(new QDateTimeEdit(m_barRow)), m_header(new QLabel(this)),
      m_capNote(new QLabel(this)), m_plot(new LatencyPlot(this)), m_scrollBar(new QScrollBar(Qt::Horizontal, this)),
      m_outages(new QWidget(this)), m_outagePercent(new QSpinBox(m_outages)), m_outageList(new QTreeWidget(m_outages)),
      m_outageNote(new QLabel(m_outages)), m_refreshTimer(new QTimer(this)), m_historyTimer(new QTimer(this))
{
    m_windowKind->addItem(QStringLiteral("requests"));
    m_windowKind->addItem(QStringLiteral("seconds"));
    auto* save = new QPushButton(QStringLiteral("Save as PNG..."), this);

    auto* bar = new QHBoxLayout(m_barRow);
    bar->setContentsMargins(0, 0, 0, 0);
    const struct {
        TimeBar bar;
        const char* text;
        const char* tip;
    } bars[] = {
        {TimeBar::Live, "Live", "The newest requests of the source, as they come"},
        {TimeBar::Hour, "Hour", "The last hour, from the history"},
        {TimeBar::Day, "Day", "The last 24 hours, from the history"},
        {TimeBar::Week, "Week", "The last 7 days, from the history"},
        {TimeBar::Month, "Month", "The last 30 days, from the history"},
        {TimeBar::Range, "Range", "From and to the times given, from the history"},
    };
    for (const auto& b : bars) {
        auto* button = new QToolButton(m_barRow);
        button->setText(QString::fromUtf8(b.text));
        button->setToolTip(QString::fromUtf8(b.tip));
        button->setCheckable(true);
        button->setAutoRaise(true);
        // The button's id is its TimeBar value, which BarClicked casts back.
        m_barButtons->addButton(button, int(b.bar));
        bar->addWidget(button);
    }
    m_barButtons->button(int(TimeBar::Live))->setChecked(true);
    for (QDateTimeEdit* edit : {m_from, m_to}) {
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
        edit->setCalendarPopup(true);
        bar->addWidget(edit);
    }
    m_from->setToolTip(QStringLiteral("Start of the range"));
    m_to->setToolTip(QStringLiteral("End of the range"));
    bar->addStretch(1);

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_sourceBox, 1);
    controls->addWidget(m_targetBox, 1);
    auto* windowRow = new QHBoxLayout(m_windowControls);
    windowRow->setContentsMargins(0, 0, 0, 0);
    windowRow->addWidget(new QLabel(QStringLiteral("Window: last"), m_windowControls));
    windowRow->addWidget(m_windowSize);
    windowRow->addWidget(m_windowKind);
    controls->addWidget(m_windowControls);
    controls->addWidget(save);

    m_sourceBox->setObjectName(QStringLiteral("sources"));
    m_sourceBox->setToolTip(QStringLiteral("The target whose requests are shown"));
    m_targetBox->setToolTip(QStringLiteral("The target whose stored requests are shown"));
    m_windowSize->setToolTip(QStringLiteral("How many requests or seconds the window figures cover; "
                                            "the window lies on the tinted ground of the plot"));
    m_windowKind->setToolTip(QStringLiteral("Count the window in requests or in seconds"));
    save->setToolTip(QStringLiteral("Save the plot, its source, time range and figures as a picture"));
    m_plot->setToolTip(QStringLiteral("Wheel: zoom, drag: scroll back, Home: all, End: newest"));
    m_scrollBar->setToolTip(QStringLiteral("Scroll back through the requests kept"));
    m_outagePercent->setToolTip(QStringLiteral("A minute counts as an outage when more than this share of its "
                                               "requests was lost"));
    m_outageList->setToolTip(QStringLiteral("Click an outage to show it"));
    // The figures wrap rather than set the pane's least width: the window must fit
    // a small screen beside the option pages.
    m_header->setWordWrap(true);
    m_capNote->setWordWrap(true);

    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = m_capNote->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_capNote->setFont(small);
    m_outageNote->setFont(small);

    m_outagePercent->setRange(1, 99);
    // The starting share is that of a newly built rule, so the number is not written down a second
    // time here.
    m_outagePercent->setValue(HistoryOutageRule().lossPercent);
    m_outagePercent->setSuffix(QStringLiteral("%"));
    m_outageList->setColumnCount(4);
    m_outageList->setHeaderLabels(
        {QStringLiteral("Target"), QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Length")});
    m_outageList->setRootIsDecorated(false);
    m_outageList->setUniformRowHeights(true);
    m_outageList->header()->setStretchLastSection(false);
    auto* outageRow = new QHBoxLayout;
    outageRow->addWidget(new QLabel(QStringLiteral("Outages: all lost, or over"), m_outages));
    outageRow->addWidget(m_outagePercent);
    outageRow->addWidget(new QLabel(QStringLiteral("lost in a minute"), m_outages));
    outageRow->addStretch(1);
    outageRow->addWidget(m_outageNote);
    auto* outageLayout = new QVBoxLayout(m_outages);
    outageLayout->setContentsMargins(0, 0, 0, 0);
    outageLayout->addLayout(outageRow);
    outageLayout->addWidget(m_outageList, 1);
    m_outages->hide();

    auto* plotBox = new QWidget(this);
    auto* plotLayout = new QVBoxLayout(plotBox);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plotLayout->setSpacing(0);
    plotLayout->addWidget(m_plot, 1);
    plotLayout->addWidget(m_scrollBar);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(plotBox);
    split->addWidget(m_outages);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_barRow);
    layout->addLayout(controls);
    layout->addWidget(m_header);
    layout->addWidget(split, 1);
    layout->addWidget(m_capNote);
    // These two run before the connections below, so that filling in the controls sets off no
    // handlers. SetWindow ends in Refresh, which needs the header, the note, the scroll bar and
    // the plot to exist.
    SetWindow(m_window);
    UpdateBarControls();

    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &LatencyPane::Refresh);
    // This timer repeats, unlike the one above; UpdateHistoryTimer decides when it runs.
    m_historyTimer->setInterval(kHistoryRefreshMs);
    connect(m_historyTimer, &QTimer::timeout, this, &LatencyPane::RefreshHistory);
    connect(m_sourceBox, &QComboBox::currentIndexChanged, this, [this] {
        // The subscription has to move with the selection: the old model is let go first, and the
        // new one is observed only if the pane is being watched.
        Observe(false);
        m_plot->SetModel(CurrentSource());
        Observe(Watching());
        Refresh();
    });
    // activated comes only from the user's choice, not from the changes ShowTargets makes in code.
    connect(m_targetBox, &QComboBox::activated, this, &LatencyPane::TargetChosen);
    connect(m_windowSize, &QSpinBox::editingFinished, this, &LatencyPane::WindowEdited);
    connect(m_windowKind, &QComboBox::currentIndexChanged, this, &LatencyPane::WindowEdited);
    connect(save, &QPushButton::clicked, this, &LatencyPane::SaveClicked);
    connect(m_barButtons, &QButtonGroup::idClicked, this, &LatencyPane::BarClicked);
    connect(m_from, &QDateTimeEdit::editingFinished, this, &LatencyPane::RangeEdited);
    connect(m_to, &QDateTimeEdit::editingFinished, this, &LatencyPane::RangeEdited);
    connect(m_outagePercent, &QSpinBox::editingFinished, this, &LatencyPane::AskOutages);
    connect(m_outageList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OutageChosen(m_outageList->indexOfTopLevelItem(item)); });
    connect(m_outageList, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { OutageChosen(m_outageList->indexOfTopLevelItem(item)); });
    connect(m_plot, &LatencyPlot::viewChanged, this, [this] {
        UpdateScrollBar();
        // The stored header sums up just the part in view, so it changes with every move. The live
        // figures cover the window and the session and do not depend on the view.
        if (m_plot->Stored()) {
            AskColumns();
            m_header->setText(HeaderText());
        }
    });
    // The reverse of what UpdateScrollBar works out: value 0 puts the end of the view one span
    // after the first request, and each step adds m_scrollUnitMs.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (LatencyModel* model = CurrentSource(); model && !model->History().Empty())
            m_plot->ScrollTo(double(model->History().FirstTime()) + m_plot->SpanMs() + value * m_scrollUnitMs);
    });
    Refresh();
}

LatencyPane::~LatencyPane() = default;

void LatencyPane::AddSource(LatencyModel* model)
{
    // A series of the list goes after the last one of its kind: the kinds stay together.
    int at = int(m_sources.size());
    if (const std::optional<LatencySeriesList::Kind> kind = KindOf(model)) {
        for (int i = int(m_sources.size()) - 1; i >= 0; --i)
            if (KindOf(m_sources[i]) == kind) {
                at = i + 1;
                break;
            }
    }
    // m_sources and the box must keep the same order, as CurrentSource uses the box's index for
    // the list. The list comes first: putting the first item into an empty box selects it at once,
    // and the handler then looks the model up.
    m_sources.insert(at, model);
    model->SetWindow(m_window);
    m_sourceBox->insertItem(at, model->Title());
}

void LatencyPane::SetSeries(LatencySeriesList* list)
{
    // Signals of the former list must not reach this pane any more. The series it brought in
    // remain as sources.
    if (m_seriesList)
        disconnect(m_seriesList, nullptr, this, nullptr);
    m_seriesList = list;
    if (!list)
        return;
    for (LatencyModel* series : list->Series())
        if (!m_sources.contains(series))
            AddSource(series);
    connect(list, &LatencySeriesList::added, this, &LatencyPane::AddSource);
    connect(list, &LatencySeriesList::removing, this, &LatencyPane::RemoveSource);
    connect(list, &LatencySeriesList::renamed, this, [this](LatencyModel* series) {
        if (const int index = int(m_sources.indexOf(series)); index >= 0)
            m_sourceBox->setItemText(index, series->Title());
        Refresh();
    });
    connect(list, &LatencySeriesList::begun, this, &LatencyPane::RunBegun);
    if (const int index = int(m_sources.indexOf(&list->Current(LatencySeriesList::Kind::Ping))); index >= 0)
        SetCurrentSource(index);
}

std::optional<LatencySeriesList::Kind> LatencyPane::KindOf(const LatencyModel* model) const
{
    // Without a list or a model there is no kind, and AddSource then puts the model at the end.
    return m_seriesList && model ? m_seriesList->KindOf(model) : std::nullopt;
}

void LatencyPane::RunBegun(LatencyModel* series, LatencyModel* previous)
{
    // The view follows the newest run of the kind it shows, unless the user chose an
    // older series of it and the run goes on where it was.
    const LatencyModel* shown = CurrentSource();
    // The view follows when nothing is shown, when it shows the series of the run before, or when
    // the run opened a different series of the kind shown. If the run goes on in the same series
    // while another is shown, the view stays.
    const bool follow = !shown || shown == previous || (series != previous && KindOf(shown) == KindOf(series));
    if (const int index = int(m_sources.indexOf(series)); follow && index >= 0)
        SetCurrentSource(index);
}

void LatencyPane::RemoveSource(LatencyModel* model)
{
    const int index = int(m_sources.indexOf(model));
    if (index < 0)
        return;
    Observe(false);
    // Taken from the list before the box, because removeItem may change the selection at once and
    // the handler then looks up the new index in a list that must already match.
    m_sources.removeAt(index);
    m_sourceBox->removeItem(index); // selects another source, or none
    if (m_sources.isEmpty())
        m_plot->SetModel(nullptr);
    Observe(Watching());
    Refresh();
}

void LatencyPane::SetCurrentSource(int index)
{
    m_sourceBox->setCurrentIndex(index);
}

LatencyModel* LatencyPane::CurrentSource() const
{
    const int index = m_sourceBox->currentIndex();
    // An empty box has index -1. The list holds QPointers, so a model destroyed meanwhile comes
    // back as null, and callers have to check for that.
    return index >= 0 && index < m_sources.size() ? m_sources[index].data() : nullptr;
}

void LatencyPane::SetWindow(const LatencyWindow& window)
{
    m_window = LatencyWindowSetting::Clamped(window);
    // Without the blockers, setting the kind would run WindowEdited at once, with the new kind and
    // still the old size.
    const QSignalBlocker blockKind(m_windowKind), blockSize(m_windowSize);
    const bool seconds = m_window.kind == LatencyWindow::Kind::Seconds;
    m_windowKind->setCurrentIndex(seconds ? 1 : 0);
    // The range has to come before the value, as a spin box cuts a value to the range it has at
    // that moment.
    m_windowSize->setRange(seconds ? kLatencyMinSeconds : kLatencyMinRequests,
                           seconds ? kLatencyMaxSeconds : kLatencyMaxRequests);
    m_windowSize->setValue(m_window.size);
    for (const QPointer<LatencyModel>& model : m_sources)
        if (model)
            model->SetWindow(m_window);
    Refresh();
}

void LatencyPane::WindowEdited()
{
    LatencyWindow window;
    // Index 1 is seconds, by the order in which the constructor fills the box.
    window.kind = m_windowKind->currentIndex() == 1 ? LatencyWindow::Kind::Seconds : LatencyWindow::Kind::Requests;
    window.size = m_windowSize->value();
    window = LatencyWindowSetting::Clamped(window);
    // editingFinished also comes when the focus leaves the box with nothing changed, and that must
    // not be reported as a change.
    if (window == m_window)
        return;
    SetWindow(window);
    // Emitted only for edits made in the controls; a call of SetWindow from outside stays silent,
    // so a receiver that calls it back causes no loop.
    emit windowChanged(m_window);
}

QString LatencyPane::CapText(uint64_t cap)
{
    return QStringLiteral("Keeps the newest %1 requests; older ones are dropped from the view, "
                          "the session figures still count them.")
        .arg(QLocale().toString(qulonglong(cap)));
}

QString LatencyPane::HeaderText() const
{
    // The target is named in its selector.
    if (m_plot->Stored())
        return FindTarget(m_series) ? m_plot->StoredFiguresText() : QStringLiteral("Nothing kept yet");
    const LatencyModel* model = CurrentSource();
    if (!model)
        return QStringLiteral("No source");
    return FiguresText(WindowLabel(model->Window()), model->WindowFigures()) + u'\n'
           + FiguresText(QStringLiteral("Session"), model->SessionFigures());
}

QString LatencyPlot::StoredFiguresText() const
{
    uint64_t answered = 0, lost = 0;
    // Starts at the largest value so that the first answer replaces it. Without answers it stays
    // there, but then it is not printed.
    uint32_t minUs = UINT32_MAX, maxUs = 0;
    double sumUs = 0;
    if (!m_answer.empty() && m_answerEndMs > m_answerStartMs) {
        const double per = double(m_answerEndMs - m_answerStartMs) / double(m_answer.size());
        const double start = StartMs(), end = start + SpanMs();
        for (size_t i = 0; i < m_answer.size(); ++i) {
            // A column counts as a whole or not at all, by whether its middle lies in the view,
            // since the answer may cover more or less than the view does by now.
            const double t = double(m_answerStartMs) + (double(i) + 0.5) * per;
            const HistoryColumn& c = m_answer[i];
            if (t < start || t >= end || !c.hasData)
                continue;
            answered += c.answered;
            lost += c.lost;
            if (c.answered) {
                minUs = std::min(minUs, c.minUs);
                maxUs = std::max(maxUs, c.maxUs);
                // Each mean is weighted by its answers: 10 answers at 1000 us and 30 at 2000 us
                // sum to 70 000, and divided by 40 give 1750 us. A plain mean of the two would
                // give 1500.
                sumUs += c.meanUs * c.answered;
            }
        }
    }
    QString text = QStringLiteral("Shown: ");
    if (answered)
        text += QStringLiteral("min %1  avg %2  max %3 ms")
                    .arg(Ms(minUs), Ms(sumUs / double(answered)), Ms(maxUs));
    else
        text += QStringLiteral("no answers");
    if (answered + lost)
        text += QStringLiteral("  ") + LossText(lost, answered + lost);
    return text;
}

QString LatencyPane::TitleText() const
{
    const double start = m_plot->StartMs();
    const double end = start + m_plot->SpanMs();
    QString name;
    if (m_plot->Stored()) {
        const HistoryTarget* target = FindTarget(m_series);
        name = target ? TargetName(*target) : QString();
    } else if (const LatencyModel* model = CurrentSource()) {
        name = model->Title();
    }
    return name + QStringLiteral("  ") + TimeText(qint64(start)) + QStringLiteral(" - ") + TimeText(qint64(end));
}

void LatencyPane::Refresh()
{
    m_header->setText(HeaderText());
    const LatencyModel* model = CurrentSource();
    // Rewritten at every refresh, so an error that TakeAnswers puts here stands only until the
    // next one. The cap concerns the live history and is not mentioned for a stored view.
    m_capNote->setText(model && !m_plot->Stored() ? CapText(model->History().Cap()) : QString());
    UpdateScrollBar();
    m_plot->update();
}

void LatencyPane::UpdateScrollBar()
{
    const LatencyModel* model = CurrentSource();
    // Setting the range and value would otherwise run ScrollTo through valueChanged, which ends a
    // fitted view and emits viewChanged, leading back here.
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setVisible(!m_plot->Stored());
    if (!model || model->History().Empty() || m_plot->FitsAll() || m_plot->Stored()) {
        m_scrollBar->setRange(0, 0);
        return;
    }
    const LatencyHistory& h = model->History();
    const double room = std::max(0.0, double(h.LastTime() + 1 - h.FirstTime()) - m_plot->SpanMs());
    // The bar counts in int, so long histories need coarser steps. Up to 1e9 ms of room, about
    // 11.6 days, a step is 1 ms; with 4e9 ms it is 4 ms, and the range stays at a billion steps.
    m_scrollUnitMs = std::max(1.0, room / 1e9);
    m_scrollBar->setRange(0, int(room / m_scrollUnitMs));
    m_scrollBar->setPageStep(std::max(1, int(m_plot->SpanMs() / m_scrollUnitMs)));
    const double end = m_plot->StartMs() + m_plot->SpanMs();
    m_scrollBar->setValue(int((end - m_plot->SpanMs() - double(h.FirstTime())) / m_scrollUnitMs));
}

void LatencyPane::Observe(bool on)
{
    // The former connection always goes first, so repeated calls never leave two, and a change of
    // source cannot leave one to the old model.
    disconnect(m_observed);
    LatencyModel* model = on ? CurrentSource() : nullptr;
    // Paced by the timer, not restarted by every request: a fast run costs one
    // picture a period.
    if (model)
        m_observed = connect(model, &LatencyModel::changed, this, [this] {
            if (!m_refreshTimer->isActive())
                m_refreshTimer->start();
        });
}

void LatencyPane::SetInSight(bool inSight)
{
    if (inSight == m_inSight)
        return;
    m_inSight = inSight;
    if (Watching()) {
        Observe(true);
        Refresh();
        // What was written while out of sight.
        RefreshHistory();
    } else {
        Observe(false);
        // A refresh already waiting on the timer would otherwise still run once after the pane
        // went out of sight.
        m_refreshTimer->stop();
    }
    UpdateHistoryTimer();
}

void LatencyPane::UpdateHistoryTimer()
{
    // Out of sight the pane reads nothing: a monitor may run for weeks.
    if (m_worker && Watching()) {
        // Starting a running timer begins its period anew, so frequent calls could put the reading
        // off again and again.
        if (!m_historyTimer->isActive())
            m_historyTimer->start();
    } else {
        m_historyTimer->stop();
    }
}

void LatencyPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Being shown is not enough; SetInSight must have been told as well. If that call comes
    // second, it takes the same steps itself.
    if (!m_inSight)
        return;
    Observe(true);
    Refresh();
    RefreshHistory();
    UpdateHistoryTimer();
}

void LatencyPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Observe(false);
    m_refreshTimer->stop();
    UpdateHistoryTimer();
}

QImage LatencyPane::RenderImage()
{
    const QStringList lines = QStringList{TitleText()} + HeaderText().split(u'\n');
    const QFontMetrics metrics(font());
    const int margin = 6;
    // The text block above the plot. A live view has three lines, the title and two of figures: at
    // 16 pixels a line that makes 6 + 48 + 6 = 60.
    const int textHeight = margin + int(lines.size()) * metrics.lineSpacing() + margin;
    QImage image(m_plot->width(), textHeight + m_plot->height(), QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    painter.setFont(font());
    painter.setPen(kText);
    QFont bold = font();
    bold.setBold(true);
    for (int i = 0; i < lines.size(); ++i) {
        painter.setFont(i == 0 ? bold : font());
        painter.drawText(QRect(margin, margin + i * metrics.lineSpacing(), image.width() - 2 * margin,
                               metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
    // Paint draws from the plot's own origin, so the origin moves below the text.
    painter.translate(0, textHeight);
    // Paint sizes its labels by the plot's font metrics, so the painter must write with that same
    // font.
    painter.setFont(m_plot->font());
    m_plot->Paint(painter);
    painter.end();
    return image;
}

bool LatencyPane::SaveImage(const QString& path)
{
    // The format is fixed, whatever suffix the path has; the result is false if the picture could
    // not be written.
    return RenderImage().save(path, "PNG");
}

void LatencyPane::SaveClicked()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Latency View"),
                                                      QStringLiteral("latency.png"),
                                                      QStringLiteral("PNG images (*.png)"));
    if (!path.isEmpty())
        SaveImage(path);
}

// --- the history ---------------------------------------------------------------

void LatencyPane::SetClock(std::function<qint64()> clock)
{
    // Copied for the pane before it is moved into the plot, so both read the same clock.
    m_clock = clock;
    m_plot->SetClock(std::move(clock));
}

qint64 LatencyPane::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void LatencyPane::SetHistoryFile(const QString& path)
{
    // Naming the same file again leaves the worker, the time bar and the view as they are.
    if (m_worker && m_worker->Path() == path)
        return;
    // The plot leaves stored mode first, then the worker goes, and with it everything learned from
    // its file: the targets, the outages and the chosen series, whose id means nothing in another
    // file.
    SetTimeBar(TimeBar::Live);
    m_worker.reset();
    m_targets.clear();
    m_outageRows.clear();
    m_outageList->clear();
    m_series = 0;
    if (!path.isEmpty()) {
        m_worker = std::make_unique<HistoryViewWorker>(path);
        connect(m_worker.get(), &HistoryViewWorker::answered, this, &LatencyPane::TakeAnswers);
        RefreshHistory();
    }
    ShowTargets();
    UpdateBarControls();
    UpdateHistoryTimer();
}

void LatencyPane::RefreshHistory()
{
    if (!m_worker)
        return;
    // These calls only ask; the answers arrive later through TakeAnswers. AskColumns turns itself
    // away in live mode and while the target is unknown, so on a first look the columns are asked
    // for once the targets have come.
    m_worker->AskTargets();
    AskOutages();
    AskColumns();
}

void LatencyPane::UpdateBarControls()
{
    const bool stored = m_bar != TimeBar::Live;
    // Without a history there is only the live view.
    m_barRow->setVisible(m_worker != nullptr);
    // Checking a button in code does not emit idClicked, so this does not lead back into
    // BarClicked.
    m_barButtons->button(int(m_bar))->setChecked(true);
    m_from->setVisible(m_bar == TimeBar::Range);
    m_to->setVisible(m_bar == TimeBar::Range);
    m_sourceBox->setVisible(!stored);
    m_windowControls->setVisible(!stored);
    m_targetBox->setVisible(stored);
    m_outages->setVisible(m_worker != nullptr);
}

void LatencyPane::BarClicked(int id)
{
    // A time picked by hand lifts the limit to one target that ShowOutagesOf set. It is done here
    // and not in SetTimeBar, which ShowOutagesOf itself calls.
    m_outageFilter.reset();
    SetTimeBar(TimeBar(id));
}

void LatencyPane::ShowOutagesOf(HistorySource source, const QString& target, qint64 sinceMs)
{
    if (!m_worker)
        return;
    // Set before anything is asked, so that the answer to the question SetTimeBar sends is already
    // filtered.
    m_outageFilter.emplace(source, target);
    const qint64 now = Now();
    for (const HistoryTarget& t : m_targets)
        if (t.source == source && t.target == target)
            m_series = t.id;
    {
        const QSignalBlocker blockFrom(m_from), blockTo(m_to);
        // At least a minute back, with the end a minute ahead, so the range cannot be empty or
        // reversed; SetTimeBar would replace such a range with the last day.
        m_from->setDateTime(QDateTime::fromMSecsSinceEpoch(std::min(sinceMs, now - 60'000)));
        m_to->setDateTime(QDateTime::fromMSecsSinceEpoch(now + 60'000));
    }
    SetTimeBar(TimeBar::Range);
    // The targets may not be known yet (a first look): the answer picks this one.
    m_worker->AskTargets();
}

void LatencyPane::SetTimeBar(TimeBar bar)
{
    if (bar != TimeBar::Live && !m_worker)
        bar = TimeBar::Live;
    // Stored before the calls below, since UpdateBarControls and AskOutages read it.
    m_bar = bar;
    if (bar == TimeBar::Live) {
        m_plot->ShowLive();
        UpdateBarControls();
        AskOutages();
        Refresh();
        return;
    }
    // The series may be unset, or gone from the newest list of targets; then the best match is
    // taken, or 0 if there are no targets.
    if (!FindTarget(m_series))
        m_series = DefaultSeries();
    const qint64 now = Now();
    qint64 start = now - BarSpanMs(bar), end = now;
    if (bar == TimeBar::Range) {
        // An empty or reversed range falls back to the last 24 hours and is written into the
        // edits, from which the view is then read, so the two agree.
        if (m_from->dateTime() >= m_to->dateTime()) {
            const QSignalBlocker blockFrom(m_from), blockTo(m_to);
            m_from->setDateTime(QDateTime::fromMSecsSinceEpoch(now - 86'400'000));
            m_to->setDateTime(QDateTime::fromMSecsSinceEpoch(now));
        }
        start = m_from->dateTime().toMSecsSinceEpoch();
        end = m_to->dateTime().toMSecsSinceEpoch();
    }
    UpdateBarControls();
    ShowTargets();
    // Emits viewChanged, on which the pane asks for the columns. The series has to be settled by
    // now, as that question names it.
    m_plot->ShowStored(start, end);
    AskOutages();
    Refresh();
}

void LatencyPane::RangeEdited()
{
    // Choosing Range again makes SetTimeBar read both edits anew; with another bar in force the
    // edits have no effect.
    if (m_bar == TimeBar::Range)
        SetTimeBar(TimeBar::Range);
}

void LatencyPane::ShowStored(int64_t series, qint64 startMs, qint64 endMs)
{
    if (!m_worker)
        return;
    m_series = series;
    // The outage list stays as it is: it is where the user came from.
    m_bar = TimeBar::Range;
    {
        const QSignalBlocker blockFrom(m_from), blockTo(m_to);
        m_from->setDateTime(QDateTime::fromMSecsSinceEpoch(startMs));
        m_to->setDateTime(QDateTime::fromMSecsSinceEpoch(endMs));
    }
    UpdateBarControls();
    ShowTargets();
    // The columns may belong to another target and must not stand under the new name until the
    // answer comes.
    m_plot->ClearStoredColumns();
    m_plot->ShowStored(startMs, endMs);
    Refresh();
}

const HistoryTarget* LatencyPane::FindTarget(int64_t series) const
{
    // The pointer leads into m_targets, so it holds only until the next list of targets replaces
    // this one.
    for (const HistoryTarget& t : m_targets)
        if (t.id == series)
            return &t;
    return nullptr;
}

// The live source's own target, else the target of its kind written to last, else any.
int64_t LatencyPane::DefaultSeries() const
{
    const LatencyModel* model = CurrentSource();
    const std::optional<LatencySeriesList::Kind> kind = KindOf(model);
    // A model in the series list tells its kind; for any other the beginning of its title decides.
    const bool isp = kind ? *kind == LatencySeriesList::Kind::ISPinger
                          : model && model->Title().startsWith(QStringLiteral("ISPinger"));
    const HistorySource wanted = isp ? HistorySource::ISPinger : HistorySource::ContinuousPing;
    const QString address = m_seriesList ? m_seriesList->AddressOf(model) : QString();
    const QString host = m_seriesList ? m_seriesList->HostTextOf(model) : QString();
    const auto rank = [&](const HistoryTarget& t) {
        const bool own = !address.isEmpty() && (t.target == address || (!host.isEmpty() && t.target == host));
        // Gives 3 for the wanted source with the live target, 2 for the wanted source alone and 0
        // otherwise: the right address under another source counts for nothing. Among equal ranks
        // the target written to last wins.
        return int(t.source == wanted) * 2 + int(t.source == wanted && own);
    };
    const HistoryTarget* best = nullptr;
    for (const HistoryTarget& t : m_targets)
        if (!best || rank(t) > rank(*best) || (rank(t) == rank(*best) && t.lastMs > best->lastMs))
            best = &t;
    // 0 stands for no series, the same value SetHistoryFile resets to.
    return best ? best->id : 0;
}

void LatencyPane::ShowTargets()
{
    const QSignalBlocker block(m_targetBox);
    m_targetBox->clear();
    for (const HistoryTarget& t : m_targets) {
        m_targetBox->addItem(TargetName(t), QVariant::fromValue(qlonglong(t.id)));
        if (t.id == m_series)
            m_targetBox->setCurrentIndex(m_targetBox->count() - 1);
    }
    if (m_targets.empty())
        m_targetBox->addItem(QStringLiteral("Nothing kept yet"));
}

void LatencyPane::TargetChosen(int index)
{
    // The entry that says nothing is kept has index 0 but no target behind it, so the size check
    // stops it.
    if (index < 0 || size_t(index) >= m_targets.size())
        return;
    m_series = m_targets[size_t(index)].id;
    m_plot->ClearStoredColumns();
    // Asked for directly, because the view has not moved and so no viewChanged comes to do it.
    AskColumns();
    Refresh();
}

void LatencyPane::AskColumns()
{
    if (!m_worker || !m_plot->Stored() || !FindTarget(m_series))
        return;
    const double start = m_plot->StartMs();
    // Rounded outwards to whole milliseconds so that both edges are covered: 1000.4 to 2000.2 asks
    // for 1000 to 2001. One column is asked for per pixel of the plot.
    m_columnsTicket = m_worker->AskColumns(m_series, qint64(std::floor(start)),
                                           qint64(std::ceil(start + m_plot->SpanMs())), m_plot->ColumnArea().width());
}

void LatencyPane::AskOutages()
{
    if (!m_worker)
        return;
    HistoryOutageRule rule;
    rule.lossPercent = m_outagePercent->value();
    // In live mode BarSpanMs gives one day, so the list then covers the last 24 hours.
    qint64 start = Now() - BarSpanMs(m_bar), end = Now();
    if (m_bar == TimeBar::Range) {
        start = m_from->dateTime().toMSecsSinceEpoch();
        end = m_to->dateTime().toMSecsSinceEpoch();
    }
    // Kept so that TakeAnswers can tell the newest question from those it has replaced.
    m_outagesTicket = m_worker->AskOutages(start, end, rule);
}

void LatencyPane::TakeAnswers()
{
    if (!m_worker)
        return;
    for (HistoryViewWorker::Answer& answer : m_worker->TakeAnswers()) {
        switch (answer.question.kind) {
        case HistoryViewWorker::Kind::Targets: {
            const bool hadNone = m_targets.empty();
            m_targets = std::move(answer.targets);
            // ShowOutagesOf may have named a target before any were known; it is picked here once
            // the list has it. If the series already has that target text, it is left alone.
            if (m_outageFilter && (!FindTarget(m_series) || FindTarget(m_series)->target != m_outageFilter->second))
                for (const HistoryTarget& t : m_targets)
                    if (t.source == m_outageFilter->first && t.target == m_outageFilter->second)
                        m_series = t.id;
            if (!FindTarget(m_series))
                m_series = DefaultSeries();
            ShowTargets();
            // The first list of targets is the first chance to ask for columns, as AskColumns
            // needs a known target. In stored mode each further list brings a new reading too.
            if (hadNone || m_plot->Stored())
                AskColumns();
            break;
        }
        case HistoryViewWorker::Kind::Columns:
            // An older answer is still the best there is until the newest comes.
            if (answer.question.series == m_series && m_plot->Stored())
                m_plot->SetStoredColumns(answer.question.startMs, answer.question.endMs, std::move(answer.columns));
            break;
        case HistoryViewWorker::Kind::Outages:
            // Unlike columns, a list for an older time or share would mislead, so only the answer
            // to the newest question is shown.
            if (answer.question.ticket == m_outagesTicket)
                ShowOutages(answer);
            break;
        }
        if (!answer.status.Ok() && answer.status.code != 14)
            m_capNote->setText(QStringLiteral("History: ") + answer.status.text);
    }
    // SetStoredColumns emits no signal, so the figures for the new columns have to be written into
    // the header from here.
    m_header->setText(HeaderText());
}

void LatencyPane::ShowOutages(const HistoryViewWorker::Answer& answer)
{
    m_outageRows.clear();
    // The rows stay in the order of the answer while the list shows them reversed; OutageChosen
    // has to turn the index round to match.
    for (const HistoryViewWorker::TargetOutage& o : answer.outages)
        if (!m_outageFilter || (o.target.source == m_outageFilter->first && o.target.target == m_outageFilter->second))
            m_outageRows.push_back(o);
    m_outageList->clear();
    QList<QTreeWidgetItem*> items;
    // The newest first.
    for (auto it = m_outageRows.rbegin(); it != m_outageRows.rend(); ++it) {
        auto* item = new QTreeWidgetItem(QStringList{TargetName(it->target), TimeText(it->outage.startMs),
                                                     TimeText(it->outage.endMs), LengthText(it->outage.LengthMs())});
        item->setToolTip(0, it->outage.allLost ? QStringLiteral("Every request lost")
                                               : QStringLiteral("Too many requests lost in a minute"));
        items.append(item);
    }
    // From here on the tree owns the items, and its next clear deletes them.
    m_outageList->addTopLevelItems(items);
    for (int c = 0; c < 4; ++c)
        m_outageList->resizeColumnToContents(c);
    m_outageNote->setText(m_outageRows.empty() ? QStringLiteral("none in this time")
                          : answer.outagesCut   ? QStringLiteral("the newest %1").arg(m_outageRows.size())
                          : m_outageRows.size() == 1 ? QStringLiteral("1 outage")
                                                     : QStringLiteral("%1 outages").arg(m_outageRows.size()));
}

void LatencyPane::OutageChosen(int row)
{
    if (row < 0 || size_t(row) >= m_outageRows.size())
        return;
    // Undoes the reversed order of the list: of five outages, row 0 is index 4.
    const HistoryViewWorker::TargetOutage& o = m_outageRows[m_outageRows.size() - 1 - size_t(row)];
    // The outage in the middle, with as much again on either side, ten minutes at least.
    const qint64 length = std::max<qint64>(o.outage.LengthMs(), 1000);
    // An outage of 20 minutes gives a view of 60, from 20 minutes before its start to 20 after its
    // end. One of a single minute would give only 3, so the least span of 10 minutes applies and
    // leaves 4.5 on either side.
    const qint64 span = std::max<qint64>(3 * length, 10 * 60'000);
    const qint64 middle = o.outage.startMs + length / 2;
    ShowStored(o.target.id, middle - span / 2, middle + span / 2);
}
