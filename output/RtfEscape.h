#pragma once
#include <QString>

// Makes an outside value (a host name, a name from the name service, returned echo
// data, a status or error text) safe inside an RTF fragment: "\", "{" and "}" are
// escaped, control characters (below 0x20 and 0x7F) become \'hh, and every UTF-16
// unit above 0x7F becomes \uN? (N signed 16-bit, "?" the fallback for old readers).
// The result is 7-bit ASCII and can neither close nor open a group nor start a
// control word, so a fragment keeps its brace balance whatever the value holds.
//
// The report templates are RTF and are never escaped: escape each outside value
// before it is passed as an argument to FormatText/FillTemplate/WriteResult, and
// escape it exactly once.
QString RtfEscape(const QString& outsideValue);
