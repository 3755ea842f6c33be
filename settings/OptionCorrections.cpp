/*
 * Turns the text of an option box into the text it should hold and the value its option takes. The
 * number boxes share one strict parser and one clamp, with two exceptions for the continuous ping
 * interval and the SeqScan timeout, and CorrectNumberBox picks the rule by kind. The octet fields
 * have rules of their own that work on the text itself. Nothing here touches a control or keeps
 * state: the caller puts the results in place.
 */
#include "settings/OptionCorrections.h"

#include <algorithm>
#include <limits>

namespace {

// m_value counts only when m_isNumber is set; a rejected text gives a default object, so no
// half-read number gets out.
struct ParsedNumber
{
    bool m_isNumber = false;
    bool m_negative = false;
    qint64 m_value = 0;  // saturated beyond the 32-bit range
};

ParsedNumber ParseBoxNumber(QStringView text)
{
    ParsedNumber parsed;
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i < text.size() && text[i] == u'-') {
        parsed.m_negative = true;
        ++i;
    }
    const qsizetype firstDigit = i;
    // One more than the largest int, 2147483648, so that the smallest int can still be reached
    // after negation. Capping at every digit also keeps a very long run of digits from overflowing
    // the 64-bit value.
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        parsed.m_value = std::min(limit, parsed.m_value * 10 + (text[i].unicode() - u'0'));
    // No digit at all ("", "-") or anything left after the digits ("12 ", "5x") rejects the whole
    // text.
    if (i == firstDigit || i != text.size())
        return ParsedNumber();
    parsed.m_isNumber = true;
    if (parsed.m_negative)
        parsed.m_value = -parsed.m_value;
    return parsed;
}

int Saturate(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

BoxCorrection Rewritten(int value)
{
    return BoxCorrection{QString::number(value), value, true};
}

}  // namespace

int BoxNumber(QStringView text)
{
    const ParsedNumber parsed = ParseBoxNumber(text);
    return parsed.m_isNumber ? Saturate(parsed.m_value) : 0;
}

BoxCorrection ClampNumberBox(QStringView text, int minimum, int maximum)
{
    const ParsedNumber parsed = ParseBoxNumber(text);
    const qint64 value = parsed.m_isNumber ? parsed.m_value : 0;
    if (value > maximum)
        return Rewritten(maximum);
    if (value < minimum) {
        BoxCorrection corrected = Rewritten(minimum);
        corrected.m_standIn = true;
        return corrected;
    }
    return BoxCorrection{text.toString(), int(value), false};
}

BoxCorrection CorrectPackets(QStringView text) { return ClampNumberBox(text, 1, 5000); }
BoxCorrection CorrectTimeout(QStringView text) { return ClampNumberBox(text, 1, 99); }
BoxCorrection CorrectHops(QStringView text) { return ClampNumberBox(text, 1, 255); }
BoxCorrection CorrectPurgeStatus(QStringView text) { return ClampNumberBox(text, 1, 5); }
BoxCorrection CorrectPurgeLog(QStringView text) { return ClampNumberBox(text, 1, 99); }
BoxCorrection CorrectListScanPackets(QStringView text) { return ClampNumberBox(text, 1, 99); }
BoxCorrection CorrectListScanTimeout(QStringView text) { return ClampNumberBox(text, 1, 99); }
BoxCorrection CorrectSeqScanPackets(QStringView text) { return ClampNumberBox(text, 1, 99); }
BoxCorrection CorrectISPInterval(QStringView text) { return ClampNumberBox(text, 1, 999); }

// Texts of up to two characters are only clamped. A longer one is cut first, so "150" becomes "15"
// and not "99"; the rewrite flag must then be set by hand, because the clamp sees 15 as in range
// and would leave the longer text in the box.
BoxCorrection CorrectContPingInterval(QStringView text)
{
    if (text.size() <= 2)
        return ClampNumberBox(text, 1, 99);
    BoxCorrection corrected = ClampNumberBox(text.left(2), 1, 99);
    corrected.m_rewrite = true;
    return corrected;
}

