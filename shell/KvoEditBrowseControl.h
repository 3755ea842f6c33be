#pragma once
// A file name box with a folder button inside its right end. The button opens the
// open-file dialog at a starting name the owner computes from the box text; a
// confirmed path that differs from the box text replaces it. The focus returns to
// the box afterwards.
#include "shell/KvoLimitEdit.h"

#include <functional>

class QAction;
class QFileDialog;

class CKvoEditBrowseControl : public CKvoLimitEdit {
    Q_OBJECT
public:
    explicit CKvoEditBrowseControl(QWidget* parent = nullptr);

    // Shows or hides the folder button.
    void EnableBrowseButton(bool enable);
    bool BrowseButtonShown() const;
    QAction* BrowseAction() const { return m_browse; }

    void SetDefaultExtension(const QString& extension) { m_defaultExtension = extension; }
    QString DefaultExtension() const { return m_defaultExtension; }
    // "Name (pattern pattern)" entries of the dialog's type list.
    void SetFilters(const QStringList& filters) { m_filters = filters; }
    QStringList Filters() const { return m_filters; }
    // Computes the dialog's starting name from the box text.
    void SetStartNameFunction(std::function<QString(const QString&)> function)
    {
        m_startName = std::move(function);
    }
    QString StartName() const;

    // Runs the dialog (modal) as the folder button does.
    void Browse();

private:
    QAction* m_browse;
    QString m_defaultExtension;
    QStringList m_filters;
    std::function<QString(const QString&)> m_startName;
};
