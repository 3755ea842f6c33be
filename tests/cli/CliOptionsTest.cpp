/*
 * Checks the command line's pure logic by calling its functions directly: argument parsing,
 * address ranges and the exit status. The tests are tables, and a loop feeds each row to the
 * function and names the row in a trace if it fails. Accepted lines are compared with a complete
 * CliOptions, refused ones by status and message. A seqscan target ties the parts together: the
 * parser stores the range it stands for, and the range tests pin how such text becomes two
 * addresses and then the fields of a scan. The tests share no state, so they can run in any order.
 */
#include "cli/CliExitStatus.h"
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

namespace {

// Sets just the command and the target and leaves the rest at the defaults of CliOptions. A row
// that expects this result therefore also shows that the parser leaves options alone that were not
// on the line.
CliOptions Options(CliCommand command, const QString& target)
{
    CliOptions o;
    o.command = command;
    o.target = target;
    return o;
}

// Returns a changed copy, so calls can be nested to set several members inside a table row. T is
// deduced from both the member and the value, and the two must agree: a plain 5000 for packets
// would not compile, hence std::optional<int>(5000) in the rows.
template <class T> CliOptions With(CliOptions o, T CliOptions::*member, T value)
{
    o.*member = value;
    return o;
}

struct GoodLine {
    const char* line;
    CliOptions expected;
};

// Each line must give exactly the expected options, since whole objects are compared. A member set
// by mistake fails a row just as a missing one does.
TEST(CliOptions, GoodLines)
{
    using C = CliCommand;
    CliOptions fullPing = Options(C::Ping, "localhost");
    fullPing.packets = 3;
    fullPing.timeoutSeconds = 2;
    fullPing.intervalSeconds = 1;
    // Zero is a real size here and differs from an unset one, because the member is optional. "-s
    // 0" must not end up as "no size given".
    fullPing.size = 0;
    fullPing.dontFragment = true;
    CliOptions trace = Options(C::Trace, "198.18.3.2");
    trace.hops = 12;
    trace.dns = true;
    trace.format = CliFormat::Csv;
    // A lone "-" has to arrive as the target and not be taken for an option.
    CliOptions list = Options(C::ListScan, "-");
    // 99 is the largest count listscan takes, while ping goes up to 5000 with the same option. The
    // refused lines hold the 100 that goes with it.
    list.packets = 99;
    list.timeoutSeconds = 99;
    list.onlyFailures = true;
    list.dns = true;
    list.format = CliFormat::JsonLines;
    // The target keeps the text as typed, and the parsed addresses go into range beside it.
    CliOptions seq = Options(C::SeqScan, "127.1.0.0/16");
    seq.range = AddressRange{0x7F010001u, 0x7F01FFFEu};
    seq.onlyFailures = true;
    seq.format = CliFormat::JsonLines;
    CliOptions seqDash = Options(C::SeqScan, "127.0.0.1-127.0.0.9");
    seqDash.range = AddressRange{0x7F000001u, 0x7F000009u};
    seqDash.packets = 2;
    CliOptions fullPath = Options(C::Path, "gw.test");
    fullPath.packets = 3;
    // The line gives seconds and the option holds whole milliseconds: 0.2 and 0.200 both become
    // 200, and .5 becomes 500.
    fullPath.intervalMs = 200;
    fullPath.hops = 12;
    fullPath.flow = PathFlow::Classic;
    fullPath.family = CliFamily::V4;
    fullPath.format = CliFormat::Json;
    CliOptions path6 = Options(C::Path, "::1");
    // Count, interval and hops are at their upper limits for path: 100000 rounds, 60 s as 60000
    // ms, and 64 hops. The refused lines try 100001, 60.001 and 65.
    path6.packets = 100000;
    path6.intervalMs = 60000;
    path6.hops = 64;
    path6.flow = PathFlow::Constant;
    path6.family = CliFamily::V6;
    path6.format = CliFormat::Markdown;

    // Several rows share one expected value on purpose: options before or after the target, "-c3"
    // or "-c 3", and "--packets=3" or "--packets 3" must make no difference.
    const GoodLine lines[] = {
        {"ping localhost", Options(C::Ping, "localhost")},
        {"ping localhost -c 3 -W 2 -i 1 -s 0 --df", fullPing},
        {"ping -c3 -W2 -i1 -s0 --df localhost", fullPing},
        {"ping localhost --packets=3 --timeout 2 -i 1 -s 0 --df", fullPing},
        {"ping localhost -c 5000 -s 5000",
         With(With(Options(C::Ping, "localhost"), &CliOptions::packets, std::optional<int>(5000)), &CliOptions::size,
              std::optional<int>(5000))},
        {"ping localhost --format text", Options(C::Ping, "localhost")},
        {"trace 198.18.3.2 --hops 12 --dns --format csv", trace},
        {"lookup target.test", Options(C::Lookup, "target.test")},
        {"lookup target.test --only-failures",
         With(Options(C::Lookup, "target.test"), &CliOptions::onlyFailures, true)},
        {"listscan - --packets 99 --timeout 99 --only-failures --dns --format jsonl", list},
        {"listscan /tmp/hosts.txt", Options(C::ListScan, "/tmp/hosts.txt")},
        {"seqscan 127.1.0.0/16 --format jsonl --only-failures", seq},
        {"seqscan 127.0.0.1-127.0.0.9 -c 2", seqDash},
        {"path gw.test", Options(C::Path, "gw.test")},
        {"path gw.test -c 3 --interval 0.2 --hops 12 --flow classic -4 --format json", fullPath},
        {"path -4 -c3 --interval=0.200 gw.test --hops=12 --flow=classic --format=json", fullPath},
        {"path ::1 -c 100000 --interval 60 --hops 64 --flow constant -6 --format markdown", path6},
        {"path 127.0.0.1 -4 --interval .5 --format jsonl",
         With(With(With(Options(C::Path, "127.0.0.1"), &CliOptions::family, CliFamily::V4), &CliOptions::intervalMs,
                   std::optional<int>(500)),
              &CliOptions::format, CliFormat::JsonLines)},
        {"path h --interval 1.25 --format csv",
         With(With(Options(C::Path, "h"), &CliOptions::intervalMs, std::optional<int>(1250)), &CliOptions::format,
              CliFormat::Csv)},
        {"path h --interval 0.1", With(Options(C::Path, "h"), &CliOptions::intervalMs, std::optional<int>(100))},
    };
    // The ASSERT on the action leaves the whole test at the first refused line, as the options of
    // a failed parse say nothing; the rows after it are then not tried.
    for (const GoodLine& l : lines) {
        SCOPED_TRACE(l.line);
        // The list starts with the program name, as argv does. Splitting at single spaces knows no
        // quotes, so a row cannot hold an argument with a space in it, and two spaces in a row
        // would make an empty argument.
        const CliParseResult r =
            ParseCliArguments(QStringList{"korvex-cli"} + QString::fromUtf8(l.line).split(u' '));
        ASSERT_EQ(r.action, CliParseResult::Run) << r.text.toStdString();
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_TRUE(r.options == l.expected);
        // Repeats a part of the comparison above because that one can only print "false"; this one
        // shows both targets.
        EXPECT_EQ(r.options.target, l.expected.target);
    }
}

struct BadLine {
    const char* line;
    const char* message;   // a part of the error line
};

// A refused line is reported through the result: status 3, and a text made of the program name,
// the reason and a pointer to the help.
TEST(CliOptions, BadLinesEndWithStatusThreeAndSayWhy)
{
    // Many numeric rows lie one step outside a limit, such as 5001 for ping -c or 0.099 for
    // --interval, so a shifted limit shows up. The same option can have another range in another
    // command, which is why -c appears for ping, listscan and path. The /15 row spans 127.0.x.x
    // and 127.1.x.x, one /16 too many.
    const BadLine lines[] = {
        {"", "a command is missing"},
        {"--format csv", "a command is missing"},
        {"pong localhost", "unknown command \"pong\""},
        {"ping", "ping needs a HOST"},
        {"lookup", "lookup needs a NAME"},
        {"listscan", "listscan needs a FILE or -"},
        {"seqscan", "seqscan needs a FIRST-LAST or A.B.C.D/NN"},
        {"ping a b", "\"b\" is too many"},
        {"ping localhost -x", "Unknown option 'x'"},
        {"ping localhost --count 3", "Unknown option 'count'"},
        {"ping localhost -c", "Missing value after '-c'"},
        {"ping localhost -c 0", "-c/--packets takes a whole number from 1 to 5000, not \"0\""},
        {"ping localhost -c 5001", "from 1 to 5000, not \"5001\""},
        {"ping localhost -c -1", "not \"-1\""},
        {"ping localhost -c +5", "not \"+5\""},
        {"ping localhost -c 5s", "not \"5s\""},
        {"ping localhost -W 100", "-W/--timeout takes a whole number from 1 to 99, not \"100\""},
        {"ping localhost -s 5001", "-s takes a whole number from 0 to 5000"},
        {"ping localhost -i 0", "-i takes a whole number from 1 to 99"},
        {"listscan - --packets 100", "-c/--packets takes a whole number from 1 to 99, not \"100\""},
        {"trace localhost --hops 256", "--hops takes a whole number from 1 to 255"},
        {"ping localhost --hops 3", "--hops is no option of ping"},
        {"ping localhost --dns", "--dns is no option of ping"},
        {"trace localhost -c 3", "-c/--packets is no option of trace"},
        {"trace localhost --df", "--df is no option of trace"},
        {"lookup name --timeout 3", "-W/--timeout is no option of lookup"},
        {"seqscan 127.0.0.1-127.0.0.2 -i 1", "-i is no option of seqscan"},
        {"ping localhost --format xml", "--format is text, csv or jsonl, not \"xml\""},
        {"seqscan 127.0.0.9-127.0.0.1", "ends before it starts"},
        {"seqscan 127.0.0.1", "is no range FIRST-LAST or A.B.C.D/NN"},
        {"seqscan 127.0.0.1-127.0.0", "no range FIRST-LAST"},
        {"seqscan 127.0.0.256-127.0.1.1", "no range FIRST-LAST"},
        {"seqscan 127.0.0.0/33", "no range A.B.C.D/NN"},
        {"seqscan 127.0.0.0/", "no range A.B.C.D/NN"},
        {"seqscan 127.0.0.0/+8", "no range A.B.C.D/NN"},
        {"seqscan 127.0.0.0/15", "reaches beyond one A.B.0.0/16"},
        {"seqscan 127.0.255.255-127.1.0.0", "reaches beyond one A.B.0.0/16"},
        // ping reads 127.0.0.010 as 127.0.0.8: no guess which one was meant.
        {"seqscan 127.0.0.8-127.0.0.010",
         "the octet \"010\" of \"127.0.0.8-127.0.0.010\" has a leading zero, which ping reads as octal"},
        {"seqscan 127.00.0.1-127.0.0.2", "the octet \"00\" of"},
        {"seqscan 010.1.2.0/24", "the octet \"010\" of \"010.1.2.0/24\" has a leading zero"},
        {"path", "path needs a HOST"},
        {"path a b", "one HOST only: \"b\" is too many"},
        {"path h -c 0", "-c/--packets takes a whole number from 1 to 100000, not \"0\""},
        {"path h -c 100001", "from 1 to 100000, not \"100001\""},
        {"path h --hops 0", "--hops takes a whole number from 1 to 64, not \"0\""},
        {"path h --hops 65", "--hops takes a whole number from 1 to 64, not \"65\""},
        {"path h --interval 0.05", "--interval takes seconds from 0.1 to 60 (at most three decimals), not \"0.05\""},
        {"path h --interval 0.099", "not \"0.099\""},
        {"path h --interval 60.001", "not \"60.001\""},
        {"path h --interval 100", "not \"100\""},
        {"path h --interval 0.1234", "not \"0.1234\""},
        {"path h --interval 1e3", "not \"1e3\""},
        {"path h --interval -1", "not \"-1\""},
        {"path h --interval 1.", "not \"1.\""},
        {"path h --interval .", "not \".\""},
        {"path h --interval 0,5", "not \"0,5\""},
        {"path h --interval", "Missing value after '--interval'"},
        {"path h --flow paris", "--flow is constant or classic, not \"paris\""},
        {"path h -4 -6", "-4 and -6 exclude each other"},
        {"path ::1 -4", "-4 asks for IPv4, and ::1 is an IPv6 address"},
        {"path 127.0.0.1 -6", "-6 asks for IPv6, and 127.0.0.1 is an IPv4 address"},
        {"path h -W 2", "-W/--timeout is no option of path"},
        {"path h -i 1", "-i is no option of path"},
        {"path h --dns", "--dns is no option of path"},
        {"path h --only-failures", "--only-failures is no option of path"},
        {"path h --df", "--df is no option of path"},
        {"path h --format xml", "--format is text, csv, json, jsonl or markdown, not \"xml\""},
        {"ping h --format json", "--format is text, csv or jsonl, not \"json\""},
        {"seqscan 127.0.0.1-127.0.0.2 --format markdown", "--format is text, csv or jsonl, not \"markdown\""},
        {"ping h --interval 1", "--interval is no option of ping"},
        {"trace h --flow classic", "--flow is no option of trace"},
        {"ping h -4", "-4 is no option of ping"},
        {"lookup h -6", "-6 is no option of lookup"},
    };
    for (const BadLine& l : lines) {
        SCOPED_TRACE(l.line);
        QStringList arguments{"korvex-cli"};
        // Splitting an empty string gives a list with one empty string, not an empty list. Without
        // this check the first row would test an empty argument instead of a missing command.
        if (*l.line)
            arguments += QString::fromUtf8(l.line).split(u' ');
        const CliParseResult r = ParseCliArguments(arguments);
        EXPECT_EQ(r.action, CliParseResult::Error);
        EXPECT_EQ(r.exitStatus, 3);
        EXPECT_TRUE(r.text.startsWith("korvex-cli: ")) << r.text.toStdString();
        // Looks for a part of the text, so a row can give just the words that matter to it.
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(l.message))) << r.text.toStdString();
        EXPECT_TRUE(r.text.endsWith("See korvex-cli --help.\n")) << r.text.toStdString();
    }
}

