/*
 * Builds the pane for the list scan settings and keeps the visible address list, the address box
 * with its button, and the stored addresses in step. The number and check boxes write to the
 * option state through the base class, while addresses go straight to the settings store. The
 * constructor makes and wires the controls but leaves the list empty, so LoadAddresses has to run
 * afterwards. From then on a text change refreshes the button, and a click on it ends in
 * OnAddDelete, which edits list and store together.
 */
#include "shell/KvoListScanOptionsPaneDialog.h"

#include "resources/StringTable.h"
#include "shell/scans/CListScanListCtrl.h"
#include "scans/ListScanStore.h"
#include "settings/COptionState.h"
#include "shell/KvoLimitEdit.h"
#include "shell/KvoPaneToolTip.h"
#include "shell/OptionPaneIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>


CKvoListScanOptionsPaneDialog::CKvoListScanOptionsPaneDialog(COptionState& options, SettingsStore& store,
                                                             QWidget* parent)
    : CKvoOptionsPaneDialog(kPaneListScanOptions, kStrListScanOptionsPane, options, parent), m_store(store)
{
    setObjectName(QStringLiteral("ListScanOptionsPane"));
    // One copy of the options fills all controls, so they show the same moment even if the state
    // changes meanwhile.
    const Options shown = options.Snapshot();

    QGroupBox* ping = MakeGroup(kIdcListScanPingGroup, QStringLiteral("Ping Options"));
    auto* pingGrid = new QGridLayout(ping);
    // The option name is the key into the option table; AddNumberRow asserts that the table gives
    // this name the same box id.
    AddNumberRow(pingGrid, 0, QStringLiteral("Packets/Ping:"), kIdcListScanPackets, kIdcListScanPacketsSpin,
                 u"ListScanPackets", &Options::m_listScanPackets, shown.m_listScanPackets)
        ->SetDigitsOnly(true);
    AddNumberRow(pingGrid, 1, QStringLiteral("Timeout (sec):"), kIdcListScanTimeout, kIdcListScanTimeoutSpin,
                 u"ListScanTimeout20", &Options::m_listScanTimeout, shown.m_listScanTimeout)
        ->SetDigitsOnly(true);
    // Rows 0 and 1 hold the number boxes, so the three check boxes take rows 2, 3 and 4, each
    // across both columns.
    int row = 2;
    // Kept in a variable because its click gets a second handler below, on top of the one that
    // inverts the option.
    QCheckBox* autoSort = MakeCheckBox(kIdcListScanAutoSort, QStringLiteral("Autosort:"), shown.m_listScanAutoSort,
                                       &Options::m_listScanAutoSort);
    for (QCheckBox* box : {MakeCheckBox(kIdcListScanShowFail, QStringLiteral("Only show failures:"),
                                        shown.m_listScanShowFail, &Options::m_listScanShowFail),
                           MakeCheckBox(kIdcListDns, QStringLiteral("Show DNS Names:"), shown.m_listDns,
                                        &Options::m_listDns),
                           autoSort})
        pingGrid->addWidget(box, row++, 0, 1, 2, Qt::AlignLeft);

    QGroupBox* addresses = MakeGroup(kIdcListScanAddressGroup, QStringLiteral("ListScan Addresses"));
    auto* addressLayout = new QVBoxLayout(addresses);
    // The controls start as children of the pane; the layouts below move them into the group box,
    // which then owns them.
    m_list = new CListScanListCtrl(this);
    Register(kIdcAddressList, m_list);
    m_address = new CKvoLimitEdit(this);
    Register(kIdcAddress, m_address);
    m_addDelete = new CKvoAddDeleteButton(
        m_address, m_list,
        {QStringLiteral("Add Address"), QStringLiteral("Delete Address"), QStringLiteral("Add this address to the list."),
         QStringLiteral("Delete this address from the list."), QStringLiteral("There is no address specified."),
         QStringLiteral("ListScan addresses cannot contain the backslash character (\\).")},
        this);
    Register(kIdcAddDeleteAddress, m_addDelete);
    auto* entryRow = new QHBoxLayout;
    entryRow->addWidget(m_address, 1);
    entryRow->addWidget(m_addDelete);
    addressLayout->addWidget(m_list, 1);
    addressLayout->addLayout(entryRow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ping);
    layout->addWidget(addresses, 1);

    // Switching Autosort on sorts at once; switching it off leaves the rows in their present
    // order. The clicked signal comes from the user only, so SetChecked does not sort.
    connect(autoSort, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_list->Sort(true);
    });
    connect(m_address, &QLineEdit::textChanged, m_addDelete, &CKvoAddDeleteButton::Update);
    connect(m_addDelete, &QPushButton::clicked, this, &CKvoListScanOptionsPaneDialog::OnAddDelete);
    // Setting the text fires textChanged when it differs, so choosing an entry also refreshes the
    // button.
    connect(m_list, &CScanListCtrl::entryClicked, m_address, &QLineEdit::setText);
    connect(m_list, &CScanListCtrl::entryDoubleClicked, this, [this](const QString& address) {
        m_address->setText(address);
        emit pingRequested(address);
    });

    CKvoPaneToolTip* tips = ToolTip();
    // Tooltips of a scrolling view arrive at its viewport, so the text is tied to that and not to
    // the list itself.
    tips->SetText(m_list->viewport(), QStringLiteral("ListScan addresses."));
    tips->SetTextFunction(m_list->header()->viewport(), [this] { return m_list->HeaderTip(); });
    // An empty result once something is typed means that the hint is for the empty box only.
    tips->SetTextFunction(m_address, [this] {
        return m_address->text().isEmpty() ? QStringLiteral("Type a ListScan address here.") : QString();
    });
    tips->SetTextFunction(m_addDelete, [this] { return m_addDelete->Tip(); });
    SetToolTipText(kIdcListScanPackets,
                   QStringLiteral("Sets the number of packets to send when pinging each address."));
    SetToolTipText(kIdcListScanTimeout, QStringLiteral("Sets the number of seconds to wait before timing out a ping."));
    SetToolTipText(kIdcListScanShowFail, QStringLiteral("Don't show successful pings in the 'Results' window."));
    SetToolTipText(kIdcListDns, QStringLiteral("Find the DNS name of each server?"));
    SetToolTipText(kIdcListScanAutoSort, QStringLiteral("Automatically sort the ListScan address list?"));
}

