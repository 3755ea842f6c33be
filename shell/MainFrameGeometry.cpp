// The main window's geometry between window states and at small sizes: the docks'
// sizes that each state showed, and toolbar rows that fit the window.
#include "shell/MainFrame.h"

#include "shell/KvoMFCToolBar.h"
#include "shell/OptionsTabbedPane.h"

#include <QDockWidget>
#include <QWindowStateChangeEvent>

namespace {

bool Maximised(Qt::WindowStates state)
{
    return state & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

} // namespace

CMainFrame::DockSizes CMainFrame::CurrentDockSizes() const
{
    DockSizes sizes;
    if (m_optionsPane && m_resultsDock && !m_optionsPane->isFloating() && !m_resultsDock->isFloating()
        && m_optionsPane->isVisible() && m_resultsDock->isVisible()) {
        sizes.optionsWidth = m_optionsPane->width();
        sizes.resultsWidth = m_resultsDock->width();
    }
    if (m_profileDock && m_optionsPane && !m_profileDock->isFloating() && !m_optionsPane->isFloating()
        && m_profileDock->isVisible() && m_optionsPane->isVisible()) {
        sizes.profileHeight = m_profileDock->height();
        sizes.optionsHeight = m_optionsPane->height();
    }
    return sizes;
}

void CMainFrame::ApplyDockSizes(const DockSizes& sizes)
{
    // Both neighbours of a separator are given their sizes: one alone is not moved.
    if (sizes.optionsWidth > 0 && CurrentDockSizes().optionsWidth > 0
        && dockWidgetArea(m_optionsPane) != dockWidgetArea(m_resultsDock))
        resizeDocks({m_optionsPane, m_resultsDock}, {sizes.optionsWidth, sizes.resultsWidth}, Qt::Horizontal);
    if (sizes.profileHeight > 0 && CurrentDockSizes().profileHeight > 0
        && dockWidgetArea(m_profileDock) == dockWidgetArea(m_optionsPane))
        resizeDocks({m_profileDock, m_optionsPane}, {sizes.profileHeight, sizes.optionsHeight}, Qt::Vertical);
}

void CMainFrame::RememberSettledGeometry()
{
    if (isMinimized() || !isVisible())
        return;
    m_settledSize = size();
    m_settledDockSizes = CurrentDockSizes();
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isVisible())
        return;
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const bool was = Maximised(old);
    const bool is = Maximised(windowState());
    if (was == is || (old & Qt::WindowMinimized) || isMinimized() || !m_settledSize.isValid())
        return;
    // An arrangement under way (the first start, back from the tray) decides alone.
    if (m_arrangeWhenSized && !m_arrangingStateChange)
        return;
    if (!m_arrangingStateChange) {
        // A window manager may resize the window before it tells of the new state:
        // then what the old state showed is what it showed when it last settled.
        m_stateDockSizes[was] = size() == m_settledSize ? CurrentDockSizes() : m_settledDockSizes;
    }
    const std::optional<DockSizes> wanted = m_stateDockSizes[is];
    const DockSizes settled = m_stateDockSizes[was].value_or(m_settledDockSizes);
    const QSize from = m_settledSize;
    m_arrangingStateChange = true;
    m_arrangeWhenSized = [this, wanted, settled, from] {
        if (wanted) {
            ApplyDockSizes(*wanted);
            return;
        }
        // A state shown for the first time keeps the docks' shares of the window.
        const auto scale = [](int size, int to, int from) { return size * to / std::max(1, from); };
        DockSizes scaled;
        scaled.optionsWidth = scale(settled.optionsWidth, width(), from.width());
        scaled.resultsWidth = scale(settled.resultsWidth, width(), from.width());
        scaled.profileHeight = scale(settled.profileHeight, height(), from.height());
        scaled.optionsHeight = scale(settled.optionsHeight, height(), from.height());
        ApplyDockSizes(scaled);
    };
    m_arrangeSettled.start();
}

void CMainFrame::FitToolbarRows()
{
    if (!m_scanBar || !m_logBar)
        return;
    const bool together = toolBarArea(m_scanBar) == Qt::TopToolBarArea && toolBarArea(m_logBar) == Qt::TopToolBarArea
                          && !m_scanBar->isFloating() && !m_logBar->isFloating() && !m_scanBar->isHidden()
                          && !m_logBar->isHidden();
    if (m_logBarWrapped && (!together || !toolBarBreak(m_logBar))) {
        // Moved by the user: the row is theirs.
        m_logBarWrapped = false;
        return;
    }
    const int needed = m_scanBar->sizeHint().width() + m_logBar->sizeHint().width();
    if (m_logBarWrapped) {
        if (width() >= needed) {
            removeToolBarBreak(m_logBar);
            m_logBarWrapped = false;
        }
        return;
    }
    // Only the row the two share by default.
    if (together && !toolBarBreak(m_logBar) && m_logBar->y() == m_scanBar->y() && m_logBar->x() > m_scanBar->x()
        && width() < needed) {
        insertToolBarBreak(m_logBar);
        m_logBarWrapped = true;
    }
}