// Help is asked for after "ping" without a HOST, which would otherwise be an error: the request
// for help has to win over the missing target.
TEST(CliOptions, HelpCoversEveryOptionAndVersionSaysWhichOne)
{
    for (const char* help : {"--help", "-h"}) {
        const CliParseResult r = ParseCliArguments({"korvex-cli", "ping", help});
        EXPECT_EQ(r.action, CliParseResult::ShowHelp);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_TRUE(r.text.startsWith("Usage: korvex-cli ping HOST")) << r.text.toStdString();
        // The one text has to cover all of this, including what ping itself refuses, such as
        // --hops, --flow and the path and listscan lines. A new option needs an entry here to be
        // covered.
        for (const char* option : {"-c, --packets <N>", "-W, --timeout <S>", "-i <INTERVAL_S>", "-s <SIZE>",
                                   "--hops <N>", "--df", "--dns", "--only-failures",
                                   "--format <FORMAT>", "markdown", "--interval <S>",
                                   "--flow <constant|classic>", "-4", "-6", "korvex-cli path HOST",
                                   "--version", "--help", "listscan FILE|-", "A.B.C.D/NN", "Exit status"})
            EXPECT_TRUE(r.text.contains(QLatin1String(option))) << option;
    }
    const CliParseResult version = ParseCliArguments({"korvex-cli", "--version"});
    EXPECT_EQ(version.action, CliParseResult::ShowVersion);
    // An exact match, final newline included, so this literal has to change together with the
    // program's version.
    EXPECT_EQ(version.text, "korvex-cli 2.0.0.0\n");
}

