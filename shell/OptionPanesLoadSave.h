#pragma once
// LoadOptions and SaveOptions over the option panes. Values of a pane that is not
// given (or not built yet: Profile Manager) go into and come from the option state
// only.
class COptionState;
class CKvoISPingerOptionsPaneDialog;
class CKvoListScanOptionsPaneDialog;
class CKvoLogOptionsPaneDialog;
class CKvoOtherOptionsPaneDialog;
class CKvoPingOptionsPaneDialog;
class CKvoSeqScanOptionsPaneDialog;
class SettingsStore;

struct OptionPanes {
    CKvoPingOptionsPaneDialog* m_ping = nullptr;
    CKvoOtherOptionsPaneDialog* m_other = nullptr;
    CKvoLogOptionsPaneDialog* m_log = nullptr;
    CKvoISPingerOptionsPaneDialog* m_isp = nullptr;
    CKvoListScanOptionsPaneDialog* m_listScan = nullptr;
    CKvoSeqScanOptionsPaneDialog* m_seqScan = nullptr;
};

// Reads every option in load order and shows each in its control, after giving the
// control its spin range and length limit. Number boxes correct what they are given
// and hand the corrected value to the option state, as when the user types it. The
// ListScan address list and the SeqScan groups are read from the store in their
// steps, so this is also where both lists are read again after an import. At
// start-up and after an import.
void LoadOptions(const SettingsStore& store, COptionState& state, const OptionPanes& panes);

// Writes every option in save order, most from their controls, the rest from the
// option state. "Sort" and "AutoSort" both come from "Autosort:" (1050). False when
// the store could not be written.
bool SaveOptions(SettingsStore& store, const COptionState& state, const OptionPanes& panes);
