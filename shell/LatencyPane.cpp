#include "shell/LatencyPane.h"

#include "probes/LatencyColumns.h"
#include "probes/LatencyModel.h"
#include "probes/LatencyWindowSetting.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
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
constexpr double kMinSpanMs = 200;
constexpr int kRefreshMs = 100;  // header and picture at most this often

const QColor kBackground(255, 255, 255);
const QColor kGrid(228, 228, 228);
const QColor kBar(168, 196, 232);
const QColor kClipMark(90, 0, 0);
const QColor kText(80, 80, 80);

QString Ms(double us)
{
    return QString::number(us / 1000.0, 'f', 3);
}

QString FiguresText(const QString& label, const LatencyFigures& f)
{
    QString text = label + QStringLiteral(": ");
    if (f.answered) {
        text += QStringLiteral("last %1  min %2  avg %3  p95 %4  max %5  jitter %6 ms")
                    .arg(f.hasLast ? Ms(f.lastUs) : QStringLiteral("-"), Ms(f.minUs), Ms(f.meanUs), Ms(f.p95Us),
                         Ms(f.maxUs), f.jitterPairs ? Ms(f.jitterUs) : QStringLiteral("-"));
    } else {
        text += QStringLiteral("no answers");
    }
    const QLocale locale;
    if (f.Completed())
        text += QStringLiteral("  loss %1% (%2 of %3)")
                    .arg(QString::number(100.0 * f.LossFraction(), 'f', 1), locale.toString(qulonglong(f.lost)),
                         locale.toString(qulonglong(f.Completed())));
    return text;
}

QString WindowLabel(const LatencyWindow& window)
{
    return window.kind == LatencyWindow::Kind::Seconds ? QStringLiteral("Last %1 s").arg(window.size)
                                                       : QStringLiteral("Last %1 requests").arg(window.size);
}

// A round step (1, 2 or 5 times a power of ten) of about a fifth of range.
double AxisStep(double range)
{
    const double raw = range / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

} // namespace

const QColor LatencyPlot::MeanColor(0, 60, 150);
const QColor LatencyPlot::LostColor(220, 30, 30);

