/*
 * Copies a value unit by unit, escaping what RTF would read as markup or 8-bit data.
 */
#include "output/RtfEscape.h"

#include <cstdint>

QString RtfEscape(const QString& outsideValue)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(outsideValue.size() + 8);
    for (const QChar qc : outsideValue) {
        const char16_t c = qc.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += u'\\';
            out += qc;
        } else if (c < 0x20 || c == 0x7F) {
            out += QLatin1StringView("\\'");
            // Two digits, high nibble first: a tab (0x09) gives \'09.
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 0xF]);
        } else if (c > 0x7F) {
            // Surrogates are escaped unit by unit, as RTF readers pair them again.
            out += QLatin1StringView("\\u");
            // int16_t wraps units from 0x8000 up below zero: 0x20AC gives 8364, 0xFFFD gives -3.
            out += QString::number(int(int16_t(c)));
            out += u'?';
        } else {
            out += qc;
        }
    }
    return out;
}
