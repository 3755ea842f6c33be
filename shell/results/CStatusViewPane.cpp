/*
 * Puts the Results control under a toolbar and routes the editing commands to it. Each toolbar
 * button runs ExecuteCommand, which asks UpdateCommand whether the command is allowed now, acts on
 * the control, the sink, the printer or the save callback, and then refreshes the buttons. The
 * control's signals also drive that refresh, and they carry user edits to the sink and clicked
 * links to the desktop. The sink and the save callbacks are optional and are supplied after
 * construction.
 */
#include "shell/results/CStatusViewPane.h"

#include "shell/results/ResultsPrinter.h"
#include "output/ResultsSink.h"
#include "shell/results/CRichEditControl50W.h"
#include "platform/Shell.h"
#include "probes/CommandIds.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QIcon>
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
    // Takes the control by reference, so the control has to be created first.
    m_printer = std::make_unique<CResultsPrinter>(*m_control);

    auto* layout = new QVBoxLayout(this);
    // The margins and the spacing leave a one-unit gap around the control, where paintEvent draws
    // the frame.
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_control, 1);

    const struct { int id; const char* text; const char* icon; } buttons[] = {
        {ID_EDIT_CUT, "Cut", "edit-cut"},
        {ID_EDIT_COPY, "Copy", "edit-copy"},
        {ID_EDIT_SELECT_ALL, "Select All", "edit-select-all"},
        {ID_EDIT_CLEAR_ALL, "Clear All Text", "edit-clear"},
        {ID_EDIT_UNDO, "Undo", "edit-undo"},
        {ID_FILE_PRINT, "Print", "document-print"},
        {ID_SAVE_RESULTS_AS, "Save Results As...", "document-save-as"},
    };
    for (const auto& b : buttons) {
        QAction* action = m_toolBar->addAction(QIcon::fromTheme(b.icon), tr(b.text));
        action->setObjectName(QString::number(b.id));
        // Copied because the lambda runs long after the loop, when `b` and the local table no
        // longer exist.
        const int id = b.id;
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        m_toolbarActions.insert(id, action);
    }

    connect(m_control, &CRichEditControl50W::selectionChanged, this, &CStatusViewPane::refreshCommands);
    connect(m_control, &CRichEditControl50W::textChanged, this, &CStatusViewPane::refreshCommands);
    // Passes on the place and size of the user's edits, so the sink hears of text that changed
    // without it. With no sink set, the edit stays in the control alone.
    connect(m_control, &CRichEditControl50W::textEdited, this, [this](qint64 from, qint64 removed, qint64 added) {
        if (m_sink)
            m_sink->TextEdited(from, removed, added);
    });
    connect(m_control, &CRichEditControl50W::linkActivated, this, [this](const QString& target) {
        if (target.isEmpty())
            return;
        ShellOpen(target);
        emit linkOpened(target);
    });
    setFocusProxy(m_control);
    // Gives the buttons their first state: the control is still empty, and saving stays off until
    // setSaveResults supplies its test.
    refreshCommands();
}

// Defined here because the header only forward-declares CResultsPrinter, and unique_ptr needs the
// full type to delete it. The printer goes before the control, since members are destroyed before
// QWidget deletes its children.
CStatusViewPane::~CStatusViewPane() = default;

bool CStatusViewPane::HasCommand(int id) const
{
    switch (id) {
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_EDIT_SELECT_ALL:
    case ID_EDIT_CLEAR_ALL:
    case ID_EDIT_UNDO:
    case ID_FILE_PRINT: return true;
    // Saving is the window's command: the pane's button only hands it on, so the
    // table must not hand it back here.
    default: return false;
    }
}

void CStatusViewPane::UpdateCommand(CCmdUI& ui)
{
    const bool selection = m_control->HasSelection();
    const bool text = m_control->GetTextLength() > 0;
    switch (ui.id) {
    case ID_EDIT_CUT:
    case ID_EDIT_COPY: ui.enabled = selection; break;
    case ID_EDIT_PASTE: ui.enabled = true; break;
    case ID_EDIT_SELECT_ALL:
    case ID_EDIT_CLEAR_ALL:
    case ID_FILE_PRINT: ui.enabled = text; break;
    case ID_EDIT_UNDO: ui.enabled = m_control->CanUndo(); break;
    // The first test guards against calling an empty std::function, which would throw.
    case ID_SAVE_RESULTS_AS: ui.enabled = m_canSave && m_canSave(); break;
    default: break;
    }
}

void CStatusViewPane::setSaveResults(std::function<void()> save, std::function<bool()> canSave)
{
    m_save = std::move(save);
    m_canSave = std::move(canSave);
    refreshCommands();
}

// Works from the map of buttons, so Paste, which has no button, is not covered. Nothing here
// watches the answer of canSave: a change in it shows only at the next refresh.
void CStatusViewPane::refreshCommands()
{
    for (auto it = m_toolbarActions.cbegin(); it != m_toolbarActions.cend(); ++it) {
        CCmdUI ui;
        ui.id = it.key();
        UpdateCommand(ui);
        it.value()->setEnabled(ui.enabled);
    }
}

void CStatusViewPane::ExecuteCommand(int id)
{
    // Checked again at the moment of the call, since a command can also arrive by a route other
    // than an enabled button.
    CCmdUI ui;
    ui.id = id;
    UpdateCommand(ui);
    if (!ui.enabled)
        return;
    switch (id) {
    case ID_EDIT_CUT:
        m_control->Cut();
        Remeasure();
        break;
    case ID_EDIT_COPY: m_control->Copy(); break;
    case ID_EDIT_PASTE: m_control->Paste(); break;
    case ID_EDIT_SELECT_ALL: m_control->SelectAll(); break;
    case ID_EDIT_CLEAR_ALL:
        // With a sink, clearing is left wholly to it; the steps below serve a pane without one.
        if (m_sink) {
            m_sink->ClearAllText();
            break;
        }
        // Clear deletes only the selection, so everything has to be selected first.
        m_control->SelectAll();
        m_control->Clear();
        Remeasure();
        break;
    case ID_EDIT_UNDO:
        m_control->Undo();
        m_control->SetSel(0, 0);
        Remeasure();
        break;
    case ID_FILE_PRINT: m_printer->PrintResults(this); break;
    case ID_SAVE_RESULTS_AS: m_save(); break;
    default: break;
    }
    // Needed even though the control signals its changes, because printing and saving may end
    // without any such signal.
    refreshCommands();
}

void CStatusViewPane::Remeasure()
{
    if (m_sink)
        m_sink->UpdateResultsSize();
}

void CStatusViewPane::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuRequested(event->globalPos());
}

void CStatusViewPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // drawRect covers one pixel more than the rectangle's width and height, so only the top left
    // corner is moved. A control over x 1 to 200 gets its frame lines at x 0 and 201.
    painter.drawRect(m_control->geometry().adjusted(-1, -1, 0, 0));
}
