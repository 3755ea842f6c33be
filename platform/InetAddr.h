#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The classic IPv4 text forms of the socket layer.

// Returned by InetAddr for text that is no address. It is also the value of
// 255.255.255.255, which therefore never parses as an address.
constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;

// Parses one to four parts separated by dots, each decimal, octal (leading 0) or
// hexadecimal (leading 0x or 0X): a.b.c.d (8 bits each), a.b.c (c 16 bits),
// a.b (b 24 bits) or a (32 bits). Trailing white space is allowed; anything
// else, leading white space included, makes the text no address. The text is
// taken in the locale's 8-bit encoding. Returns the address in network byte
// order, or kInaddrNone.
uint32_t InetAddr(const QString& text);
uint32_t InetAddr(const QByteArray& text);
// The same grammar without the sentinel: 255.255.255.255 is an address here.
std::optional<uint32_t> ParseInetAddr(const QByteArray& text);

// Dotted-decimal form of an address in network byte order.
QString InetNtoa(uint32_t networkOrder);
