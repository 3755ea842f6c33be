/*
 * Turns range text into a pair of host-order addresses, and that pair into the octet strings of a
 * SeqScan. ParseAddressRange first looks for leading zeros, so that this mistake gets its own
 * message, then takes the prefix form if there is a slash, else the dash form. Both forms read
 * their addresses through ParseDottedQuad.
 */
#include "cli/AddressRange.h"

#include <QList>

namespace {

// The first octet of a dotted text written with a leading zero ("010"), else empty.
QStringView LeadingZeroOctet(QStringView text)
{
    // A lone "0" passes; "00" and "010" do not. The result is a view into the caller's text.
    for (const QStringView octet : text.split(u'.'))
        if (octet.size() > 1 && octet.front() == u'0')
            return octet;
    return {};
}

} // namespace

std::optional<uint32_t> ParseDottedQuad(QStringView text)
{
    if (!LeadingZeroOctet(text).isEmpty())
        return std::nullopt;
    uint32_t address = 0;
    int octets = 0;
    qsizetype i = 0;
    while (octets < 4) {
        int digits = 0;
        uint32_t value = 0;
        // Reading up to a fourth digit lets the check below reject "1234", while value stays at
        // most 9999 and cannot overflow.
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80 && digits < 4) {
            value = value * 10 + uint32_t(text[i].unicode() - u'0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        address = address << 8 | value;
        if (++octets < 4) {
            if (i >= text.size() || text[i] != u'.')
                return std::nullopt;
            ++i;
        }
    }
    if (i != text.size())
        return std::nullopt;
    return address;
}

std::optional<AddressRange> ParseAddressRange(const QString& text, QString* error)
{
    const auto fail = [&](const QString& why) -> std::optional<AddressRange> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // ping and inet_aton read such an octet as octal, other tools as decimal.
    const QStringView addresses = QStringView(text).left(text.indexOf(u'/'));
    // Only the part before a slash is split, so "/08" is not taken for an octet.
    for (const QStringView address : addresses.split(u'-')) {
        const QStringView octet = LeadingZeroOctet(address);
        if (!octet.isEmpty())
            return fail(QStringLiteral("the octet \"%1\" of \"%2\" has a leading zero, which ping reads as "
                                       "octal: write it without")
                            .arg(octet, text));
    }
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0) {
        const auto base = ParseDottedQuad(QStringView(text).left(slash));
        bool ok = false;
        const QStringView bitsText = QStringView(text).mid(slash + 1);
        const int bits = bitsText.size() <= 2 ? bitsText.toInt(&ok) : -1;
        // Empty bits leave ok false, which ends the test before front() is called; the digit test
        // rejects "+8", which toInt accepts.
        if (!base || !ok || bits < 0 || bits > 32 || !bitsText.front().isDigit())
            return fail(QStringLiteral("\"%1\" is no range A.B.C.D/NN").arg(text));
        // Shifting 32 bits by 32 is undefined, hence the separate case for /0.
        const uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
        AddressRange range{*base & mask, (*base & mask) | ~mask};
        if (bits <= 30) {
            ++range.first;
            --range.last;
        }
        return range;
    }
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0)
        return fail(QStringLiteral("\"%1\" is no range FIRST-LAST or A.B.C.D/NN").arg(text));
    const auto first = ParseDottedQuad(QStringView(text).left(dash));
    const auto last = ParseDottedQuad(QStringView(text).mid(dash + 1));
    if (!first || !last)
        return fail(QStringLiteral("\"%1\" is no range FIRST-LAST of two IPv4 addresses").arg(text));
    if (*last < *first)
        return fail(QStringLiteral("the range \"%1\" ends before it starts").arg(text));
    return AddressRange{*first, *last};
}

std::optional<SeqScanRange> SeqScanRangeOf(const AddressRange& range)
{
    // The result holds the first two octets once, so both ends must share them.
    if (range.first >> 16 != range.last >> 16 || range.last < range.first)
        return std::nullopt;
    const auto octet = [](uint32_t address, int index) {
        return QString::number((address >> (24 - 8 * index)) & 0xFF);
    };
    return SeqScanRange{octet(range.first, 0), octet(range.first, 1), octet(range.first, 2),
                        octet(range.first, 3), octet(range.last, 2),  octet(range.last, 3)};
}
