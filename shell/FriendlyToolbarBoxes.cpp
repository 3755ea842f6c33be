#include "shell/FriendlyToolbarBoxes.h"

#include <QCompleter>

CMFCFriendlyTBEditBoxButton::CMFCFriendlyTBEditBoxButton(int id, int width, QWidget* parent)
    : QLineEdit(parent), m_id(id)
{
    setFixedWidth(width);
}

CMFCFriendlyTBComboBoxButton::CMFCFriendlyTBComboBoxButton(int id, int width, QWidget* parent)
    : QComboBox(parent), m_id(id)
{
    setEditable(true);
    // The host history is kept by the program, not by Enter in the box.
    setInsertPolicy(QComboBox::NoInsert);
    // "Host" and "host" are two hosts.
    if (completer())
        completer()->setCaseSensitivity(Qt::CaseSensitive);
    setFixedWidth(width);
}
