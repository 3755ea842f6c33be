/*
 * Builds the profile pane and keeps the list rows, the stored profiles and the two Hosts toolbar
 * boxes in step. The profile command compares the boxes with the rows to choose between adding,
 * updating and deleting, and then changes both the store and the model. A click goes the other
 * way, from the row into the boxes. Renames come from the model through a handler and reach the
 * store before the row shows them. Startup loading, reloading after an import and saving the
 * column widths run as steps that the constructor registers with the frame.
 */
#include "shell/profiles/CHostViewPane.h"

#include "shell/profiles/CViewListCtrl.h"
#include "settings/SettingsStore.h"
#include "shell/CommandIds.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/HtmlDialogs.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The pane button's pictures: a green plus, a blue turn, a red cross.
QIcon ModeIcon(ProfileAction action)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap holds undefined pixels, so what the strokes leave uncovered has to be cleared
    // first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (action) {
    case ProfileAction::Add:
        painter.setPen(QPen(QColor(0, 150, 0), 3));
        painter.drawLine(8, 2, 8, 14);
        painter.drawLine(2, 8, 14, 8);
        break;
    case ProfileAction::Update:
        painter.setPen(QPen(QColor(0, 90, 200), 2));
        // Arc angles count in sixteenths of a degree: the turn starts at 30 degrees and runs 280
        // counter-clockwise to 310. The arrowhead sits at the upper end of the gap of 80 degrees.
        painter.drawArc(QRect(3, 3, 10, 10), 30 * 16, 280 * 16);
        painter.setBrush(QColor(0, 90, 200));
        painter.drawPolygon(QPolygon({QPoint(10, 1), QPoint(15, 4), QPoint(10, 7)}));
        break;
    case ProfileAction::Delete:
        painter.setPen(QPen(QColor(210, 0, 0), 3));
        painter.drawLine(3, 3, 13, 13);
        painter.drawLine(13, 3, 3, 13);
        break;
    }
    return QIcon(pixmap);
}

} // namespace

