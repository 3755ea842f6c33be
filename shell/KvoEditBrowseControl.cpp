/*
 * Joins a line edit to a file dialog: the trailing action calls Browse(), which takes its start
 * from StartName() and writes a confirmed choice back into the box.
 */
#include "shell/KvoEditBrowseControl.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>

CKvoEditBrowseControl::CKvoEditBrowseControl(QWidget* parent)
    : CKvoLimitEdit(parent),
      m_browse(addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition))
{
    m_browse->setObjectName(QStringLiteral("browse"));
    connect(m_browse, &QAction::triggered, this, &CKvoEditBrowseControl::Browse);
}

void CKvoEditBrowseControl::EnableBrowseButton(bool enable)
{
    m_browse->setVisible(enable);
}

bool CKvoEditBrowseControl::BrowseButtonShown() const
{
    return m_browse->isVisible();
}

// Without a start function the box text itself is the starting name.
QString CKvoEditBrowseControl::StartName() const
{
    return m_startName ? m_startName(text()) : text();
}

void CKvoEditBrowseControl::Browse()
{
    // Browse() is public, so a call that does not come from the button is held to the same
    // conditions.
    if (isReadOnly() || !BrowseButtonShown())
        return;
    const QString start = StartName();
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("browseDialog"));
    // Any name: a log file that does not exist yet is created when it is opened.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(m_filters);
    dialog.setDefaultSuffix(m_defaultExtension);
    // A trailing slash names only a folder: "/logs/" opens there with no file preselected, while
    // "/logs/a.txt" opens /logs with a.txt selected.
    if (start.endsWith(u'/')) {
        dialog.setDirectory(start);
    } else if (!start.isEmpty()) {
        const QFileInfo info(start);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    const QStringList chosen = dialog.selectedFiles();
    if (confirmed && !chosen.isEmpty() && !chosen.first().isEmpty() && chosen.first() != text())
        setText(chosen.first());
    setFocus(Qt::OtherFocusReason);
}