// Replaces the shown entries with those of the given store. Later adds and deletes write to
// m_store, so the caller should pass the same store here.
void CKvoListScanOptionsPaneDialog::LoadAddresses(const SettingsStore& store)
{
    m_list->SetTexts(LoadListScanAddresses(store));
    if (IsChecked(kIdcListScanAutoSort))
        m_list->Sort(true);
    // The typed text has not changed, so textChanged will not fire, yet the new list may already
    // hold that text.
    m_addDelete->Update();
}

void CKvoListScanOptionsPaneDialog::OnAddDelete()
{
    // The button's state is worked out again from the current text and list before it decides
    // anything; if that disables it, nothing is changed.
    m_addDelete->Update();
    if (!m_addDelete->isEnabled())
        return;
    const QString text = m_address->text();
    if (!m_addDelete->InList()) {
        m_list->Append(text);
        m_list->setFocus();
        // List and store get the same string, so a later delete can find the entry by exact text
        // in both.
        StoreListScanAddress(m_store, text);
        m_list->SelectAndFocus(m_list->FindExact(text));
    } else {
        // The negative result means that no entry is left to select, and the box is then emptied.
        // Otherwise the box takes the text of the next entry, so repeated clicks delete one entry
        // after another. The index must be used before the sort below, which can move the rows.
        const int next = m_list->RemoveAndSelectNext(m_list->FindExact(text));
        RemoveListScanAddress(m_store, text);
        m_address->setText(next < 0 ? QString() : m_list->TextAt(next));
        m_list->setFocus();
    }
    if (IsChecked(kIdcListScanAutoSort))
        m_list->Sort(true);
    // Needed after an add above all: the box keeps its text, so no textChanged comes, but the
    // address is now in the list.
    m_addDelete->Update();
}
