#pragma once
// The up/down buttons beside a number box. A step reads the box's number, moves it
// by one within the range and writes it back as program text, so that the box's
// change handler sees it like any other change. The Up and Down keys in the box
// step too.
#include <QWidget>

class CKvoLimitEdit;
class QToolButton;

class CKvoSpinButton : public QWidget {
    Q_OBJECT
public:
    CKvoSpinButton(CKvoLimitEdit* buddy, QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum);
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }
    CKvoLimitEdit* Buddy() const { return m_buddy; }
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

    void StepBy(int steps);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CKvoLimitEdit* m_buddy;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_minimum = 0;
    int m_maximum = 100;
};
