// The clipboard formats and the held copy.
#include "viewer/ViewerClipboard.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/fields/DefAreas.h"
#include "docmodel/RtfHooks.h"
#include "gui/MDIframe.h"
#include "gui/MessageDialog.h"
#include "gui/ShellServices.h"
#include "platform/clipboard.h"
#include "platform/window.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ScreenObj.h"
#include "viewer/ViewerHooks.h"

namespace {

// The areas whose list formats are registered. The ids are asked for by
// name each time: registering a known name answers its id, and a test's
// reset of the window system forgets every id.
std::set<uint32_t>& AreaFormats() {
    // Created at the first call, so its use does not depend on the order in which static objects
    // are set up.
    static std::set<uint32_t> areas;
    return areas;
}

// Area 7 gives "Tavrix List 7". Registering and looking up must both build the name here, since
// the same text is what leads back to the same format id.
std::string AreaFormatName(uint32_t area) {
    char name[64];
    if (area == 0xFFFF) std::snprintf(name, sizeof name, "Tavrix List Without Area");
    else std::snprintf(name, sizeof name, "Tavrix List %u", area);
    return name;
}

// The plain text of one copied object: a paragraph's own text (its line
// ends already CR LF), else its text export.
void AppendPlainText(DocObject& object, std::vector<char>& out, bool last) {
    VirtualText text;
    ScreenObj* face = ScreenFace(&object);
    if (auto* paragraph = dynamic_cast<ScrObjText*>(face)) {
        // Positions count from 1, so this range is the whole paragraph.
        paragraph->WriteText(text, 1, kEndPosition, 0);
        std::vector<char> bytes(text.Size());
        text.Seek(0);
        if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
        // A stored paragraph ends with the blank that parts it from the
        // next one; before a line end nobody sees it.
        if (!last && !bytes.empty() && bytes.back() == ' ') bytes.pop_back();
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.push_back('\r');
        out.push_back('\n');
        return;
    }
    object.SaveAsText(text, 0, 0xFFFFFFFF, 80, nullptr);
    const size_t at = out.size();
    out.resize(at + text.Size());
    text.Seek(0);
    if (text.Size()) text.Read(out.data() + at, uint32_t(text.Size()), MustFill::Yes);
}

// CF_TEXT ends every line with CR LF, whatever the objects wrote: a line
// break inside a paragraph or a table's text may come as a lone LF or CR.
void CrLfLineEnds(std::vector<char>& text) {
    std::vector<char> out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // One break in gives one CR LF out: in "a\r\nb\nc" the CR takes the LF behind it
            // along, and the lone LF gets a CR of its own. Two CRs in a row stay two line ends.
            out.push_back('\r');
            out.push_back('\n');
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
    text.swap(out);
}

// Unlike the text formats, these bytes go out without a closing NUL. An empty stream puts nothing
// on the clipboard.
void PutStream(UINT format, VirtualText& stream) {
    std::vector<char> bytes(stream.Size());
    stream.Seek(0);
    if (!bytes.empty()) stream.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    if (!bytes.empty()) PutClipboardBlock(format, bytes.data(), bytes.size(), false);
}

}  // namespace

UINT RtfClipboardFormat() { return RegisterClipboardFormatA("Rich Text Format"); }
UINT TavrixTextClipboardFormat() { return RegisterClipboardFormatA("Tavrix Text"); }

void ListFormats::RegisterArea(uint32_t area) {
    // The area is noted after its format exists, so a failed registration throws and leaves the
    // set without it.
    if (!RegisterClipboardFormatA(AreaFormatName(area).c_str())) ThrowError(kErrNoMemory, kErrNoMemory);
    AreaFormats().insert(area);
}

void ListFormats::RegisterAreaFormats(DataBase& database) {
    if (const DefAreas* areas = database.Structure())
        for (uint32_t i = 0; i < areas->Count(); i++) RegisterArea(areas->NumberAt(i));
    // Done even when the database has no structure, so lists without an area have their format in
    // that case too.
    RegisterArea(0xFFFF);
}

// Answers 0 for an area that was never registered, rather than registering a format for it on the
// fly.
UINT ListFormats::FormatOfArea(uint32_t area) {
    return AreaFormats().count(area) ? RegisterClipboardFormatA(AreaFormatName(area).c_str()) : 0;
}

void RegisterViewerClipboard() {
    // The format ids exist from start-up on (not at static initialisation:
    // the window system may not be chosen yet).
    RtfClipboardFormat();
    TavrixTextClipboardFormat();
    // The database is looked up when the hook runs, not here, so the hook can be set before a
    // database is open; without one it does nothing.
    GetDataBaseHooks().registerAreaFormats = [] {
        if (myDataBase* database = AppDataBase()) ListFormats::RegisterAreaFormats(*database);
    };
}

