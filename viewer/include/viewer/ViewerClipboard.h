// Copy and paste through the clipboard: the program's registered formats,
// the held copy rendered when a reader asks (delayed rendering), and the
// guards that open the clipboard and lock its blocks.
//
// The main frame owns the clipboard and holds the copy (it answers request
// 25636 with its ClipboardContent); without a main frame the program keeps
// no copy of its own.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/wintypes.h"

class DataBase;
class DocObjOwner;
class SDocTextField;
class VirtualText;

// "Rich Text Format" and "Tavrix Text", registered at start-up.
UINT RtfClipboardFormat();
UINT TavrixTextClipboardFormat();

// The list formats, one per database area ("Tavrix List %u"), and
// "Tavrix List Without Area" under area 0xFFFF.
class ListFormats {
public:
    // Registers the formats of the areas that have none yet. Errors: 652.
    static void RegisterAreaFormats(DataBase& database);
    // Registers the format of one area (a database's areas call it).
    static void RegisterArea(uint32_t area);
    // 0 when the area has none.
    static UINT FormatOfArea(uint32_t area);
};

// Lets the application's database register the list formats at each reset
// step; a program calls it once at start-up.
void RegisterViewerClipboard();

// "RTF" 1, "TEXT" 2, "BITMAP" 3, "FILE_BITMAP" 4, "CLIP_BITMAP" 5,
// "METAFILE" 6, "FILE_METAFILE" 7, "CLIP_METAFILE" 8, "DIB" 9 (case
// counts); 0 for any other keyword.
int LookUpClipboardFormatName(const char* keyword);
// Puts the language id as CF_LOCALE; 1 when the format was CF_LOCALE and it
// was put.
int RenderLocaleFormat(UINT format);

// Opens the clipboard with the main frame as owner (or owner) and closes it
// when the opening succeeded.
class ClipboardOpen {
public:
    explicit ClipboardOpen(HWND owner = nullptr);
    ~ClipboardOpen();
    ClipboardOpen(const ClipboardOpen&) = delete;
    ClipboardOpen& operator=(const ClipboardOpen&) = delete;
    bool IsOpen() const { return open; }
    void DelayRender(UINT format);
    // A non-empty NUL-terminated text in a new block; nothing when empty.
    void SetText(UINT format, const char* text);

private:
    bool open = false;
};

// A format's block, locked while the guard lives; null when the clipboard
// is not open or the format is absent. Size() is the block's own size.
class ClipboardData {
public:
    ClipboardData(const ClipboardOpen& clipboard, UINT format);
    ~ClipboardData();
    ClipboardData(const ClipboardData&) = delete;
    ClipboardData& operator=(const ClipboardData&) = delete;
    const uint8_t* Bytes() const { return bytes; }
    size_t Size() const { return size; }
    HANDLE Handle() const { return block; }

private:
    HANDLE block = nullptr;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// Puts bytes into a new GMEM_DDESHARE block on the (open) clipboard; a
// failed allocation puts nothing. A NUL is added when terminate is set.
void PutClipboardBlock(UINT format, const void* data, size_t n, bool terminate);

// The last copy: nothing, a structured copy (a text field without
// document) or plain text.
class ClipboardContent {
public:
    ClipboardContent();
    ~ClipboardContent();
    ClipboardContent(const ClipboardContent&) = delete;
    ClipboardContent& operator=(const ClipboardContent&) = delete;

    // A new empty structured copy, the old one dropped. Errors: 652.
    DocObjOwner* NewDocText();
    // A new empty plain copy, the old one dropped. Errors: 652.
    VirtualText* NewPlainText();
    void Clear();
    // Puts format from the held copy on the clipboard (open, or rendering).
    void Render(UINT format);
    bool IsEmpty() const { return kind == 0; }
    SDocTextField* GetDocText() const;
    VirtualText* GetPlainText() const;

    // The owner's clipboard messages: WM_RENDERFORMAT renders (answer 0),
    // WM_RENDERALLFORMATS does nothing (0), WM_DESTROYCLIPBOARD drops the
    // copy (1). 1 when msg was one of them, with its answer.
    int HandleOwnerMessage(UINT msg, WPARAM wParam, LRESULT* answer);
    // The owner closes: with a copy held while owner still owns the
    // clipboard, message 4026 asks whether the data stays (yes renders every
    // announced format now, no empties the clipboard); a copy that another
    // window's data replaced is dropped.
    void CloseOwner(HWND owner);

private:
    int kind = 0;
    std::unique_ptr<SDocTextField> doc;
    std::unique_ptr<VirtualText> plain;
};

// Renders format of a structured copy: CF_TEXT, "Rich Text Format",
// "Tavrix Text", else the first object that knows the format. 1 when put.
int RenderCopyFormat(SDocTextField& copy, UINT format);

// The main frame, which owns the clipboard for the program's copies, and
// the content it holds (its answer to request 25636); null without them.
HWND ClipboardOwnerWindow();
ClipboardContent* MainClipboardContent();

// The main frame's requests: the held structured copy, the held content.
enum : int { kRequestClipboardDocText = 25635, kRequestClipboardObject = 25636 };
// The question asked when the owner closes with a copy held.
constexpr int kMsgLeaveOnClipboard = 4026;

// The name id of a pasteable format (1310-1314; the description is at +50),
// 0 for a format that cannot be pasted. "Rich Text Format" counts only
// while an RTF reader is registered or the program owns the clipboard.
int PasteFormatName(UINT format);
