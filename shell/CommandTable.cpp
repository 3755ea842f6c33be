/*
 * Routes commands by id and keeps the menu and toolbar actions that offer them up to date. State
 * and Execute first look for a CCommandTarget among the focus widget and its parents, and fall
 * back on the handler and rule in m_commands when none claims the id. Apply writes a state to an
 * action. Nothing here watches for changes, so UpdateAll or UpdateElements has to be called before
 * the actions show a new state.
 */
#include "shell/CommandTable.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace {
const char* const kElementId = "korvexCommandId";
const char* const kElementKind = "korvexElementKind";
} // namespace

CCommandTable::CCommandTable(QObject* parent) : QObject(parent) {}

void CCommandTable::SetHandler(int id, CommandHandler handler, UpdateRule rule)
{
    // Creates the entry if need be and keeps its elements. Leaving out the rule removes an earlier
    // one.
    Command& command = m_commands[id];
    command.handler = std::move(handler);
    command.rule = std::move(rule);
}

void CCommandTable::SetUpdateRule(int id, UpdateRule rule)
{
    // May come before the handler, but State does not run the rule until there is one.
    m_commands[id].rule = std::move(rule);
}

bool CCommandTable::HasHandler(int id) const
{
    auto it = m_commands.find(id);
    return it != m_commands.end() && bool(it->handler);
}

QAction* CCommandTable::CreateElement(int id, const QString& caption, ElementKind kind,
                                      QObject* parent)
{
    auto* action = new QAction(caption, parent);
    // The toolbar shows iconText, which would otherwise lose the captions' blanks.
    action->setIconText(caption);
    action->setProperty(kElementId, id);
    action->setProperty(kElementKind, int(kind));
    // Triggering passes no origin, so the focus widget of that moment decides who gets the
    // command.
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    // The parent owns the action; the table holds a QPointer that turns null when the action is
    // deleted, hence the null checks in the loops.
    m_commands[id].elements.append(action);
    CCmdUI ui = State(id);
    Apply(action, ui);
    return action;
}

QList<QAction*> CCommandTable::Elements(int id) const
{
    QList<QAction*> result;
    auto it = m_commands.find(id);
    if (it == m_commands.end())
        return result;
    for (const QPointer<QAction>& action : it->elements)
        if (action)
            result.append(action);
    return result;
}

CCommandTarget* CCommandTable::TargetFor(int id, QWidget* origin) const
{
    // The nearest widget that claims the id wins. Without origin or focus widget the loop does not
    // run and the table answers.
    for (QWidget* w = origin ? origin : QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* target = dynamic_cast<CCommandTarget*>(w); target && target->HasCommand(id))
            return target;
    }
    return nullptr;
}

CCmdUI CCommandTable::State(int id, QWidget* origin) const
{
    CCmdUI ui;
    ui.id = id;
    if (CCommandTarget* target = TargetFor(id, origin)) {
        // The state starts as enabled, so a target that does not override UpdateCommand offers its
        // commands at all times. The table's rule is not consulted.
        target->UpdateCommand(ui);
        return ui;
    }
    auto it = m_commands.find(id);
    ui.enabled = it != m_commands.end() && bool(it->handler);
    if (ui.enabled && it->rule)
        it->rule(ui);
    return ui;
}

bool CCommandTable::Execute(int id, QWidget* origin)
{
    if (CCommandTarget* target = TargetFor(id, origin)) {
        CCmdUI ui;
        ui.id = id;
        target->UpdateCommand(ui);
        if (!ui.enabled)
            return false;
        target->ExecuteCommand(id);
        emit commandExecuted(id);
        return true;
    }
    if (!State(id, origin).enabled)
        return false;
    // Copy: the handler may replace itself (or the table may grow) while it runs.
    CommandHandler handler = m_commands.value(id).handler;
    // Not empty here: without a target, State reports enabled only for an id that has a handler.
    handler();
    emit commandExecuted(id);
    return true;
}

void CCommandTable::Apply(QAction* action, const CCmdUI& ui) const
{
    action->setEnabled(ui.enabled);
    if (ui.text && action->text() != *ui.text) {
        action->setText(*ui.text);
        if (action->property(kElementKind).toInt() == ToolbarButton)
            action->setIconText(*ui.text);
    }
    // No value leaves the check mark alone. setChecked emits toggled but not triggered, so an
    // update does not issue the command.
    if (ui.checked) {
        action->setCheckable(true);
        action->setChecked(*ui.checked);
    }
}

void CCommandTable::UpdateAll(QWidget* origin)
{
    for (auto it = m_commands.begin(); it != m_commands.end(); ++it) {
        if (it->elements.isEmpty())
            continue;
        // One state serves all elements of the command. A rule must not add commands to the table,
        // as that could invalidate the iterator.
        const CCmdUI ui = State(it.key(), origin);
        for (const QPointer<QAction>& action : it->elements)
            if (action)
                Apply(action, ui);
    }
}

void CCommandTable::UpdateElements(const QList<QAction*>& actions, QWidget* origin)
{
    for (QAction* action : actions) {
        const QVariant id = action->property(kElementId);
        if (id.isValid())
            Apply(action, State(id.toInt(), origin));
    }
}

QList<int> CCommandTable::Ids() const
{
    // QHash returns its keys in no fixed order.
    QList<int> ids = m_commands.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}
