/*
 * Reads the arguments into a CliParseResult that says what to do next: run with the options, show
 * a text, or fail. Two tables describe the numeric options and the flags; they feed both Qt's
 * parser, and with it the help, and the checks afterwards, so one row keeps the two in step. Qt
 * only splits the line into options and positional arguments; which command takes which option,
 * and the limits of the values, are decided here. The checks run in a fixed order and the first
 * one that fails ends the parse, so the user sees one message at a time.
 */
#include "cli/CliOptions.h"

#include "cli/CliExitStatus.h"
#include "platform/IpAddress.h"
#include "resources/MakerInfo.h"

#include <QCommandLineParser>

namespace {

const QString kProgram = QStringLiteral("korvex-cli");

// One bit per command, shifted by its CliCommand value, so that a table row can name several
// commands at once. kAll leaves kPath out: an option marked kAll is refused for path.
enum CommandMask : unsigned {
    kPing = 1u << int(CliCommand::Ping),
    kTrace = 1u << int(CliCommand::Trace),
    kLookup = 1u << int(CliCommand::Lookup),
    kListScan = 1u << int(CliCommand::ListScan),
    kSeqScan = 1u << int(CliCommand::SeqScan),
    kPath = 1u << int(CliCommand::Path),
    kScans = kListScan | kSeqScan,
    kAll = kPing | kTrace | kLookup | kScans,
};

// The name is what the user types; targetName fills messages such as "ping needs a HOST".
struct CommandInfo {
    CliCommand command;
    const char* name;
    const char* targetName;
};

// The history command has no row, since it has its own parser in cli/CliHistory.cpp. Whoever calls
// ParseCliArguments must ask IsHistoryCommand first, or "history" ends as an unknown command.
const CommandInfo kCommands[] = {
    {CliCommand::Ping, "ping", "HOST"},
    {CliCommand::Trace, "trace", "HOST"},
    {CliCommand::Lookup, "lookup", "NAME"},
    {CliCommand::ListScan, "listscan", "FILE or -"},
    {CliCommand::SeqScan, "seqscan", "FIRST-LAST or A.B.C.D/NN"},
    {CliCommand::Path, "path", "HOST"},
};

// The options that carry a whole number, and where each goes.
struct NumberOption {
    // Aliases of one option. The first name is the one the checks ask Qt about, and Qt answers for
    // all of them: -c and --packets set the same thing.
    QStringList names;
    const char* valueName;
    const char* description;
    unsigned commands;
    // The lower limit holds for every command of the row. The upper one gives way to scanMax or
    // pathMax where these are not 0.
    int min, max;
    int scanMax;            // for scans when set
    int pathMax;            // for path when set
    // Points to the field that receives the value, so that one loop can fill them all. The field
    // has to be an optional int, which stays empty when the option is left out.
    std::optional<int> CliOptions::*member;
};

// A new numeric option needs a row here and a field in CliOptions; parsing, limits and the option
// list of the help follow from the row. The ranges in the descriptions are plain text and have to
// be changed together with the numbers.
const NumberOption kNumbers[] = {
    {{"c", "packets"}, "N",
     "Echo requests per target (ping: 1 to 5000, default 5; scans: 1 to 99, default 1); path: rounds, 1 to "
     "100000 (default: until Ctrl+C).",
     kPing | kScans | kPath, 1, 5000, 99, 100000, &CliOptions::packets},
    {{"W", "timeout"}, "S", "Seconds to wait for each answer, 1 to 99 (ping and trace: default 5; scans: 2).",
     kPing | kTrace | kScans, 1, 99, 0, 0, &CliOptions::timeoutSeconds},
    {{"i"}, "INTERVAL_S", "ping: seconds between echo requests, 1 to 99.", kPing, 1, 99, 0, 0,
     &CliOptions::intervalSeconds},
    {{"s"}, "SIZE", "ping: bytes of data in each request, 0 to 5000.", kPing, 0, 5000, 0, 0, &CliOptions::size},
    {{"hops"}, "N", "trace: the most hops to try, 1 to 255 (default 30); path: 1 to 64 (default 30).",
     kTrace | kPath, 1, 255, 0, kPathMaxHops, &CliOptions::hops},
};

// Like NumberOption, for options without a value. Giving the option sets the field to true;
// nothing sets it back.
struct FlagOption {
    QString name;
    const char* description;
    unsigned commands;
    bool CliOptions::*member;
};

const FlagOption kFlags[] = {
    {"df", "ping: sets don't-fragment on each request.", kPing, &CliOptions::dontFragment},
    {"dns", "trace, listscan, seqscan: looks up the name of every address.", kTrace | kScans, &CliOptions::dns},
    {"only-failures", "Writes only the rows of targets that did not answer.", kAll, &CliOptions::onlyFailures},
};

// Names as the user types them, for messages: "c" and "packets" give "-c/--packets", "df" gives
// "--df".
QString OptionDisplay(const QStringList& names)
{
    QStringList shown;
    for (const QString& name : names)
        shown << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    return shown.join(u'/');
}

// The value name decides the kind of option: with one, Qt expects a value after the option;
// without one, it is a plain flag.
QCommandLineOption MakeOption(const QStringList& names, const char* description, const char* valueName = nullptr)
{
    return valueName ? QCommandLineOption(names, QString::fromUtf8(description), QString::fromUtf8(valueName))
                     : QCommandLineOption(names, QString::fromUtf8(description));
}

// Holds as members the options that fit neither table, because their values are words or
// fractions, or because they need checks of their own. The constructor adds them after the rows of
// the tables.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("text, csv or jsonl: rows as text (aligned, like the Results "
                                             "window; the host that answered for a target under From, "
                                             "control characters as \\xNN), CSV or JSON Lines. Default: "
                                             "text. path: "
                                             "its report as text (aligned as mtr's), csv (a row per hop), "
                                             "json (one document), markdown (a table), or jsonl (a line "
                                             "per probe, as the rounds end)."),
                              QStringLiteral("FORMAT")};
    QCommandLineOption interval{QStringLiteral("interval"),
                                QStringLiteral("path: seconds between rounds, 0.1 to 60 (default 1)."),
                                QStringLiteral("S")};
    QCommandLineOption flow{QStringLiteral("flow"),
                            QStringLiteral("path: constant (the default) keeps every request in one flow, so "
                                           "that routers balancing load per flow keep one path; classic "
                                           "gives each request a flow of its own."),
                            QStringLiteral("constant|classic")};
    QCommandLineOption v4{QStringLiteral("4"), QStringLiteral("path: IPv4 only (a name: its IPv4 address).")};
    QCommandLineOption v6{QStringLiteral("6"), QStringLiteral("path: IPv6 only (a name: its IPv6 address).")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help and exits.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Shows the version and exits.")};

    Parser()
    {
        // Short options may be run together with their value, as in "-c5". The price is that a
        // long name needs both dashes: "-df" is read as -d and -f, not as --df. The history
        // command uses the other mode.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
        for (const NumberOption& n : kNumbers)
            parser.addOption(MakeOption(n.names, n.description, n.valueName));
        for (const FlagOption& f : kFlags)
            parser.addOption(MakeOption({f.name}, f.description));
        parser.addOption(format);
        parser.addOption(interval);
        parser.addOption(flow);
        parser.addOption(v4);
        parser.addOption(v6);
        parser.addOption(help);
        parser.addOption(version);
        parser.addPositionalArgument(QStringLiteral("command"),
                                     QStringLiteral("ping HOST, trace HOST, lookup NAME, listscan FILE (one "
                                                    "host a line; - reads standard input), seqscan "
                                                    "FIRST-LAST (also A.B.C.D/NN; octets in decimal, "
                                                    "without leading zeros), or path HOST (every hop, "
                                                    "round after round)."),
                                     QStringLiteral("command"));
        parser.addPositionalArgument(QStringLiteral("target"), QStringLiteral("What the command runs on."),
                                     QStringLiteral("target"));
    }
};

