/*
 * Edits a sequence scan range and its ping options, and stores named ranges as groups. A change in
 * an octet field runs OnOctetChanged, which corrects the text, mirrors the first two octets into
 * the end address, checks start against end, and saves the range to the option state. Corrections
 * are written back into the field, so the handler is entered again with the new text and the outer
 * call stops. Choosing a group loads its range through the same fields; adding one checks the
 * range first and then writes it to the store.
 */
#include "shell/KvoSeqScanOptionsPaneDialog.h"

#include "resources/StringTable.h"
#include "shell/scans/CSeqScanListCtrl.h"
#include "scans/SeqScanGroupStore.h"
#include "settings/COptionState.h"
#include "shell/FieldError.h"
#include "shell/HtmlDialogs.h"
#include "shell/KvoLimitEdit.h"
#include "shell/KvoPaneToolTip.h"
#include "shell/OptionPaneIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>


namespace {

const QString kFieldErrorTitle = QStringLiteral("IP Address Error");
// The order has to match the values of SeqScanField, because int(field) indexes the text arrays in
// the constructor and in SetRange. The end's first two octets are absent, as they only copy the
// start's.
constexpr SeqScanField kFields[] = {SeqScanField::Start1, SeqScanField::Start2, SeqScanField::Start3,
                                    SeqScanField::Start4, SeqScanField::End3,   SeqScanField::End4};

// The fields' ids run from 1119 (start octet 1) to 1124 (end octet 4) in field order.
int FieldId(SeqScanField field)
{
    return kIdcStart1 + int(field);
}

} // namespace

