/*
 * A small printf for QString. FormatText walks the format, copies plain text and gives each
 * conversion to parseConversion and formatOne; FillTemplate does the same with a string table
 * entry. Values are taken in order and converted to what the letter asks for, so a mismatch of
 * type still prints a defined value. Numbers go through snprintf in the C locale, texts are cut
 * and padded as QString so that no character is lost.
 */
#include "output/TextFormat.h"

#include "resources/StringTable.h"

#include <array>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <limits>
#include <string>

namespace {

constexpr int kMaxField = 4096;   // width or precision; beyond it the text is not a conversion

// Casting a double outside the target's range is undefined, so the limits are tested first. For
// int32_t 3e9 gives 2147483647 and -2.7 gives -2; for uint32_t -5 gives 0. NaN becomes 0.
template <typename Int>
Int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    if (t <= double(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (t >= double(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return Int(t);
}

// Text that is not a number as a whole counts as 0: " 12.5 " gives 12.5, but "12 ms" gives 0.
double textToDouble(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// QApplication adopts the user's locale, whose decimal comma must not reach the
// reports: numbers are always printed in the C locale, switched for this thread only.
class CNumericScope {
public:
    CNumericScope()
    {
        // Made once and kept for the life of the process, shared by all threads. If it cannot be
        // made, the thread's locale stays as it is and the destructor has nothing to restore.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        if (cLocale)
            m_previous = uselocale(cLocale);
    }
    ~CNumericScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    // A copy would restore the previous locale a second time, at the wrong moment.
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};

// snprintf with a format built only from checked flag, digit and conversion
// characters, and an argument of the matching C type.
template <typename T>
QString cFormat(const std::string& cformat, T value)
{
    const CNumericScope cNumbers;
    std::array<char, 128> small;
    // snprintf returns the full length even when the buffer is too short. With "%200d" n is 200,
    // so the second call gets 201 bytes, one of them for the closing zero.
    const int n = std::snprintf(small.data(), small.size(), cformat.c_str(), value);
    if (n < 0)
        return {};
    if (size_t(n) < small.size())
        return QString::fromLatin1(small.data(), n);
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), cformat.c_str(), value);
    return QString::fromLatin1(big.data(), n);
}

// -1 means that no width or precision was given. A precision of 0 is different: it cuts a text to
// nothing.
struct Conversion {
    bool left = false;
    std::string flags;
    int width = -1;
    int precision = -1;
    char16_t letter = 0;
};

// Reads digits at `pos`; false when the number exceeds kMaxField.
bool readNumber(const QString& format, qsizetype& pos, int& out)
{
    // Without a digit the result is 0 and true, so the caller has to compare positions. Testing
    // after each digit keeps `out` from overflowing; on failure `pos` stays at the digit that went
    // too far.
    out = 0;
    while (pos < format.size() && format[pos] >= u'0' && format[pos] <= u'9') {
        out = out * 10 + (format[pos].unicode() - u'0');
        if (out > kMaxField)
            return false;
        ++pos;
    }
    return true;
}

// Parses the conversion that starts with the '%' at `start`. On success `end` is
// the index after it; on failure `end` is where literal copying may resume.
bool parseConversion(const QString& format, qsizetype start, Conversion& conv, qsizetype& end)
{
    qsizetype pos = start + 1;
    while (pos < format.size()) {
        const char16_t c = format[pos].unicode();
        if (c != u'-' && c != u'+' && c != u' ' && c != u'0' && c != u'#')
            break;
        if (c == u'-')
            conv.left = true;
        conv.flags.push_back(char(c));
        ++pos;
    }
    const qsizetype widthStart = pos;
    bool ok = readNumber(format, pos, conv.width);
    // No digits means no width, which the 0 from readNumber would not tell. After a '.' the 0 is
    // kept, as C reads "%.f" as precision 0.
    if (pos == widthStart)
        conv.width = -1;
    if (ok && pos < format.size() && format[pos] == u'.') {
        ++pos;
        ok = readNumber(format, pos, conv.precision);
    }
    // One 'l' is skipped, so "%ld" works as "%d": formatOne picks the C type itself.
    if (ok && pos < format.size() && format[pos] == u'l')
        ++pos;
    if (!ok || pos >= format.size()) {
        // After a number that is too large, `pos` is still at its last digit read, which must be
        // copied too: "%4097d" stays as it is, "%4097" here and "d" as plain text.
        end = ok ? pos : pos + 1;
        return false;
    }
    conv.letter = format[pos].unicode();
    end = pos + 1;
    // Other letters fail, so "50% of" is copied unchanged. In "5% done", however, the blank is a
    // flag and 'd' the letter, so a literal percent sign should be written "%%".
    switch (conv.letter) {
    case u's': case u'd': case u'i': case u'u': case u'f':
        return true;
    default:
        return false;
    }
}

// Rebuilds the conversion from its checked parts, without the 'l', so that the format matches the
// int, unsigned or double that formatOne passes.
std::string cFormatOf(const Conversion& conv, char conversion)
{
    std::string out = "%";
    for (char f : conv.flags)
        if (f != '#' || conversion == 'f')   // '#' is undefined for integers
            out.push_back(f);
    if (conv.width >= 0)
        out += std::to_string(conv.width);
    if (conv.precision >= 0)
        out += "." + std::to_string(conv.precision);
    out.push_back(conversion);
    return out;
}

// The letter decides the type, not the argument. For texts the precision cuts first and the width
// then pads what is left: "%5.2s" with "abc" gives three blanks and "ab". Both count UTF-16 units.
QString formatOne(const Conversion& conv, const FormatArg& arg)
{
    switch (conv.letter) {
    case u'd':
    case u'i':
        return cFormat(cFormatOf(conv, 'd'), int(arg.toSigned()));
    case u'u':
        return cFormat(cFormatOf(conv, 'u'), unsigned(arg.toUnsigned()));
    case u'f':
        return cFormat(cFormatOf(conv, 'f'), arg.toDouble());
    default: {
        QString text = arg.toText();
        if (conv.precision >= 0 && text.size() > conv.precision) {
            qsizetype keep = conv.precision;
            if (keep > 0 && text[keep - 1].isHighSurrogate())
                --keep;   // never split a surrogate pair
            text.truncate(keep);
        }
        if (conv.width > text.size()) {
            const QString pad(conv.width - text.size(), u' ');
            text = conv.left ? text + pad : pad + text;
        }
        return text;
    }
    }
}

} // namespace

QString FormatArg::toText() const
{
    if (const auto* text = std::get_if<QString>(&m_value))
        return *text;
    if (const auto* u = std::get_if<uint32_t>(&m_value))
        return QString::number(*u);
    if (const auto* d = std::get_if<int32_t>(&m_value))
        return QString::number(*d);
    // "%g" prints six significant digits, so 33.3333333 becomes "33.3333".
    return cFormat(std::string("%g"), std::get<double>(m_value));
}

// A negative int32_t wraps as in C, so -1 gives 4294967295, while a negative double or text is
// clamped to 0.
uint32_t FormatArg::toUnsigned() const
{
    if (const auto* u = std::get_if<uint32_t>(&m_value))
        return *u;
    if (const auto* d = std::get_if<int32_t>(&m_value))
        return uint32_t(*d);
    if (const auto* text = std::get_if<QString>(&m_value))
        return clampToInt<uint32_t>(textToDouble(*text));
    return clampToInt<uint32_t>(std::get<double>(m_value));
}

// The other way round, a uint32_t above 2147483647 wraps to a negative number, while doubles and
// texts stop at the limits.
int32_t FormatArg::toSigned() const
{
    if (const auto* d = std::get_if<int32_t>(&m_value))
        return *d;
    if (const auto* u = std::get_if<uint32_t>(&m_value))
        return int32_t(*u);
    if (const auto* text = std::get_if<QString>(&m_value))
        return clampToInt<int32_t>(textToDouble(*text));
    return clampToInt<int32_t>(std::get<double>(m_value));
}

double FormatArg::toDouble() const
{
    if (const auto* v = std::get_if<double>(&m_value))
        return *v;
    if (const auto* u = std::get_if<uint32_t>(&m_value))
        return *u;
    if (const auto* d = std::get_if<int32_t>(&m_value))
        return *d;
    return textToDouble(std::get<QString>(m_value));
}

// Surplus arguments are ignored. Where arguments run out, `missing` stands in: its empty text
// prints as nothing for %s and as 0 for the number letters.
QString FormatText(const QString& format, std::span<const FormatArg> args)
{
    static const FormatArg missing{QString()};
    QString out;
    out.reserve(format.size() + 16 * qsizetype(args.size()));
    size_t next = 0;
    qsizetype pos = 0;
    while (pos < format.size()) {
        const qsizetype percent = format.indexOf(u'%', pos);
        if (percent < 0) {
            out += QStringView(format).mid(pos);
            break;
        }
        out += QStringView(format).mid(pos, percent - pos);
        if (percent + 1 < format.size() && format[percent + 1] == u'%') {
            out += u'%';
            pos = percent + 2;
            continue;
        }
        Conversion conv;
        qsizetype end = 0;
        // A failed conversion is copied as text and takes no argument, so the later ones keep
        // their places.
        if (!parseConversion(format, percent, conv, end)) {
            out += QStringView(format).mid(percent, end - percent);
            pos = end;
            continue;
        }
        // The value goes straight to `out` and the scan goes on in `format`, so percent signs
        // inside a value are never read as conversions.
        out += formatOne(conv, next < args.size() ? args[next] : missing);
        ++next;
        pos = end;
    }
    return out;
}

QString FormatText(const QString& format, std::initializer_list<FormatArg> args)
{
    return FormatText(format, std::span<const FormatArg>(args.begin(), args.size()));
}

QString FormatText(const QString& format, const QList<FormatArg>& args)
{
    return FormatText(format, std::span<const FormatArg>(args.constData(), size_t(args.size())));
}

QString FillTemplate(int number, std::initializer_list<FormatArg> args)
{
    return FormatText(LoadString(number), args);
}

QString FillTemplate(int number, const QList<FormatArg>& args)
{
    return FormatText(LoadString(number), args);
}

// An empty argument leaves the text wholly untouched, even "%%"; only with an argument is it read
// as a format. Rows that are already filled rely on this to keep their percent signs.
QString FillResultText(const QString& text, const QString& argument)
{
    if (argument.isEmpty())
        return text;
    return FormatText(text, {argument});
}