LatencyPlot::LatencyPlot(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kAxisWidth + 120, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LatencyPlot::SetModel(LatencyModel* model)
{
    m_model = model;
    m_fit = m_follow = true;
    update();
    emit viewChanged();
}

QRect LatencyPlot::ColumnArea() const
{
    return QRect(kAxisWidth, 4, std::max(1, width() - kAxisWidth - 4), std::max(1, height() - 4 - kTimeAxisHeight));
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
    return m_fit ? FullSpanMs() : std::min(m_spanMs, FullSpanMs());
}

double LatencyPlot::EndMs() const
{
    if (!m_model || m_model->History().Empty())
        return 0;
    const LatencyHistory& h = m_model->History();
    if (m_fit)
        return double(h.FirstTime()) + FullSpanMs();
    const double newest = double(h.LastTime()) + 1;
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
    m_fit = m_follow = true;
    update();
    emit viewChanged();
}

void LatencyPlot::Follow()
{
    m_follow = true;
    update();
    emit viewChanged();
}

void LatencyPlot::Zoom(double factor, int x)
{
    const double span = SpanMs();
    const double start = StartMs();
    const double at = start + (x - ColumnArea().left()) * MsPerColumn();
    const double newSpan = std::max(kMinSpanMs, span / factor);
    if (newSpan >= FullSpanMs()) {
        ShowAll();
        return;
    }
    const double newEnd = at + (start + span - at) * newSpan / span;
    m_fit = false;
    m_spanMs = newSpan;
    ScrollTo(newEnd);
}

void LatencyPlot::ScrollTo(double endMs)
{
    if (m_fit)
        m_spanMs = SpanMs();
    m_fit = false;
    m_endMs = endMs;
    m_follow = m_model && !m_model->History().Empty() && endMs >= double(m_model->History().LastTime()) + 1;
    update();
    emit viewChanged();
}

void LatencyPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void LatencyPlot::Paint(QPainter& painter)
{
    painter.fillRect(rect(), kBackground);
    const QRect area = ColumnArea();
    const int valueBottom = area.bottom() - kLossStripHeight; // the loss strip lies below the values
    const int valueHeight = valueBottom - area.top();
    painter.setPen(kText);
    if (!m_model || m_model->History().Empty()) {
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("No requests yet"));
        return;
    }

    const int columns = area.width();
    const double start = StartMs();
    const double perColumn = MsPerColumn();
    const std::vector<LatencyColumn> cols = AggregateColumns(m_model->History(), start, perColumn, columns);
    const std::vector<int> joins = MeanLineJoins(cols);
    const double top = std::max(100.0, VisibleP99(cols) * 1.1);
    auto yOf = [&](double us) { return valueBottom - int(std::lround(std::min(us, top) / top * valueHeight)); };

    // The columns go pixel by pixel into an image of their own (a bar is a run
    // down one pixel column), which is then drawn at once; lines and text on top.
    if (m_columnsImage.size() != area.size())
        m_columnsImage = QImage(area.size(), QImage::Format_RGB32);
    m_columnsImage.fill(kBackground);
    QRgb* const bits = reinterpret_cast<QRgb*>(m_columnsImage.bits());
    const qsizetype stride = m_columnsImage.bytesPerLine() / qsizetype(sizeof(QRgb));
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

    const double step = AxisStep(top / 1000.0); // value grid, in ms
    for (double v = 0; v * 1000 <= top; v += step)
        row(yOf(v * 1000), kGrid.rgb());
    const double labelStepMs = AxisStep(perColumn * 150 * 5 / 1000.0) * 1000; // a label every 150 pixels or so
    const double firstLabel = std::ceil(start / labelStepMs) * labelStepMs;
    for (double t = firstLabel; t < start + perColumn * columns; t += labelStepMs)
        run(area.left() + int((t - start) / perColumn), area.top(), area.bottom(), kGrid.rgb());

    std::array<QRgb, kStrengths> shades;
    for (int s = 0; s < kStrengths; ++s) {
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
        if (column.AllLost()) {
            run(x, area.top(), area.bottom(), LostColor.rgb());
            continue;
        }
        if (column.lost) {
            const int strength = std::clamp(int(std::ceil(column.LostFraction() * kStrengths)), 1, kStrengths);
            run(x, valueBottom + 1, area.bottom(), shades[size_t(strength - 1)]);
        }
        if (!column.answered)
            continue;
        run(x, yOf(column.minUs), yOf(column.maxUs), kBar.rgb());
        if (column.maxUs > top)
            run(x, area.top(), area.top() + 2, kClipMark.rgb());
        const QPoint mean(x, yOf(column.meanUs));
        means.append(mean);
        if (joins[size_t(c)] >= 0) {
            const int from = joins[size_t(c)];
            meanLines.append(QLine(QPoint(area.left() + from, yOf(cols[size_t(from)].meanUs)), mean));
        }
    }
    painter.drawImage(area.topLeft(), m_columnsImage);
    painter.setPen(QPen(MeanColor, 0));
    painter.drawLines(meanLines);
    painter.drawPoints(means);

    painter.setPen(kText);
    for (double v = 0; v * 1000 <= top; v += step)
        painter.drawText(QRect(0, yOf(v * 1000) - 8, kAxisWidth - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(v, 'g', 4));
    painter.drawText(QRect(0, area.top(), kAxisWidth - 4, 16), Qt::AlignRight | Qt::AlignTop, QStringLiteral("ms"));
    const QString format = labelStepMs >= 60'000 ? QStringLiteral("dd.MM. HH:mm")
                           : labelStepMs >= 1000 ? QStringLiteral("HH:mm:ss")
                                                 : QStringLiteral("HH:mm:ss.zzz");
    for (double t = firstLabel; t < start + perColumn * columns; t += labelStepMs) {
        const int x = area.left() + int((t - start) / perColumn);
        painter.drawText(QRect(x - 60, area.bottom() + 1, 120, kTimeAxisHeight), Qt::AlignCenter,
                         QDateTime::fromMSecsSinceEpoch(qint64(t)).toString(format));
    }
}

void LatencyPlot::wheelEvent(QWheelEvent* event)
{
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
    if (!(event->buttons() & Qt::LeftButton) || m_fit)
        return;
    const int x = int(event->position().x());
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
    case Qt::Key_Left: if (!m_fit) ScrollTo(EndMs() - SpanMs() / 4); break;
    case Qt::Key_Right: if (!m_fit) ScrollTo(EndMs() + SpanMs() / 4); break;
    default: QWidget::keyPressEvent(event); return;
    }
}

