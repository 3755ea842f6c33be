/*
 * Fixes a toolbar's look and docking at construction; QMainWindow's saveState needs each object
 * name unique.
 */
#include "shell/KvoMFCToolBar.h"

CKvoMFCToolBar::CKvoMFCToolBar(const QString& title, const QString& objectName, QWidget* parent)
    : QToolBar(title, parent)
{
    setObjectName(objectName);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAllowedAreas(Qt::AllToolBarAreas);
    setMovable(true);
    setFloatable(true);
}