// Each refused command line ends here, so all of them carry the same status, the program's name in
// front and the pointer to the help behind.
CliParseResult Failure(const QString& why)
{
    CliParseResult result;
    result.action = CliParseResult::Error;
    result.exitStatus = kCliBadCommandLine;
    result.text = kProgram + QStringLiteral(": ") + why + QStringLiteral("\nSee ") + kProgram +
                  QStringLiteral(" --help.\n");
    return result;
}

// Whole decimal numbers only: "5", not "+5", "5s" or "0x5".
std::optional<int> WholeNumber(const QString& text)
{
    // Six digits at most, so the value stays below 1,000,000 and the sum below cannot overflow an
    // int. Leading zeros count as digits: "005" is 5, but "0000005" is refused.
    if (text.isEmpty() || text.size() > 6)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        // Compared with the ASCII digits, since QChar::isDigit would also accept the digits of
        // other scripts.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Seconds with up to three decimals ("0.2", "1", "12.345") as milliseconds.
std::optional<int> SecondsAsMs(const QString& text)
{
    // Works on the digits instead of a floating-point number, so that no rounding creeps in and
    // forms such as "1e1" are refused.
    const qsizetype dot = text.indexOf(u'.');
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    // Refuses "1." and an empty text, but takes ".5". The size limits cap the result at 99,999 ms;
    // the narrower range of an option is for the caller to check. In "1.2.3" the fraction is
    // "2.3", which WholeNumber turns down.
    if (whole.size() > 2 || fraction.size() > 3 || (dot >= 0 && fraction.isEmpty()) || (whole.isEmpty() && dot < 0))
        return std::nullopt;
    const std::optional<int> seconds = whole.isEmpty() ? 0 : WholeNumber(whole);
    // Zeros are added on the right, because the place of a decimal counts: "0.2" becomes "200" and
    // thus 200 ms, "0.02" becomes "020" and 20 ms.
    const std::optional<int> thousandths = fraction.isEmpty() ? 0 : WholeNumber(fraction.leftJustified(3, u'0'));
    if (!seconds || !thousandths)
        return std::nullopt;
    return *seconds * 1000 + *thousandths;
}

} // namespace

