#pragma once
// The Results pane: the Results control under its own toolbar, with the editing
// commands (which it handles while it has the focus) and link clicks. Its context
// menu is the main window's docking-pane menu.
#include "shell/CommandTable.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class CRichEditControl50W;
class CResultsPrinter;
class QAction;
class QToolBar;
class ResultsSink;

class CStatusViewPane : public QWidget, public CCommandTarget {
    Q_OBJECT
public:
    explicit CStatusViewPane(QWidget* parent = nullptr);
    ~CStatusViewPane() override;

    CRichEditControl50W* control() const { return m_control; }
    CResultsPrinter& printer() const { return *m_printer; }
    void setSink(ResultsSink* sink) { m_sink = sink; }
    // The window's "Save Results As...": the button runs save while canSave says yes.
    void setSaveResults(std::function<void()> save, std::function<bool()> canSave);
    QAction* toolbarCommand(int id) const { return m_toolbarActions.value(id); }
    // Runs the update rules of the toolbar's commands.
    void refreshCommands();

    bool HasCommand(int id) const override;
    void UpdateCommand(CCmdUI& ui) override;
    void ExecuteCommand(int id) override;

signals:
    // A right click or the menu key: the window shows its docking-pane menu here.
    void contextMenuRequested(const QPoint& globalPos);
    // A link was clicked; the pane has asked the desktop to open its target.
    void linkOpened(const QString& target);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Remeasure();

    CRichEditControl50W* m_control = nullptr;
    QToolBar* m_toolBar = nullptr;
    ResultsSink* m_sink = nullptr;
    std::function<void()> m_save;
    std::function<bool()> m_canSave;
    std::unique_ptr<CResultsPrinter> m_printer;
    QHash<int, QAction*> m_toolbarActions;
};