// The frame's profile-name box must exist before the pane is built, because RefreshPaneButton
// reads it at once through CurrentMode; the host edit may still be missing.
CHostViewPane::CHostViewPane(CMainFrame& frame, QWidget* parent)
    : QWidget(parent),
      m_frame(frame),
      m_profiles(frame.Store()),
      m_model(new CProfileListModel(this)),
      m_list(new CViewListCtrl(this)),
      m_toolBar(new QToolBar(this))
{
    setObjectName(QStringLiteral("ProfileManager"));
    m_toolBar->setObjectName(QStringLiteral("ProfileManagerToolbar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setIconSize(QSize(16, 16));
    // The model goes in before the widths are set: until then the header has no sections to
    // resize.
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->header()->resizeSection(0, m_profiles.ColumnWidth(0));
    m_list->header()->resizeSection(1, m_profiles.ColumnWidth(1));
    setFocusProxy(m_list);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    auto* inset = new QVBoxLayout;
    // One pixel on each side of the list is left free for the border that paintEvent draws.
    inset->setContentsMargins(1, 1, 1, 1);
    inset->addWidget(m_list);
    layout->addLayout(inset, 1);

    // One command in three places, each with its own words for the mode.
    CCommandTable& commands = m_frame.Commands();
    const auto apply = [this] { ApplyProfileCommand(); };
    const auto rule = [this](ProfilePlace place) {
        // The place is captured by value because the rule runs after this call has returned.
        return [this, place](CCmdUI& ui) {
            const ProfileMode mode = CurrentMode();
            ui.enabled = mode.m_enabled;
            ui.text = ProfileModeCaption(place, mode.m_action);
        };
    };
    commands.SetHandler(ID_ADD_PROFILE, apply, rule(ProfilePlace::HostsToolbarButton));
    commands.SetHandler(ID_MENU_ADD_PROFILE, apply, rule(ProfilePlace::ContextMenuItem));
    commands.SetHandler(ID_PROFILE_PANE_BUTTON, apply, rule(ProfilePlace::PaneButton));
    m_button = commands.CreateElement(ID_PROFILE_PANE_BUTTON,
                                      ProfileModeCaption(ProfilePlace::PaneButton, ProfileAction::Add),
                                      CCommandTable::ToolbarButton, this);
    m_toolBar->addAction(m_button);
    // The picture and the tip follow the caption that the update rule sets.
    connect(m_button, &QAction::changed, this, &CHostViewPane::RefreshPaneButton);
    // m_buttonShows is still empty, so this first call sets the picture and the tip whatever the
    // mode is.
    RefreshPaneButton();

    m_model->SetRenameHandler([this](int row, const QString& name) { return RenameProfile(row, name); });
    connect(m_list, &QAbstractItemView::clicked, this, [this] { SelectProfile(); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] {
        SelectProfile();
        m_frame.Commands().Execute(ID_PING);
    });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CHostViewPane::OnHeaderClicked);
    connect(m_list, &CViewListCtrl::contextMenuWanted, this,
            [this](const QPoint& at) { m_frame.ShowDockContextMenu(m_list, at, false); });

    // The dialog is looked up when the step runs, not now; without one there is just no sort
    // request to connect.
    m_frame.AddStartupStep(CMainFrame::StartupStage::LoadProfiles, [this] {
        if (CKvoOtherOptionsPaneDialog* other = m_frame.OptionPaneDialogs().m_other)
            connect(other, &CKvoOtherOptionsPaneDialog::sortProfilesRequested, this,
                    [this](int column) { SortProfiles(column, true); });
        LoadProfiles();
    });
    m_frame.AddImportReloadStep([this] { ReloadProfiles(); });
    m_frame.AddCloseStep(CMainFrame::CloseStage::SaveOptions, [this] {
        m_profiles.WriteColumnWidths(m_list->header()->sectionSize(0), m_list->header()->sectionSize(1));
    });
}

// With A, B and C stored and X already in the list, the rows become C, B, A, X. When Autosort is
// on, m_radioSort serves as the column number: 0 for the name, 1 for the host.
void CHostViewPane::LoadProfiles()
{
    QList<Profile> rows = m_profiles.Load();
    std::reverse(rows.begin(), rows.end());
    rows += m_model->Rows();
    m_model->SetRows(std::move(rows));
    const Options options = m_frame.OptionState().Snapshot();
    if (options.m_autoSort)
        SortProfiles(options.m_radioSort, true);
}

// LoadProfiles keeps the rows it finds, so without clearing them first the profiles would show
// twice.
void CHostViewPane::ReloadProfiles()
{
    m_model->SetRows({});
    LoadProfiles();
}

// A missing host edit counts as an empty host. The name box has no such fallback.
ProfileMode CHostViewPane::CurrentMode() const
{
    const QLineEdit* host = m_frame.HostEdit();
    return MatchProfileFields(m_model->Rows(), m_frame.ProfileNameBox()->text(), host ? host->text() : QString());
}

// Ignores a negative row such as FindName's -1. Moving the current row this way does not emit
// clicked, so the boxes keep their text until SelectProfile is called.
void CHostViewPane::SetCurrentRow(int row)
{
    if (row < 0)
        return;
    m_list->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Tells a refusal for length from a store that takes no writes. In the second case the result is
// false, and the callers go on to change the list without storing it.
bool CHostViewPane::RefusedAsTooLong(bool stored)
{
    return !stored && m_frame.Store().CanWrite(StoreSection::Profiles);
}

void CHostViewPane::ShowTooLong()
{
    HtmlMessageBox(&m_frame, QStringLiteral("Profile Manager"),
                   QStringLiteral("This profile cannot be stored: its name and host are too long."), kStatusError);
}

// With a row "office" on host "alpha", the boxes "office" and "alpha" delete it, "office" and
// "beta" update it, and "home" and "alpha" add a new profile. Both comparisons are exact,
// including letter case. The host edit must exist here.
void CHostViewPane::ApplyProfileCommand()
{
    m_list->selectionModel()->clear();
    const QString name = m_frame.ProfileNameBox()->text();
    const QString host = m_frame.HostEdit()->text();
    const int row = m_model->FindName(name);
    if (row >= 0 && m_model->Rows()[row].m_host == host) {
        // The question is asked only while the warning is on. Cancel leaves the store and the rows
        // as they were, though the selection is already cleared.
        if (WarnBeforeDeleting()
            && HtmlConfirmBox(&m_frame, QStringLiteral("Profile Manager Delete Warning"),
                              QStringLiteral("Are you sure you want to delete this item from the Profile Manager?"),
                              kStatusWarning, true)
                == kConfirmCancel) {
            m_frame.FocusHostBox();
            return;
        }
        m_model->RemoveAt(row);
        if (m_model->rowCount() > 0) {
            // After the removal the same number names the row that followed; when the last row
            // went, the top one is taken. SelectProfile then fills the boxes from it, so running
            // the command again would delete that profile next.
            SetCurrentRow(row < m_model->rowCount() ? row : 0);
            SelectProfile();
        }
        // A store that cannot be written keeps the value; the list changes all the same.
        m_profiles.Remove(name);
    } else {
        // Stored first: a profile that the store refuses for its length is not shown
        // as if it were kept.
        if (RefusedAsTooLong(m_profiles.Write({name, host}))) {
            ShowTooLong();
            return;
        }
        // An update moves the profile to the top.
        m_model->RemoveAt(row);
        // For a new name the row is -1, which RemoveAt ignores, so adding and updating share these
        // lines.
        m_model->InsertFront({name, host});
        SetCurrentRow(m_model->FindName(name));
    }
    // The current row is set before sorting, since Sort carries the selection along with its
    // profile to the new place.
    const Options options = m_frame.OptionState().Snapshot();
    if (options.m_autoSort)
        SortProfiles(options.m_radioSort, true);
    m_list->setFocus();
}

// Without a current row the boxes keep what they hold.
void CHostViewPane::SelectProfile()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    const Profile profile = m_model->Rows().at(current.row());
    m_frame.ProfileNameBox()->setText(profile.m_name);
    m_frame.SelectHost(profile.m_host);
}

// The list does not switch on the view's own sorting, so the indicator call moves the arrow and
// the model has to order the rows itself.
void CHostViewPane::SortProfiles(int column, bool ascending)
{
    m_model->Sort(column, ascending);
    m_list->header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// A column that is ascending turns descending; one that is descending or unsorted turns ascending.
// As Sort resets the other column, changing columns starts with ascending.
void CHostViewPane::OnHeaderClicked(int column)
{
    SortProfiles(column, m_model->ColumnSortState(column) != CProfileListModel::SortState::Ascending);
    // The radio buttons show the column; the column that Autosort uses stays.
    if (CKvoOtherOptionsPaneDialog* other = m_frame.OptionPaneDialogs().m_other)
        other->ShowSortColumn(column);
}

// Returns true only when the row has taken the new name. The store is asked before the model
// changes, so a name refused for its length leaves the row as it was.
bool CHostViewPane::RenameProfile(int row, const QString& newName)
{
    const Profile old = m_model->Rows().at(row);
    if (newName == old.m_name)
        return false;
    // The match is exact, so a change from "Office" to "office" passes this check.
    if (m_model->FindName(newName) >= 0) {
        AfterEdit([this, newName] {
            QMessageBox::warning(&m_frame, QApplication::applicationDisplayName(),
                                 QStringLiteral("Profile Name \"%1\" already exists.").arg(newName));
        });
        return false;
    }
    if (RefusedAsTooLong(m_profiles.Rename(old.m_name, {newName, old.m_host}))) {
        AfterEdit([this] { ShowTooLong(); });
        return false;
    }
    m_model->SetName(row, newName);
    m_frame.ProfileNameBox()->setText(newName);
    const Options options = m_frame.OptionState().Snapshot();
    // A new name can disturb the order only when the name column is the sort key. The reload
    // resets the model, so it waits until the editor has closed.
    if (options.m_autoSort && options.m_radioSort == 0)
        AfterEdit([this] { ReloadProfiles(); });
    return true;
}

// The pane is the timer's context object, so an action still waiting is dropped if the pane is
// destroyed first.
void CHostViewPane::AfterEdit(std::function<void()> action)
{
    // The edit commits and then closes its editor within the same event.
    QTimer::singleShot(0, this, std::move(action));
}

// The dialog's present setting wins over the option state whenever the dialog exists.
bool CHostViewPane::WarnBeforeDeleting() const
{
    if (CKvoOtherOptionsPaneDialog* other = m_frame.OptionPaneDialogs().m_other)
        return other->WarnBeforeDeleting();
    return m_frame.OptionState().Snapshot().m_warnCurrent;
}

// Setting the icon or the tip makes the action emit changed, which calls this method again.
// Because m_buttonShows is stored first, that nested call returns at once instead of recursing.
void CHostViewPane::RefreshPaneButton()
{
    const ProfileAction action = CurrentMode().m_action;
    if (m_buttonShows == action)
        return;
    m_buttonShows = action;
    m_button->setIcon(ModeIcon(action));
    m_button->setToolTip(ProfileModeTip(action));
}

void CHostViewPane::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline spans one pixel more than its rectangle. For a list covering x 1 to 200
    // the rectangle starts at 0 with width 201, so its lines fall on 0 and 201, just outside the
    // list.
    painter.drawRect(m_list->geometry().adjusted(-1, -1, 0, 0));
}