QString CliHelpText()
{
    Parser p;
    QString text = p.parser.helpText();
    // Qt names the running file in its usage line; the commands read better whole.
    text.remove(0, text.indexOf(u'\n') + 1);
    // Written by hand, unlike the option list that follows it, so a new command or option has to
    // be added here as well.
    const QString usage = QStringLiteral(
        "Usage: korvex-cli ping HOST [-c COUNT] [-W TIMEOUT_S] [-i INTERVAL_S] [-s SIZE] [--df]\n"
        "       korvex-cli trace HOST [--hops N] [--dns]\n"
        "       korvex-cli lookup NAME\n"
        "       korvex-cli listscan FILE|-\n"
        "       korvex-cli seqscan FIRST-LAST|A.B.C.D/NN\n"
        "       korvex-cli history [TARGET] [--since TIME] [--until TIME] [--tier raw|minute|hour]\n"
        "       with --format text|csv|jsonl, --only-failures, --dns, --packets N, --timeout S\n"
        "       korvex-cli path HOST [-c ROUNDS] [--interval S] [--hops N] [--flow constant|classic]\n"
        "                            [-4|-6] [--format text|csv|json|jsonl|markdown]\n"
        "Pings, traces, looks up and scans as Korvex does, without a window; path measures\n"
        "every hop to HOST round after round (on a terminal without -c: a live table; else\n"
        "the report after ROUNDS rounds, or after Ctrl+C or SIGTERM).\n"
        "Exit status: 0 every target answered, 1 some target did not answer, 2 a name could\n"
        "not be resolved, 3 bad command line, 4 a system failure (no ICMP socket: see\n"
        "korvex --check; output that cannot be written).\n");
    return usage + text;
}

