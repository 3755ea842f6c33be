/*
 * Holds the option panes as tabs of one docking window and remembers which tabs are wanted. A pane
 * id maps to a fixed slot, which indexes both the pane pointers and the wanted visibility; the tab
 * index is looked up afresh each time, because empty slots have no tab and shift the later ones.
 * RegisterPane wraps a pane in a scrolling page, after which ShowPane can act on it, while
 * RestoreTabState also works on slots still empty. Hiding the window records the sizes of the
 * docks beside it, and the next show puts them back.
 */
#include "shell/OptionsTabbedPane.h"

#include "resources/StringTable.h"

#include <QHideEvent>
#include <QMainWindow>
#include <QScrollArea>
#include <QShowEvent>
#include <QStringList>
#include <QStyle>
#include <QTabWidget>

namespace {

// A page scrolls down rather than setting the window's least height, but is never
// narrower than its pane: a sideways scroll bar would cut its boxes in half.
class OptionPage : public QScrollArea {
public:
    QSize minimumSizeHint() const override
    {
        QSize least = QScrollArea::minimumSizeHint();
        // Room for the vertical scroll bar is counted even while the bar is not shown, so its
        // appearance does not push the pane below its least width. A pane at least 300 wide,
        // without a frame and with a 16 pixel bar, asks for 316.
        if (widget())
            least.setWidth(widget()->minimumSizeHint().width() + 2 * frameWidth()
                           + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
        return least;
    }
};

} // namespace

QString COptionsTabbedPane::PaneCaption(int paneId)
{
    switch (paneId) {
    case 314: return LoadString(kStrPingOptionsPane);
    case 315: return LoadString(kStrSeqScanOptionsPane);
    case 316: return LoadString(kStrOtherOptionsPane);
    case 317: return LoadString(kStrListScanOptionsPane);
    case 318: return LoadString(kStrISPingerOptionsPane);
    case 319: return LoadString(kStrLogOptionsPane);
    default: return {};
    }
}

COptionsTabbedPane::COptionsTabbedPane(QWidget* parent)
    : QDockWidget(LoadString(kStrOptionsTabbedPane), parent), m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("OptionsTabbedPane"));
    m_tabs->setObjectName(QStringLiteral("OptionTabs"));
    m_tabs->setDocumentMode(true);
    setWidget(m_tabs);
}

// Gives -1 for an unknown id, so callers test the result before they index the arrays with it. Id
// 316 gives slot 2.
int COptionsTabbedPane::SlotOf(int paneId) const
{
    for (size_t i = 0; i < kPaneIds.size(); ++i)
        if (kPaneIds[i] == paneId)
            return int(i);
    return -1;
}

// Holds only once RegisterPane has called setWidget, which moves the pane into the viewport;
// before that the parents are other widgets or null.
QWidget* COptionsTabbedPane::PageOf(QWidget* pane)
{
    // The scroll area's viewport holds the pane.
    return pane && pane->parentWidget() ? pane->parentWidget()->parentWidget() : nullptr;
}

int COptionsTabbedPane::TabIndexOf(int paneId) const
{
    const int slot = SlotOf(paneId);
    return slot < 0 || !m_panes[size_t(slot)] ? -1 : m_tabs->indexOf(PageOf(m_panes[size_t(slot)]));
}

bool COptionsTabbedPane::RegisterPane(int paneId, QWidget* pane)
{
    const int slot = SlotOf(paneId);
    if (slot < 0 || !pane || m_panes[size_t(slot)])
        return false;
    // Tabs keep slot order whatever the order of registration.
    int index = 0;
    // Counts the occupied slots in front. With only 314 registered, 316 goes to index 1; 315
    // coming later also gets index 1 and pushes 316 to 2.
    for (int s = 0; s < slot; ++s)
        if (m_panes[size_t(s)])
            ++index;
    m_panes[size_t(slot)] = pane;
    // A page taller than the window scrolls instead of setting the window's least
    // size: the window fits a laptop screen.
    auto* page = new OptionPage;
    page->setObjectName(pane->objectName() + QStringLiteral("Page"));
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    // The scroll area becomes the pane's parent and owner; m_panes only points to it.
    page->setWidget(pane);
    m_tabs->insertTab(index, page, PaneCaption(paneId));
    // The wanted state may have been restored before this pane existed, so it is applied as soon
    // as the tab does.
    m_tabs->setTabVisible(index, m_tabShown[size_t(slot)]);
    return true;
}

QWidget* COptionsTabbedPane::Pane(int paneId) const
{
    const int slot = SlotOf(paneId);
    return slot < 0 ? nullptr : m_panes[size_t(slot)];
}

bool COptionsTabbedPane::AnyRegistered() const
{
    for (QWidget* pane : m_panes)
        if (pane)
            return true;
    return false;
}

bool COptionsTabbedPane::IsPaneVisible(int paneId) const
{
    const int index = TabIndexOf(paneId);
    // isHidden() asks whether the dock itself was hidden, so the answer does not depend on the
    // main window being on screen yet.
    return index >= 0 && !isHidden() && m_tabs->isTabVisible(index);
}

