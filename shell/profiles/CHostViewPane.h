#pragma once
// The Profile Manager docking pane: the profile command's own toolbar button
// (143) above the profile list. It keeps the profiles in the store as they change,
// copies a clicked profile into the Hosts toolbar's two boxes, and offers the one
// profile command that adds, updates or deletes a profile wherever the main
// window shows it (420, 11017, 143).
#include "shell/profiles/CProfileListModel.h"
#include "settings/ProfileMode.h"
#include "settings/ProfileStore.h"

#include <QWidget>

#include <optional>

class CMainFrame;
class CViewListCtrl;
class QAction;
class QToolBar;

class CHostViewPane : public QWidget
{
    Q_OBJECT
public:
    explicit CHostViewPane(CMainFrame& frame, QWidget* parent = nullptr);

    CProfileListModel& Model() const { return *m_model; }
    CViewListCtrl* List() const { return m_list; }
    QAction* PaneButton() const { return m_button; }

    // Adds the stored profiles in front of the rows (the last one stored on top),
    // then sorts when Autosort is on.
    void LoadProfiles();
    // What the profile command would do now with the two Hosts toolbar boxes.
    ProfileMode CurrentMode() const;
    void ApplyProfileCommand();
    // Copies the focused row into the profile-name box and the host box.
    void SelectProfile();
    void SortProfiles(int column, bool ascending);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool RenameProfile(int row, const QString& newName);
    // Runs once the edit that asked for it has ended and its editor is gone.
    void AfterEdit(std::function<void()> action);
    void ReloadProfiles();
    void SetCurrentRow(int row);
    void OnHeaderClicked(int column);
    void RefreshPaneButton();
    bool WarnBeforeDeleting() const;
    // A store that can be written and still refuses a profile: it is too long.
    bool RefusedAsTooLong(bool stored);
    void ShowTooLong();

    CMainFrame& m_frame;
    ProfileStore m_profiles;
    CProfileListModel* m_model;
    CViewListCtrl* m_list;
    QToolBar* m_toolBar;
    QAction* m_button = nullptr;
    std::optional<ProfileAction> m_buttonShows;
};
