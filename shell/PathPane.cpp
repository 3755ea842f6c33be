/*
 * Shows a route hop by hop, as a table of figures with a timeline beside each hop, inside a pane
 * with option fields, a headline and a list of route changes. The pane passes its model to the
 * table and answers model changes through a single-shot timer, so a burst of changes leads to one
 * redraw. Painting pulls the figures of the exposed hops from the model and keeps each hop's
 * timeline columns, so that mostly the newest ones are worked out again. A selected hop travels
 * back from the table to the pane, which emits it with that hop's latency data.
 */
#include "shell/PathPane.h"

#include "probes/LatencyColumns.h"

#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The strip lies at the foot of a timeline row and shows partial loss below the latency bars.
constexpr int kLossStripHeight = 3;
// Number of red shades that grade partial loss in the strip.
constexpr int kStrengths = 8;
constexpr int kMinTimelineWidth = 120;

const QColor kBackground(255, 255, 255);
const QColor kStripe(246, 247, 250);
const QColor kHeaderBackground(226, 226, 226);
const QColor kSelected(212, 226, 246);
const QColor kBar(70, 120, 200);
const QColor kText(30, 30, 30);
const QColor kDim(140, 140, 140);

// These values index kTitles, kWidths and the texts of a row, so a new column needs its entry at
// the same place in each table. kColumns stays last because it serves as the count.
enum Column { Hop, Host, Loss, Sent, Recv, Last, Avg, Best, Worst, StDev, P50, P95, Jitter, Note, kColumns };

const std::array<const char*, kColumns> kTitles = {"Hop", "Host", "Loss%", "Sent", "Recv", "Last", "Avg",
                                                   "Best", "Worst", "StDev", "p50", "p95", "Jitter", "Note"};
// In units of the font's average character width.
const std::array<int, kColumns> kWidths = {5, 32, 8, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 17};

// Microseconds in, milliseconds with one decimal out: 12345 becomes "12.3".
QString Ms(double us)
{
    return QString::number(us / 1000.0, 'f', 1);
}

