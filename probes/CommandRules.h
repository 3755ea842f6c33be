#pragma once
// The update rules of the commands that start and cancel runs (the foreground runs,
// the scans, the ISPinger) as one table: which controller handles each, when it is
// enabled, and when it stands for the cancel of its run. The controllers answer from
// it; the window registers the commands from it and gives them their captions.
#include "probes/CommandIds.h"

#include <functional>
#include <span>

enum class CommandOwner { Runs, Scans, ISPinger };

// What a rule may need beyond the state bits it is given; asked only when the
// rule's answer depends on it.
enum CommandNeed : unsigned {
    kNeedSeqScanRange = 1u << 0,    // no SeqScan range field is empty
    kNeedListScanEntry = 1u << 1,   // the ListScan list has an entry
    kNeedIspServer = 1u << 2,       // the ISPinger has a server
};

// The ISPinger runs: a state bit beside the RunBit values of RunState.
inline constexpr unsigned kStateIspActive = 1u << 16;

struct CommandRule {
    int id;
    CommandOwner owner;
    unsigned blockedBy;      // state bits: any of them up disables the command
    unsigned needs;          // CommandNeed bits: all must hold, or it is disabled
    unsigned keepsEnabled;   // state bits: any of them up enables it whatever else holds
    unsigned activeWhen;     // state bits: any of them up makes it the cancel of its run
};

struct CommandUi {
    bool enabled = true;
    bool active = false;     // its run is under way: the command cancels it
};

std::span<const CommandRule> CommandRules();
// The rule of that command, or nullptr.
const CommandRule* FindCommandRule(int id);
// The rule's answer for the state bits up now; `holds` answers a CommandNeed.
CommandUi EvaluateCommandRule(const CommandRule& rule, unsigned state,
                              const std::function<bool(CommandNeed)>& holds = {});
// The same by id (enabled and not active for an id not in the table).
CommandUi CommandRuleState(int id, unsigned state, const std::function<bool(CommandNeed)>& holds = {});
