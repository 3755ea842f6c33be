#pragma once
// The Results pane: the Results control under its own toolbar, with the editing
// commands, the context menu that also carries the main commands, and link clicks.
#include <QHash>
#include <QWidget>
#include <functional>

class CRichEditControl50W;
class QAction;
class QMenu;
class QToolBar;
class ResultsSink;

class CStatusViewPane : public QWidget {
    Q_OBJECT
public:
    enum Command {
        kCmdPrint = 57607,
        kCmdClearAll = 57633,
        kCmdCopy = 57634,
        kCmdCut = 57635,
        kCmdPaste = 57637,
        kCmdSelectAll = 57642,
        kCmdUndo = 57643,
    };

    explicit CStatusViewPane(QWidget* parent = nullptr);

    CRichEditControl50W* control() const { return m_control; }
    void setSink(ResultsSink* sink) { m_sink = sink; }
    // The main window's own command for an id (menu twins of the runs, logging,
    // options, profiles, ISPinger, help, exit), shown in the context menu.
    void setMainCommands(std::function<QAction*(int id)> provider) { m_mainCommands = std::move(provider); }

    QAction* editCommand(int id) const { return m_edit.value(id); }
    // Runs the update rules of the pane's own commands.
    void refreshCommands();
    // The context menu as it would open now.
    QMenu* buildContextMenu(QWidget* parent);

    void cut();
    void copy();
    void paste();
    void selectAll();
    void clearAllText();
    void undo();

signals:
    // A link was clicked, with its target; the pane has asked the desktop to open it.
    void linkOpened(const QString& target);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QAction* addEdit(int id, const QString& text, const QString& icon,
                     const QList<QKeySequence>& keys, void (CStatusViewPane::*slot)());
    void remeasure();

    CRichEditControl50W* m_control = nullptr;
    QToolBar* m_toolBar = nullptr;
    ResultsSink* m_sink = nullptr;
    QHash<int, QAction*> m_edit;
    std::function<QAction*(int id)> m_mainCommands;
};