// A hop can have several hosts, and then each carries its share, as in 75% and 25%; a single host
// is shown without one. The shares are rounded one by one, so they need not add up to 100.
QString HostCell(const PathHopFigures& f)
{
    if (f.hosts.empty())
        return QStringLiteral("???");
    QStringList parts;
    for (const HopHost& h : f.hosts) {
        QString text = h.name.isEmpty() ? h.address.ToString() : h.name + QStringLiteral(" (") + h.address.ToString() + u')';
        if (f.hosts.size() > 1)
            text += u' ' + QString::number(f.SharePercent(h), 'f', 0) + u'%';
        parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

const QColor PathTable::LostColor(220, 30, 30);
const QColor PathTable::LimitingColor(200, 130, 0);

PathTable::PathTable(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background of an opaque widget, so Paint has to cover the whole
    // exposed area itself, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PathTable::SetModel(PathModel* model)
{
    m_model = model;
    m_selected = 0;
    // The stored columns are found by hop number alone and would otherwise be taken for those of
    // the new model. A selection of 0 means none.
    m_timelines.clear();
    UpdateSize();
    update();
}

void PathTable::SetScope(PathModel::Scope scope)
{
    m_scope = scope;
    update();
}

int PathTable::RowHeight() const
{
    return fontMetrics().height() + 4;
}

// Hops count from 1, and 0 stands for the header, the space below the last row or no model. With a
// header of 20 pixels and rows of 18, y = 45 gives 25 / 18 + 1 = 2.
int PathTable::HopAt(int y) const
{
    if (!m_model || y < HeaderHeight())
        return 0;
    const int hop = (y - HeaderHeight()) / RowHeight() + 1;
    return hop <= m_model->HopCount() ? hop : 0;
}

// Ignores numbers outside the route, so callers can pass the 0 of HopAt or a step past the end.
// Selecting the same hop again sends no signal.
void PathTable::SelectHop(int hop)
{
    if (!m_model || hop < 1 || hop > m_model->HopCount() || hop == m_selected)
        return;
    m_selected = hop;
    update();
    emit hopSelected(hop);
}

// Has to add up the same widths as the column edges in Paint, or the timelines would overlap the
// notes. The widths make 140 units, so a character width of 7 gives 980 + 4 = 984.
int PathTable::TimelineLeft() const
{
    int x = 0;
    const int unit = fontMetrics().averageCharWidth();
    for (int w : kWidths)
        x += w * unit;
    return x + 4;
}

QSize PathTable::sizeHint() const
{
    const int rows = m_model ? m_model->HopCount() : 0;
    return QSize(TimelineLeft() + kMinTimelineWidth, HeaderHeight() + std::max(rows, 1) * RowHeight());
}

// Keeps one row even without hops, for the "No rounds yet" line. The minimum size is what makes
// the surrounding scroll area scroll once the route is longer than the view.
void PathTable::UpdateSize()
{
    const int rows = m_model ? m_model->HopCount() : 0;
    const int height = HeaderHeight() + std::max(rows, 1) * RowHeight();
    setMinimumSize(TimelineLeft() + kMinTimelineWidth, height);
    if (this->height() != height)
        resize(width(), height);
}

void PathTable::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    Paint(painter, event->rect());
}

// Draws header, then the rows that the exposed rectangle touches, then their timelines. Rows
// outside it cost neither figures nor text.
void PathTable::Paint(QPainter& painter, const QRect& exposed)
{
    painter.fillRect(exposed, kBackground);
    const int unit = fontMetrics().averageCharWidth();
    const int rowHeight = RowHeight();
    // Left edge of each column, with one entry more for the right end of the last.
    std::array<int, kColumns + 1> x{};
    for (int c = 0; c < kColumns; ++c)
        x[size_t(c + 1)] = x[size_t(c)] + kWidths[size_t(c)] * unit;
    auto cell = [&](int c, int top) { return QRect(x[size_t(c)] + 3, top, kWidths[size_t(c)] * unit - 6, rowHeight); };
    auto align = [](int c) { return (c == Host || c == Note ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter; };

    painter.fillRect(QRect(0, 0, width(), HeaderHeight()), kHeaderBackground);
    painter.setPen(kText);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    for (int c = 0; c < kColumns; ++c)
        painter.drawText(cell(c, 0), align(c) | Qt::TextDontClip, QString::fromLatin1(kTitles[size_t(c)]));
    painter.drawText(QRect(TimelineLeft(), 0, width() - TimelineLeft(), HeaderHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_model && m_model->Rounds()
                         ? QStringLiteral("Timeline  %1 - %2")
                               .arg(QDateTime::fromMSecsSinceEpoch(m_model->FirstRoundMs()).toString(QStringLiteral("HH:mm:ss")),
                                    QDateTime::fromMSecsSinceEpoch(m_model->LastRoundMs()).toString(QStringLiteral("HH:mm:ss")))
                         : QStringLiteral("Timeline"));
    painter.setFont(font());
    if (!m_model || m_model->HopCount() == 0) {
        painter.setPen(kDim);
        painter.drawText(QRect(0, HeaderHeight(), width(), rowHeight), Qt::AlignCenter, QStringLiteral("No rounds yet"));
        return;
    }

    // Turns the exposed pixels into hop numbers. With a header of 20 and rows of 18, the pixels 60
    // to 95 give hops 3 to 5. The limits handle an exposed header above and empty space below the
    // last row.
    const int firstHop = std::max(1, (exposed.top() - HeaderHeight()) / rowHeight + 1);
    const int lastHop = std::min(m_model->HopCount(), (exposed.bottom() - HeaderHeight()) / rowHeight + 1);
    // Only empty space below the rows is exposed. Leaving here also keeps PaintTimelines from
    // being asked for an image without height.
    if (firstHop > lastHop)
        return;
    // Fetched once before the loop, as it covers the whole route; the entry of a hop is at hop -
    // 1.
    const std::vector<bool> limiting = m_model->AnswerLimiting(m_scope);
    for (int hop = firstHop; hop <= lastHop; ++hop) {
        const int top = HeaderHeight() + (hop - 1) * rowHeight;
        // The stripe or selection colour ends where the timeline begins; PaintTimelines covers the
        // rest with its own background.
        const QRect row(0, top, TimelineLeft(), rowHeight);
        painter.fillRect(row, hop == m_selected ? kSelected : hop % 2 ? kBackground : kStripe);
        const PathHopFigures f = m_model->Figures(hop, m_scope);
        const LatencyFigures& l = f.latency;
        QStringList texts(kColumns);
        texts[Hop] = QString::number(hop);
        texts[Host] = HostCell(f);
        texts[Loss] = QString::number(f.LossPercent(), 'f', 1);
        texts[Sent] = QString::number(l.Completed());
        texts[Recv] = QString::number(l.answered);
        // Without an answer the latency cells stay empty instead of showing zeros, and jitter
        // stays empty until there is a pair of answers to compare.
        if (l.answered) {
            texts[Last] = Ms(l.lastUs);
            texts[Avg] = Ms(l.meanUs);
            texts[Best] = Ms(l.minUs);
            texts[Worst] = Ms(l.maxUs);
            texts[StDev] = Ms(l.stdDevUs);
            texts[P50] = Ms(l.p50Us);
            texts[P95] = Ms(l.p95Us);
            if (l.jitterPairs)
                texts[Jitter] = Ms(l.jitterUs);
        }
        const bool limits = limiting[size_t(hop - 1)];
        QStringList notes;
        if (!m_model->Hop(hop).Mark().isEmpty())
            notes << m_model->Hop(hop).Mark();
        if (limits)
            notes << QStringLiteral("limits answers");
        texts[Note] = notes.join(u' ');
        for (int c = 0; c < kColumns; ++c) {
            if (texts[c].isEmpty())
                continue;
            QColor color = kText;
            // Loss at a hop that limits its answers gets its own colour, to keep it apart from
            // other loss. The note below follows the same choice, so a mark on such a hop takes
            // that colour too.
            if (c == Loss && l.lost)
                color = limits ? LimitingColor : LostColor;
            if (c == Note)
                color = limits ? LimitingColor : LostColor;
            painter.setPen(color);
            const QRect r = cell(c, top);
            // Host and note are cut with an ellipsis to fit their cells; figures are drawn whole,
            // since a shortened number would mislead.
            const QStaticText& text =
                Text(c == Host || c == Note ? fontMetrics().elidedText(texts[c], Qt::ElideRight, r.width()) : texts[c]);
            // QRect::right() is the last pixel inside the rectangle, hence the + 1 to reach its
            // true edge.
            const double x = align(c) & Qt::AlignRight ? r.right() + 1 - text.size().width() : r.left();
            painter.drawStaticText(QPointF(x, r.top() + (r.height() - text.size().height()) / 2), text);
        }
    }
    PaintTimelines(painter, firstHop, lastHop);
}

// Writes pixels straight into one image for the exposed rows and draws it in a single call, rather
// than one painter call for each column of each hop.
void PathTable::PaintTimelines(QPainter& painter, int firstHop, int lastHop)
{
    const int left = TimelineLeft();
    const int columns = width() - left - 4;
    if (columns <= 0)
        return;
    const int rowHeight = RowHeight();
    const QSize size(columns, (lastHop - firstHop + 1) * rowHeight);
    // The image is kept between paints and made anew only when the exposed rows or the width
    // change.
    if (m_timelineImage.size() != size)
        m_timelineImage = QImage(size, QImage::Format_RGB32);
    m_timelineImage.fill(kBackground);
    QRgb* const bits = reinterpret_cast<QRgb*>(m_timelineImage.bits());
    // bytesPerLine() counts bytes, while the pointer steps in whole pixels.
    const qsizetype stride = m_timelineImage.bytesPerLine() / qsizetype(sizeof(QRgb));
    // Fills a vertical line with both ends included, in either order. It checks no bounds: x must
    // be below columns, and both y values must lie in the image.
    auto run = [&](int x, int y1, int y2, QRgb color) {
        if (y1 > y2)
            std::swap(y1, y2);
        for (QRgb* p = bits + y1 * stride + x; y1 <= y2; ++y1, p += stride)
            *p = color;
    };
    std::array<QRgb, kStrengths> shades;
    for (int s = 0; s < kStrengths; ++s) {
        // Mixes the loss colour into the background. The weight runs from 84 / 255, about a third,
        // for the faintest shade to 255 / 255 for the strongest, so even slight loss can be seen.
        const double a = (60 + (255 - 60) * (s + 1) / kStrengths) / 255.0;
        shades[size_t(s)] = qRgb(int(LostColor.red() * a + kBackground.red() * (1 - a)),
                                 int(LostColor.green() * a + kBackground.green() * (1 - a)),
                                 int(LostColor.blue() * a + kBackground.blue() * (1 - a)));
    }
    // The whole run across, one interval more so that the newest round has a column.
    const qint64 start = m_model->FirstRoundMs();
    // The step is the same for each hop, so the timelines line up and a moment has the same x in
    // each row.
    const qint64 columnMs =
        ColumnMs(m_model->LastRoundMs() - start + m_model->Parameters().options.intervalMs, columns);
    for (int hop = firstHop; hop <= lastHop; ++hop) {
        // With rows of 18 pixels, top is 1, bottom 16 and valueBottom 13: bars use 1 to 13, the
        // loss strip 14 to 16, and pixels 0 and 17 stay blank.
        const int top = (hop - firstHop) * rowHeight + 1;
        const int bottom = top + rowHeight - 3;  // a pixel between rows
        const int valueBottom = bottom - kLossStripHeight;
        const std::vector<LatencyColumn>& cols = Columns(hop, start, columnMs, columns);
        // Each hop has its own scale, a tenth above its VisibleP99 figure, so a rare spike is cut
        // off instead of flattening the rest. The floor of 100 microseconds avoids dividing by
        // zero.
        const double topUs = std::max(100.0, VisibleP99(cols) * 1.1);
        // Larger times lie higher. With topUs at 22000, top 1 and valueBottom 13, a time of 11000
        // gives y = 7, and 50000 is held at the top, y = 1.
        auto yOf = [&](double us) {
            return valueBottom - int(std::lround(std::min(us, topUs) / topUs * (valueBottom - top)));
        };
        for (int c = 0; c < columns; ++c) {
            const LatencyColumn& column = cols[size_t(c)];
            if (!column.hasData)
                continue;
            // A column with nothing but loss is red over the full height of its row and has no bar
            // to draw.
            if (column.AllLost()) {
                run(c, top, bottom, LostColor.rgb());
                continue;
            }
            if (column.lost) {
                // Rounds up so that the smallest loss still gets the first shade: a fraction of
                // 0.01 gives strength 1, and 0.5 gives 4.
                const int strength = std::clamp(int(std::ceil(column.LostFraction() * kStrengths)), 1, kStrengths);
                run(c, valueBottom + 1, bottom, shades[size_t(strength - 1)]);
            }
            // The bar spans the fastest to the slowest answer of the column; when both fall on the
            // same pixel it is still one pixel high.
            if (column.answered)
                run(c, yOf(column.minUs), yOf(column.maxUs), kBar.rgb());
        }
    }
    painter.drawImage(QPoint(left, HeaderHeight() + (firstHop - 1) * rowHeight), m_timelineImage);
}

// Picks the first round step that is long enough and a whole number of milliseconds. A span of
// 100000 over 600 columns needs 166.7 and gets 200. That step holds until the span passes 120000,
// so the stored columns stay usable as the run grows. A need of 1.1 skips 1.2 and 1.5, which are
// not whole, and gets 2.
qint64 PathTable::ColumnMs(qint64 spanMs, int columns)
{
    // Steps of at most a third: the run fills at least three quarters of the width.
    static constexpr int kMantissas[] = {10, 12, 15, 20, 25, 30, 40, 50, 60, 80};
    const double needed = double(std::max<qint64>(spanMs, 1)) / std::max(columns, 1);
    for (qint64 power = 1;; power *= 10)
        for (int m : kMantissas)
            if (double(m * power) / 10 >= needed && m * power % 10 == 0)
                return m * power / 10;
}

// Returns the hop's timeline and works out only what may have changed since the last paint. The
// result refers to stored data, so use it before the next call, which may move or rewrite it.
const std::vector<LatencyColumn>& PathTable::Columns(int hop, qint64 startMs, qint64 columnMs, int columns)
{
    if (m_timelines.size() < size_t(m_model->HopCount()))
        m_timelines.resize(size_t(m_model->HopCount()));
    Timeline& t = m_timelines[size_t(hop - 1)];
    const LatencyHistory& history = m_model->Hop(hop).Latency().History();
    int from = 0;
    // The stored columns count only if the grid is the same, the history still begins at the same
    // sample and has not become shorter, and a sample was drawn before. Otherwise from stays 0 and
    // everything is rebuilt.
    if (t.startMs == startMs && t.columnMs == columnMs && int(t.columns.size()) == columns
        && t.firstIndex == history.FirstIndex() && t.endIndex <= history.EndIndex() && t.endIndex > t.firstIndex) {
        // The newest sample drawn before may be held on into the new one's columns.
        from = int(std::clamp<qint64>((history.TimeAt(t.endIndex - 1) - startMs) / columnMs, 0, columns));
    }
    // Here from above 0 also tells that the check above passed. While the newest sample still lies
    // in column 0 the timeline is simply rebuilt.
    if (t.endIndex == history.EndIndex() && from > 0)
        return t.columns;
    // With a step of 200 and the last drawn sample 50000 after the start, from is 250; of 600
    // columns only the last 350 are aggregated.
    const std::vector<LatencyColumn> fresh =
        AggregateColumns(history, double(startMs + from * columnMs), double(columnMs), columns - from);
    t.columns.resize(size_t(columns));
    std::copy(fresh.begin(), fresh.end(), t.columns.begin() + from);
    t.startMs = startMs;
    t.columnMs = columnMs;
    // Both indices are stored with the columns, as the next call compares them with the history to
    // see what was dropped or added.
    t.firstIndex = history.FirstIndex();
    t.endIndex = history.EndIndex();
    return t.columns;
}

// Keeps laid-out texts, since the same figures and names are drawn again and again. The limit is
// applied before the lookup, so the text returned survives this call, but a later call may clear
// it.
const QStaticText& PathTable::Text(const QString& text)
{
    if (m_texts.size() > 8192)
        m_texts.clear();
    auto [it, added] = m_texts.try_emplace(text, text);
    if (added) {
        // Without this, text that looks like markup would be taken for rich text.
        it->second.setTextFormat(Qt::PlainText);
        it->second.prepare(QTransform(), font());
    }
    return it->second;
}

void PathTable::changeEvent(QEvent* event)
{
    // The stored texts were laid out with the old font, and their sizes would no longer fit.
    if (event->type() == QEvent::FontChange)
        m_texts.clear();
    QWidget::changeEvent(event);
}

void PathTable::mousePressEvent(QMouseEvent* event)
{
    SelectHop(HopAt(int(event->position().y())));
}

void PathTable::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // With nothing selected, both Up and Down select hop 1. Up at the first hop and Down at the
    // last change nothing, as SelectHop turns them away.
    case Qt::Key_Up: SelectHop(std::max(1, m_selected - 1)); break;
    case Qt::Key_Down: SelectHop(m_selected + 1); break;
    default: QWidget::keyPressEvent(event);
    }
}

QString RouteChangeText(const RouteChange& change)
{
    return QStringLiteral("%1  hop %2: %3 to %4")
        .arg(QDateTime::fromMSecsSinceEpoch(change.timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(change.hop)
        .arg(change.from.ToString(), change.to.ToString());
}

// The table is made without a parent because setWidget gives it to the scroll area further down.
PathPane::PathPane(QWidget* parent)
    : QWidget(parent), m_interval(new QDoubleSpinBox(this)), m_mostHops(new QSpinBox(this)),
      m_silentHops(new QSpinBox(this)), m_flow(new QComboBox(this)), m_scope(new QComboBox(this)),
      m_header(new QLabel(this)), m_table(new PathTable), m_scroll(new QScrollArea(this)),
      m_changes(new QListWidget(this)), m_refreshTimer(new QTimer(this))
{
    m_interval->setObjectName(QStringLiteral("pathInterval"));
    // The field shows seconds while the options hold milliseconds; SetOptions and Options convert
    // between them.
    m_interval->setRange(kPathMinIntervalMs / 1000.0, kPathMaxIntervalMs / 1000.0);
    m_interval->setDecimals(2);
    m_interval->setSingleStep(0.1);
    m_interval->setSuffix(QStringLiteral(" s"));
    m_mostHops->setObjectName(QStringLiteral("pathMostHops"));
    m_mostHops->setRange(1, kPathMaxHops);
    m_silentHops->setObjectName(QStringLiteral("pathSilentHops"));
    m_silentHops->setRange(1, kPathMaxHops);
    m_flow->setObjectName(QStringLiteral("pathFlow"));
    // Each entry carries its enum value as data, and reading and setting go by that data, so the
    // entries can be reordered freely.
    m_flow->addItem(QStringLiteral("Constant"), int(PathFlow::Constant));
    m_flow->addItem(QStringLiteral("Classic"), int(PathFlow::Classic));
    m_flow->setToolTip(QStringLiteral("Constant: every request of a round takes the same path through routers "
                                      "that balance load. Classic: each request may take its own."));
    m_scope->setObjectName(QStringLiteral("pathScope"));
    m_scope->addItem(QStringLiteral("Whole run"), int(PathModel::Scope::Run));
    m_scope->addItem(QStringLiteral("Latency window"), int(PathModel::Scope::Window));
    m_header->setObjectName(QStringLiteral("pathHeader"));
    m_table->setObjectName(QStringLiteral("pathTable"));
    m_changes->setObjectName(QStringLiteral("pathRouteChanges"));
    m_changes->setMaximumHeight(90);

    auto* options = new QHBoxLayout;
    auto add = [&](const QString& label, QWidget* field) {
        auto* l = new QLabel(label, this);
        l->setBuddy(field);
        options->addWidget(l);
        options->addWidget(field);
    };
    add(QStringLiteral("&Interval:"), m_interval);
    add(QStringLiteral("&Most hops:"), m_mostHops);
    add(QStringLiteral("S&ilent hops:"), m_silentHops);
    add(QStringLiteral("&Flow:"), m_flow);
    options->addStretch(1);
    add(QStringLiteral("&Show:"), m_scope);

    m_scroll->setWidget(m_table);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(options);
    layout->addWidget(m_header);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(new QLabel(QStringLiteral("Route changes:"), this));
    layout->addWidget(m_changes);

    // Runs before the connections are made, so filling in the defaults does not look like an edit.
    SetOptions(PathOptions());
    connect(m_interval, &QDoubleSpinBox::valueChanged, this, &PathPane::OptionsEdited);
    connect(m_mostHops, &QSpinBox::valueChanged, this, &PathPane::OptionsEdited);
    connect(m_silentHops, &QSpinBox::valueChanged, this, &PathPane::OptionsEdited);
    connect(m_flow, &QComboBox::currentIndexChanged, this, &PathPane::OptionsEdited);
    // The scope changes only what the table shows, so it bypasses OptionsEdited and is no part of
    // PathOptions.
    connect(m_scope, &QComboBox::currentIndexChanged, this,
            [this] { m_table->SetScope(PathModel::Scope(m_scope->currentData().toInt())); });
    // Adds the latency data to the table's bare hop number, so listeners need not know the model.
    connect(m_table, &PathTable::hopSelected, this, [this](int hop) {
        if (m_model)
            emit hopSelected(&m_model->Hop(hop).Latency(), hop);
    });
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &PathPane::Refresh);
    Refresh();
}

// The old model is disconnected first, or its later signals would still add lines to the list.
// Route changes the new model already holds are then replayed, so a model set in mid-run shows its
// history. Null leaves an empty pane.
void PathPane::SetModel(PathModel* model)
{
    disconnect(m_changedConnection);
    disconnect(m_routeConnection);
    m_model = model;
    m_table->SetModel(model);
    m_changes->clear();
    if (model) {
        m_changedConnection = connect(model, &PathModel::changed, this, &PathPane::ModelChanged);
        m_routeConnection = connect(model, &PathModel::routeChanged, this, &PathPane::AddRouteChange);
        for (const RouteChange& change : model->RouteChanges())
            AddRouteChange(change);
    }
    Refresh();
}

void PathPane::ModelChanged()
{
    // A running timer is not started again, so steady changes cannot keep putting the redraw off.
    // Changes that come while the pane is out of sight are not noted, as showEvent and SetInSight
    // refresh in full.
    if (isVisible() && m_inSight && !m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void PathPane::SetInSight(bool inSight)
{
    m_inSight = inSight;
    if (inSight)
        Refresh();
}

void PathPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Refresh();
}

// Covers a redraw still waiting on the timer, so that one is cancelled. The size is set before the
// repaint because new hops may have added rows.
void PathPane::Refresh()
{
    m_refreshTimer->stop();
    m_header->setText(HeaderText());
    m_table->UpdateSize();
    m_table->update();
}

void PathPane::AddRouteChange(const RouteChange& change)
{
    m_changes->addItem(RouteChangeText(change));
    // The oldest change is at row 0. takeItem hands the item over to the caller, so it has to be
    // deleted here.
    while (m_changes->count() > int(PathModel::kKeptRouteChanges))
        delete m_changes->takeItem(0);
    m_changes->scrollToBottom();
}

// Builds a line such as "Path to host [address]: 20 rounds, the target answers at hop 9, 2 late".
// The address is left out when the target was given as that address, and before the first round
// nothing is said about the target being silent.
QString PathPane::HeaderText() const
{
    if (!m_model)
        return QStringLiteral("No path run yet");
    const PathParameters& p = m_model->Parameters();
    QString text = QStringLiteral("Path to %1").arg(p.target);
    if (p.address.ToString() != p.target)
        text += QStringLiteral(" [%1]").arg(p.address.ToString());
    text += QStringLiteral(": %1 rounds").arg(m_model->Rounds());
    if (m_model->TargetHop())
        text += QStringLiteral(", the target answers at hop %1").arg(m_model->TargetHop());
    else if (m_model->Rounds())
        text += QStringLiteral(", the target did not answer");
    if (m_model->LastEnd() == PathRoundResult::End::Unreachable)
        text += QStringLiteral(", unreachable at hop %1 %2").arg(m_model->LastEndHop()).arg(m_model->LastMark());
    if (m_model->Late())
        text += QStringLiteral(", %1 late").arg(m_model->Late());
    return text;
}

// Reads the lines back from the list, oldest first, so it gives no more than the list still keeps.
QStringList PathPane::RouteChangeLines() const
{
    QStringList lines;
    for (int i = 0; i < m_changes->count(); ++i)
        lines << m_changes->item(i)->text();
    return lines;
}

int PathPane::SelectedHop() const
{
    return m_table->SelectedHop();
}

// Setting the fields one after another fires their change signals; the flag holds these back, as
// each would send a mix of old and new options.
void PathPane::SetOptions(const PathOptions& options)
{
    const PathOptions o = PathSetting::Clamped(options);
    m_settingOptions = true;
    m_interval->setValue(o.intervalMs / 1000.0);
    m_mostHops->setValue(o.mostHops);
    m_silentHops->setValue(o.silentHops);
    m_flow->setCurrentIndex(m_flow->findData(int(o.flow)));
    m_settingOptions = false;
}

PathOptions PathPane::Options() const
{
    PathOptions o;
    // Rounding matters because a decimal such as 0.29 may be held slightly below its value, and
    // cutting it off would lose a millisecond. The field has two decimals, so 1234 ms shown in it
    // comes back as 1230.
    o.intervalMs = int(std::lround(m_interval->value() * 1000));
    o.mostHops = m_mostHops->value();
    o.silentHops = m_silentHops->value();
    o.flow = PathFlow(m_flow->currentData().toInt());
    return PathSetting::Clamped(o);
}

// Sends the whole set of options for an edit of one field.
void PathPane::OptionsEdited()
{
    if (!m_settingOptions)
        emit optionsChanged(Options());
}