CKvoSeqScanOptionsPaneDialog::CKvoSeqScanOptionsPaneDialog(COptionState& options, SettingsStore& store,
                                                           QWidget* parent)
    : CKvoOptionsPaneDialog(kPaneSeqScanOptions, kStrSeqScanOptionsPane, options, parent), m_store(store)
{
    setObjectName(QStringLiteral("SeqScanOptionsPane"));
    const Options shown = options.Snapshot();

    QGroupBox* range = MakeGroup(kIdcSeqScanAddressGroup, QStringLiteral("SeqScan Addresses"));
    auto* rangeGrid = new QGridLayout(range);
    rangeGrid->addWidget(new QLabel(QStringLiteral("Start Address:"), this), 0, 0);
    rangeGrid->addWidget(new QLabel(QStringLiteral("End Address:"), this), 1, 0);
    // Filled from the start octets here because the octet fields receive their stored texts before
    // their handler is connected, so OnOctetChanged does not mirror those first values.
    m_end1 = new QLineEdit(shown.m_seqScanStart1, this);
    m_end2 = new QLineEdit(shown.m_seqScanStart2, this);
    Register(kIdcEnd1, m_end1);
    Register(kIdcEnd2, m_end2);
    const QString shownTexts[] = {shown.m_seqScanStart1, shown.m_seqScanStart2, shown.m_seqScanStart3,
                                  shown.m_seqScanStart4, shown.m_seqScanEnd3, shown.m_seqScanEnd4};
    for (SeqScanField field : kFields)
        MakeOctetField(field, shownTexts[int(field)]);
    // Built only after the loop above, since Field() gives null until MakeOctetField has run for
    // that field.
    QWidget* rows[2][4] = {{Field(SeqScanField::Start1), Field(SeqScanField::Start2), Field(SeqScanField::Start3),
                            Field(SeqScanField::Start4)},
                           {m_end1, m_end2, Field(SeqScanField::End3), Field(SeqScanField::End4)}};
    for (int row = 0; row < 2; ++row) {
        for (int octet = 0; octet < 4; ++octet) {
            QWidget* box = rows[row][octet];
            box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
            // Column 0 holds the row label. Octets 0 to 3 go to columns 1, 3, 5 and 7, and the
            // dots between them to 2, 4 and 6, so column 8 is free to take the spare width.
            rangeGrid->addWidget(box, row, 1 + 2 * octet);
            if (octet < 3)
                rangeGrid->addWidget(new QLabel(QStringLiteral("."), this), row, 2 + 2 * octet);
        }
    }
    m_end1->setReadOnly(true);
    m_end2->setReadOnly(true);
    rangeGrid->setColumnStretch(8, 1);

    QGroupBox* ping = MakeGroup(kIdcSeqScanPingGroup, QStringLiteral("Ping Options"));
    auto* pingGrid = new QGridLayout(ping);
    AddNumberRow(pingGrid, 0, QStringLiteral("Packets/Ping:"), kIdcSeqScanPackets, kIdcSeqScanPacketsSpin,
                 u"SeqScanPackets", &Options::m_seqScanPackets, shown.m_seqScanPackets)
        ->SetDigitsOnly(true);
    AddNumberRow(pingGrid, 1, QStringLiteral("Timeout (sec):"), kIdcSeqScanTimeout, kIdcSeqScanTimeoutSpin,
                 u"SeqScanTimeout20", &Options::m_seqScanTimeout, shown.m_seqScanTimeout)
        ->SetDigitsOnly(true);
    pingGrid->addWidget(MakeCheckBox(kIdcSeqScanShowFail, QStringLiteral("Only show failures:"),
                                     shown.m_seqScanShowFail, &Options::m_seqScanShowFail),
                        2, 0, 1, 2, Qt::AlignLeft);
    pingGrid->addWidget(MakeCheckBox(kIdcSeqDns, QStringLiteral("Show DNS Names:"), shown.m_seqDns,
                                     &Options::m_seqDns),
                        3, 0, 1, 2, Qt::AlignLeft);

    QGroupBox* groups = MakeGroup(kIdcSeqScanGroupsGroup, QStringLiteral("SeqScan Groups"));
    auto* groupLayout = new QVBoxLayout(groups);
    m_groups = new CSeqScanListCtrl(this);
    Register(kIdcGroupList, m_groups);
    m_groupName = new QLineEdit(this);
    Register(kIdcGroupName, m_groupName);
    m_addDelete = new CKvoAddDeleteButton(
        m_groupName, m_groups,
        {QStringLiteral("Add Group"), QStringLiteral("Delete Group"),
         QStringLiteral("Add this SeqScan address group to the list."),
         QStringLiteral("Delete this SeqScan address group from the list."),
         QStringLiteral("There is no SeqScan address group name specified."),
         QStringLiteral("SeqScan address group names cannot contain the backslash character (\\).")},
        this);
    Register(kIdcAddDeleteGroup, m_addDelete);
    QCheckBox* autoSort = MakeCheckBox(kIdcSeqScanAutoSort, QStringLiteral("Autosort:"), shown.m_seqScanAutoSort,
                                       &Options::m_seqScanAutoSort);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_groupName, 1);
    nameRow->addWidget(m_addDelete);
    groupLayout->addWidget(m_groups, 1);
    groupLayout->addLayout(nameRow);
    groupLayout->addWidget(autoSort, 0, Qt::AlignLeft);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addWidget(ping);
    layout->addWidget(groups, 1);

    // Reacts to the user's click only; a setChecked by the program does not sort. Unticking keeps
    // the present order.
    connect(autoSort, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_groups->Sort(true);
    });
    connect(m_groupName, &QLineEdit::textChanged, this, &CKvoSeqScanOptionsPaneDialog::OnGroupNameChanged);
    connect(m_addDelete, &QPushButton::clicked, this, &CKvoSeqScanOptionsPaneDialog::OnAddDelete);
    connect(m_groups, &CScanListCtrl::entryClicked, this, &CKvoSeqScanOptionsPaneDialog::LoadFocusedGroup);
    // Loading comes first, so whoever handles runRequested finds the range of the clicked group in
    // the fields.
    connect(m_groups, &CScanListCtrl::entryDoubleClicked, this, [this] {
        LoadFocusedGroup();
        emit runRequested();
    });
    // The default check, replaceable through SetStartCheck. It reads the fields once, so the range
    // handed back is exactly the one that was checked. An empty result means the error has already
    // been shown, and the caller need only stop.
    m_startCheck = [this]() -> std::optional<SeqScanRange> {
        const SeqScanRange checked = Range();
        if (const std::optional<SeqScanCheckFailure> failure = CheckSeqScanRange(checked)) {
            ShowCheckFailure(*failure);
            return std::nullopt;
        }
        return checked;
    };

    CKvoPaneToolTip* tips = ToolTip();
    tips->SetText(m_groups->viewport(), QStringLiteral("SeqScan Address group list."));
    tips->SetTextFunction(m_groups->header()->viewport(), [this] { return m_groups->HeaderTip(); });
    tips->SetTextFunction(m_addDelete, [this] { return m_addDelete->Tip(); });
    const std::pair<int, const char*> fixedTips[] = {
        {kIdcGroupName, "Type a SeqScan address group name here."},
        {kIdcStart1, "Enter the first octet of the starting address here."},
        {kIdcStart2, "Enter the second octet of the starting address here."},
        {kIdcStart3, "Enter the third octet of the starting address here."},
        {kIdcStart4, "Enter the fourth octet of the starting address here."},
        {kIdcEnd1, "The first octet of the ending address is the same as\n the first octet of the starting address."},
        {kIdcEnd2, "The second octet of the ending address is the same as\n the second octet of the starting address."},
        {kIdcEnd3, "Enter the third octet of the ending address here."},
        {kIdcEnd4, "Enter the fourth octet of the ending address here."},
        {kIdcSeqScanShowFail, "Don't show successful pings in the 'Results' window."},
        {kIdcSeqDns, "Find the DNS name of each server in the sequence scan?"},
        {kIdcSeqScanAutoSort, "Automatically sort the SeqScan address group list?"},
        {kIdcSeqScanPackets, "Sets the number of packets to send when pinging each address."},
        {kIdcSeqScanTimeout, "Sets the number of seconds to wait before timing out a ping."},
    };
    for (const auto& [id, tip] : fixedTips)
        SetToolTipText(id, QString::fromLatin1(tip));
}