// Answers the place in the table counted from 1, so "RTF" gives 1 and "DIB" gives 9. The order is
// part of the result, the comparison minds upper and lower case, and 0 means null or unknown.
int LookUpClipboardFormatName(const char* keyword) {
    static const char* const kNames[] = {"RTF",      "TEXT",          "BITMAP",        "FILE_BITMAP", "CLIP_BITMAP",
                                         "METAFILE", "FILE_METAFILE", "CLIP_METAFILE", "DIB"};
    if (!keyword) return 0;
    for (int i = 0; i < 9; i++)
        if (!std::strcmp(keyword, kNames[i])) return i + 1;
    return 0;
}

int RenderLocaleFormat(UINT format) {
    if (format != CF_LOCALE) return 0;
    const uint32_t id = uint32_t(GetLanguageId());
    PutClipboardBlock(CF_LOCALE, &id, sizeof id, false);
    return 1;
}

// ---- Guards ----

ClipboardOpen::ClipboardOpen(HWND owner) { open = OpenClipboard(owner ? owner : ClipboardOwnerWindow()) != 0; }
ClipboardOpen::~ClipboardOpen() {
    if (open) CloseClipboard();
}
// A null handle promises the format without its data. The system later sends WM_RENDERFORMAT to
// the owner window, and HandleOwnerMessage then produces the bytes.
void ClipboardOpen::DelayRender(UINT format) {
    if (open) SetClipboardData(format, nullptr);
}
void ClipboardOpen::SetText(UINT format, const char* text) {
    if (open && text && *text) PutClipboardBlock(format, text, std::strlen(text), true);
}

// The bytes belong to the clipboard and are merely locked here, so this object must go before the
// clipboard is closed. When any step fails, Bytes() stays null, which callers test.
ClipboardData::ClipboardData(const ClipboardOpen& clipboard, UINT format) {
    if (!clipboard.IsOpen()) return;
    block = GetClipboardData(format);
    if (!block) return;
    bytes = static_cast<const uint8_t*>(GlobalLock(block));
    // GlobalSize may be larger than what was stored, because blocks are rounded up; readers of
    // text therefore look for the NUL inside this size.
    size = bytes ? GlobalSize(block) : 0;
}
ClipboardData::~ClipboardData() {
    if (bytes) GlobalUnlock(block);
}

void PutClipboardBlock(UINT format, const void* data, size_t n, bool terminate) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n + (terminate ? 1 : 0));
    if (!block) return;
    auto* p = static_cast<char*>(GlobalLock(block));
    if (!p) {
        GlobalFree(block);
        return;
    }
    if (n) std::memcpy(p, data, n);
    if (terminate) p[n] = 0;
    GlobalUnlock(block);
    // Once SetClipboardData succeeds the block belongs to the system and must not be freed here;
    // after a failure it is still ours.
    if (!SetClipboardData(format, block)) GlobalFree(block);
}

// ---- The held copy ----

ClipboardContent::ClipboardContent() = default;
ClipboardContent::~ClipboardContent() { Clear(); }

// The old copy goes first, and kind is set after the new one exists. If memory runs out, the
// content is left empty with kind 0. The caller fills the returned object, but it stays owned
// here.
DocObjOwner* ClipboardContent::NewDocText() {
    Clear();
    try {
        doc = std::make_unique<SDocTextField>(0);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory, kErrNoMemory);
    }
    kind = 1;
    return doc.get();
}

VirtualText* ClipboardContent::NewPlainText() {
    Clear();
    try {
        plain = std::make_unique<VirtualText>();
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory, kErrNoMemory);
    }
    kind = 2;
    return plain.get();
}

void ClipboardContent::Clear() {
    doc.reset();
    plain.reset();
    kind = 0;
}

// Each getter answers null when the other kind is held, so callers can use the pointer itself as
// the test.
SDocTextField* ClipboardContent::GetDocText() const { return kind == 1 ? doc.get() : nullptr; }
VirtualText* ClipboardContent::GetPlainText() const { return kind == 2 ? plain.get() : nullptr; }

void ClipboardContent::Render(UINT format) {
    if (kind == 0) return;
    if (RenderLocaleFormat(format)) return;
    if (kind == 1) {
        RenderCopyFormat(*doc, format);
        return;
    }
    std::vector<char> bytes(plain->Size());
    plain->Seek(0);
    if (!bytes.empty()) plain->Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    // The line ends are adjusted for CF_TEXT alone; another format gets the held bytes as they
    // are.
    if (format == CF_TEXT) CrLfLineEnds(bytes);
    PutClipboardBlock(format, bytes.data(), bytes.size(), true);
}

