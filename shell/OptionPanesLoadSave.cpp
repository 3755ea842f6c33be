#include "shell/OptionPanesLoadSave.h"

#include "settings/COptionState.h"
#include "settings/OptionTable.h"
#include "settings/OptionValues.h"
#include "settings/SettingsStore.h"
#include "shell/KvoISPingerOptionsPaneDialog.h"
#include "shell/KvoListScanOptionsPaneDialog.h"
#include "shell/KvoLogOptionsPaneDialog.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/KvoPingOptionsPaneDialog.h"
#include "shell/KvoSeqScanOptionsPaneDialog.h"
#include "shell/OptionPaneIds.h"

namespace {

CKvoOptionsPaneDialog* PaneOf(OptionPane pane, const OptionPanes& panes)
{
    switch (pane) {
    case OptionPane::ListScan: return panes.m_listScan;
    case OptionPane::SeqScan: return panes.m_seqScan;
    case OptionPane::Ping: return panes.m_ping;
    case OptionPane::Log: return panes.m_log;
    case OptionPane::ISPinger: return panes.m_isp;
    case OptionPane::Other: return panes.m_other;
    }
    return nullptr;
}

bool IsCheckBox(const OptionDef& option)
{
    return option.m_type != OptionType::Text && !option.HasSpin();
}

// The SeqScan range goes into its fields whole, once its last field is read, so
// that its start is not held against the end shown before.
bool IsRangeField(const OptionDef& option)
{
    return option.m_correction == BoxCorrectionKind::Octet;
}

// One load: reads the store and fills panes and option state step by step.
class OptionLoader {
public:
    OptionLoader(const SettingsStore& store, COptionState& state)
        : m_store(store), m_state(state), m_stored(LoadOptionValues(store))
    {
    }

    int Int(const OptionDef& option) const
    {
        return m_store.ReadInt(StoreSection::Options, option.m_name.toString(), option.m_defaultInt);
    }
    QString Text(const OptionDef& option) const
    {
        return m_store.ReadText(StoreSection::Options, option.m_name.toString(), option.m_defaultText.toString());
    }
    QString Text(QStringView name) const { return Text(*FindOption(name)); }

    // A value without a control: the option state takes it as the box would leave it.
    void StateOnly(const OptionDef& option)
    {
        m_state.Update([&](Options& o) { CopyOptionValue(option.m_name, m_stored, o); });
    }

    // The control gets its spin range and length limit, then the value. A number
    // box's handler corrects the stored number and sets the option state; a check box
    // sets it here.
    void IntoControl(CKvoOptionsPaneDialog& pane, const OptionDef& option)
    {
        const int id = option.m_controlId;
        if (option.HasSpin())
            pane.SetSpinRange(id, option.m_spinMinimum, option.m_spinMaximum);
        if (option.m_lengthLimit > 0)
            pane.SetBoxLimit(id, option.m_lengthLimit);
        if (option.m_name == u"RadioSort") {
            // A radio pair: only a stored 1 checks the second button.
            const int column = Int(option) == 1 ? 1 : 0;
            m_state.Update([column](Options& o) { o.m_radioSort = column; });
            pane.SetChecked(column == 1 ? kIdcSortByHost : kIdcSortByName, true);
        } else if (IsCheckBox(option)) {
            const bool on = Int(option) != 0;
            m_state.Update([&](Options& o) { SetOptionValue(option.m_name, on ? 1 : 0, o); });
            pane.SetChecked(id, on);
        } else if (option.HasSpin()) {
            const int stored = Int(option);
            pane.SetBoxText(id, QString::number(option.m_clampAtLoad ? ClampScanTimeoutAtLoad(stored) : stored));
        } else if (!IsRangeField(option)) {
            pane.SetBoxText(id, Text(option));
        }
    }

private:
    const SettingsStore& m_store;
    COptionState& m_state;
    const Options m_stored;  // every value as LoadOptionValues gives it
};

}  // namespace

void LoadOptions(const SettingsStore& store, COptionState& state, const OptionPanes& panes)
{
    OptionLoader load(store, state);
    for (const OptionDef& option : OptionTable()) {
        CKvoOptionsPaneDialog* pane = PaneOf(option.m_pane, panes);
        if (!pane) {
            load.StateOnly(option);
            continue;
        }
        load.IntoControl(*pane, option);

        // The steps that follow a value of their own.
        const QStringView name = option.m_name;
        if (name == u"ListScanAutoSort") {
            // The address list is sorted as it loads.
            panes.m_listScan->LoadAddresses(store);
        } else if (name == u"SeqScanAutoSort") {
            panes.m_seqScan->LoadGroups(store);
        } else if (name == u"SeqScanEnd4") {
            panes.m_seqScan->SetRange(SeqScanRange{load.Text(u"SeqScanStart1"), load.Text(u"SeqScanStart2"),
                                                   load.Text(u"SeqScanStart3"), load.Text(u"SeqScanStart4"),
                                                   load.Text(u"SeqScanEnd3"), load.Text(u"SeqScanEnd4")});
        } else if (name == u"Ping String") {
            const QString data = load.Text(option);
            state.Update([&](Options& o) { o.m_pingString = data; });
            pane->SetBoxText(kIdcDataSize, QString::number(data.size()));
        } else if (name == u"AutoSort") {
            const bool autoSort = pane->IsChecked(kIdcAutoSort);
            pane->Control(kIdcSortByName)->setEnabled(autoSort);
            pane->Control(kIdcSortByHost)->setEnabled(autoSort);
        }
        // The log box's handler renames the log and sets the option state; the
        // ISPinger server box sets it as the user's typing does.
    }
}

bool SaveOptions(SettingsStore& store, const COptionState& state, const OptionPanes& panes)
{
    // The option state, with every value whose control is the source taken from it.
    Options values = state.Snapshot();
    for (const OptionDef& option : OptionTable()) {
        const CKvoOptionsPaneDialog* pane = PaneOf(option.m_pane, panes);
        if (!pane || option.m_savedFrom != OptionSource::Control)
            continue;
        const int id = option.m_controlId;
        if (option.m_name == u"RadioSort")
            SetOptionValue(option.m_name, pane->IsChecked(kIdcSortByHost) ? 1 : 0, values);
        else if (IsCheckBox(option))
            SetOptionValue(option.m_name, pane->IsChecked(id) ? 1 : 0, values);
        else if (option.HasSpin())
            SetOptionValue(option.m_name, BoxNumber(pane->BoxText(id)), values);
        else
            SetOptionValue(option.m_name, pane->BoxText(id), values);
    }
    // Writes in save order, "Sort" from the same check box as "AutoSort".
    return SaveOptionValues(store, values);
}
