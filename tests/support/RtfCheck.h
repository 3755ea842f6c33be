#pragma once
// Checks that a byte string is one whole RTF document: it starts with "{\rtf1",
// its braces balance, and the outer group closes exactly at the last byte.
#include <QByteArray>
#include <QString>

QString RtfDocumentProblem(const QByteArray& bytes);   // empty when well formed
// Plain text of an RTF file as Debian's unrtf reads it (empty when unrtf is missing).
QString UnrtfText(const QString& path, bool* ran = nullptr);
