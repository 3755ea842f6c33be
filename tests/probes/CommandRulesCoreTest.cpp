// The command rule table on its own: which run command may start or cancel in each
// state, and which stands for the cancel of its run.
#include "probes/CommandRules.h"
#include "probes/RunState.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    unsigned state;
    int id;
    bool needsHold;   // the range, the list entry or the server is there
    bool enabled;
    bool active;
};

const Case kCases[] = {
    // Nothing runs: every command may start, the scans and the ISPinger only with
    // something to work on.
    {0, ID_PING, true, true, false},
    {0, ID_LOOKUP, true, true, false},
    {0, ID_TRACE, true, true, false},
    {0, ID_SEQSCAN, true, true, false},
    {0, ID_SEQSCAN, false, false, false},
    {0, ID_MENU_SEQSCAN, false, true, false},
    {0, ID_LISTSCAN, false, false, false},
    {0, ID_MENU_LISTSCAN, false, true, false},
    {0, ID_ISPINGER, false, false, false},
    {0, ID_MENU_ISPINGER, false, true, false},
    // A ping: only its cancel and the ISPinger.
    {kRunPing, ID_PING, true, true, true},
    {kRunPing, ID_MENU_PING, true, true, true},
    {kRunPing, ID_LOOKUP, true, false, false},
    {kRunPing, ID_TRACE, true, false, false},
    {kRunPing, ID_SEQSCAN, true, false, false},
    {kRunPing, ID_MENU_LISTSCAN, true, false, false},
    {kRunPing, ID_ISPINGER, true, true, false},
    // A continuous ping, also between its cycles: the button cancels it, the menu
    // item keeps its caption.
    {kRunContPing, ID_PING, true, true, true},
    {kRunContPing, ID_MENU_PING, true, true, false},
    {kRunContPing, ID_TRACE, true, false, false},
    {kRunContPing, ID_MENU_LOOKUP, true, false, false},
    // A trace, a lookup.
    {kRunTrace, ID_TRACE, true, true, true},
    {kRunTrace, ID_PING, true, false, false},
    {kRunLookup, ID_MENU_LOOKUP, true, true, true},
    {kRunLookup, ID_MENU_TRACE, true, false, false},
    // A scan can be cancelled whatever its fields hold meanwhile; the other scan waits.
    {kRunSeqScan, ID_SEQSCAN, false, true, true},
    {kRunSeqScan, ID_LISTSCAN, true, false, false},
    {kRunSeqScan, ID_PING, true, false, false},
    {kRunListScan, ID_LISTSCAN, false, true, true},
    {kRunListScan, ID_MENU_SEQSCAN, true, false, false},
    // The ISPinger beside anything.
    {kStateIspActive, ID_ISPINGER, true, true, true},
    {kStateIspActive | kRunSeqScan, ID_TRAY_ISPINGER, true, true, true},
    {kStateIspActive, ID_PING, true, true, false},
};

TEST(CommandRules, EveryStateAndCommand)
{
    for (const Case& c : kCases) {
        const CommandUi ui = CommandRuleState(c.id, c.state, [&](CommandNeed) { return c.needsHold; });
        EXPECT_EQ(ui.enabled, c.enabled) << "command " << c.id << " in state " << c.state;
        EXPECT_EQ(ui.active, c.active) << "command " << c.id << " in state " << c.state;
    }
}

TEST(CommandRules, EveryRunCommandHasARuleAndNoOtherDoes)
{
    for (const int id : {ID_PING, ID_MENU_PING, ID_LOOKUP, ID_MENU_LOOKUP, ID_TRACE, ID_MENU_TRACE, ID_SEQSCAN,
                         ID_MENU_SEQSCAN, ID_LISTSCAN, ID_MENU_LISTSCAN, ID_ISPINGER, ID_MENU_ISPINGER,
                         ID_TRAY_ISPINGER})
        EXPECT_NE(FindCommandRule(id), nullptr) << id;
    EXPECT_EQ(CommandRules().size(), 13u);
    const CommandUi unknown = CommandRuleState(ID_APP_EXIT, kAllRuns);
    EXPECT_TRUE(unknown.enabled);
    EXPECT_FALSE(unknown.active);
}

} // namespace
