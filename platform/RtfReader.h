#pragma once
// Reader for the RTF that the report fragments use: colour tables, one-row tables
// with cell borders and shading, bold, colour, underline, line and paragraph breaks,
// hyperlink fields and escapes. Anything else is skipped; no input makes it fail.
#include "platform/RtfDocument.h"

#include <vector>

namespace RtfReader {

// Reads one insertion into fresh blocks. Text that starts with "{\rtf" is RTF,
// anything else plain text whose lines become paragraphs. The text starts in
// `base`; the first paragraph continues the document's open one, and a last
// paragraph without a paragraph mark stays open. Link targets other than http,
// https, ftp and mailto are shown as plain text. With `detectLinks`, web and mail
// addresses in the text become links too.
std::vector<RtfBlock> Read(const QString& text, const RtfCharFormat& base, RtfTables& tables,
                           bool detectLinks = true);

// The target of a HYPERLINK field instruction, or empty when it is none or unsafe.
QString HyperlinkTarget(QStringView instruction);

// Whether the link target may be handed to the desktop to open.
bool IsOpenableLink(QStringView target);

} // namespace RtfReader
