#pragma once
// The two text boxes of the Hosts toolbar; the main window reaches their inner
// edit controls directly.
#include <QComboBox>
#include <QLineEdit>

// ProfileNameBox (501).
class CMFCFriendlyTBEditBoxButton : public QLineEdit {
    Q_OBJECT
public:
    CMFCFriendlyTBEditBoxButton(int id, int width, QWidget* parent = nullptr);
    int id() const { return m_id; }
    QLineEdit* GetEditControl() { return this; }

private:
    int m_id;
};

// HostBox (503): an editable drop-down whose list is the host history.
class CMFCFriendlyTBComboBoxButton : public QComboBox {
    Q_OBJECT
public:
    CMFCFriendlyTBComboBoxButton(int id, int width, QWidget* parent = nullptr);
    int id() const { return m_id; }
    QLineEdit* GetEditControl() const { return lineEdit(); }

private:
    int m_id;
};
