#pragma once
// Small RTF checks shared by the tests of templates and escaping.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Brace depth of an RTF text, skipping escaped characters (\\, \{, \}, \'hh).
struct RtfBraces {
    int open = 0;
    int close = 0;
    int lowestBeforeEnd = 0;   // lowest depth reached before the last character
    int final = 0;             // depth after the last character
};

inline RtfBraces CountRtfBraces(const QString& rtf)
{
    RtfBraces r;
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf[i];
        if (c == u'\\') {
            ++i;   // the escaped character, or the first letter of a control word
            continue;
        }
        if (c == u'{') {
            ++r.open;
            ++depth;
        } else if (c == u'}') {
            ++r.close;
            --depth;
        }
        if (i + 1 < rtf.size() && depth < r.lowestBeforeEnd)
            r.lowestBeforeEnd = depth;
    }
    r.final = depth;
    return r;
}

// A fragment closes the group the sink opened, and only with its last character.
inline bool IsRtfFragment(const QString& rtf)
{
    const RtfBraces b = CountRtfBraces(rtf);
    return b.close == b.open + 1 && b.final == -1 && b.lowestBeforeEnd >= 0 && rtf.endsWith(u'}');
}

inline bool IsBalancedRtf(const QString& rtf)
{
    const RtfBraces b = CountRtfBraces(rtf);
    return b.open == b.close && b.final == 0 && b.lowestBeforeEnd >= 0;
}

// Occurrences of control word `word` (not a longer word that begins with it).
inline int CountControlWord(const QString& rtf, const QString& word)
{
    const QRegularExpression re(QRegularExpression::escape("\\" + word) + "(?![a-zA-Z])");
    int n = 0;
    for (auto it = re.globalMatch(rtf); it.hasNext(); it.next())
        ++n;
    return n;
}

// The right edges of the cells, in order ("\cellx" values).
inline QStringList CellEdges(const QString& rtf)
{
    static const QRegularExpression re(QStringLiteral("\\\\cellx(\\d+)"));
    QStringList edges;
    for (auto it = re.globalMatch(rtf); it.hasNext();)
        edges << it.next().captured(1);
    return edges;
}

// Checks that a byte string is one whole RTF document: it starts with "{\rtf1", its
// braces balance, and the outer group closes exactly at the last byte. Empty when well formed.
#include <QByteArray>
QString RtfDocumentProblem(const QByteArray& bytes);
// Plain text of an RTF file as Debian's unrtf reads it (empty when unrtf is missing).
QString UnrtfText(const QString& path, bool* ran = nullptr);
