/*
 * Supplies the RTF input for the tests: templates with printf conversions and two helpers that
 * complete them. A test usually calls Fill to put texts into a template and then Rtf to put the
 * group opening in front. Apart from k5024, each template ends in a closing brace without a
 * partner, which closes the group that Rtf opens, so neither side is balanced alone. k5024 is a
 * complete field meant as an argument for another template.
 */
#pragma once
// The report row templates as the string table holds them, and a printf-like
// filler for them with arguments given as text.
#include <QString>
#include <QStringList>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace RtfSamples {

// Has no conversions, so it can be used without Fill. The first address is ordinary text and the
// second a field, which exercises both ways to a link.
inline const char* const k2000 =
    R"(Korvex 2.0 Network diagnostics by Ostrel Software\line http://www.ostrel.example   {\field{\*\fldinst{HYPERLINK mailto:support@ostrel.example }}{\fldrslt{\cf1\ul support@ostrel.example}}} \par })";
// Everything before a \cellx describes that one cell, and the number is its right edge. \brdrw and
// \brdrs apply to the side named just before them, so moving them would change another border.
inline const char* const k5500 =
    R"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx4000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx5000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx7000 \pard\intbl {\b  Ping #} \cell \pard\intbl {\b  IP Address} \cell \pard\intbl {\b  RTT(ms)} \cell \pard\intbl {\b  TTL} \cell \pard\intbl {\b  Bytes Received} \cell \row \pard })";
// The outer sides are set just on the first and last cell, which leaves no lines between columns.
// The address has no blank before it and two after, unlike the other cells.
inline const char* const k5001 =
    R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx3000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx4000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs\cellx7000 \pard\intbl  %u \cell \pard\intbl %s  \cell \pard\intbl  %u \cell \pard\intbl  %u \cell \pard\intbl  %u \cell \row \pard })";
// The label and the value share a group, and \cf1 between them colours the value alone.
inline const char* const k5002 =
    R"({\colortbl;\red0\green0\blue255;}\trowd \clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\cellx7000 \pard\intbl {Returned Data:  \cf1 %s}\cell \row \pard })";
// The percent sign is passed in as the text for %s, because Fill has no escape for a literal one.
inline const char* const k5003 = R"({%u of %u packets returned successfully : %.1f%s PACKET LOSS} \par })";
inline const char* const k5004 = R"({Round Trip Time (in milliseconds) Maximum/ Minimum/Average: %d/%d/%d}\par })";
// \b0 ends bold just before the group closes, so the blank before it is still bold. The extra
// blank between the last \cell and \row belongs to no cell.
inline const char* const k5005 =
    R"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx4000 \pard\intbl {\b  Hops}\cell \pard\intbl {\b  IP Address \b0}\cell \pard\intbl {\b  RTT(ms)}\cell  \row \pard })";
inline const char* const k5006 =
    R"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx4000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx9000 \pard\intbl {\b  Hops} \cell \pard\intbl {\b  IP Address\b0} \cell \pard\intbl {\b  RTT(ms)} \cell \pard\intbl {\b  DNS Name} \cell \row \pard })";
// Text sits in groups that begin with a blank, so "{ %u}" filled with 3 reads " 3". \cf1 picks the
// grey entry and ends with its group.
inline const char* const k5007 =
    R"({\colortbl;\red160\green160\blue160;\red255\green0\blue0;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx1000\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx4000 \clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx9000 \pard\intbl { %u}\cell { %s}\cell { %u}\cell {\cf1  %s}\cell \row \pard })";
// \clcbpat2 has no colour table to refer to, so the last cell is expected to stay unshaded.
inline const char* const k5008 =
    R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx1000\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx4000 \clcbpat2\clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx9000 \pard\intbl { %u}\cell { %s}\cell { %u}\cell { %s}\cell \row \pard })";
inline const char* const k5009 =
    R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx1000\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx4000 \pard\intbl { %u}\cell { %s}\cell { %u}\cell \row \pard})";
// This template and the next two differ mainly in the last right edge: 4000, 9000 and 7000. They
// match the widths of the headings k5005, k5006 and k5500.
inline const char* const k5010 =
    R"({\colortbl;\red255\green0\blue0;}\trowd \clcbpat1\clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\cellx4000 \pard\intbl  %u \cell  %s \cell \row \pard })";
inline const char* const k5011 =
    R"({\colortbl;\red255\green0\blue0;}\trowd \clcbpat1\clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\cellx9000 \pard\intbl  %u \cell  %s \cell \row \pard })";
// The arguments sit in groups of their own here, but the blanks lie outside them, so the text
// comes out as in the two templates above.
inline const char* const k5012 =
    R"({\colortbl;\red255\green0\blue0;}\trowd \clcbpat1\clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\cellx7000 \pard\intbl  {%u} \cell  {%s} \cell \row \pard })";
// The edges 2000 and 3000 are those of k5014 and k5017, whose rows line up under this heading.
inline const char* const k5013 =
    R"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx2000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \pard\intbl {\b  IP Address} \cell \pard\intbl {\b  RTT(ms)} \cell  \row \pard })";
