/*
 * Decides from one constant table whether a run command is enabled and whether it now means
 * cancel. A caller passes the state bits and, optionally, a callback for needs that the bits
 * cannot express; the rule is found by id and evaluated against both. Nothing is stored between
 * calls, so an answer holds only for the state passed in.
 */
#include "probes/CommandRules.h"

#include "probes/RunState.h"

#include <algorithm>
#include <array>

namespace {

using enum CommandOwner;

// The values follow the member order of CommandRule, ending in blockedBy, needs, keepsEnabled,
// activeWhen. Toolbar and menu entries of one run can differ: with nothing running, an empty range
// disables ID_SEQSCAN but not ID_MENU_SEQSCAN.
constexpr std::array kRules = {
    CommandRule{ID_PING, Runs, kRunTrace | kRunLookup | kScanRuns, 0, 0, kRunPing | kRunContPing},
    CommandRule{ID_MENU_PING, Runs, kRunTrace | kRunLookup | kScanRuns, 0, 0, kRunPing},
    CommandRule{ID_LOOKUP, Runs, kRunPing | kRunContPing | kRunTrace | kScanRuns, 0, 0, kRunLookup},
    CommandRule{ID_MENU_LOOKUP, Runs, kRunPing | kRunContPing | kRunTrace | kScanRuns, 0, 0, kRunLookup},
    CommandRule{ID_TRACE, Runs, kRunPing | kRunContPing | kRunLookup | kScanRuns, 0, 0, kRunTrace},
    CommandRule{ID_MENU_TRACE, Runs, kRunPing | kRunContPing | kRunLookup | kScanRuns, 0, 0, kRunTrace},
    // A running scan can always be cancelled, whatever the fields hold meanwhile.
    CommandRule{ID_SEQSCAN, Scans, kProbeRuns | kRunListScan, kNeedSeqScanRange, kRunSeqScan, kRunSeqScan},
    CommandRule{ID_MENU_SEQSCAN, Scans, kProbeRuns | kRunListScan, 0, 0, kRunSeqScan},
    CommandRule{ID_LISTSCAN, Scans, kProbeRuns | kRunSeqScan, kNeedListScanEntry, kRunListScan, kRunListScan},
    CommandRule{ID_MENU_LISTSCAN, Scans, kProbeRuns | kRunSeqScan, 0, 0, kRunListScan},
    // The ISPinger runs beside the foreground runs: they never disable it.
    CommandRule{ID_ISPINGER, ISPinger, 0, kNeedIspServer, 0, kStateIspActive},
    CommandRule{ID_MENU_ISPINGER, ISPinger, 0, 0, 0, kStateIspActive},
    CommandRule{ID_TRAY_ISPINGER, ISPinger, 0, 0, 0, kStateIspActive},
};

} // namespace

std::span<const CommandRule> CommandRules()
{
    return kRules;
}

const CommandRule* FindCommandRule(int id)
{
    const auto found = std::find_if(kRules.begin(), kRules.end(), [id](const CommandRule& r) { return r.id == id; });
    return found == kRules.end() ? nullptr : &*found;
}

CommandUi EvaluateCommandRule(const CommandRule& rule, unsigned state,
                              const std::function<bool(CommandNeed)>& holds)
{
    // Without a callback, a need that the rule names counts as unmet.
    const auto needsHold = [&] {
        for (const CommandNeed need : {kNeedSeqScanRange, kNeedListScanEntry, kNeedIspServer})
            if ((rule.needs & need) && !(holds && holds(need)))
                return false;
        return true;
    };
    CommandUi ui;
    // keepsEnabled is tested first and overrides the rest; needs are asked last, only when no
    // blocking bit is up. For ID_SEQSCAN, kRunSeqScan alone gives enabled and kRunListScan alone
    // gives disabled, both without calling holds.
    ui.enabled = (state & rule.keepsEnabled) || (!(state & rule.blockedBy) && needsHold());
    ui.active = (state & rule.activeWhen) != 0;
    return ui;
}

CommandUi CommandRuleState(int id, unsigned state, const std::function<bool(CommandNeed)>& holds)
{
    const CommandRule* rule = FindCommandRule(id);
    return rule ? EvaluateCommandRule(*rule, state, holds) : CommandUi{};
}
