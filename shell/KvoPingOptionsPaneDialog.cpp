/*
 * Builds the options pane for ping, continuous ping and trace route, and keeps the packet data in
 * step with the option state. The constructor takes one snapshot of the options, fills the
 * controls from it and lays them out in three group boxes. Most controls are tied to their option
 * by a member pointer handed to the base class helpers. The packet data is handled here instead:
 * an edit by the user runs OnPingDataChanged, which stores the text and refreshes the size box.
 */
#include "shell/KvoPingOptionsPaneDialog.h"

#include "resources/StringTable.h"
#include "settings/COptionState.h"
#include "shell/KvoLimitTextEdit.h"
#include "shell/OptionPaneIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CKvoPingOptionsPaneDialog::CKvoPingOptionsPaneDialog(COptionState& options, QWidget* parent)
    : CKvoOptionsPaneDialog(kPanePingOptions, kStrPingOptionsPane, options, parent)
{
    setObjectName(QStringLiteral("PingOptionsPane"));
    // A single copy serves the whole constructor, so the controls show values that belong together
    // even if the option state changes meanwhile.
    const Options shown = options.Snapshot();

    // Controls are created with the pane or a helper as their maker, but adding them to a group's
    // grid makes the group box their Qt parent. The pane owns the group boxes through its own
    // layout, so nothing here is deleted by hand.
    QGroupBox* ping = MakeGroup(kIdcPingGroup, QStringLiteral("Ping Options"));
    auto* pingGrid = new QGridLayout(ping);
    AddNumberRow(pingGrid, 0, QStringLiteral("Number of Packets:"), kIdcPackets, kIdcPacketsSpin,
                 u"Packets", &Options::m_packets, shown.m_packets);
    AddNumberRow(pingGrid, 1, QStringLiteral("Timeout (in seconds):"), kIdcTimeout, kIdcTimeoutSpin,
                 u"Timeout", &Options::m_timeout, shown.m_timeout);
    // Rows 0 and 1 hold the number rows, so the five check boxes take rows 2 to 6. That leaves row
    // 7 for the data size, 8 for the data label and 9 for the data itself. A check box added to
    // the list moves the later rows down without further changes.
    int row = 2;
    for (QCheckBox* box : {
             MakeCheckBox(kIdcVerbose, QStringLiteral("Verbose (show all details):"), shown.m_verbose,
                          &Options::m_verbose),
             MakeCheckBox(kIdcStatistics, QStringLiteral("Statistics:"), shown.m_statistics,
                          &Options::m_statistics),
             // Beep and Fragment take effect at the next start or import, like their
             // stored values.
             MakeCheckBox(kIdcBeep, QStringLiteral("Beep on Finish:"), shown.m_beep),
             MakeCheckBox(kIdcRetData, QStringLiteral("Show Returned Data:"), shown.m_retData,
                          &Options::m_retData),
             MakeCheckBox(kIdcFragment, QStringLiteral("Don't Fragment Packets:"), shown.m_fragment),
         })
        pingGrid->addWidget(box, row++, 0, 1, 2, Qt::AlignLeft);

    // Holds a derived value with no option of its own: the length of the packet data. It is
    // read-only, and OnPingDataChanged must refresh it whenever the data changes.
    m_dataSize = new QLineEdit(this);
    m_dataSize->setReadOnly(true);
    m_dataSize->setText(QString::number(shown.m_pingString.size()));
    // Wide enough for six digits in the current font plus a margin of 12 pixels, so the box stays
    // narrow in its column.
    m_dataSize->setMaximumWidth(m_dataSize->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    Register(kIdcDataSize, m_dataSize);
    auto* sizeLabel = new QLabel(QStringLiteral("Packet Data Size (bytes):"), this);
    sizeLabel->setBuddy(m_dataSize);
    // The label does not advance the row and the box after it does, which puts the two side by
    // side.
    pingGrid->addWidget(sizeLabel, row, 0);
    pingGrid->addWidget(m_dataSize, row++, 1, Qt::AlignLeft);

    m_data = new CKvoLimitTextEdit(this);
    m_data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the box instead of entering a tab character, so the pane stays usable from the
    // keyboard.
    m_data->setTabChangesFocus(true);
    Register(kIdcPingData, m_data);
    ApplyOptionLimits(u"Ping String");
    m_data->SetProgramText(shown.m_pingString);
    // Keeps about four lines of text visible; longer data scrolls.
    m_data->setMinimumHeight(m_data->fontMetrics().lineSpacing() * 4);
    // Connected after the stored text is in, so filling the box here does not write the option
    // back.
    connect(m_data, &CKvoLimitTextEdit::userTextChanged, this, &CKvoPingOptionsPaneDialog::OnPingDataChanged);
    auto* dataLabel = new QLabel(QStringLiteral("Packet Data To Send:"), this);
    dataLabel->setBuddy(m_data);
    pingGrid->addWidget(dataLabel, row++, 0, 1, 2);
    pingGrid->addWidget(m_data, row++, 0, 1, 2);

    QGroupBox* cont = MakeGroup(kIdcContPingGroup, QStringLiteral("Continuous Ping"));
    // Row numbers start again at 0, since each group has a grid of its own.
    auto* contGrid = new QGridLayout(cont);
    contGrid->addWidget(MakeCheckBox(kIdcContPing, QStringLiteral("Enable"), shown.m_contPing,
                                     &Options::m_contPing),
                        0, 0, 1, 2, Qt::AlignLeft);
    AddNumberRow(contGrid, 1, QStringLiteral("Interval (secs):"), kIdcContPingInterval,
                 kIdcContPingIntervalSpin, u"ContPingInterval", &Options::m_contPingInterval,
                 shown.m_contPingInterval);

    QGroupBox* trace = MakeGroup(kIdcTraceGroup, QStringLiteral("TraceRoute Options"));
    auto* traceGrid = new QGridLayout(trace);
    AddNumberRow(traceGrid, 0, QStringLiteral("Number of Hops:"), kIdcHops, kIdcHopsSpin, u"Hops",
                 &Options::m_hops, shown.m_hops);
    traceGrid->addWidget(MakeCheckBox(kIdcTraceDns, QStringLiteral("Show DNS Names:"), shown.m_traceDns,
                                      &Options::m_traceDns),
                         1, 0, 1, 2, Qt::AlignLeft);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ping);
    layout->addWidget(cont);
    layout->addWidget(trace);
    // Takes up the spare height, so the groups stay together at the top when the pane is taller
    // than they need.
    layout->addStretch(1);

    SetToolTipText(kIdcPackets, QStringLiteral("Set the number of packets to send per ping (1 - 5000)."));
    SetToolTipText(kIdcTimeout, QStringLiteral("Set the time limit until timeout (1 - 30 seconds)."));
    SetToolTipText(kIdcPingData,
                   QStringLiteral("Here you can manually set the data to send in your packets (0 - 5000 characters)."));
    SetToolTipText(kIdcDataSize,
                   QStringLiteral("This is the number of characters in your packet data.\n It changes "
                                  "automatically when you change the data in the 'Packet Data To Send:' box."));
    SetToolTipText(kIdcVerbose, QStringLiteral("Display results for each packet sent?"));
    SetToolTipText(kIdcStatistics,
                   QStringLiteral("Display packet loss and Round Trip Time statistics after each ping?"));
    SetToolTipText(kIdcBeep, QStringLiteral("Sound a sytem beep after each ping?"));
    SetToolTipText(kIdcRetData,
                   QStringLiteral("Display the returned data for each packet in the 'Results' window?"));
    SetToolTipText(kIdcFragment, QStringLiteral("Force packets to be sent without fragmenting them?"));
    SetToolTipText(kIdcContPing,
                   QStringLiteral("Automatically restart the ping after the interval set in the 'Interval' box?"));
    SetToolTipText(kIdcContPingInterval, QStringLiteral("Sets the continuous ping interval (in seconds)."));
    SetToolTipText(kIdcHops, QStringLiteral("Sets the maximum number of 'hops' (internet routers)\n a packet "
                                            "can use on it's trip to the destination server."));
    SetToolTipText(kIdcTraceDns, QStringLiteral("Find the DNS name of each server along the trace route?"));
}

// Reads the text once and uses that copy for both the option and the size box, so the two cannot
// disagree. The size is QString's count of UTF-16 units: "abc" shows 3, and emptied data stores an
// empty string and shows 0.
void CKvoPingOptionsPaneDialog::OnPingDataChanged()
{
    const QString data = m_data->Text();
    m_options.Update([&data](Options& o) { o.m_pingString = data; });
    m_dataSize->setText(QString::number(data.size()));
}
