// What the program last put on the clipboard, held by the main window and
// rendered when a reader asks. The copy itself (structured document text or
// plain text) is made by the clipboard commands, which register the maker;
// until then the main window holds nothing and the clipboard is never the
// program's own.
#pragma once

#include "platform/wintypes.h"

class ClipboardContent {
public:
    ClipboardContent() = default;
    ClipboardContent(const ClipboardContent&) = delete;
    ClipboardContent& operator=(const ClipboardContent&) = delete;
    virtual ~ClipboardContent() = default;

    virtual bool Empty() const = 0;
    // Puts the data of format on the clipboard (it is open).
    virtual void Render(UINT format) = 0;
    virtual void Clear() = 0;
    // The structured copy (a document text field) or the plain text stream;
    // null when the content is of the other kind or empty.
    virtual void* DocText() = 0;
    virtual void* PlainText() = 0;
    // Start a new structured / plain copy, dropping the previous one.
    virtual void* StartDocText() = 0;
    virtual void* StartPlainText() = 0;
};

// Makes the main window's content; null: none is held.
using ClipboardContentMaker = ClipboardContent* (*)();
void SetClipboardContentMaker(ClipboardContentMaker maker);
ClipboardContent* MakeClipboardContent();
