#pragma once
// The ISPinger options pane (318): the server the monitor pings and the interval
// between its pings. The server box is read-only while the monitor runs.
#include "shell/KvoOptionsPaneDialog.h"

class CKvoLimitEdit;
class QLineEdit;
class QPushButton;
class SettingsStore;

class CKvoISPingerOptionsPaneDialog : public CKvoOptionsPaneDialog {
    Q_OBJECT
public:
    // With a store, an "Alerts..." button opens the alert values kept there.
    explicit CKvoISPingerOptionsPaneDialog(COptionState& options, QWidget* parent = nullptr,
                                           SettingsStore* store = nullptr);

    QLineEdit* ServerBox() const { return m_server; }
    CKvoLimitEdit* IntervalBox() const { return m_interval; }
    void SetServerReadOnly(bool readOnly);
    QPushButton* AlertsButton() const { return m_alerts; }

signals:
    // The server text changed (the ISPinger button is enabled only with a server).
    void serverChanged();

private:
    QString ServerToolTip() const;

    QLineEdit* m_server = nullptr;
    CKvoLimitEdit* m_interval = nullptr;
    QPushButton* m_alerts = nullptr;
};