struct RangeCase {
    const char* text;
    uint32_t first, last;
};

TEST(AddressRange, PrefixesAsFpingExpandsThem)
{
    const RangeCase cases[] = {
        {"127.1.0.0/16", 0x7F010001u, 0x7F01FFFEu},
        {"127.1.2.3/16", 0x7F010001u, 0x7F01FFFEu},   // host bits ignored
        {"198.18.0.0/24", 0xC6120001u, 0xC61200FEu},
        {"198.18.0.8/30", 0xC6120009u, 0xC612000Au},
        {"198.18.0.8/31", 0xC6120008u, 0xC6120009u},
        {"198.18.0.8/32", 0xC6120008u, 0xC6120008u},
        {"0.0.0.0/0", 0x00000001u, 0xFFFFFFFEu},
        {"127.0.0.1-127.0.0.1", 0x7F000001u, 0x7F000001u},
        {"127.0.0.250-127.0.1.3", 0x7F0000FAu, 0x7F000103u},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto range = ParseAddressRange(QString::fromLatin1(c.text), &error);
        // Has to be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(range) << error.toStdString();
        // The extra parentheses keep the macro from taking the comma inside the braces as the
        // start of another argument.
        EXPECT_EQ(*range, (AddressRange{c.first, c.last}));
    }
    // Both ends count: 0xFFFE - 0x0001 + 1 = 65534. The call also shows that a null error pointer
    // is allowed.
    EXPECT_EQ(ParseAddressRange("127.1.0.0/16", nullptr)->size(), 65534u);
    // Text is not trimmed or repaired: a space next to an address is enough to refuse it. The last
    // entry has full-width digits, which QChar::isDigit would accept; it is also why the loop
    // decodes UTF-8 and not Latin-1.
    for (const char* bad : {"127.0.0.1/8x", "127.0.0/8", "1.2.3.4.5/8", "a-b", "127.0.0.01234-127.0.0.2",
                            " 127.0.0.1-127.0.0.2", "127.0.0.1 -127.0.0.2", "１２７.0.0.1-127.0.0.2"})
        EXPECT_FALSE(ParseAddressRange(QString::fromUtf8(bad), nullptr)) << bad;
}

