#pragma once
// The captions of the commands that start and cancel runs: the toolbar buttons'
// padded ones and the menu items', each with the one it shows while its run goes on
// (probes/CommandRules says when).
#include <QString>

// Empty for a command that is not a run command.
QString RunCommandCaption(int id, bool active);
