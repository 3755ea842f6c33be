#pragma once
// The ISPinger's alert values, opened from the ISPinger pane. Saved to their store
// section on OK; the monitor reads them when it starts, so a change takes effect
// at its next start.
#include "settings/ISPingerAlertOptions.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;
class SettingsStore;

class CKvoISPingerAlertsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CKvoISPingerAlertsDialog(SettingsStore& store, QWidget* parent = nullptr);

    // The values as the controls show them.
    ISPingerAlertOptions Shown() const;
    QCheckBox* EnabledBox() const { return m_enabled; }
    QSpinBox* Box(const QString& name) const;

    void accept() override;

private:
    SettingsStore& m_store;
    QCheckBox* m_enabled = nullptr;
};
