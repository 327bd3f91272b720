// The clipboard (clipboard.h): one list of formats in the order they were
// first put, the owner that renders announced formats, and the optional
// bridge to a display's clipboard (Bridge.h).
#include "platform/clipboard.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "clipboard/Bridge.h"
#include "platform/bitmaps.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/messages.h"
#include "platform/metafiles.h"
#include "platform/window.h"
#include "window/Manager.h"

namespace platform::clip {

namespace {

// One format on the clipboard. A handle stored here belongs to the clipboard, which releases it
// through FreeData when the entry is replaced or the clipboard is emptied.
struct Entry {
    UINT format;
    HANDLE data;  // null: announced, rendered on request
};

// The whole clipboard, one instance per process. While foreign is set, the entries mirror what the
// other client offers and their handles are only copies fetched so far; otherwise they are this
// program's own content.
struct State {
    bool open = false;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::vector<Entry> entries;
    bool changed = false;  // emptied while open: claim the display's clipboard at close
    // A counter and not a flag, because rendering one format may make the owner ask for another.
    // While it is above zero SetClipboardData works on a closed clipboard.
    int rendering = 0;     // WM_RENDERFORMAT / WM_RENDERALLFORMATS running
    bool foreign = false;  // another display client holds the content
    std::unique_ptr<Bridge> bridge;
    bool hooked = false;
    bool keeper = false;  // without a bridge: a clipboard manager is taken to run
};

State& S();

// Releases a handle the way its format demands. Private formats are left alone, since their owner
// frees them when it gets WM_DESTROYCLIPBOARD.
void FreeData(UINT format, HANDLE data) {
    if (!data) return;
    if (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) return;
    if (format == CF_BITMAP || format == CF_DSPBITMAP || format == CF_PALETTE ||
        (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST)) {
        DeleteObject(data);
        return;
    }
    // The block only wraps a metafile handle, so the metafile goes first and the block after it.
    // The size check keeps a block too small for the structure from being read as one.
    if (format == CF_METAFILEPICT || format == CF_DSPMETAFILEPICT) {
        if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(data))) {
            if (GlobalSize(data) >= sizeof(METAFILEPICT) && pict->hMF) DeleteMetaFile(pict->hMF);
            GlobalUnlock(data);
        }
    }
    GlobalFree(data);
}

void FreeAll() {
    State& s = S();
    std::vector<Entry> old;
    // The list is detached before anything is freed, so no entry that can still be found holds a
    // dead handle.
    old.swap(s.entries);
    for (const Entry& e : old) FreeData(e.format, e.data);
}

// The pointer leads into the vector and is good only until the list changes. Whoever sends a
// render message or calls the bridge must look the entry up again.
Entry* FindEntry(UINT format) {
    for (Entry& e : S().entries)
        if (e.format == format) return &e;
    return nullptr;
}

// Another client's formats, read when the clipboard is opened or asked.
void LoadForeign() {
    State& s = S();
    if (!s.foreign || !s.bridge) return;
    // Takes over the client's current list and order but keeps data already fetched for formats
    // still in it. With text fetched and a new list of bitmap, text, the result is bitmap without
    // data, then text with its old handle.
    std::vector<UINT> formats = s.bridge->ForeignFormats();
    std::vector<Entry> kept;
    for (UINT f : formats) {
        Entry* old = FindEntry(f);
        kept.push_back(Entry{f, old ? old->data : nullptr});
        // The handle has moved to the new list; left here as well, FreeAll would free it under the
        // new entry.
        if (old) old->data = nullptr;
    }
    FreeAll();
    s.entries = std::move(kept);
}

// Runs as a window hook when a window is being destroyed. A window that still has the clipboard
// open closes it first, which may claim the display's clipboard; if it is also the owner, it then
// gets its last chance to render what it only announced. Data already rendered outlives the
// window.
void OwnerDestroying(HWND hwnd) {
    State& s = S();
    if (hwnd == s.openWindow && s.open) CloseClipboard();
    if (hwnd != s.owner) return;
    bool announced = std::any_of(s.entries.begin(), s.entries.end(), [](const Entry& e) { return !e.data; });
    if (announced) {
        ++s.rendering;
        SendMessageA(hwnd, WM_RENDERALLFORMATS, 0, 0);
        --s.rendering;
    }
    // What the owner did not render can never be rendered now.
    s.entries.erase(std::remove_if(s.entries.begin(), s.entries.end(), [](const Entry& e) { return !e.data; }),
                    s.entries.end());
    s.owner = nullptr;
}

