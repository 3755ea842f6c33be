#pragma once
// The exit status of korvex-cli, as fping's users expect it.
enum CliExit : int {
    kCliAllAnswered = 0,     // every target answered
    kCliSomeSilent = 1,      // some target did not answer (or was not reached before Ctrl+C)
    kCliNameNotFound = 2,    // a name could not be resolved
    kCliBadCommandLine = 3,
    kCliSystemFailure = 4,   // no ICMP socket, an unreadable list file
};

// What a run gathered, as the exit status weighs it.
struct CliRunSummary {
    bool systemFailure = false;
    int targets = 0;         // every target the command names, probed or not
    int answered = 0;
    int namesNotFound = 0;   // targets whose name did not resolve, for whatever reason
};

// A system failure outweighs a missing name, a missing name a silent target.
CliExit CliExitStatus(const CliRunSummary& summary);