CliParseResult ParseCliArguments(const QStringList& arguments)
{
    Parser p;
    // Unknown options and missing values end here, before --help is looked at. parse() leaves
    // printing and exiting to the caller.
    if (!p.parser.parse(arguments))
        return Failure(p.parser.errorText());
    // Help and version come before the check for a command, since they need none. With both given,
    // help wins. The status keeps its default of 0.
    if (p.parser.isSet(p.help)) {
        CliParseResult result;
        result.action = CliParseResult::ShowHelp;
        result.text = CliHelpText();
        return result;
    }
    if (p.parser.isSet(p.version)) {
        CliParseResult result;
        result.action = CliParseResult::ShowVersion;
        result.text = kProgram + u' ' + MakerInfo::ProductFileVersion + u'\n';
        return result;
    }

    const QStringList positional = p.parser.positionalArguments();
    if (positional.isEmpty())
        return Failure(QStringLiteral("a command is missing: ping, trace, lookup, listscan, seqscan or path"));
    // Points into the static table, so it remains valid for the messages further down. The name
    // has to match exactly, in lower case.
    const CommandInfo* command = nullptr;
    for (const CommandInfo& c : kCommands)
        if (positional[0] == QLatin1String(c.name))
            command = &c;
    if (!command)
        return Failure(QStringLiteral("unknown command \"%1\"").arg(positional[0]));
    // A target of nothing but blanks counts as missing. Otherwise the target is kept as typed,
    // blanks included.
    if (positional.size() < 2 || positional[1].trimmed().isEmpty())
        return Failure(QStringLiteral("%1 needs a %2").arg(QLatin1String(command->name),
                                                          QLatin1String(command->targetName)));
    if (positional.size() > 2)
        return Failure(QStringLiteral("one %1 only: \"%2\" is too many")
                           .arg(QLatin1String(command->targetName), positional[2]));

    CliOptions options;
    options.command = command->command;
    options.target = positional[1];
    // The bit of the chosen command, to be tested against the masks in the tables.
    const unsigned bit = 1u << int(command->command);
    const auto notFor = [&](const QString& option) {
        return Failure(QStringLiteral("%1 is no option of %2").arg(option, QLatin1String(command->name)));
    };

    // Goes through the table, not the command line: with two faulty options, the one whose row
    // comes first is reported.
    for (const NumberOption& n : kNumbers) {
        if (!p.parser.isSet(n.names.front()))
            continue;
        const QString shown = OptionDisplay(n.names);
        // Asked before the value is looked at, so "lookup NAME -c abc" complains about the option
        // and not about the number.
        if (!(n.commands & bit))
            return notFor(shown);
        // The special limits apply only where the row sets them. For -c that gives 99 for a scan,
        // 100000 for path and 5000 for ping; for -W both are 0, so a scan falls through to the
        // general 99.
        const int max = n.scanMax && (bit & kScans) ? n.scanMax : n.pathMax && (bit & kPath) ? n.pathMax : n.max;
        // When an option is given more than once, Qt returns the last value.
        const QString text = p.parser.value(n.names.front());
        const std::optional<int> value = WholeNumber(text);
        // The typed text is filled in last, so that a "%1" inside it is not taken for a
        // placeholder.
        if (!value || *value < n.min || *value > max)
            return Failure(QStringLiteral("%1 takes a whole number from %2 to %3, not \"%4\"")
                               .arg(shown)
                               .arg(n.min)
                               .arg(max)
                               .arg(text));
        options.*n.member = *value;
    }
    for (const FlagOption& f : kFlags) {
        if (!p.parser.isSet(f.name))
            continue;
        if (!(f.commands & bit))
            return notFor(QStringLiteral("--") + f.name);
        options.*f.member = true;
    }
    if (p.parser.isSet(p.format)) {
        const QString format = p.parser.value(p.format);
        // json and markdown exist for path alone. For the other commands they fall through to the
        // error, whose list leaves them out.
        const bool path = options.command == CliCommand::Path;
        if (format == u"text")
            options.format = CliFormat::Text;
        else if (format == u"csv")
            options.format = CliFormat::Csv;
        else if (format == u"jsonl")
            options.format = CliFormat::JsonLines;
        else if (path && format == u"json")
            options.format = CliFormat::Json;
        else if (path && format == u"markdown")
            options.format = CliFormat::Markdown;
        else if (path)
            return Failure(QStringLiteral("--format is text, csv, json, jsonl or markdown, not \"%1\"").arg(format));
        else
            return Failure(QStringLiteral("--format is text, csv or jsonl, not \"%1\"").arg(format));
    }
    // These four have no row with a mask, so their tie to path is checked here, before their
    // values are read.
    for (const QCommandLineOption* pathOnly : {&p.interval, &p.flow, &p.v4, &p.v6})
        if (!(bit & kPath) && p.parser.isSet(*pathOnly))
            return notFor(OptionDisplay(pathOnly->names()));
    if (p.parser.isSet(p.interval)) {
        const QString text = p.parser.value(p.interval);
        const std::optional<int> ms = SecondsAsMs(text);
        // Compared in milliseconds: "0.1" arrives as 100 and "60" as 60000, the two ends of what
        // is allowed.
        if (!ms || *ms < kPathMinIntervalMs || *ms > kPathMaxIntervalMs)
            return Failure(QStringLiteral("--interval takes seconds from 0.1 to 60 (at most three decimals), "
                                          "not \"%1\"")
                               .arg(text));
        options.intervalMs = *ms;
    }
    if (p.parser.isSet(p.flow)) {
        const QString flow = p.parser.value(p.flow);
        // The accepted words come from PathFlowName; only the error text spells them out again.
        // Without --flow the field stays empty, and the choice is left to the run.
        if (flow == PathFlowName(PathFlow::Constant))
            options.flow = PathFlow::Constant;
        else if (flow == PathFlowName(PathFlow::Classic))
            options.flow = PathFlow::Classic;
        else
            return Failure(QStringLiteral("--flow is constant or classic, not \"%1\"").arg(flow));
    }
    if (p.parser.isSet(p.v4) && p.parser.isSet(p.v6))
        return Failure(QStringLiteral("-4 and -6 exclude each other"));
    if (p.parser.isSet(p.v4))
        options.family = CliFamily::V4;
    else if (p.parser.isSet(p.v6))
        options.family = CliFamily::V6;
    // Only an address typed as such can contradict -4 or -6 at this point: "path ::1 -4" is
    // refused. A name does not parse as an address and passes, as its family is not known until it
    // is resolved.
    if (options.family != CliFamily::Any) {
        const std::optional<IpAddress> address = IpAddress::Parse(options.target);
        const bool v4 = options.family == CliFamily::V4;
        if (address && address->IsV4() != v4)
            return Failure(QStringLiteral("%1 asks for IPv%2, and %3 is an IPv%4 address")
                               .arg(v4 ? QStringLiteral("-4") : QStringLiteral("-6"))
                               .arg(v4 ? 4 : 6)
                               .arg(options.target)
                               .arg(v4 ? 6 : 4));
    }

    // The range is worked out here, so that a faulty one is a bad command line and not a failure
    // in the middle of a run. ParseAddressRange supplies the wording of the error through why.
    if (options.command == CliCommand::SeqScan) {
        QString why;
        options.range = ParseAddressRange(options.target, &why);
        if (!options.range)
            return Failure(why);
        if (!SeqScanRangeOf(*options.range))
            return Failure(QStringLiteral("the range \"%1\" reaches beyond one A.B.0.0/16, the most a "
                                          "seqscan covers")
                               .arg(options.target));
    }

    // The one place that sets Run. A fresh result starts as Error, so a path that forgets to set
    // the action cannot start anything.
    CliParseResult result;
    result.action = CliParseResult::Run;
    result.options = options;
    return result;
}