// Text and value may differ here: "150" stays in the box while the option takes 99, and an empty
// box gives 0.
BoxCorrection CorrectSeqScanTimeout(QStringView text)
{
    return BoxCorrection{text.toString(), std::clamp(BoxNumber(text), 0, 99), false};
}

BoxCorrection CorrectNumberBox(BoxCorrectionKind kind, QStringView text)
{
    switch (kind) {
    case BoxCorrectionKind::Packets: return CorrectPackets(text);
    case BoxCorrectionKind::Timeout: return CorrectTimeout(text);
    case BoxCorrectionKind::Hops: return CorrectHops(text);
    case BoxCorrectionKind::ContPingInterval: return CorrectContPingInterval(text);
    case BoxCorrectionKind::PurgeStatus: return CorrectPurgeStatus(text);
    case BoxCorrectionKind::PurgeLog: return CorrectPurgeLog(text);
    case BoxCorrectionKind::ListScanPackets: return CorrectListScanPackets(text);
    case BoxCorrectionKind::ListScanTimeout: return CorrectListScanTimeout(text);
    case BoxCorrectionKind::SeqScanPackets: return CorrectSeqScanPackets(text);
    case BoxCorrectionKind::SeqScanTimeout: return CorrectSeqScanTimeout(text);
    case BoxCorrectionKind::ISPInterval: return CorrectISPInterval(text);
    case BoxCorrectionKind::None:
    case BoxCorrectionKind::Octet:
        break;
    }
    return BoxCorrection{text.toString(), BoxNumber(text), false};
}

int ClampScanTimeoutAtLoad(int stored)
{
    return std::clamp(stored, 0, 99);
}

// The checks run in a fixed order and the first that applies decides. An empty field and a lone
// "0" pass unchanged.
OctetCorrection CorrectOctetField(QStringView text)
{
    OctetCorrection result{text.toString(), false, -1, QString()};
    if (text.isEmpty())
        return result;
    // Only an optional "-" followed by digits is a number here.
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative ? text.mid(1) : text;
    const bool isNumber = !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!isNumber)
        return OctetCorrection{QString(), true, -1, QString()};
    // This comes before the range check, so "0300" is reported for its zeros first. A text of
    // zeros only, such as "00", leaves the field empty.
    if (text.size() > 1 && text.startsWith(u'0')) {
        qsizetype zeros = 0;
        while (zeros < text.size() && text[zeros] == u'0')
            ++zeros;
        return OctetCorrection{text.mid(zeros).toString(), true, 0, OctetLeadingZeroError};
    }
    // The length test comes first, so toInt only sees up to three digits. "256" becomes "25" with
    // the caret at its end. Negative numbers are kept out, as their first two characters could be
    // "-3"; they are cleared below.
    if (!negative && (digits.size() > 3 || digits.toInt() > 255))
        return OctetCorrection{text.left(2).toString(), true, 2, OctetRangeError};
    if (negative)
        return OctetCorrection{QString(), true, -1, QString()};
    return result;
}

// An empty start counts as 0 and so is never above the end.
std::optional<QString> CorrectStartOctet3(QStringView start3, QStringView end3)
{
    if (!end3.isEmpty() && BoxNumber(start3) > BoxNumber(end3))
        return end3.toString();
    return std::nullopt;
}

// Octet 4 matters only when octet 3 leaves no room: with ends 5 and 10, a start of 5 and 20
// becomes 5 and 10, but a start of 4 and 20 stays, since it is already below the end. Empty third
// octets count as 0 and so as equal.
std::optional<QString> CorrectStartOctet4(QStringView start4, QStringView end4,
                                          QStringView start3, QStringView end3)
{
    if (!end4.isEmpty() && BoxNumber(start4) > BoxNumber(end4)
        && BoxNumber(start3) >= BoxNumber(end3))
        return end4.toString();
    return std::nullopt;
}
