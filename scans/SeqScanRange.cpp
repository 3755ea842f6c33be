/*
 * Checks a typed address range and walks through its addresses. SeqScanAddresses turns the octet
 * texts into numbers once, then keeps the current octets 3 and 4 as its position. Callers test
 * AtEnd before using Text or Address, and Next moves on by one. Text and Address both work from
 * that position, with a fast path for ordinary octets and a slower one for the rest.
 */
#include "scans/SeqScanRange.h"

#include "platform/InetAddr.h"
#include "settings/OptionCorrections.h"

#include <QtEndian>
#include <algorithm>

bool SeqScanRange::AnyEmpty() const
{
    return start1.isEmpty() || start2.isEmpty() || start3.isEmpty() || start4.isEmpty() ||
           end3.isEmpty() || end4.isEmpty();
}

std::optional<SeqScanCheckFailure> CheckSeqScanRange(const SeqScanRange& range)
{
    // The order of this table decides which field is blamed when several are empty.
    const std::pair<SeqScanField, const QString*> fields[] = {
        {SeqScanField::Start1, &range.start1}, {SeqScanField::Start2, &range.start2},
        {SeqScanField::Start3, &range.start3}, {SeqScanField::Start4, &range.start4},
        {SeqScanField::End3, &range.end3},     {SeqScanField::End4, &range.end4},
    };
    for (const auto& [field, text] : fields)
        if (text->isEmpty())
            return SeqScanCheckFailure{field, QStringLiteral("IP Address octets must be between 0 and 255."),
                                       QStringLiteral("IP Address octets must be between 1 and 255."), false};
    const int start3 = BoxNumber(range.start3), end3 = BoxNumber(range.end3);
    if (end3 < start3) {
        const QString text = QStringLiteral(
            "Ending IP address octet 3 must be greater than or equal to Starting IP address octet 3.");
        return SeqScanCheckFailure{SeqScanField::End3, text, text, true};
    }
    // Octet 4 matters only within one block: 1.200 to 2.5 is a valid range although 5 is below
    // 200.
    if (end3 == start3 && BoxNumber(range.end4) < BoxNumber(range.start4)) {
        const QString text = QStringLiteral(
            "Ending IP address octet 4 must be greater than or equal to Starting IP address octet 4.");
        return SeqScanCheckFailure{SeqScanField::End4, text, text, true};
    }
    return std::nullopt;
}

SeqScanAddresses::SeqScanAddresses(const SeqScanRange& range)
    : m_prefix(range.start1 + u'.' + range.start2 + u'.'),
      m_x(BoxNumber(range.start3)), m_y(BoxNumber(range.start4)),
      m_endX(BoxNumber(range.end3)), m_endY(BoxNumber(range.end4))
{
    const bool octetsValid = m_x >= 0 && m_y >= 0 && m_y <= 255 && m_endX <= 255;
    // A range that is invalid or runs backwards starts out at its end, so a loop testing AtEnd
    // first does nothing.
    m_atEnd = !octetsValid || m_x > m_endX || (m_x == m_endX && m_y > m_endY);
    const QString first = m_prefix + QStringLiteral("0.0");
    const uint32_t address = InetAddr(first);
    // The address must print back as the same text. A prefix typed as 010.1. reads as octal 8.1.,
    // does not match, and leaves m_prefixBits empty.
    if (address != kInaddrNone && InetNtoa(address) == first)
        m_prefixBits = qFromBigEndian(address);
}

uint32_t SeqScanAddresses::Address() const
{
    if (m_prefixBits && m_x >= 0 && m_x <= 255 && m_y >= 0 && m_y <= 255)
        return qToBigEndian(*m_prefixBits | uint32_t(m_x) << 8 | uint32_t(m_y));
    return InetAddr(Text());
}

QString SeqScanAddresses::Text() const
{
    if (m_x < 0 || m_x > 255 || m_y < 0 || m_y > 255)
        return m_prefix + QString::number(m_x) + u'.' + QString::number(m_y);
    // One allocation and no append per character: a scan of a /16 asks for 65,536.
    char16_t tail[8];
    // The longest tail, 255.255, takes seven of the eight places.
    qsizetype n = 0;
    const auto putOctet = [&](int octet) {
        // Leading zeros are left out: 205 gives 2, 0 and 5, while 7 gives a single digit.
        if (octet >= 100)
            tail[n++] = char16_t(u'0' + octet / 100);
        if (octet >= 10)
            tail[n++] = char16_t(u'0' + octet / 10 % 10);
        tail[n++] = char16_t(u'0' + octet % 10);
    };
    putOctet(m_x);
    tail[n++] = u'.';
    putOctet(m_y);
    // The characters are uninitialised until the two copies below fill the prefix and the tail,
    // which together make up the whole length.
    QString text(m_prefix.size() + n, Qt::Uninitialized);
    QChar* out = text.data();
    std::copy(m_prefix.cbegin(), m_prefix.cend(), out);
    std::copy(tail, tail + n, reinterpret_cast<char16_t*>(out + m_prefix.size()));
    return text;
}

void SeqScanAddresses::Next()
{
    // Tested before stepping, so the end address itself is still visited and the position stays on
    // it afterwards.
    if (m_atEnd || (m_x == m_endX && m_y == m_endY) || (m_x >= 255 && m_y >= 255)) {
        m_atEnd = true;
        return;
    }
    // After x.255 comes the next block's 0: 1.255 is followed by 2.0.
    if (m_y >= 255) {
        m_y = 0;
        ++m_x;
    } else {
        ++m_y;
    }
    // Ends a range whose last octet is above 255: y wraps before it could equal such an end, and x
    // then passes the end block.
    m_atEnd = m_x > m_endX;
}
