/*
 * Judges RTF in two ways: a byte scan that names the first structural fault, and a run of the
 * external unrtf program that yields the plain text.
 */
#include "RtfCheck.h"

#include <QProcess>

QString RtfDocumentProblem(const QByteArray& bytes)
{
    if (!bytes.startsWith("{\\rtf1"))
        return "does not start with {\\rtf1";
    int depth = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\\') {
            ++i;   // an escaped brace or backslash, or the first letter of a control word
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}') {
            if (--depth < 0)
                return QString("unbalanced '}' at %1").arg(i);
            // The outer group may close only at the last byte: "{\rtf1}x" gives "document closes
            // at 6 of 8".
            if (depth == 0 && i != bytes.size() - 1)
                return QString("document closes at %1 of %2").arg(i).arg(bytes.size());
        }
    }
    if (depth != 0)
        return QString("%1 group(s) left open").arg(depth);
    return {};
}

QString UnrtfText(const QString& path, bool* ran)
{
    QProcess unrtf;
    unrtf.start("unrtf", {"--text", "--nopict", path});
    // waitForFinished is also false when the program could not start, so *ran turns false without
    // unrtf.
    const bool ok = unrtf.waitForFinished(30000) && unrtf.exitStatus() == QProcess::NormalExit &&
                    unrtf.exitCode() == 0;
    if (ran)
        *ran = ok;
    return ok ? QString::fromLocal8Bit(unrtf.readAllStandardOutput()) : QString();
}