// Text goes in before the handler is connected. OnOctetChanged reads all six fields through
// Range(), and while the constructor is still making them the later ones are null. It also means
// that opening the pane neither corrects nor saves the stored octets.
void CKvoSeqScanOptionsPaneDialog::MakeOctetField(SeqScanField field, const QString& text)
{
    auto* box = new CKvoLimitEdit(this);
    box->SetDigitsOnly(true);
    box->setText(text);
    Register(FieldId(field), box);
    // From here on Field() finds the box, which the layout code, Range() and the event filter rely
    // on.
    m_fields[size_t(field)] = box;
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, [this, field] { OnOctetChanged(field); });
}

SeqScanRange CKvoSeqScanOptionsPaneDialog::Range() const
{
    return SeqScanRange{Field(SeqScanField::Start1)->text(), Field(SeqScanField::Start2)->text(),
                        Field(SeqScanField::Start3)->text(), Field(SeqScanField::Start4)->text(),
                        Field(SeqScanField::End3)->text(),   Field(SeqScanField::End4)->text()};
}

void CKvoSeqScanOptionsPaneDialog::SetRange(const SeqScanRange& range)
{
    const QString texts[] = {range.start1, range.start2, range.start3, range.start4, range.end3, range.end4};
    // Holds back the start against end rule while old and new octets are mixed. If the end's third
    // octet shows 5 and a range from 7 to 9 is loaded, the 7 would otherwise be judged against the
    // 5 about to be replaced. The other rules, the mirroring and the saving still run for a field
    // whose text changes.
    m_settingRange = true;
    for (SeqScanField field : kFields)
        Field(field)->SetProgramText(texts[int(field)]);
    m_settingRange = false;
    // A valid range whose start lies above the end shown before must not be "corrected".
    ApplyStartAgainstEnd(SeqScanField::Start3);
    // Comes after octet 3 because the rule for octet 4 also takes both third octets, and so must
    // see the one that may just have been corrected.
    ApplyStartAgainstEnd(SeqScanField::Start4);
}