bool COptionsTabbedPane::AnyPaneVisible() const
{
    for (int id : kPaneIds)
        if (IsPaneVisible(id))
            return true;
    return false;
}

void COptionsTabbedPane::ShowPane(int paneId, bool show, bool activate)
{
    const int slot = SlotOf(paneId);
    const int index = TabIndexOf(paneId);
    // A slot without a pane is left as it is, its wanted visibility included.
    if (index < 0)
        return;
    m_tabShown[size_t(slot)] = show;
    m_tabs->setTabVisible(index, show);
    if (show) {
        if (isHidden())
            setVisible(true);
        if (activate) {
            // The tab is shown before it is made current, and the focus goes to the pane last,
            // when its page is in front.
            m_tabs->setCurrentIndex(index);
            raise();
            m_panes[size_t(slot)]->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    bool anyShown = false;
    for (int i = 0; i < m_tabs->count(); ++i)
        anyShown = anyShown || m_tabs->isTabVisible(i);
    if (!anyShown)
        setVisible(false);
}

// Gives text such as "314:1,315:0,316:1,317:1,318:1,319:1;314". The part after the semicolon is 0
// when no registered pane is in front.
QString COptionsTabbedPane::SaveTabState() const
{
    QStringList parts;
    for (size_t i = 0; i < kPaneIds.size(); ++i)
        parts.append(QStringLiteral("%1:%2").arg(kPaneIds[i]).arg(m_tabShown[i] ? 1 : 0));
    int current = 0;
    for (size_t i = 0; i < kPaneIds.size(); ++i)
        if (m_panes[i] && m_tabs->currentWidget() == PageOf(m_panes[i]))
            current = kPaneIds[i];
    return parts.join(',') + ';' + QString::number(current);
}

void COptionsTabbedPane::RestoreTabState(const QString& state)
{
    const QStringList halves = state.split(';');
    // Damaged text does no harm to the rest: an unknown or unreadable id finds no slot and its
    // part is skipped, and a missing half reads as empty. A flag other than "0" counts as shown.
    for (const QString& part : halves.value(0).split(',', Qt::SkipEmptyParts)) {
        const QStringList pair = part.split(':');
        const int slot = SlotOf(pair.value(0).toInt());
        if (slot < 0 || pair.size() != 2)
            continue;
        m_tabShown[size_t(slot)] = pair[1] != QLatin1String("0");
        if (const int index = TabIndexOf(kPaneIds[size_t(slot)]); index >= 0)
            m_tabs->setTabVisible(index, m_tabShown[size_t(slot)]);
    }
    // Comes after the visibilities, since hiding the tab in front makes the tab widget choose
    // another one. An id of 0 finds no tab and leaves the choice alone.
    if (const int index = TabIndexOf(halves.value(1).toInt()); index >= 0)
        m_tabs->setCurrentIndex(index);
}

namespace {

// Docks at the left and right share the window's width, those at the top and bottom its height;
// true means that width is the size to keep.
bool Horizontal(Qt::DockWidgetArea area)
{
    return area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
}

} // namespace

// The docking windows beside this one share the main window's width (or height)
// with it. Their sizes when this one leaves are the layout to come back to: shown
// again, the main window would otherwise split the room anew and squeeze it.
QList<COptionsTabbedPane::DockSize> COptionsTabbedPane::DockedRow()
{
    QList<DockSize> row;
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    if (!window || isFloating())
        return row;
    const bool horizontal = Horizontal(window->dockWidgetArea(this));
    // With this dock 300 wide at the left and another 250 wide at the right, the row holds both
    // widths, while a dock at the bottom is passed over.
    for (QDockWidget* dock : window->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
        const Qt::DockWidgetArea area = window->dockWidgetArea(dock);
        // This one is already marked hidden when it is told so.
        if (dock->isFloating() || (dock->isHidden() && dock != this) || area == Qt::NoDockWidgetArea ||
            Horizontal(area) != horizontal)
            continue;
        row.append({dock, horizontal ? dock->width() : dock->height()});
    }
    return row;
}

void COptionsTabbedPane::hideEvent(QHideEvent* event)
{
    // Spontaneous events come from the window system, as when the window is minimised, and do not
    // take the dock out of the layout, so the earlier record stays.
    if (!event->spontaneous())
        m_rowWhenHidden = DockedRow();
    QDockWidget::hideEvent(event);
}

void COptionsTabbedPane::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    if (event->spontaneous() || isFloating() || !window || m_rowWhenHidden.isEmpty())
        return;
    QList<QDockWidget*> docks;
    QList<int> sizes;
    for (const DockSize& d : std::as_const(m_rowWhenHidden)) {
        // Since the record was made a dock may have been deleted, which turns its QPointer null,
        // or hidden or floated; such docks have no place in the row now.
        if (d.dock && !d.dock->isHidden() && !d.dock->isFloating()) {
            docks.append(d.dock);
            sizes.append(d.size);
        }
    }
    // One record serves one show, so old sizes do not override a layout the user makes later.
    m_rowWhenHidden.clear();
    if (docks.contains(this))
        window->resizeDocks(docks, sizes, Horizontal(window->dockWidgetArea(this)) ? Qt::Horizontal : Qt::Vertical);
}
