/*
 * Reads the text of an address range, or takes two bounds, and makes an IpRange that holds only
 * first, last and size. Parse treats text with a slash as a prefix and computes the bounds itself;
 * text with a dash goes through Check, as FromBounds does. Comparisons and masks are done on
 * 128-bit integers from ValueOf, so both families share the arithmetic. Failures leave through
 * Fail, which fills the caller's report if there is one.
 */
#include "platform/IpRange.h"

namespace {

using U128 = unsigned __int128;

// The address as one number, its first byte the highest, so that numeric order is address order.
// It leaves out family and scope, which Check compares beforehand.
U128 ValueOf(const IpAddress& a)
{
    U128 v = 0;
    const int length = a.IsV6() ? 16 : 4;
    for (int i = 0; i < length; ++i)
        v = v << 8 | a.Bytes()[i];
    return v;
}

// Strict dotted decimal: four parts of 1 to 3 digits, 0 to 255.
std::optional<IpAddress> ParseQuad(QStringView text)
{
    uint32_t address = 0;
    qsizetype i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != u'.')
                return std::nullopt;
            ++i;
        }
        int digits = 0;
        uint32_t value = 0;
        // A fourth digit is still read so that the test below can refuse it; stopping there also
        // keeps value at 9999 or less.
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 4) {
            value = value * 10 + uint32_t(text[i].unicode() - u'0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        address = address << 8 | value;
    }
    if (i != text.size())
        return std::nullopt;
    return IpAddress::FromV4(address);
}

// Only text with a colon or a leading bracket reaches IpAddress::Parse, so its shorter and octal
// IPv4 forms are refused here: "10.1" is no bound.
std::optional<IpAddress> ParseBound(QStringView text)
{
    if (text.contains(u':') || text.startsWith(u'['))
        return IpAddress::Parse(text);
    return ParseQuad(text);
}

// Returns the empty result as well, so a caller can report and leave in one statement.
std::optional<IpRange> Fail(IpRangeFailure* failure, IpRangeFailure::Kind kind, const QString& text)
{
    if (failure)
        *failure = {kind, text};
    return std::nullopt;
}

QString TooLargeText(QStringView text)
{
    return QStringLiteral("the range \"%1\" has more than %2 addresses").arg(text).arg(IpRange::kMaxAddresses);
}

} // namespace

// The check of two bounds; `text` is the range as the user wrote it.
std::optional<IpRange> IpRange::Check(const IpAddress& first, const IpAddress& last, QStringView text,
                                      IpRangeFailure* failure)
{
    // The order matters: numbers of two families or two zones cannot be compared, so both are
    // ruled out before the subtraction, and b < a before b - a could wrap round.
    if (first.IsNull() || last.IsNull())
        return Fail(failure, IpRangeFailure::Kind::Syntax, QStringLiteral("\"%1\" is no range").arg(text));
    if (first.family() != last.family())
        return Fail(failure, IpRangeFailure::Kind::MixedFamilies,
                    QStringLiteral("the range \"%1\" mixes IPv4 and IPv6").arg(text));
    if (first.ScopeId() != last.ScopeId())
        return Fail(failure, IpRangeFailure::Kind::DifferentZones,
                    QStringLiteral("the range \"%1\" spans two zones").arg(text));
    const U128 a = ValueOf(first), b = ValueOf(last);
    if (b < a)
        return Fail(failure, IpRangeFailure::Kind::Reversed,
                    QStringLiteral("the range \"%1\" ends before it starts").arg(text));
    // b - a is one less than the number of addresses. Testing it before adding 1 and narrowing to
    // 64 bits keeps a huge IPv6 range from looking small.
    if (b - a >= kMaxAddresses)
        return Fail(failure, IpRangeFailure::Kind::TooLarge, TooLargeText(text));
    return IpRange(first, last, uint64_t(b - a) + 1);
}

std::optional<IpRange> IpRange::FromBounds(const IpAddress& first, const IpAddress& last, IpRangeFailure* failure)
{
    return Check(first, last, QString(first.ToString() + u'-' + last.ToString()), failure);
}

std::optional<IpRange> IpRange::Parse(QStringView text, IpRangeFailure* failure)
{
    const auto syntax = [&] {
        return Fail(failure, IpRangeFailure::Kind::Syntax,
                    QStringLiteral("\"%1\" is no range FIRST-LAST or ADDRESS/PREFIX").arg(text));
    };
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0) {
        const std::optional<IpAddress> base = ParseBound(text.left(slash));
        const QStringView bitsText = text.mid(slash + 1);
        // Three digits at most keep bits below 1000, so the sum cannot overflow.
        if (!base || bitsText.isEmpty() || bitsText.size() > 3)
            return syntax();
        int bits = 0;
        for (QChar c : bitsText) {
            if (c < u'0' || c > u'9')
                return syntax();
            bits = bits * 10 + (c.unicode() - u'0');
        }
        // An IPv4-mapped base has already become IPv4 in IpAddress::Parse, so its prefix is
        // measured against 32 bits.
        const int width = base->IsV6() ? 128 : 32;
        if (bits > width)
            return syntax();
        // 24 host bits are 2^24 = 16777216 addresses, exactly kMaxAddresses. This also bounds the
        // shift and lets the count fit 64 bits.
        if (width - bits > 24)
            return Fail(failure, IpRangeFailure::Kind::TooLarge, TooLargeText(text));
        const U128 hostMask = (U128(1) << (width - bits)) - 1;
        U128 network = ValueOf(*base) & ~hostMask;
        std::array<uint8_t, 16> bytes{};
        const int length = base->IsV6() ? 16 : 4;
        for (int i = length - 1; i >= 0; --i, network >>= 8)
            bytes[i] = uint8_t(network);
        IpAddress first = base->IsV6() ? IpAddress::FromV6(bytes, base->ScopeId())
                                       : IpAddress::FromV4(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16
                                                           | uint32_t(bytes[2]) << 8 | bytes[3]);
        uint64_t count = uint64_t(hostMask) + 1;
        if (!base->IsV6() && bits <= 30) {
            first = first.Plus(1);
            count -= 2;
        }
        return IpRange(first, first.Plus(count - 1), count);
    }
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0)
        return syntax();
    const std::optional<IpAddress> first = ParseBound(text.left(dash));
    const std::optional<IpAddress> last = ParseBound(text.mid(dash + 1));
    if (!first || !last)
        return syntax();
    return Check(*first, *last, text, failure);
}
