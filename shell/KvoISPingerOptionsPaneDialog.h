#pragma once
// The ISPinger options pane (318): the server the monitor pings and the interval
// between its pings. The server box is read-only while the monitor runs.
#include "shell/KvoOptionsPaneDialog.h"

class CKvoLimitEdit;
class QLineEdit;

class CKvoISPingerOptionsPaneDialog : public CKvoOptionsPaneDialog {
    Q_OBJECT
public:
    explicit CKvoISPingerOptionsPaneDialog(COptionState& options, QWidget* parent = nullptr);

    QLineEdit* ServerBox() const { return m_server; }
    CKvoLimitEdit* IntervalBox() const { return m_interval; }
    void SetServerReadOnly(bool readOnly);

signals:
    // The server text changed (the ISPinger button is enabled only with a server).
    void serverChanged();

private:
    QString ServerToolTip() const;

    QLineEdit* m_server = nullptr;
    CKvoLimitEdit* m_interval = nullptr;
};
