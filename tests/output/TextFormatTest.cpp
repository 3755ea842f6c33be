/*
 * Pins down a printf-like formatter that takes its arguments as a typed list, and a filler that
 * puts one argument into a result text. RunCases sends tables of format, arguments and expected
 * text through FormatText and compares the results as UTF-8. The tables settle what printf leaves
 * undefined, such as missing arguments and arguments of the wrong kind, as well as flags and
 * rounding. The last test changes the numeric locale of the whole process, so it must put the old
 * one back before it ends.
 */
#include "output/TextFormat.h"
#include "support/QStringPrinter.h"

#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Both strings are UTF-8; args lists the values in the order the conversions consume them.
struct Case {
    const char* format;
    QList<FormatArg> args;
    const char* expected;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(FormatText(QString::fromUtf8(c.format), c.args).toStdString(), std::string(c.expected))
            << "format: " << c.format;
}

} // namespace

TEST(FormatText, MatchingArguments)
{
    // The length modifier l changes nothing: %lu takes the same argument as %u. The smallest int
    // is written as a difference because 2147483648 alone does not fit an int.
    RunCases({
        {"%s", {"abc"}, "abc"},
        {"%u", {4294967295u}, "4294967295"},
        {"%d", {-2147483647 - 1}, "-2147483648"},
        {"%i", {7}, "7"},
        {"%ls|%lu|%ld", {"w", 3u, -3}, "w|3|-3"},
        {"%.1f", {25.0}, "25.0"},
        {"%.2f", {0.1}, "0.10"},
        {"%.0f", {99998.0}, "99998"},
        {"%.2f", {1.5}, "1.50"},
        {"%f", {1.0 / 3}, "0.333333"},
        // printf rounds the binary value: exact ties go to even, 1.005 lies below.
        {"%.0f", {2.5}, "2"},
        {"%.0f", {3.5}, "4"},
        {"%.2f", {1.005}, "1.00"},
        {"%.1f", {99.95}, "100.0"},
        {"%u of %u : %.1f%s LOSS", {3u, 4u, 25.0, "%"}, "3 of 4 : 25.0% LOSS"},
        {"", {}, ""},
        {"no conversions", {1u}, "no conversions"},
        {"Ä%sÜ", {"日本"}, "Ä日本Ü"},
    });
}

TEST(FormatText, FlagsWidthAndPrecision)
{
    // Width counts the sign, so -42 in %05d becomes -0042. A lone point means precision 0, so 2.7
    // gives 3. Precision of %s counts UTF-16 units: the emoji takes two, so %.1s yields nothing
    // and %.2s yields all of it.
    RunCases({
        {"[%5u]", {42u}, "[   42]"},
        {"[%-5s]", {"ab"}, "[ab   ]"},
        {"[%5s]", {"ab"}, "[   ab]"},
        {"[%05d]", {-42}, "[-0042]"},
        {"[%+d]", {5}, "[+5]"},
        {"[% d]", {5}, "[ 5]"},
        {"[%5.1f]", {3.14159}, "[  3.1]"},
        {"[%.f]", {2.7}, "[3]"},
        {"[%#.0f]", {3.0}, "[3.]"},
        {"[%#d]", {3}, "[3]"},
        {"[%.2s]", {"abcdef"}, "[ab]"},
        {"[%.1s]", {"😀x"}, "[]"},   // a surrogate pair is never split
        {"[%.2s]", {"😀x"}, "[😀]"},
    });
}

TEST(FormatText, PercentSignsAndUnknownConversions)
{
    // An unknown conversion is copied as it stands and consumes no argument: in "%x %u" the 5 goes
    // to %u. A star width and an excessive width or precision are treated the same way.
    RunCases({
        {"%%", {}, "%"},
        {"100%%", {"unused"}, "100%"},
        {"%%s", {"x"}, "%s"},
        {"50%", {}, "50%"},
        {"50%", {1u}, "50%"},
        {"%5", {1u}, "%5"},
        {"%x %u", {5u}, "%x 5"},
        {"a %q b %s", {"z"}, "a %q b z"},
        {"%-q", {}, "%-q"},
        {"%S", {"x"}, "%S"},
        {"%*d", {4, 2}, "%*d"},
        {"[%99999d]", {1}, "[%99999d]"},
        {"[%.99999f]", {1.0}, "[%.99999f]"},
    });
    const QString wide = FormatText("[%4096u]", {1u});
    // A width of 4096 is still accepted: 4096 characters plus the two brackets make 4098.
    EXPECT_EQ(wide.size(), 4098);
    EXPECT_TRUE(wide.endsWith("1]"));
}

TEST(FormatText, FilledValuesAreNotFormatsAgain)
{
    // The format is scanned once. A "%s" that came in as a value stays text, and the following "x"
    // goes to the second conversion of the format.
    RunCases({
        {"%s %s", {"%s", "x"}, "%s x"},
        {"%s", {"%d%%%"}, "%d%%%"},
    });
}

