#pragma once
// A main-window toolbar: flat, dockable at every edge, buttons with text only.
#include <QToolBar>

class CKvoMFCToolBar : public QToolBar {
    Q_OBJECT
public:
    // objectName names the toolbar in the stored layout.
    CKvoMFCToolBar(const QString& title, const QString& objectName, QWidget* parent);
};
