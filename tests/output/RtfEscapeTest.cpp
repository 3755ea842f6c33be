/*
 * Checks that RtfEscape turns text into 7-bit RTF that cannot open or close a group and can be
 * read back without loss. Fixed examples pin the exact escapes, while the kNasty values go through
 * a round trip with Unescape and then into the string table's templates. Unescape is strict on
 * purpose: it gives up on forms it does not know, so a wrong escape is not read back as if it were
 * right.
 */
#include "output/RtfEscape.h"
#include "output/TextFormat.h"
#include "resources/StringTable.h"
#include "support/RtfCheck.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Reads back the escapes RtfEscape writes; nullopt on anything else.
std::optional<QString> Unescape(const QString& rtf)
{
    QString out;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf[i];
        if (c == u'{' || c == u'}')
            return std::nullopt;
        if (c != u'\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none and
        // is refused.
        if (++i >= rtf.size())
            return std::nullopt;
        const QChar e = rtf[i];
        if (e == u'\\' || e == u'{' || e == u'}') {
            out += e;
        } else if (e == u'\'') {
            bool ok = false;
            const int v = rtf.mid(i + 1, 2).toInt(&ok, 16);
            // toInt accepts a single hex digit too, so the length is checked separately to insist
            // on two.
            if (!ok || rtf.mid(i + 1, 2).size() != 2)
                return std::nullopt;
            out += QChar(char16_t(v));
            i += 2;
        } else if (e == u'u') {
            const qsizetype q = rtf.indexOf(u'?', i);
            bool ok = false;
            const int n = rtf.mid(i + 1, q - i - 1).toInt(&ok);
            if (q < 0 || !ok || n < -32768 || n > 32767)
                return std::nullopt;
            // RTF writes the UTF-16 unit as a signed 16-bit number. For example, -21504 becomes
            // 44032, which is U+AC00.
            out += QChar(char16_t(uint16_t(int16_t(n))));
            i = q;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

const QString kNasty[] = {
    QStringLiteral("}}}\\\\{host}\\"),
    QStringLiteral("{\\rtf1 evil}"),
    QStringLiteral("} \\par }{\\field{\\*\\fldinst{HYPERLINK http://evil }}}"),
    QString::fromUtf8("ctl\t\n\r\x01\x1f\x7f end"),
    QString::fromUtf8("müller-日本-가-😀-\u0080\uffff"),
    QStringLiteral("\\'7d\\u125?"),
    QString(QChar(0)) + "nul",
    QStringLiteral("100% %s"),
};

} // namespace

TEST(RtfEscape, Examples)
{
    const struct { QString in; const char* out; } cases[] = {
        {QStringLiteral("router-1.example.net"), "router-1.example.net"},
        {QString(), ""},
        {QStringLiteral("host}\\name{"), R"(host\}\\name\{)"},
        {QStringLiteral("{\\rtf1 evil}"), R"(\{\\rtf1 evil\})"},
        {QString::fromUtf8("a\tb\nc\rd\x01\x1f\x7f"), R"(a\'09b\'0ac\'0dd\'01\'1f\'7f)"},
        {QString::fromUtf8("ä"), R"(\u228?)"},
        {QString::fromUtf8("\u0080"), R"(\u128?)"},
        {QString::fromUtf8("日本"), R"(\u26085?\u26412?)"},
        {QString::fromUtf8("가"), R"(\u-21504?)"},
        {QString::fromUtf8("\uffff"), R"(\u-1?)"},
        {QString::fromUtf8("😀"), R"(\u-10179?\u-8704?)"},
        {QStringLiteral("50% ~"), "50% ~"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfEscape(c.in).toStdString(), std::string(c.out)) << c.in.toStdString();
}

TEST(RtfEscape, SevenBitAndReversible)
{
    for (const QString& value : kNasty) {
        const QString escaped = RtfEscape(value);
        for (QChar c : escaped)
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << escaped.toStdString();
        const RtfBraces b = CountRtfBraces(escaped);
        // The sum and not the difference: even a matched pair of unescaped braces would form a
        // group inside the value.
        EXPECT_EQ(b.open + b.close, 0) << escaped.toStdString();
        const auto back = Unescape(escaped);
        ASSERT_TRUE(back.has_value()) << escaped.toStdString();
        EXPECT_EQ(*back, value);
    }
}

TEST(RtfEscape, FilledTemplatesKeepTheirShape)
{
    for (const QString& value : kNasty) {
        const QString v = RtfEscape(value);
        EXPECT_TRUE(IsRtfFragment(FillTemplate(5016, {v, 12u, v})));
        EXPECT_TRUE(IsRtfFragment(FillTemplate(5002, {v})));
        EXPECT_TRUE(IsRtfFragment(FillTemplate(5012, {3u, v})));
        EXPECT_TRUE(IsRtfFragment(FillResultText(R"({Host lookup failed (%s)} \par })", v)));
        // The link is itself a filled template and has to be balanced, because it goes unescaped
        // into the next template as a value.
        const QString link = FillTemplate(5024, {v, v});
        EXPECT_TRUE(IsBalancedRtf(link));
        EXPECT_TRUE(IsRtfFragment(FillTemplate(5025, {"Alias:", link})));
    }
    // Unescaped, the same values break the fragment: the reason for escaping.
    EXPECT_FALSE(IsRtfFragment(FillTemplate(5016, {kNasty[0], 12u, kNasty[0]})));
}