LatencyPane::LatencyPane(QWidget* parent)
    : QWidget(parent), m_sourceBox(new QComboBox(this)), m_windowSize(new QSpinBox(this)),
      m_windowKind(new QComboBox(this)), m_header(new QLabel(this)), m_capNote(new QLabel(this)),
      m_plot(new LatencyPlot(this)), m_scrollBar(new QScrollBar(Qt::Horizontal, this)), m_refreshTimer(new QTimer(this))
{
    m_windowKind->addItem(QStringLiteral("requests"));
    m_windowKind->addItem(QStringLiteral("seconds"));
    auto* save = new QPushButton(QStringLiteral("Save as PNG..."), this);
    auto* controls = new QHBoxLayout;
    controls->addWidget(m_sourceBox, 1);
    controls->addWidget(new QLabel(QStringLiteral("Window: last"), this));
    controls->addWidget(m_windowSize);
    controls->addWidget(m_windowKind);
    // The figures wrap rather than set the pane's least width: the window must fit
    // a small screen beside the option pages.
    auto* figures = new QHBoxLayout;
    figures->addWidget(m_header, 1);
    figures->addWidget(save, 0, Qt::AlignTop);
    m_header->setWordWrap(true);
    m_capNote->setWordWrap(true);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = m_capNote->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_capNote->setFont(small);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(controls);
    layout->addLayout(figures);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_scrollBar);
    layout->addWidget(m_capNote);
    SetWindow(m_window);

    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &LatencyPane::Refresh);
    connect(m_sourceBox, &QComboBox::currentIndexChanged, this, [this] {
        Observe(false);
        m_plot->SetModel(CurrentSource());
        Observe(Watching());
        Refresh();
    });
    connect(m_windowSize, &QSpinBox::editingFinished, this, &LatencyPane::WindowEdited);
    connect(m_windowKind, &QComboBox::currentIndexChanged, this, &LatencyPane::WindowEdited);
    connect(save, &QPushButton::clicked, this, &LatencyPane::SaveClicked);
    connect(m_plot, &LatencyPlot::viewChanged, this, &LatencyPane::UpdateScrollBar);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (LatencyModel* model = CurrentSource(); model && !model->History().Empty())
            m_plot->ScrollTo(double(model->History().FirstTime()) + m_plot->SpanMs() + value * m_scrollUnitMs);
    });
    Refresh();
}

void LatencyPane::AddSource(LatencyModel* model)
{
    m_sources.append(model);
    model->SetWindow(m_window);
    m_sourceBox->addItem(model->Title());
}

void LatencyPane::RemoveSource(LatencyModel* model)
{
    const int index = int(m_sources.indexOf(model));
    if (index < 0)
        return;
    Observe(false);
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
    return index >= 0 && index < m_sources.size() ? m_sources[index].data() : nullptr;
}

void LatencyPane::SetWindow(const LatencyWindow& window)
{
    m_window = LatencyWindowSetting::Clamped(window);
    const QSignalBlocker blockKind(m_windowKind), blockSize(m_windowSize);
    const bool seconds = m_window.kind == LatencyWindow::Kind::Seconds;
    m_windowKind->setCurrentIndex(seconds ? 1 : 0);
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
    window.kind = m_windowKind->currentIndex() == 1 ? LatencyWindow::Kind::Seconds : LatencyWindow::Kind::Requests;
    window.size = m_windowSize->value();
    window = LatencyWindowSetting::Clamped(window);
    if (window == m_window)
        return;
    SetWindow(window);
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
    const LatencyModel* model = CurrentSource();
    if (!model)
        return QStringLiteral("No source");
    return FiguresText(WindowLabel(model->Window()), model->WindowFigures()) + u'\n'
           + FiguresText(QStringLiteral("Session"), model->SessionFigures());
}

void LatencyPane::Refresh()
{
    m_header->setText(HeaderText());
    const LatencyModel* model = CurrentSource();
    m_capNote->setText(model ? CapText(model->History().Cap()) : QString());
    UpdateScrollBar();
    m_plot->update();
}

void LatencyPane::UpdateScrollBar()
{
    const LatencyModel* model = CurrentSource();
    const QSignalBlocker block(m_scrollBar);
    if (!model || model->History().Empty() || m_plot->FitsAll()) {
        m_scrollBar->setRange(0, 0);
        return;
    }
    const LatencyHistory& h = model->History();
    const double room = std::max(0.0, double(h.LastTime() + 1 - h.FirstTime()) - m_plot->SpanMs());
    m_scrollUnitMs = std::max(1.0, room / 1e9);
    m_scrollBar->setRange(0, int(room / m_scrollUnitMs));
    m_scrollBar->setPageStep(std::max(1, int(m_plot->SpanMs() / m_scrollUnitMs)));
    const double end = m_plot->StartMs() + m_plot->SpanMs();
    m_scrollBar->setValue(int((end - m_plot->SpanMs() - double(h.FirstTime())) / m_scrollUnitMs));
}

void LatencyPane::Observe(bool on)
{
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
    } else {
        Observe(false);
        m_refreshTimer->stop();
    }
}

void LatencyPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_inSight)
        return;
    Observe(true);
    Refresh();
}

void LatencyPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Observe(false);
    m_refreshTimer->stop();
}

bool LatencyPane::SaveImage(const QString& path)
{
    return grab().save(path, "PNG");
}

void LatencyPane::SaveClicked()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Latency View"),
                                                      QStringLiteral("latency.png"),
                                                      QStringLiteral("PNG images (*.png)"));
    if (!path.isEmpty())
        SaveImage(path);
}