int RenderCopyFormat(SDocTextField& copy, UINT format) {
    const uint32_t count = copy.Count();
    if (format == CF_TEXT) {
        std::vector<char> out;
        for (uint32_t i = 0; i < count; i++)
            if (DocObject* o = copy.ObjectAt(i)) AppendPlainText(*o, out, i + 1 == count);
        CrLfLineEnds(out);
        // AppendPlainText closes a paragraph with CR LF, which the last one should not carry:
        // "ab\r\n" becomes "ab". A single empty paragraph leaves nothing, and then no block is
        // put.
        if (out.size() > 1) out.resize(out.size() - 2);
        if (out.empty()) return 0;
        PutClipboardBlock(CF_TEXT, out.data(), out.size(), true);
        return 1;
    }
    if (format == RtfClipboardFormat()) {
        // The RTF writer comes through a hook and may be absent; the format then stays unrendered
        // and 0 is returned.
        ScreenDocRtfWriter writer = CurrentScreenDocRtfWriter();
        if (!writer || !count) return 0;
        VirtualText rtf;
        writer(copy, rtf, nullptr, AppDataBase(), nullptr, 0, nullptr);
        PutStream(format, rtf);
        return 1;
    }
    if (format == TavrixTextClipboardFormat()) {
        if (!count) return 0;
        VirtualText stored;
        copy.Write(stored, nullptr);
        PutStream(format, stored);
        return 1;
    }
    // Any other format is offered to the copied objects in order, and the first that renders it
    // ends the search, as the clipboard holds one block per format.
    for (uint32_t i = 0; i < count; i++)
        if (ScreenObj* o = ScreenFace(copy.ObjectAt(i)); o && o->RenderClipboard(int(format))) return 1;
    return 0;
}

int ClipboardContent::HandleOwnerMessage(UINT msg, WPARAM wParam, LRESULT* answer) {
    switch (msg) {
    case WM_RENDERFORMAT:
        // The program asking for the data has the clipboard open during this message, so rendering
        // sets the data without opening it again.
        Render(UINT(wParam));
        *answer = 0;
        return 1;
    case WM_RENDERALLFORMATS: *answer = 0; return 1;
    case WM_DESTROYCLIPBOARD:
        // The clipboard was emptied, so nobody can ask for the promised formats any more and the
        // held copy can go.
        Clear();
        *answer = 1;
        return 1;
    default: return 0;
    }
}

void ClipboardContent::CloseOwner(HWND owner) {
    if (IsEmpty()) return;
    // Another window owns the clipboard by now: the held copy serves nobody and is dropped without
    // touching the clipboard.
    if (!owner || GetClipboardOwner() != owner) {
        Clear();
        return;
    }
    // Without a clipboard manager to keep it the data goes with the program
    // whatever the answer: no question.
    if (ClipboardKeeperPresent() && AskMessage(kMsgLeaveOnClipboard, 0)) {
        // Rendered now, so that the data stays after the program ends.
        if (OpenClipboard(owner)) {
            // The formats are collected before any is rendered, because rendering sets clipboard
            // data and would disturb a running enumeration.
            std::vector<UINT> formats;
            for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
            for (UINT f : formats) Render(f);
            CloseClipboard();
        }
        KeepClipboardContent();
    } else if (OpenClipboard(owner)) {
        // Withdraws the promised formats, since the window that would have to render them is
        // closing.
        EmptyClipboard();
        CloseClipboard();
    }
}

// ---- The main frame ----

HWND ClipboardOwnerWindow() {
    MDIframe* frame = Shell().MainWindow();
    return frame ? frame->handle : nullptr;
}

ClipboardContent* MainClipboardContent() {
    MDIframe* frame = Shell().MainWindow();
    // The frame's answer carries the pointer as a number; 0 becomes null, so callers must be ready
    // for no content even with a frame.
    return frame ? reinterpret_cast<ClipboardContent*>(frame->Notify(kRequestClipboardObject, 0, 0)) : nullptr;
}

int PasteFormatName(UINT format) {
    switch (format) {
    case CF_TEXT: return 1310;
    case CF_BITMAP: return 1311;
    case CF_DIB: return 1312;
    case CF_METAFILEPICT: return 1313;
    default: break;
    }
    if (format && format == RtfClipboardFormat()) {
        HWND owner = ClipboardOwnerWindow();
        ClipboardContent* content = MainClipboardContent();
        // The program's own copy can be pasted from the held objects without reading RTF, so it
        // counts even when no RTF reader is set. Foreign RTF needs the reader.
        const bool own = owner && GetClipboardOwner() == owner && content && content->GetDocText();
        return own || CurrentRtfDocReader() ? 1314 : 0;
    }
    return 0;
}
