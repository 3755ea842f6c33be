/*
 * Picks one exit code by precedence: system failure, then names not found, then silent targets.
 */
#include "cli/CliExitStatus.h"

CliExit CliExitStatus(const CliRunSummary& summary)
{
    if (summary.systemFailure)
        return kCliSystemFailure;
    if (summary.namesNotFound > 0)
        return kCliNameNotFound;
    if (summary.answered < summary.targets)
        return kCliSomeSilent;
    return kCliAllAnswered;
}