void CKvoSeqScanOptionsPaneDialog::OnOctetChanged(SeqScanField field)
{
    CKvoLimitEdit* box = Field(field);
    const QString text = box->text();
    const OctetCorrection corrected = CorrectOctetField(text);
    // Both conditions matter. A rewrite to the same text would bring no further change report, so
    // returning for it would leave the octet unsaved.
    if (corrected.m_rewrite && corrected.m_text != text) {
        // Told first: the new text may break a rule of its own, told after this.
        if (!corrected.m_error.isEmpty())
            ShowFieldError(box, kFieldErrorTitle, corrected.m_error);
        // The field reports the new text, and that report runs the rules below.
        box->SetProgramText(corrected.m_text);
        // A negative caret means there is no position to set. The caret is placed after the text
        // because replacing the text moves it.
        if (corrected.m_caret >= 0)
            box->setCursorPosition(corrected.m_caret);
        return;
    }
    // The end boxes have no handler connected here, so writing to them does not lead back into
    // this method.
    if (field == SeqScanField::Start1)
        m_end1->setText(text);
    else if (field == SeqScanField::Start2)
        m_end2->setText(text);
    // A true result means the field was rewritten and this method has already run for the
    // corrected text, including the save. Going on would work with the outdated text.
    if (!m_settingRange && ApplyStartAgainstEnd(field))
        return;
    // Typing the third digit goes on to the next field; text put in by the program
    // while the focus is elsewhere leaves it there.
    if (text.size() >= 3 && field != SeqScanField::End4 && box->window()->focusWidget() == box)
        Field(SeqScanField(int(field) + 1))->setFocus();
    // The six octets are written together, so the option state receives the range as the fields
    // show it, not a single octet out of context.
    const SeqScanRange now = Range();
    m_options.Update([&now](Options& o) {
        o.m_seqScanStart1 = now.start1;
        o.m_seqScanStart2 = now.start2;
        o.m_seqScanStart3 = now.start3;
        o.m_seqScanStart4 = now.start4;
        o.m_seqScanEnd3 = now.end3;
        o.m_seqScanEnd4 = now.end4;
    });
}

bool CKvoSeqScanOptionsPaneDialog::ApplyStartAgainstEnd(SeqScanField field)
{
    // Read again on every call, so a correction made by an earlier call is taken into account.
    const SeqScanRange now = Range();
    // Stays empty for the start's first two octets and for both end octets, so a change in those
    // fields is not corrected here and the result is false.
    std::optional<QString> corrected;
    QString error;
    if (field == SeqScanField::Start3) {
        corrected = CorrectStartOctet3(now.start3, now.end3);
        error = StartOctet3Error;
    } else if (field == SeqScanField::Start4) {
        corrected = CorrectStartOctet4(now.start4, now.end4, now.start3, now.end3);
        error = StartOctet4Error;
    }
    if (!corrected)
        return false;
    CKvoLimitEdit* box = Field(field);
    ShowFieldError(box, kFieldErrorTitle, error);
    // The rewrite runs OnOctetChanged, and with it this rule, on the corrected text before the
    // call returns. The error is shown first, so that a message about the new text comes after it.
    box->SetProgramText(*corrected);
    return true;
}

// Makes the period and the right arrow act as "next octet". The press is swallowed, so no period
// is typed and the caret does not move; the focus moves on the release.
bool CKvoSeqScanOptionsPaneDialog::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return CKvoOptionsPaneDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Period && key->key() != Qt::Key_Right)
        return CKvoOptionsPaneDialog::eventFilter(watched, event);
    // Never typed: on its release the next field of the cycle takes the focus.
    if (type == QEvent::KeyRelease && !key->isAutoRepeat()) {
        // Releases from auto-repeat are passed over, so holding the key moves one field only. From
        // start octet 4 (3) the focus goes to end octet 3 (4), past the two read-only boxes, and
        // from end octet 4 (5) it wraps: (5 + 1) % 6 is 0, start octet 1.
        for (SeqScanField field : kFields)
            if (watched == Field(field))
                Field(SeqScanField((int(field) + 1) % 6))->setFocus(Qt::TabFocusReason);
    }
    return true;
}