TEST(FormatText, MissingAndExtraArguments)
{
    // A missing argument counts as zero or as empty text, and width still applies, so %5s gives
    // five blanks. Surplus arguments are ignored whatever their kind.
    RunCases({
        {"%s|%u|%d|%.1f|%5s|", {}, "|0|0|0.0|     |"},
        {"%u %u", {1u}, "1 0"},
        {"%u", {1u, 2u, "three"}, "1"},
    });
}

TEST(FormatText, WrongKindsConvert)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Integers keep their bits, so -1 under %u is 4294967295. Doubles are cut toward zero and held
    // to the target's range, so -2.0 under %u is 0 and 1e12 under %d is 2147483647; a plain C++
    // cast out of range would be undefined. Text is parsed with blanks around it allowed, and
    // gives 0 if it is no number.
    RunCases({
        {"%s", {7u}, "7"},
        {"%s", {-3}, "-3"},
        {"%s", {2.5}, "2.5"},
        {"%s", {1e20}, "1e+20"},
        {"%d", {4294967295u}, "-1"},
        {"%u", {-1}, "4294967295"},
        {"%u", {3.9}, "3"},
        {"%d", {-3.9}, "-3"},
        {"%u", {-2.0}, "0"},
        {"%d", {1e12}, "2147483647"},
        {"%d", {-1e12}, "-2147483648"},
        {"%u", {1e12}, "4294967295"},
        {"%u", {nan}, "0"},
        {"%d", {" 42 "}, "42"},
        {"%u", {"abc"}, "0"},
        {"%d", {""}, "0"},
        {"%.1f", {3u}, "3.0"},
        {"%.1f", {-1}, "-1.0"},
        {"%.2f", {"2.5"}, "2.50"},
        {"%.1f", {"x"}, "0.0"},
    });
}

TEST(FormatText, ArgumentsFromAList)
{
    QList<FormatArg> args;
    args << 1u << QStringLiteral("10.0.0.1") << 2u << 64u << 32u;
    EXPECT_EQ(FormatText("%u %s %u %u %u", args), "1 10.0.0.1 2 64 32");
}

TEST(FillResultText, ArgumentRule)
{
    EXPECT_EQ(FillResultText(R"({Host lookup failed (%s)} \par })", "timeout"),
              R"({Host lookup failed (timeout)} \par })");
    // Without an argument nothing is interpreted.
    for (const char* text : {R"({100%% done %s %d} \par })", "50% %", "%", ""})
        EXPECT_EQ(FillResultText(QString::fromUtf8(text), QString()), QString::fromUtf8(text));
    // With an argument the text is treated as a format, so in the last case below 100%% shrinks to
    // 100%, while the null QString above left it doubled.
    EXPECT_EQ(FillResultText("{rate %s} \\par }", "50%"), "{rate 50%} \\par }");
    EXPECT_EQ(FillResultText("{no conversion} \\par }", "arg"), "{no conversion} \\par }");
    EXPECT_EQ(FillResultText("{100%% of %s} \\par }", "x"), "{100% of x} \\par }");
}

// The user's locale may use a decimal comma; reports always use a point.
TEST(FormatText, DecimalPointIndependentOfLocale)
{
    // A null locale only queries. The name is copied because a later setlocale call may overwrite
    // the returned string.
    const QByteArray oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    const char* name = nullptr;
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, candidate)) {
            name = candidate;
            break;
        }
    QTemporaryDir localeDir;
    // A null result means the variable was unset, which is not the same as set but empty; the
    // restoring code tells them apart.
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    if (!name && localeDir.isValid()) {
        // No such locale installed: build one privately.
        QProcess localedef;
        // The output directory carries the very name passed to setlocale below, since glibc looks
        // for a directory of that name under LOCPATH.
        localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", localeDir.filePath("de_DE.UTF-8")});
        if (localedef.waitForFinished(60000) && localedef.exitCode() == 0) {
            qputenv("LOCPATH", localeDir.path().toLocal8Bit());
            if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
                name = "de_DE.UTF-8";
        }
    }
    if (!name) {
        if (oldLocPath.isNull())
            qunsetenv("LOCPATH");
        GTEST_SKIP() << "no locale with a decimal comma available";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5");   // the locale is really in effect

    EXPECT_EQ(FormatText("%.1f|%.2f|%s", {25.0, 0.1, 2.5}), "25.0|0.10|2.5");
    // Parsing must ignore the locale too: a reader expecting a comma would stop at the point and
    // give 2.
    EXPECT_EQ(FormatText("%.1f", {"2.5"}), "2.5");

    std::setlocale(LC_NUMERIC, oldNumeric.constData());
    if (oldLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocPath);
}