TEST(AddressRange, SeqScanFieldsOfARange)
{
    EXPECT_EQ(SeqScanRangeOf({0x7F0000FAu, 0x7F000103u}),
              (SeqScanRange{"127", "0", "0", "250", "1", "3"}));
    EXPECT_EQ(SeqScanRangeOf({0x7F010001u, 0x7F01FFFEu}), (SeqScanRange{"127", "1", "0", "1", "255", "254"}));
    // The last address has no fields for its first two octets, so they must equal those of the
    // first. These two addresses are neighbours, yet 127.0 and 127.1 differ and there is no
    // result.
    EXPECT_EQ(SeqScanRangeOf({0x7F00FFFFu, 0x7F010000u}), std::nullopt);
}

// When several things went wrong, the gravest decides: a system failure comes before a name not
// found, and that before a silent target. With no targets at all, zero answers are still all of
// them.
TEST(CliExitStatus, AsFpingUsersExpect)
{
    struct Case {
        CliRunSummary summary;
        CliExit status;
    };
    const Case cases[] = {
        {{false, 3, 3, 0}, kCliAllAnswered},
        {{false, 0, 0, 0}, kCliAllAnswered},   // an empty host list
        {{false, 3, 2, 0}, kCliSomeSilent},
        {{false, 3, 0, 0}, kCliSomeSilent},    // Ctrl+C before any answer
        {{false, 3, 2, 1}, kCliNameNotFound},
        {{false, 1, 0, 1}, kCliNameNotFound},
        {{true, 3, 0, 1}, kCliSystemFailure},
        {{true, 0, 0, 0}, kCliSystemFailure},
    };
    for (const Case& c : cases) {
        // The trace prints systemFailure last, while the rows of the table begin with it.
        SCOPED_TRACE(testing::Message() << c.summary.targets << ' ' << c.summary.answered << ' '
                                        << c.summary.namesNotFound << ' ' << c.summary.systemFailure);
        EXPECT_EQ(CliExitStatus(c.summary), c.status);
    }
    // The parser's errors are checked against a plain 3, so the enumerator has to keep this value.
    // The rows above compare by name and would not notice a renumbering.
    EXPECT_EQ(int(kCliBadCommandLine), 3);
}

} // namespace
