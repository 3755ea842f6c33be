#include "shell/FriendlyStatusbar.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

CStatusPane::CStatusPane(int id, int width, bool stretch, QWidget* parent, const QStringList& fitTexts)
    : QLabel(parent), m_id(id), m_leastWidth(width), m_stretch(stretch), m_fitTexts(fitTexts)
{
    setObjectName(QStringLiteral("pane%1").arg(id));
    setTextFormat(Qt::PlainText);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setContentsMargins(2, 0, 2, 0);
    FixSize();
}

// A pane whose size is fixed in both directions changes its text without asking the
// status bar, and with it the whole main window, to lay out again; during a run the
// texts change with every packet. So the width is settled once per font: the given
// width, which is that of an 8-point system font (5 pixels per average character)
// and grows in proportion with a larger font, or the longest text, if wider.
void CStatusPane::FixSize()
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    int width = m_leastWidth;
    if (const int average = metrics.averageCharWidth(); average > 5)
        width = width * average / 5;
    // What a label adds around its text; a framed label without an indent of its
    // own indents by the width of an "x".
    const int indentWidth = indent() >= 0 ? indent() : frameWidth() > 0 ? metrics.horizontalAdvance(u'x') : 0;
    const int chrome = margins.left() + margins.right() + 2 * frameWidth() + 2 * margin() + indentWidth;
    for (const QString& text : m_fitTexts)
        width = std::max(width, metrics.horizontalAdvance(text) + chrome);
    // A stretching pane takes the room the others leave; on a narrow screen it gives
    // way rather than push the window wider than the screen.
    if (m_stretch)
        setMinimumWidth(std::min(width, metrics.horizontalAdvance(QStringLiteral("Status: Ready")) + chrome));
    else
        setFixedWidth(width);
    setFixedHeight(metrics.height() + margins.top() + margins.bottom());
}

void CStatusPane::SetTextColor(const QColor& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    ApplyColors();
}

void CStatusPane::SetBackgroundColor(const QColor& color)
{
    if (color == m_background)
        return;
    m_background = color;
    ApplyColors();
}

void CStatusPane::ApplyColors()
{
    QPalette pal = parentWidget() ? parentWidget()->palette() : QPalette();
    if (m_textColor.isValid())
        pal.setColor(QPalette::WindowText, m_textColor);
    if (m_background.isValid())
        pal.setColor(QPalette::Window, m_background);
    setAutoFillBackground(m_background.isValid());
    setPalette(pal);
}

void CStatusPane::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new application look brings a new theme palette; keep our colours on it.
    if (event->type() == QEvent::StyleChange)
        ApplyColors();
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        FixSize();
}

void CStatusPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(m_id);
    QLabel::mouseDoubleClickEvent(event);
}

CMFCFriendlyStatusbar::CMFCFriendlyStatusbar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(true);
}

void CMFCFriendlyStatusbar::SetIndicators(const QList<PaneDef>& panes)
{
    qDeleteAll(m_panes);
    m_panes.clear();
    for (const PaneDef& indicator : panes) {
        auto* pane = new CStatusPane(indicator.id, indicator.width, indicator.stretch, this,
                                     indicator.fitTexts);
        connect(pane, &CStatusPane::doubleClicked, this, [this](int id) {
            if (m_doubleClicks)
                emit paneDoubleClicked(id);
        });
        // Permanent: a passing status tip must not hide the panes.
        addPermanentWidget(pane, indicator.stretch ? 1 : 0);
        m_panes.append(pane);
    }
}

CStatusPane* CMFCFriendlyStatusbar::Pane(int id) const
{
    for (CStatusPane* pane : m_panes)
        if (pane->id() == id)
            return pane;
    return nullptr;
}

QList<int> CMFCFriendlyStatusbar::PaneIds() const
{
    QList<int> ids;
    for (CStatusPane* pane : m_panes)
        ids.append(pane->id());
    return ids;
}

void CMFCFriendlyStatusbar::SetPaneText(int id, const QString& text)
{
    if (CStatusPane* pane = Pane(id); pane && pane->text() != text)
        pane->setText(text);
}

QString CMFCFriendlyStatusbar::PaneText(int id) const
{
    CStatusPane* pane = Pane(id);
    return pane ? pane->text() : QString();
}

void CMFCFriendlyStatusbar::SetPaneTextColor(int id, const QColor& color)
{
    if (CStatusPane* pane = Pane(id))
        pane->SetTextColor(color);
}

void CMFCFriendlyStatusbar::SetPaneBackgroundColor(int id, const QColor& color)
{
    if (CStatusPane* pane = Pane(id))
        pane->SetBackgroundColor(color);
}

void CMFCFriendlyStatusbar::SetTipText(int id, const QString& tip)
{
    if (CStatusPane* pane = Pane(id); pane && pane->toolTip() != tip)
        pane->setToolTip(tip);
}
