/*
 * Lays out the server address, the ping interval and, given a store, the button for the alerts
 * dialog. The boxes start from a snapshot of the options; a change in the server box then goes
 * straight to the option state, with no OK step, and serverChanged announces it. ServerToolTip()
 * words the server's tip from the box's current state.
 */
#include "shell/KvoISPingerOptionsPaneDialog.h"

#include "resources/StringTable.h"
#include "settings/COptionState.h"
#include "shell/KvoISPingerAlertsDialog.h"
#include "shell/KvoLimitEdit.h"
#include "shell/KvoPaneToolTip.h"
#include "shell/OptionPaneIds.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CKvoISPingerOptionsPaneDialog::CKvoISPingerOptionsPaneDialog(COptionState& options, QWidget* parent,
                                                             SettingsStore* store)
    : CKvoOptionsPaneDialog(kPaneISPingerOptions, kStrISPingerOptionsPane, options, parent)
{
    setObjectName(QStringLiteral("ISPingerOptionsPane"));
    const Options shown = options.Snapshot();

    auto* grid = new QGridLayout;
    m_server = new QLineEdit(shown.m_ispAddress, this);
    Register(kIdcIspServer, m_server);
    auto* serverLabel = new QLabel(QStringLiteral("Server Address:"), this);
    serverLabel->setBuddy(m_server);
    grid->addWidget(serverLabel, 0, 0);
    grid->addWidget(m_server, 0, 1);
    // Connected after the box got its stored text, so filling it neither writes the option nor
    // emits. The option is updated before the signal, so a listener that reads it finds the new
    // address.
    connect(m_server, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_options.Update([&](Options& o) { o.m_ispAddress = text; });
        emit serverChanged();
    });
    m_interval = AddNumberRow(grid, 1, QStringLiteral("Interval (secs):"), kIdcIspInterval, kIdcIspIntervalSpin,
                              u"ISPInterval", &Options::m_ispInterval, shown.m_ispInterval);
    m_interval->SetDigitsOnly(true);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    if (store) {
        m_alerts = new QPushButton(QStringLiteral("Alerts..."), this);
        m_alerts->setObjectName(QStringLiteral("AlertsButton"));
        m_alerts->setToolTip(QStringLiteral("When to be told that the ISPinger's server is down or degraded.\n"
                                            "Changes take effect at the next start of the ISPinger."));
        layout->addWidget(m_alerts, 0, Qt::AlignLeft);
        // The lambda keeps the bare store pointer, so the store must outlive this pane's button.
        // exec() blocks until the dialog closes, which is why the dialog can live on the stack.
        connect(m_alerts, &QPushButton::clicked, this, [this, store] {
            CKvoISPingerAlertsDialog dialog(*store, this);
            dialog.exec();
        });
    }
    layout->addStretch(1);

    ToolTip()->SetTextFunction(m_server, [this] { return ServerToolTip(); });
    SetToolTipText(kIdcIspInterval, QStringLiteral("Sets the interval between pings, in seconds."));
}

void CKvoISPingerOptionsPaneDialog::SetServerReadOnly(bool readOnly)
{
    m_server->setReadOnly(readOnly);
}

QString CKvoISPingerOptionsPaneDialog::ServerToolTip() const
{
    // Read-only is checked first, because the box then takes no typing and the advice to type an
    // address would mislead.
    if (m_server->isReadOnly())
        return QStringLiteral("The ISPinger address cannot be set while ISPinger is running.");
    const QString type = QStringLiteral("Type the ISPinger server address here.");
    return m_server->text().isEmpty() ? QStringLiteral("ISPinger cannot run without a server address.\n") + type
                                      : type;
}
