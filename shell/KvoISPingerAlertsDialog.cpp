/*
 * Builds the alert form from one table and reads it back through the same table. The constructor
 * loads the stored values into a check box and one spin box per row; Shown() collects them again,
 * and accept() saves them before it lets the dialog close. Cancel goes to reject() and writes
 * nothing.
 */
#include "shell/KvoISPingerAlertsDialog.h"

#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>

namespace {

// Ties one spin box to one option: name is the box's object name and its lookup key, and member
// picks the field of ISPingerAlertOptions that the box shows and is read back into.
struct NumberRow {
    const char* name;
    const char* label;
    ISPingerAlertOptions::Range range;
    int ISPingerAlertOptions::*member;
    const char* tip;
};

// A row added here gets its box, range, tip, loading and reading back from the loops below. Names
// must differ, since Box() finds a box by name alone.
const NumberRow kRows[] = {
    {"DownAfter", "Down after (requests):", ISPingerAlertOptions::kDownAfter, &ISPingerAlertOptions::m_downAfter,
     "Unanswered requests in a row before the server counts as down."},
    {"UpAfter", "Up after (requests):", ISPingerAlertOptions::kUpAfter, &ISPingerAlertOptions::m_upAfter,
     "Answered requests in a row before a down server counts as up again."},
    {"Window", "Window (requests):", ISPingerAlertOptions::kWindow, &ISPingerAlertOptions::m_window,
     "How many of the last requests the loss and latency figures are taken over."},
    {"LossPercent", "Loss (%):", ISPingerAlertOptions::kLossPercent, &ISPingerAlertOptions::m_lossPercent,
     "Loss over the window at which the line counts as degraded. 0 turns it off."},
    {"LatencyMs", "Latency p95 (ms):", ISPingerAlertOptions::kLatencyMs, &ISPingerAlertOptions::m_latencyMs,
     "95th percentile round-trip time over the window at which the line counts as degraded. 0 turns it off."},
    {"Renotify", "Remind every (min):", ISPingerAlertOptions::kRenotify, &ISPingerAlertOptions::m_renotify,
     "Minutes between reminders while a problem lasts; each replaces the notice. 0: no reminders."},
};

} // namespace

CKvoISPingerAlertsDialog::CKvoISPingerAlertsDialog(SettingsStore& store, QWidget* parent)
    : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("ISPingerAlertsDialog"));
    setWindowTitle(QStringLiteral("ISPinger Alerts"));
    const ISPingerAlertOptions shown = LoadISPingerAlertOptions(store);

    auto* form = new QFormLayout(this);
    m_enabled = new QCheckBox(QStringLiteral("Alert when the server is down or degraded"), this);
    m_enabled->setObjectName(QStringLiteral("Enabled"));
    m_enabled->setChecked(shown.m_enabled);
    m_enabled->setToolTip(QStringLiteral("Writes a line to Results and shows a desktop notice when the ISPinger's "
                                         "server stops answering or gets slow, and when it recovers.\n"
                                         "Changes take effect at the next start of the ISPinger."));
    form->addRow(m_enabled);
    for (const NumberRow& row : kRows) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(row.name));
        // The range goes in before the value: a QSpinBox starts at 0 to 99 and clamps what it is
        // given, so a stored 250 would otherwise turn into 99.
        box->setRange(row.range.minimum, row.range.maximum);
        box->setValue(shown.*row.member);
        box->setToolTip(QString::fromLatin1(row.tip));
        form->addRow(QString::fromLatin1(row.label), box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Null when no spin box bears the name; "Enabled" belongs to a check box and is not found here.
QSpinBox* CKvoISPingerAlertsDialog::Box(const QString& name) const
{
    return findChild<QSpinBox*>(name);
}

ISPingerAlertOptions CKvoISPingerAlertsDialog::Shown() const
{
    ISPingerAlertOptions options;
    options.m_enabled = m_enabled->isChecked();
    for (const NumberRow& row : kRows)
        options.*row.member = Box(QString::fromLatin1(row.name))->value();
    return options;
}

void CKvoISPingerAlertsDialog::accept()
{
    // A failed save leaves the dialog open with the entered values still in it, so the user can
    // retry or cancel.
    if (!SaveISPingerAlertOptions(m_store, Shown())) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("The alert values could not be saved."));
        return;
    }
    QDialog::accept();
}
