#pragma once
// The command line of korvex-cli, read into one struct before anything runs:
//
//   korvex-cli ping HOST [-c COUNT] [-W TIMEOUT_S] [-i INTERVAL_S] [-s SIZE] [--df]
//   korvex-cli trace HOST [--hops N] [--dns]
//   korvex-cli lookup NAME
//   korvex-cli listscan FILE|-            (one host a line; - reads standard input)
//   korvex-cli seqscan FIRST-LAST|A.B.C.D/NN
//   korvex-cli path HOST [-c ROUNDS] [--interval S] [--hops N] [--flow constant|classic] [-4|-6]
//   and for all: --format text|csv|jsonl, --only-failures, --dns, --packets N,
//   --timeout S, --version, --help (path: --format also json and markdown)
//
// -c and --packets are one option (echo requests per target; a path's rounds), as
// are -W and --timeout (seconds per request). An option a command has no use for
// is an error.
// Options left out stay empty: the run takes the program's defaults for them.
#include "cli/AddressRange.h"
#include "probes/PathOptions.h"

#include <QString>
#include <QStringList>
#include <optional>

enum class CliCommand { Ping, Trace, Lookup, ListScan, SeqScan, Path };
enum class CliFormat { Text, Csv, JsonLines, Json, Markdown };
enum class CliFamily { Any, V4, V6 };

struct CliOptions {
    CliCommand command = CliCommand::Ping;
    QString target;                        // HOST, NAME, FILE or "-", or the range as typed
    std::optional<AddressRange> range;     // seqscan: the addresses of target
    CliFormat format = CliFormat::Text;
    bool onlyFailures = false;
    bool dns = false;                      // trace and scans: names of the addresses
    bool dontFragment = false;             // ping --df
    std::optional<int> packets;            // ping 1..5000, scans 1..99, path (rounds) 1..100000
    std::optional<int> timeoutSeconds;     // 1..99
    std::optional<int> intervalSeconds;    // ping 1..99
    std::optional<int> size;               // ping: bytes of data, 0..5000
    std::optional<int> hops;               // trace 1..255, path 1..64
    std::optional<int> intervalMs;         // path: --interval, 100..60000
    std::optional<PathFlow> flow;          // path
    CliFamily family = CliFamily::Any;     // path: -4, -6

    bool operator==(const CliOptions&) const = default;
};

struct CliParseResult {
    enum Action { Run, ShowHelp, ShowVersion, Error };
    Action action = Error;
    CliOptions options;      // for Run
    QString text;            // help, version or error text (ends with a line break)
    int exitStatus = 0;      // 0, or 3 (bad command line) for an error
};

// arguments[0] is the program.
CliParseResult ParseCliArguments(const QStringList& arguments);
QString CliHelpText();
