#pragma once
// Every command of the main window in one place: its handler, its update rule and
// the elements (menu items, toolbar buttons) that offer it. A command without a
// handler is disabled wherever it is offered.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QWidget;

// What an update rule decides for one command.
struct CCmdUI {
    int id = 0;
    bool enabled = true;
    std::optional<QString> text;
    std::optional<bool> checked;
};

using CommandHandler = std::function<void()>;
using UpdateRule = std::function<void(CCmdUI&)>;

// A widget that handles some commands itself while it (or a child) has the focus,
// before the main window does: the Results pane's editing commands, for example.
class CCommandTarget {
public:
    virtual ~CCommandTarget() = default;
    virtual bool HasCommand(int id) const = 0;
    virtual void UpdateCommand(CCmdUI& ui) { (void)ui; }
    virtual void ExecuteCommand(int id) = 0;
};

class CCommandTable : public QObject {
    Q_OBJECT
public:
    enum ElementKind { MenuItem, ToolbarButton };

    explicit CCommandTable(QObject* parent = nullptr);

    // Gives a command its handler and (optionally) its update rule; replaces earlier ones.
    void SetHandler(int id, CommandHandler handler, UpdateRule rule = {});
    void SetUpdateRule(int id, UpdateRule rule);
    bool HasHandler(int id) const;

    // A new element for the command; its triggers issue the command.
    QAction* CreateElement(int id, const QString& caption, ElementKind kind, QObject* parent);
    QList<QAction*> Elements(int id) const;

    // The state the command has now, as seen from the focus widget (or from origin).
    CCmdUI State(int id, QWidget* origin = nullptr) const;
    // Issues the command when its state is enabled; false when it was ignored.
    bool Execute(int id, QWidget* origin = nullptr);

    // Runs every update rule and applies the results to the elements.
    void UpdateAll(QWidget* origin = nullptr);
    void UpdateElements(const QList<QAction*>& actions, QWidget* origin = nullptr);

    // Ids of every command that has a handler or an element, in ascending order.
    QList<int> Ids() const;

signals:
    void commandExecuted(int id);

private:
    struct Command {
        CommandHandler handler;
        UpdateRule rule;
        QList<QPointer<QAction>> elements;
    };
    CCommandTarget* TargetFor(int id, QWidget* origin) const;
    void Apply(QAction* action, const CCmdUI& ui) const;

    QHash<int, Command> m_commands;
};