// Drops the content without telling the owner. The bridge and the hook registration stay, as they
// are set up once per process.
void ResetForTests() {
    State& s = S();
    FreeAll();
    s.open = false;
    s.openWindow = s.owner = nullptr;
    s.changed = false;
    s.rendering = 0;
    s.foreign = false;
    s.keeper = false;
}

// The state alone: the X11 backend installs its bridge while the window
// manager is being made, when the hooks can't be added yet.
State& Raw() {
    static State* state = new State();
    return *state;
}

// The usual way to the state: the first call also registers the window hooks. The flag is set
// before registering, so a nested call can't add them twice.
State& S() {
    State* state = &Raw();
    if (!state->hooked) {
        state->hooked = true;
        win::ServiceHooks hooks;
        hooks.windowDestroying = OwnerDestroying;
        hooks.reset = ResetForTests;
        win::AddServiceHooks(hooks);
    }
    return *state;
}

// Shared check of the calls that need an open clipboard; it sets the error, so callers just return
// their failure value.
bool RequireOpen() {
    if (S().open) return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

}  // namespace

void SetBridge(std::unique_ptr<Bridge> bridge) { Raw().bridge = std::move(bridge); }

void ForeignTookOver() {
    State& s = S();
    HWND old = s.owner;
    // The owner is cleared before it is told, so GetClipboardOwner already answers null inside its
    // handler. The content is freed only after the handler returns.
    s.owner = nullptr;
    if (old && IsWindow(old)) SendMessageA(old, WM_DESTROYCLIPBOARD, 0, 0);
    FreeAll();
    s.foreign = true;
}

bool Offers(UINT format) { return !S().foreign && FindEntry(format) != nullptr; }

std::vector<UINT> OfferedFormats() {
    std::vector<UINT> out;
    if (S().foreign) return out;
    for (const Entry& e : S().entries) out.push_back(e.format);
    return out;
}

// Works on a closed clipboard, because the bridge asks whenever another client wants the data. It
// copies the bytes out, so the caller holds no clipboard handle.
bool DataFor(UINT format, std::vector<unsigned char>& bytes) {
    State& s = S();
    if (s.foreign) return false;
    Entry* e = FindEntry(format);
    if (!e) return false;
    if (!e->data && s.owner && IsWindow(s.owner)) {
        ++s.rendering;
        SendMessageA(s.owner, WM_RENDERFORMAT, format, 0);
        --s.rendering;
        // The owner's handler may have added entries and moved the vector, or emptied it, so the
        // earlier pointer can't be used.
        e = FindEntry(format);
    }
    // These formats hold object handles, or a block with a handle inside, whose bytes mean nothing
    // to another client.
    if (!e || !e->data || format == CF_BITMAP || format == CF_PALETTE || format == CF_METAFILEPICT) return false;
    const void* p = GlobalLock(e->data);
    if (!p) return false;
    bytes.assign(static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + GlobalSize(e->data));
    GlobalUnlock(e->data);
    return true;
}

}  // namespace platform::clip

using namespace platform::clip;

BOOL OpenClipboard(HWND owner) {
    State& s = S();
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The same window may open it again, also a null one; that changes nothing, and one close ends
    // it.
    if (s.open && s.openWindow != owner) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!s.open) {
        s.open = true;
        s.openWindow = owner;
        s.changed = false;
        // The foreign list is read on the first open only. Reloading it while open could free
        // handles already given out and shift an enumeration under way.
        LoadForeign();
    }
    return TRUE;
}

BOOL CloseClipboard() {
    State& s = S();
    if (!RequireOpen()) return FALSE;
    // The clipboard counts as closed before the bridge is called, so whatever Claim sets off finds
    // it closed. Without an EmptyClipboard in between, nothing is claimed.
    s.open = false;
    s.openWindow = nullptr;
    if (s.changed && s.bridge) s.bridge->Claim();
    s.changed = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    State& s = S();
    if (!RequireOpen()) return FALSE;
    HWND old = s.owner;
    // The old owner is told while its content is still there, so that it can free its private
    // data; only then do the entries go and the opening window becomes owner.
    if (old && IsWindow(old)) SendMessageA(old, WM_DESTROYCLIPBOARD, 0, 0);
    FreeAll();
    s.foreign = false;
    s.owner = s.openWindow;
    s.changed = true;
    return TRUE;
}

