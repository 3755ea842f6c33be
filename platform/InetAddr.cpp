/*
 * Converts IPv4 text to a 32-bit address in network byte order and back. ParseInetAddr does the
 * reading: it collects up to four numbers through ReadPart, holds them against the widths their
 * places allow, and joins them in host order before the final byte swap. The InetAddr overloads
 * wrap it and fold failure into kInaddrNone, the QString one by way of the locale's encoding.
 */
#include "platform/InetAddr.h"

#include <QtEndian>
#include <array>

namespace {

// Plain comparisons do not depend on the C locale and take a negative char, which isdigit would
// not.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one part at text[pos]; false when it holds no digit of its base or
// exceeds 32 bits.
bool ReadPart(const QByteArray& text, qsizetype& pos, uint64_t& value)
{
    const qsizetype n = text.size();
    if (pos >= n || !IsDigit(text[pos]))
        return false;
    int base = 10;
    // A lone "0" comes this way too: pos stays on it, so the loop reads it as the octal number 0.
    if (text[pos] == '0') {
        if (pos + 1 < n && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
            base = 16;
            pos += 2;
            if (pos >= n || HexValue(text[pos]) < 0)
                return false;
        } else {
            base = 8;
        }
    }
    value = 0;
    for (; pos < n; ++pos) {
        const int digit = base == 16 ? HexValue(text[pos]) : (IsDigit(text[pos]) ? text[pos] - '0' : -1);
        if (digit < 0)
            break;
        if (digit >= base)
            return false; // 8 or 9 in an octal part
        value = value * base + digit;
        // Tested after each digit, so value is below 2^32 before the next multiplication and
        // cannot overflow 64 bits.
        if (value > 0xFFFFFFFFu)
            return false;
    }
    return true;
}

} // namespace

uint32_t InetAddr(const QByteArray& text)
{
    return ParseInetAddr(text).value_or(kInaddrNone);
}

std::optional<uint32_t> ParseInetAddr(const QByteArray& text)
{
    // Indexed by the number of dots: with "10.1.2" the last part has index 2 and may fill 16 bits.
    static constexpr std::array<uint64_t, 4> kLastPartMax = {0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
    std::array<uint64_t, 4> parts{};
    int count = 0;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    for (;;) {
        uint64_t value = 0;
        if (!ReadPart(text, pos, value))
            return std::nullopt;
        parts[count++] = value;
        if (pos < n && text[pos] == '.') {
            if (count == 4 || value > 0xFF)
                return std::nullopt;
            ++pos;
            continue;
        }
        break;
    }
    for (; pos < n; ++pos) {
        if (!IsSpace(text[pos]))
            return std::nullopt;
    }
    const int last = count - 1;
    if (parts[last] > kLastPartMax[last])
        return std::nullopt;
    // The last part fills the low bits, the others a byte each from the top: "10.1.2" gives 10 <<
    // 24 | 1 << 16 | 2, which is 10.1.0.2.
    uint32_t host = static_cast<uint32_t>(parts[last]);
    for (int i = 0; i < last; ++i)
        host |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
    return qToBigEndian(host);
}

uint32_t InetAddr(const QString& text)
{
    return InetAddr(text.toLocal8Bit());
}

QString InetNtoa(uint32_t networkOrder)
{
    const uint32_t host = qFromBigEndian(networkOrder);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(host >> 24)
        .arg((host >> 16) & 0xFF)
        .arg((host >> 8) & 0xFF)
        .arg(host & 0xFF);
}
