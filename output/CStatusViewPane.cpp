/*
 * Builds the pane around the text control and turns user actions into calls on it. The editing
 * commands are QActions kept by id in m_edit, shared by the toolbar, the shortcuts and the context
 * menu, so refreshCommands() sets their state in one place. Edits that cut, clear or undo text
 * also go through remeasure(), which lets the sink, if one is set, update its size. Commands of
 * the main window come from a provider that is asked each time a context menu is built.
 */
#include "output/CStatusViewPane.h"

#include "output/ResultsSink.h"
#include "platform/CRichEditControl50W.h"
#include "platform/Shell.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

CStatusViewPane::CStatusViewPane(QWidget* parent) : QWidget(parent)
{
    setObjectName("CStatusViewPane");
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName("ResultsToolBar169");
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    m_control = new CRichEditControl50W(this);
    m_control->setObjectName("4");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_control, 1);

    addEdit(kCmdCut, tr("Cut"), "edit-cut", {QKeySequence(Qt::CTRL | Qt::Key_X)}, &CStatusViewPane::cut);
    addEdit(kCmdCopy, tr("Copy"), "edit-copy",
            {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)},
            &CStatusViewPane::copy);
    addEdit(kCmdSelectAll, tr("Select All"), "edit-select-all", {QKeySequence(Qt::CTRL | Qt::Key_A)},
            &CStatusViewPane::selectAll);
    addEdit(kCmdClearAll, tr("Clear All Text"), "edit-clear", {QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
            &CStatusViewPane::clearAllText);
    addEdit(kCmdUndo, tr("Undo"), "edit-undo",
            {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)},
            &CStatusViewPane::undo);
    // Without a slot the action does nothing when triggered; refreshCommands() keeps it disabled.
    addEdit(kCmdPrint, tr("Print"), "document-print", {}, nullptr);
    addEdit(kCmdPaste, tr("Paste"), "edit-paste",
            {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
            &CStatusViewPane::paste);
    // Paste gets no button here and no item in the context menu; it is reached by its shortcuts.
    for (int id : {kCmdCut, kCmdCopy, kCmdSelectAll, kCmdClearAll, kCmdUndo, kCmdPrint})
        m_toolBar->addAction(m_edit.value(id));

    connect(m_control, &CRichEditControl50W::selectionChanged, this, &CStatusViewPane::refreshCommands);
    // An empty target is dropped before the desktop is asked, so linkOpened() is not sent for it
    // either.
    connect(m_control, &CRichEditControl50W::linkActivated, this, [this](const QString& target) {
        if (target.isEmpty())
            return;
        ShellOpen(target);
        emit linkOpened(target);
    });
    setFocusProxy(m_control);
    // Must come after the addEdit() calls: refreshCommands() uses the actions in m_edit without
    // testing for null.
    refreshCommands();
}

QAction* CStatusViewPane::addEdit(int id, const QString& text, const QString& icon,
                                  const QList<QKeySequence>& keys, void (CStatusViewPane::*slot)())
{
    auto* action = new QAction(QIcon::fromTheme(icon), text, this);
    action->setObjectName(QString::number(id));
    action->setData(id);
    action->setShortcuts(keys);
    // The keys work while the pane or a child of it has the focus, so the same keys stay free for
    // other parts of the window. For this the action must also be added to the pane itself, not
    // just to the toolbar.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    m_edit.insert(id, action);
    return action;
}

// A disabled action ignores its shortcuts as well as its button, so these rules decide what the
// keys do too. Cut and copy need a selection, select and clear need text.
void CStatusViewPane::refreshCommands()
{
    const bool selection = m_control->HasSelection();
    const bool text = m_control->GetTextLength() > 0;
    m_edit[kCmdCut]->setEnabled(selection);
    m_edit[kCmdCopy]->setEnabled(selection);
    m_edit[kCmdPaste]->setEnabled(true);
    m_edit[kCmdSelectAll]->setEnabled(text);
    m_edit[kCmdClearAll]->setEnabled(text);
    m_edit[kCmdUndo]->setEnabled(m_control->CanUndo());
    m_edit[kCmdPrint]->setEnabled(false);   // printing comes with its own feature
}

void CStatusViewPane::remeasure()
{
    // The sink is optional: without one, just the command states are brought up to date.
    if (m_sink)
        m_sink->UpdateResultsSize();
    refreshCommands();
}

