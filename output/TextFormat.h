#pragma once
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <variant>

// One argument of FormatText. The four kinds are those of the report formats;
// other integer widths are ambiguous on purpose so that a caller casts explicitly.
class FormatArg {
public:
    FormatArg(const QString& text) : m_value(text) {}
    FormatArg(QStringView text) : m_value(text.toString()) {}
    FormatArg(QLatin1StringView text) : m_value(QString(text)) {}
    FormatArg(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}
    FormatArg(uint32_t number) : m_value(number) {}
    FormatArg(int32_t number) : m_value(number) {}
    FormatArg(double number) : m_value(number) {}

    // Conversions used when a conversion meets an argument of another kind.
    QString toText() const;
    uint32_t toUnsigned() const;
    int32_t toSigned() const;
    double toDouble() const;

private:
    std::variant<QString, uint32_t, int32_t, double> m_value;
};

// printf-style fill of a format (the report templates, status and message formats).
//
// Conversions: %[flags][width][.precision][l]conv with flags "-+ 0#", conv one of
// s (text), d or i (signed), u (unsigned), f (double), and %% for one percent sign.
// Numbers print exactly as C printf prints them (same rounding). Anything else,
// including a lone "%" at the end and widths or precisions above 4096, is copied
// literally and takes no argument. Arguments are used in order; an argument inside
// a filled value is never interpreted again.
//
// Mismatches never fail: a missing argument formats as an empty text or 0;
// extra arguments are ignored; a wrong kind converts (see FormatArg):
//   %s of a number: its decimal text (a double as with "%g");
//   %d/%u between the two integer kinds: the same 32 bits, as C would print them;
//   %d/%u of a double: truncated toward zero, clamped to the range, NaN gives 0;
//   %d/%u/%f of a text: the text read as a number (blanks allowed), else 0;
//   %f of an integer: its value.
QString FormatText(const QString& format, std::span<const FormatArg> args);
QString FormatText(const QString& format, std::initializer_list<FormatArg> args = {});
QString FormatText(const QString& format, const QList<FormatArg>& args);

// FormatText of string-table entry `number` (empty format when not in the table).
QString FillTemplate(int number, std::initializer_list<FormatArg> args = {});
QString FillTemplate(int number, const QList<FormatArg>& args);

// The text that WriteResult writes: without an argument the text as it is (percent
// signs stay literal); with one, the text is a format whose %s takes the argument.
QString FillResultText(const QString& text, const QString& argument);