void CKvoSeqScanOptionsPaneDialog::ShowCheckFailure(const SeqScanCheckFailure& failure)
{
    // The failure names the field at fault, so the message and the focus land where the user has
    // to type.
    CKvoLimitEdit* box = Field(failure.field);
    ShowFieldError(box, kFieldErrorTitle, failure.balloonText, failure.boxText);
    box->setFocus();
}

// --- groups ----------------------------------------------------------------------

void CKvoSeqScanOptionsPaneDialog::LoadGroups(const SettingsStore& store)
{
    m_groups->SetTexts(LoadSeqScanGroupNames(store));
    if (IsChecked(kIdcSeqScanAutoSort))
        m_groups->Sort(true);
    // Replacing the list changes whether the typed name is in it, yet no text change reports that,
    // so the button is updated by hand.
    m_addDelete->Update();
}

void CKvoSeqScanOptionsPaneDialog::OnGroupNameChanged()
{
    QString name = m_groupName->text();
    if (name.contains(u'\\')) {
        // Removes every backslash, also from pasted text: "a\b\c" becomes "abc". The second run
        // finds none and falls through to the button update.
        name.remove(u'\\');
        // The field reports the new text, and that report updates the button.
        m_groupName->setText(name);
        ShowFieldError(m_groupName, QStringLiteral("SeqScan Address Group Error"),
                       QStringLiteral("The SeqScan address group name cannot contain backslashes (\\)."));
        return;
    }
    m_addDelete->Update();
}

void CKvoSeqScanOptionsPaneDialog::OnAddDelete()
{
    // Brings the button up to date with the name and list before its state is used to decide
    // between adding and deleting.
    m_addDelete->Update();
    if (!m_addDelete->isEnabled())
        return;
    // A copy, not a reference into the box: DeleteGroup changes the name box while it still uses
    // the name.
    const QString name = m_groupName->text();
    if (m_addDelete->InList())
        DeleteGroup(name);
    else
        AddGroup(name);
    if (IsChecked(kIdcSeqScanAutoSort))
        m_groups->Sort(true);
    // The list may now hold the name or have lost it, so the button's meaning can change even when
    // the name box did not.
    m_addDelete->Update();
}

void CKvoSeqScanOptionsPaneDialog::AddGroup(const QString& name)
{
    // Runs whatever check SetStartCheck last installed, which must not be an empty std::function,
    // as calling one throws. Nothing has been stored or listed yet, so a failed check leaves both
    // as they were.
    const std::optional<SeqScanRange> range = m_startCheck();
    if (!range)
        return;
    // The store is written before the list, so a group that could not be saved does not appear as
    // an entry.
    if (!WriteSeqScanGroup(m_store, name, *range)) {
        AppMessageBox(window(), QStringLiteral("Could not create SeqScan Group Registry Subfolder."));
        m_groupName->setFocus();
        return;
    }
    m_groups->Append(name);
    m_groups->setFocus();
    m_groups->SelectAndFocus(m_groups->FindExact(name));
}

void CKvoSeqScanOptionsPaneDialog::DeleteGroup(const QString& name)
{
    // The list picks the neighbour to select as it removes the entry; a negative result means
    // there is none to load.
    const int next = m_groups->RemoveAndSelectNext(m_groups->FindExact(name));
    DeleteSeqScanGroup(m_store, name);
    // With no entry left only the name is cleared, and the octet fields keep the range of the
    // deleted group. Otherwise the newly focused group fills both the name and the fields.
    if (next < 0)
        m_groupName->clear();
    else
        LoadFocusedGroup();
    m_groups->setFocus();
}

void CKvoSeqScanOptionsPaneDialog::LoadFocusedGroup()
{
    // Without a current entry the name and range stay as typed.
    if (!m_groups->currentItem())
        return;
    const QString name = m_groups->FocusedText();
    // Setting the name runs OnGroupNameChanged, which updates the button for the chosen group. The
    // range then goes through SetRange, so stored octets meet the same rules as typed ones.
    m_groupName->setText(name);
    SetRange(ReadSeqScanGroup(m_store, name));
}
