#pragma once
// What the Results sink needs of the text it writes to: RTF appended at the end,
// its length and ranges, the purge, select and clear. The Results control
// implements it in the window; a program without a window brings its own.
#include "platform/RtfDocument.h"

#include <QString>

class IResultsText {
public:
    virtual ~IResultsText() = default;

    // The default font, and links detected as they come.
    virtual void ApplyDefaultLook() = 0;
    // The format the next insertions start with.
    virtual void SetInsertionFormat(const RtfCharFormat& format) = 0;
    // Appends RTF ("{\rtf1 ...") or plain text at the end.
    virtual void InsertRtfAtEnd(const QString& text) = 0;

    // Characters, counting one per paragraph mark, cell end and row end.
    virtual qint64 GetTextLength() const = 0;
    virtual qint64 GetTextLengthBytes() const = 0;
    virtual QString GetTextRange(qint64 first, qint64 last) const = 0;

    // Removes all text at once; the purged text is kept for the user first.
    virtual void KeepPurgedText(const QString& text) = 0;
    virtual void Purge() = 0;

    virtual void SelectAll() = 0;
    // Deletes the selection; nothing goes to the clipboard.
    virtual void Clear() = 0;
};
