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

const OptionDef& Def(QStringView name)
{
    const OptionDef* option = FindOption(name);
    Q_ASSERT(option);
    return *option;
}

// One load: reads the store and fills panes and option state step by step.
class OptionLoader {
public:
    OptionLoader(const SettingsStore& store, COptionState& state)
        : m_store(store), m_state(state), m_stored(LoadOptionValues(store))
    {
    }

    int Int(QStringView name) const
    {
        return m_store.ReadInt(StoreSection::Options, name.toString(), Def(name).m_defaultInt);
    }
    QString Text(QStringView name) const
    {
        return m_store.ReadText(StoreSection::Options, name.toString(), Def(name).m_defaultText.toString());
    }

    // A value without a control: the option state takes it as the box would leave it.
    template <class T> void StateOnly(T Options::* member)
    {
        const T value = m_stored.*member;
        m_state.Update([&](Options& o) { o.*member = value; });
    }

    void Spin(CKvoOptionsPaneDialog& pane, QStringView name)
    {
        const OptionDef& option = Def(name);
        pane.SetSpinRange(option.m_controlId, option.m_spinMinimum, option.m_spinMaximum);
    }
    void Limit(CKvoOptionsPaneDialog& pane, QStringView name)
    {
        const OptionDef& option = Def(name);
        pane.SetBoxLimit(option.m_controlId, option.m_lengthLimit);
    }
    // The stored number goes into its box; the box's handler corrects it and sets
    // the option state.
    void Number(CKvoOptionsPaneDialog& pane, QStringView name)
    {
        const OptionDef& option = Def(name);
        const int stored = Int(name);
        pane.SetBoxText(option.m_controlId,
                        QString::number(option.m_clampAtLoad ? ClampScanTimeoutAtLoad(stored) : stored));
    }
    bool Check(CKvoOptionsPaneDialog& pane, QStringView name, bool Options::* member, int controlId = 0)
    {
        const bool on = Int(name) != 0;
        m_state.Update([&](Options& o) { o.*member = on; });
        pane.SetChecked(controlId ? controlId : Def(name).m_controlId, on);
        return on;
    }
    bool Flag(QStringView name, bool Options::* member)
    {
        const bool on = Int(name) != 0;
        m_state.Update([&](Options& o) { o.*member = on; });
        return on;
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

    // 1. ListScan: Autosort, then the address list, which it sorts.
    if (CKvoListScanOptionsPaneDialog* list = panes.m_listScan) {
        load.Check(*list, u"ListScanAutoSort", &Options::m_listScanAutoSort);
        list->LoadAddresses(store);
        load.Check(*list, u"ListDNS", &Options::m_listDns);
        load.Check(*list, u"ListScanShowFail", &Options::m_listScanShowFail);
        for (QStringView box : {u"ListScanPackets", u"ListScanTimeout20"}) {
            load.Spin(*list, box);
            load.Limit(*list, box);
        }
        load.Number(*list, u"ListScanPackets");
        load.Number(*list, u"ListScanTimeout20");
    } else {
        load.StateOnly(&Options::m_listScanAutoSort);
        load.StateOnly(&Options::m_listDns);
        load.StateOnly(&Options::m_listScanShowFail);
        load.StateOnly(&Options::m_listScanPackets);
        load.StateOnly(&Options::m_listScanTimeout);
    }

    // 2. SeqScan: Autosort, the groups, then the last range and the run options. The
    // range goes in whole, so that its start is not held against the end shown before.
    if (CKvoSeqScanOptionsPaneDialog* seq = panes.m_seqScan) {
        load.Check(*seq, u"SeqScanAutoSort", &Options::m_seqScanAutoSort);
        seq->LoadGroups(store);
        for (QStringView field : {u"SeqScanStart1", u"SeqScanStart2", u"SeqScanStart3", u"SeqScanStart4",
                                  u"SeqScanEnd3", u"SeqScanEnd4"})
            load.Limit(*seq, field);
        seq->SetRange(SeqScanRange{load.Text(u"SeqScanStart1"), load.Text(u"SeqScanStart2"),
                                   load.Text(u"SeqScanStart3"), load.Text(u"SeqScanStart4"),
                                   load.Text(u"SeqScanEnd3"), load.Text(u"SeqScanEnd4")});
        for (QStringView box : {u"SeqScanPackets", u"SeqScanTimeout20"}) {
            load.Spin(*seq, box);
            load.Limit(*seq, box);
        }
        load.Number(*seq, u"SeqScanPackets");
        load.Number(*seq, u"SeqScanTimeout20");
        load.Check(*seq, u"SeqScanShowFail", &Options::m_seqScanShowFail);
        load.Check(*seq, u"SeqDNS", &Options::m_seqDns);
    } else {
        load.StateOnly(&Options::m_seqScanAutoSort);
        load.StateOnly(&Options::m_seqScanStart1);
        load.StateOnly(&Options::m_seqScanStart2);
        load.StateOnly(&Options::m_seqScanStart3);
        load.StateOnly(&Options::m_seqScanStart4);
        load.StateOnly(&Options::m_seqScanEnd3);
        load.StateOnly(&Options::m_seqScanEnd4);
        load.StateOnly(&Options::m_seqScanPackets);
        load.StateOnly(&Options::m_seqScanTimeout);
        load.StateOnly(&Options::m_seqScanShowFail);
        load.StateOnly(&Options::m_seqDns);
    }

    // 3. Ping data, packets, timeout, hops and the report switches.
    if (CKvoPingOptionsPaneDialog* ping = panes.m_ping) {
        load.Limit(*ping, u"Ping String");
        const QString data = load.Text(u"Ping String");
        state.Update([&](Options& o) { o.m_pingString = data; });
        ping->SetBoxText(kIdcPingData, data);
        load.Spin(*ping, u"Packets");
        load.Limit(*ping, u"Packets");
        load.Number(*ping, u"Packets");
        load.Spin(*ping, u"Timeout");
        load.Limit(*ping, u"Timeout");
        load.Number(*ping, u"Timeout");
        ping->SetBoxText(kIdcDataSize, QString::number(data.size()));
        load.Spin(*ping, u"Hops");
        load.Limit(*ping, u"Hops");
        load.Number(*ping, u"Hops");
        load.Check(*ping, u"Verbose", &Options::m_verbose);
        load.Check(*ping, u"Statistics", &Options::m_statistics);
        load.Check(*ping, u"Beep", &Options::m_beep);
        load.Check(*ping, u"Fragment", &Options::m_fragment);
        load.Check(*ping, u"RetData", &Options::m_retData);
        load.Check(*ping, u"TraceDNS", &Options::m_traceDns);
    } else {
        load.StateOnly(&Options::m_pingString);
        load.StateOnly(&Options::m_packets);
        load.StateOnly(&Options::m_timeout);
        load.StateOnly(&Options::m_hops);
        load.StateOnly(&Options::m_verbose);
        load.StateOnly(&Options::m_statistics);
        load.StateOnly(&Options::m_beep);
        load.StateOnly(&Options::m_fragment);
        load.StateOnly(&Options::m_retData);
        load.StateOnly(&Options::m_traceDns);
    }
    if (panes.m_other)
        load.Check(*panes.m_other, u"Sort", &Options::m_sort, kIdcAutoSort);
    else
        load.Flag(u"Sort", &Options::m_sort);

    // 4. Continuous ping.
    if (CKvoPingOptionsPaneDialog* ping = panes.m_ping) {
        load.Spin(*ping, u"ContPingInterval");
        load.Check(*ping, u"ContPing", &Options::m_contPing);
        load.Limit(*ping, u"ContPingInterval");
        load.Number(*ping, u"ContPingInterval");
    } else {
        load.StateOnly(&Options::m_contPing);
        load.StateOnly(&Options::m_contPingInterval);
    }

    // 5. Log: the box's handler renames the log and sets the option state.
    if (CKvoLogOptionsPaneDialog* log = panes.m_log) {
        load.Check(*log, u"Log Check", &Options::m_logCheck);
        log->SetBoxText(kIdcLogFile, load.Text(u"Log String"));
    } else {
        load.StateOnly(&Options::m_logCheck);
        load.StateOnly(&Options::m_logString);
    }

    // 6. ISPinger: the server box sets the option state as the user's typing does.
    if (CKvoISPingerOptionsPaneDialog* isp = panes.m_isp) {
        isp->SetBoxText(kIdcIspServer, load.Text(u"ISPAddress"));
        load.Spin(*isp, u"ISPInterval");
        load.Limit(*isp, u"ISPInterval");
        load.Number(*isp, u"ISPInterval");
    } else {
        load.StateOnly(&Options::m_ispAddress);
        load.StateOnly(&Options::m_ispInterval);
    }

    // 7. Profile Manager sorting and the delete warning.
    if (CKvoOtherOptionsPaneDialog* other = panes.m_other) {
        const bool autoSort = load.Check(*other, u"AutoSort", &Options::m_autoSort);
        other->Control(kIdcSortByName)->setEnabled(autoSort);
        other->Control(kIdcSortByHost)->setEnabled(autoSort);
        const int column = load.Int(u"RadioSort") == 1 ? 1 : 0;
        state.Update([column](Options& o) { o.m_radioSort = column; });
        other->SetChecked(column == 1 ? kIdcSortByHost : kIdcSortByName, true);
        load.Check(*other, u"Warn Current", &Options::m_warnCurrent);

        // 8. Purge limits and the start-up switches.
        load.Spin(*other, u"PurgeStatus");
        load.Limit(*other, u"PurgeStatus");
        load.Number(*other, u"PurgeStatus");
        load.Spin(*other, u"PurgeLog");
        load.Limit(*other, u"PurgeLog");
        load.Number(*other, u"PurgeLog");
        load.Check(*other, u"StartISP", &Options::m_startIsp);
        load.Check(*other, u"StartTask", &Options::m_startTask);
    } else {
        load.StateOnly(&Options::m_autoSort);
        load.StateOnly(&Options::m_radioSort);
        load.StateOnly(&Options::m_warnCurrent);
        load.StateOnly(&Options::m_purgeStatus);
        load.StateOnly(&Options::m_purgeLog);
        load.StateOnly(&Options::m_startIsp);
        load.StateOnly(&Options::m_startTask);
    }
}

bool SaveOptions(SettingsStore& store, const COptionState& state, const OptionPanes& panes)
{
    // The option state, with every value whose control is the source taken from it.
    Options values = state.Snapshot();
    if (const CKvoPingOptionsPaneDialog* ping = panes.m_ping) {
        values.m_pingString = ping->BoxText(kIdcPingData);
        values.m_packets = BoxNumber(ping->BoxText(kIdcPackets));
        values.m_timeout = BoxNumber(ping->BoxText(kIdcTimeout));
        values.m_verbose = ping->IsChecked(kIdcVerbose);
        values.m_statistics = ping->IsChecked(kIdcStatistics);
        values.m_beep = ping->IsChecked(kIdcBeep);
        values.m_fragment = ping->IsChecked(kIdcFragment);
        values.m_retData = ping->IsChecked(kIdcRetData);
        values.m_traceDns = ping->IsChecked(kIdcTraceDns);
        values.m_hops = BoxNumber(ping->BoxText(kIdcHops));
        values.m_contPing = ping->IsChecked(kIdcContPing);
        // The interval's handler has already given the option state this number.
        values.m_contPingInterval = BoxNumber(ping->BoxText(kIdcContPingInterval));
    }
    if (const CKvoLogOptionsPaneDialog* log = panes.m_log)
        values.m_logCheck = log->IsChecked(kIdcLogCheck);
    if (const CKvoListScanOptionsPaneDialog* list = panes.m_listScan) {
        values.m_listScanPackets = BoxNumber(list->BoxText(kIdcListScanPackets));
        values.m_listScanTimeout = BoxNumber(list->BoxText(kIdcListScanTimeout));
        values.m_listDns = list->IsChecked(kIdcListDns);
        values.m_listScanAutoSort = list->IsChecked(kIdcListScanAutoSort);
        values.m_listScanShowFail = list->IsChecked(kIdcListScanShowFail);
    }
    // The SeqScan range and run options come from the option state; Autosort from its box.
    if (const CKvoSeqScanOptionsPaneDialog* seq = panes.m_seqScan)
        values.m_seqScanAutoSort = seq->IsChecked(kIdcSeqScanAutoSort);
    if (const CKvoISPingerOptionsPaneDialog* isp = panes.m_isp) {
        values.m_ispAddress = isp->BoxText(kIdcIspServer);
        values.m_ispInterval = BoxNumber(isp->BoxText(kIdcIspInterval));
    }
    if (const CKvoOtherOptionsPaneDialog* other = panes.m_other) {
        values.m_autoSort = other->IsChecked(kIdcAutoSort);
        values.m_radioSort = other->IsChecked(kIdcSortByHost) ? 1 : 0;
        values.m_warnCurrent = other->IsChecked(kIdcWarnCurrent);
        values.m_purgeStatus = BoxNumber(other->BoxText(kIdcPurgeStatus));
        values.m_purgeLog = BoxNumber(other->BoxText(kIdcPurgeLog));
        values.m_startIsp = other->IsChecked(kIdcStartIsp);
        values.m_startTask = other->IsChecked(kIdcStartTask);
    }
    // Writes in save order, "Sort" from the same check box as "AutoSort".
    return SaveOptionValues(store, values);
}
