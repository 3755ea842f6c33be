#pragma once
// What the Results sink needs of the text it writes to: RTF appended at the end,
// its length and ranges, the purge, select and clear. The Results control
// implements it in the window; a program without a window brings its own.
#include "platform/RtfDocument.h"

#include <QString>
#include <cstdint>
#include <vector>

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

    // Tags tie what rides along with the text (the run records) to its blocks: a tag
    // stays with its block's text through the user's edits and undo, and goes with it.
    // A text without blocks keeps no tags: everything it was given stays shown.
    virtual bool KeepsTags() const { return false; }
    // The blocks from the one that holds position `from` to the last (the last alone
    // when `from` is negative) take `tag` where they have none; returns the last
    // block's tag, 0 when there is no text.
    virtual uint32_t TagBlocks(qint64 from, uint32_t tag)
    {
        (void)from;
        return tag;
    }
    // The tags of the text shown, and with `undoable` also of the text that undo may
    // bring back; sorted, without duplicates.
    virtual std::vector<uint32_t> Tags(bool undoable) const
    {
        (void)undoable;
        return {};
    }
    // Whether some block has a tag; cheap.
    virtual bool HasTags() const { return false; }
};
