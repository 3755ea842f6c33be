#pragma once
// The docking window that holds the six option panes as tabs. The panes are built
// elsewhere and registered into their slots; a slot without a pane has no tab.
#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <array>

class QTabWidget;

class COptionsTabbedPane : public QDockWidget {
    Q_OBJECT
public:
    // Pane ids in slot order.
    static constexpr std::array<int, 6> kPaneIds = {314, 315, 316, 317, 318, 319};
    static QString PaneCaption(int paneId);

    explicit COptionsTabbedPane(QWidget* parent = nullptr);

    // Puts a pane into its slot; false for an unknown id or an occupied slot.
    bool RegisterPane(int paneId, QWidget* pane);
    QWidget* Pane(int paneId) const;
    bool IsRegistered(int paneId) const { return Pane(paneId) != nullptr; }
    bool AnyRegistered() const;

    // A pane is visible while its tab is shown and the docking window is open.
    bool IsPaneVisible(int paneId) const;
    bool AnyPaneVisible() const;
    // Shows or hides one pane's tab; showing opens the docking window, and
    // activate brings the tab to the front. Hiding the last tab closes the window.
    void ShowPane(int paneId, bool show, bool activate);

    // Which tabs are shown and which one is in front, for the stored layout:
    // "<id>:<0|1>,..." followed by ";<current id>".
    QString SaveTabState() const;
    void RestoreTabState(const QString& state);

    QTabWidget* Tabs() const { return m_tabs; }

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct DockSize {
        QPointer<QDockWidget> dock;
        int size;
    };
    QList<DockSize> DockedRow();
    int SlotOf(int paneId) const;
    // The tab page (a scroll area) that shows a pane.
    static QWidget* PageOf(QWidget* pane);
    int TabIndexOf(int paneId) const;

    QTabWidget* m_tabs;
    std::array<QWidget*, 6> m_panes {};
    // Wanted tab visibility per slot, kept also for slots still empty.
    std::array<bool, 6> m_tabShown {true, true, true, true, true, true};
    // The sizes of the docked row when this window was last hidden.
    QList<DockSize> m_rowWhenHidden;
};