inline const char* const k5014 =
    R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx2000 \clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx3000 \pard\intbl  %s \cell \pard\intbl  %u \cell  \row \pard })";
inline const char* const k5015 =
    R"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx2000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx8000 \pard\intbl {\b  IP Address\b0} \cell \pard\intbl {\b  RTT(ms)} \cell \pard\intbl {\b  DNS Name} \cell \row \pard })";
inline const char* const k5016 =
    R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx2000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clcbpat2\clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx8000 \pard\intbl { %s}\cell { %u}\cell { %s}\cell \row \pard })";
// Like k5014 but with %s in the second cell. Fill treats both conversions alike; the difference
// reflects that this cell may hold text such as "----".
inline const char* const k5017 =
    R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx2000 \clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx3000 \pard\intbl  %s \cell \pard\intbl  %s \cell  \row \pard })";
// \cf1 is an explicit black, so the name stays black even when the base colour of the row is
// another. Colour 2 is beyond this table of one entry.
inline const char* const k5018 =
    R"({\colortbl;\red0\green0\blue0;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx2000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clcbpat2\clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx8000 \pard\intbl { %s}\cell { %s}\cell {\cf1  %s}\cell \row \pard })";
// The single blank after \cf1 is its delimiter and disappears, so the argument has to bring its
// own leading blank.
inline const char* const k5019 =
    R"({\colortbl;\red160\green160\blue160;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx2000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clcbpat2\clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx8000 \pard\intbl { %s}\cell { %u}\cell {\cf1 %s}\cell \row \pard })";
// Here two blanks follow \cf1 and the second is text. With " No DNS Name Found" as the argument
// the cell begins with two blanks, against one in k5019.
inline const char* const k5020 =
    R"({\colortbl;\red160\green160\blue160;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx2000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clcbpat2\clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx8000 \pard\intbl { %s}\cell { %s}\cell {\cf1  %s}\cell \row \pard })";
// The next two templates share the edges 1500 and 5000. The first cell has left, top and bottom
// here, bottom and left in k5022, and just the left in k5023.
inline const char* const k5021 =
    R"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1500 \clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrl\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \pard\intbl { %s} \cell  {  %s} \cell  \row \pard })";
// The second cell names its bottom border twice, which must still give one border of width 10. An
// empty first argument leaves the two blanks around it as the cell's text.
inline const char* const k5022 =
    R"(\trowd \clbrdrb\brdrw10\brdrs\clbrdrl\brdrw10\brdrs \cellx1500\clbrdrb\brdrw10\brdrs\clbrdrl\brdrw10\brdrs\clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \pard\intbl { %s} \cell  {  %s} \cell  \row \pard })";
inline const char* const k5023 =
    R"(\trowd \clbrdrl\brdrw10\brdrs \cellx1500 \clbrdrl\brdrw10\brdrs\clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \pard\intbl { %s} \cell  {  %s} \cell  \row \pard })";
// Takes two texts, the address and the visible text. The blank after the first %s ends the
// address. \cf1 depends on the colour table of the fragment around it.
inline const char* const k5024 = R"({\field{\*\fldinst{HYPERLINK http://%s }}{\fldrslt{\cf1\ul %s}}})";
// Made to take a filled k5024 as its second argument; the blue entry of this table then colours
// the link.
inline const char* const k5025 =
    R"({\colortbl;\red0\green0\blue255;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1500 \clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrl\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \pard\intbl { %s} \cell  {\cf1  %s} \cell  \row \pard })";

// Fills %u, %d, %s and %.1f in order with the given texts.
inline QString Fill(const char* format, const QStringList& args = {})
{
    QString out;
    const QString f = QString::fromLatin1(format);
    qsizetype next = 0;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] == QLatin1Char('%')) {
            // The texts here are the four supported forms, compared as a whole: "%.1f" matches,
            // while another precision such as "%.2f" does not.
            for (const char* conversion : {"%u", "%d", "%s", "%.1f"}) {
                if (QStringView(f).mid(i).startsWith(QLatin1String(conversion))) {
                    // value() gives an empty string when the arguments run out, so a short list
                    // leaves gaps instead of failing. Inserted text is not scanned again, so a
                    // percent sign in an argument survives.
                    out += args.value(next++);
                    // The loop adds the last step itself: "%.1f" has 4 characters, so i moves on
                    // by 3 here and by 1 in the loop header.
                    i += qsizetype(strlen(conversion)) - 1;
                    break;
                }
            }
            // Reached after a conversion, and also when none matched. In that case the percent
            // sign is dropped and the characters after it are copied as usual.
            continue;
        }
        out += f[i];
    }
    return out;
}

// What the sink hands the control: the fragment inside the group it opens.
inline QString Rtf(const QString& fragment)
{
    // The blank ends the \rtf1 control word and is not text, so a blank at the start of the
    // fragment is kept. The group stays open until the fragment closes it.
    return QStringLiteral("{\\rtf1 ") + fragment;
}

} // namespace RtfSamples