// Null data announces a format to be rendered later. Data given here passes to the clipboard, and
// a format already present keeps its place in the order.
HANDLE SetClipboardData(UINT format, HANDLE data) {
    State& s = S();
    if (!s.open && s.rendering == 0) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (format == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!s.owner && s.rendering == 0) {
        // Emptied by a null window: nobody could render or answer for it.
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (Entry* e = FindEntry(format)) {
        // Setting the same handle again must not free it, as it stays in use.
        if (e->data != data) FreeData(format, e->data);
        e->data = data;
    } else {
        s.entries.push_back(Entry{format, data});
    }
    // An announced format returns null just as a failure does; the cleared error lets the caller
    // tell them apart.
    SetLastError(ERROR_SUCCESS);
    return data;
}

// Answers a handle the clipboard keeps owning, so the caller must not free it. Missing data is
// fetched from the other client or rendered by the owner on first request, then served from the
// entry.
HANDLE GetClipboardData(UINT format) {
    State& s = S();
    if (!RequireOpen()) return nullptr;
    Entry* e = FindEntry(format);
    if (!e) {
        SetLastError(ERROR_NOT_FOUND);
        return nullptr;
    }
    if (!e->data) {
        if (s.foreign && s.bridge) {
            HANDLE fetched = s.bridge->FetchForeign(format);
            // The entry may have gone while the bridge waited for the client; the fetched block
            // then has no holder and is freed.
            if ((e = FindEntry(format)))
                e->data = fetched;
            else
                FreeData(format, fetched);
        } else if (s.owner && IsWindow(s.owner)) {
            ++s.rendering;
            SendMessageA(s.owner, WM_RENDERFORMAT, format, 0);
            --s.rendering;
            e = FindEntry(format);
        }
    }
    if (!e || !e->data) {
        SetLastError(ERROR_NOT_FOUND);
        return nullptr;
    }
    return e->data;
}

// Zero starts the walk, and each format leads to the one after it. The last format and an unknown
// one both give 0 with the error cleared, whereas a closed clipboard gives 0 with an error.
UINT EnumClipboardFormats(UINT format) {
    State& s = S();
    if (!RequireOpen()) return 0;
    size_t i = 0;
    if (format != 0) {
        while (i < s.entries.size() && s.entries[i].format != format) ++i;
        ++i;
    }
    SetLastError(ERROR_SUCCESS);
    return i < s.entries.size() ? s.entries[i].format : 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    State& s = S();
    // Needs no open clipboard, so it refreshes the foreign list itself, but not while open, when
    // the list must stay put. Announced formats count as available.
    if (!s.open) LoadForeign();
    return FindEntry(format) != nullptr;
}

HWND GetClipboardOwner() {
    HWND owner = S().owner;
    return owner && IsWindow(owner) ? owner : nullptr;
}

BOOL ClipboardKeeperPresent() {
    State& s = S();
    // Only the program's own content with a living owner can be handed over; another client's is
    // not ours to keep.
    if (s.foreign || !GetClipboardOwner()) return FALSE;
    return s.bridge ? s.bridge->KeeperPresent() : s.keeper;
}

BOOL KeepClipboardContent() {
    State& s = S();
    if (!ClipboardKeeperPresent()) return FALSE;
    return s.bridge ? s.bridge->HandToKeeper() : TRUE;
}

namespace platform::headless {
void SetClipboardKeeper(bool present) { platform::clip::S().keeper = present; }
}  // namespace platform::headless

UINT RegisterClipboardFormatA(const char* name) {
    // Formats share the atom table with registered messages, as on Win32.
    return RegisterWindowMessageA(name);
}

int GetClipboardFormatNameA(UINT format, char* buffer, int bufferMax) {
    // Registered formats lie in 0xC000 to 0xFFFF, the range of string atoms; the predefined ones
    // below have no name to give.
    if (format < 0xC000 || format > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(GetAtomNameA(static_cast<ATOM>(format), buffer, bufferMax));
}