void CStatusViewPane::cut()
{
    // The method is public and can be called without the action, so it tests for itself and does
    // not rely on the disabled state. The same holds for the tests in the other editing methods.
    if (!m_control->HasSelection())
        return;
    m_control->Cut();
    remeasure();
}

void CStatusViewPane::copy()
{
    if (m_control->HasSelection())
        m_control->Copy();
}

void CStatusViewPane::paste()
{
    m_control->Paste();
    refreshCommands();
}

void CStatusViewPane::selectAll()
{
    if (m_control->GetTextLength() > 0)
        m_control->SelectAll();
    refreshCommands();
}

void CStatusViewPane::clearAllText()
{
    if (m_control->GetTextLength() == 0)
        return;
    // Clear() deletes the selection, so everything has to be selected first. Unlike a cut, this
    // leaves the clipboard alone.
    m_control->SelectAll();
    m_control->Clear();
    remeasure();
}

void CStatusViewPane::undo()
{
    if (!m_control->CanUndo())
        return;
    m_control->Undo();
    // Puts the caret at the start with nothing selected, whatever the undo had selected. It comes
    // before remeasure(), so that cut and copy are then set for the empty selection.
    m_control->SetSel(0, 0);
    remeasure();
}

QMenu* CStatusViewPane::buildContextMenu(QWidget* parent)
{
    // Text may have changed without a change of selection, so the states are worked out again
    // before the items below copy them.
    refreshCommands();
    auto* menu = new QMenu(parent);
    menu->setObjectName("32802");
    // Makes a separate item, because the caption with its access key differs from the action's own
    // text. Choosing it triggers the shared action. The enabled state is copied once, so a menu
    // shows the state at the time it was built and should not be kept for later use.
    const auto own = [&](int id, const char* caption) {
        QAction* edit = m_edit.value(id);
        QAction* item = menu->addAction(tr(caption));
        item->setData(id);
        item->setEnabled(edit->isEnabled());
        connect(item, &QAction::triggered, edit, &QAction::trigger);
    };
    const auto main = [&](int id, const char* caption) {
        // Both a missing provider and a null answer for the id lead to the disabled item below, so
        // the menu keeps the same entries in the same order.
        QAction* command = m_mainCommands ? m_mainCommands(id) : nullptr;
        if (command) {
            // The main window's action itself goes into the menu, so its text, state and handler
            // stay in step. The menu does not take ownership, and deleting the menu leaves the
            // action alive.
            menu->addAction(command);
        } else {
            QAction* item = menu->addAction(tr(caption));
            item->setData(id);
            item->setEnabled(false);   // no handler: nothing to run
        }
    };
    own(kCmdClearAll, "Clea&r All Text");
    menu->addSeparator();
    own(kCmdCopy, "Cop&y");
    own(kCmdCut, "&Cut");
    own(kCmdSelectAll, "&Select All");
    menu->addSeparator();
    own(kCmdUndo, "&Undo");
    menu->addSeparator();
    main(11000, "&Ping");
    main(11001, "&Lookup");
    main(11002, "&Trace");
    menu->addSeparator();
    main(11003, "SeqScan");
    main(11004, "ListScan");
    menu->addSeparator();
    main(11011, "Start Logg&ing");
    main(11012, "Show Lo&g");
    main(11013, "Cle&ar Log");
    menu->addSeparator();
    main(11016, "S&how All Options");
    menu->addSeparator();
    main(11017, "Add Pro&file");
    menu->addSeparator();
    main(11023, "Start ISPi&nger");
    menu->addSeparator();
    main(57667, "Help T&opics");
    menu->addSeparator();
    main(57665, "&Exit");
    return menu;
}

void CStatusViewPane::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu(this);
    // popup() returns while the menu is still open, so the menu cannot be a local object or be
    // deleted here. It deletes itself on closing; otherwise each right click would leave one more
    // child on the pane.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CStatusViewPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // The line runs one pixel outside the control, in the room left by the layout's margins and
    // spacing of 1. drawRect() with a one-pixel pen covers one pixel more than the width: a
    // control at x = 1, 100 wide, fills columns 1 to 100, and the frame from x = 0 with width 101
    // draws at columns 0 and 101.
    const QRect frame = m_control->geometry().adjusted(-1, -1, 0, 0);
    painter.drawRect(frame);
}

void CStatusViewPane::focusInEvent(QFocusEvent*)
{
    // Passes on focus that reaches the pane itself, so that typing goes to the text.
    m_control->setFocus();
}
