// Keyboard shortcuts: MenuStyle keeps the (command, key, modifiers) table as a settings record, and TranslateHotKey
// turns a key message into its command.
#include "shell/HotKeys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "TestHooks.h"
#include "core/Error.h"
#include "core/StreamInts.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "gui/Window.h"
#include "platform/dialogs.h"
#include "platform/input.h"
#include "platform/window.h"

namespace {

// The table stays within 64 KB of 6-byte entries.
constexpr size_t kMaxEntries = 0xFFFF / sizeof(uint16_t[3]);
constexpr int kHotEnabled = 1;

// The key of the latest press, stored by DispatchHotKey and used up by the next release; key 0
// means that none is waiting.
HotKeyDef gRemembered;

bool SameKey(const HotKeyDef& a, const HotKeyDef& b) { return a.key == b.key && a.modifiers == b.modifiers; }

// A plain Backspace belongs to the focus when it edits text: an edit field
// (it selects its text when tabbed onto) or a text in edit mode (which
// deletes lines, 2725). Elsewhere it may be a shortcut (going back).
bool FocusEditsText(const HotKeyDef& def) {
    if (def.key != VK_BACK || def.modifiers != 0) return false;
    HWND focus = GetFocus();
    if (!focus) return false;
    if (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) return true;
    int state = 0;
    Window* w = Window::FromHandle(focus);
    return w && w->CommandState(2725, &state) && (state & kHotEnabled);
}

// Each name must fit the 8-byte buffer of GetKeyName, its ending zero included.
const char* MoveKeyName(int key) {
    switch (key) {
    case VK_TAB: return "Tab";
    case VK_PRIOR: return "PgUp";
    case VK_NEXT: return "PgDn";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    default: return nullptr;
    }
}

}  // namespace

// Key and modifiers come before the command, so all commands of one shortcut lie side by side and
// DispatchHotKey can take them as one range.
bool HotKeyDef::Less(const HotKeyDef& a, const HotKeyDef& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.modifiers != b.modifiers) return a.modifiers < b.modifiers;
    return a.command < b.command;
}

bool HotKeyDef::Equals(const HotKeyDef& a, const HotKeyDef& b) {
    return a.command == b.command && a.key == b.key && a.modifiers == b.modifiers;
}

MenuStyle& GetMenuStyle() {
    static MenuStyle style;
    return style;
}

HotKeyDef& RememberedHotKey() { return gRemembered; }

// Gives the first position not below def, which may be the end of the table or hold another entry:
// the caller has to compare.
size_t MenuStyle::FindHotKey(const HotKeyDef& def) const {
    return size_t(std::lower_bound(keys.begin(), keys.end(), def, HotKeyDef::Less) - keys.begin());
}

// Inserts at the sorted place, which the bisecting lookups rely on. An entry already there returns
// 0, even when the table is full; a new one in a full table throws.
int MenuStyle::Insert(const HotKeyDef& def) {
    const size_t at = FindHotKey(def);
    if (at < keys.size() && HotKeyDef::Equals(keys[at], def)) return 0;
    if (keys.size() >= kMaxEntries) ThrowError(kErrArray64K);
    keys.insert(keys.begin() + ptrdiff_t(at), def);
    return 1;
}

int MenuStyle::Remove(const HotKeyDef& def) {
    const size_t at = FindHotKey(def);
    if (at >= keys.size() || !HotKeyDef::Equals(keys[at], def)) return 0;
    keys.erase(keys.begin() + ptrdiff_t(at));
    return 1;
}

void MenuStyle::Assign(std::vector<HotKeyDef> entries) {
    // Sorting comes first because unique only merges neighbours.
    std::sort(entries.begin(), entries.end(), HotKeyDef::Less);
    entries.erase(std::unique(entries.begin(), entries.end(), HotKeyDef::Equals), entries.end());
    keys = std::move(entries);
}

// The shipped shortcuts stay: the default configuration's record when there
// is one, else an empty table.
int MenuStyle::SetDefaults() {
    SavedHeader header{};
    Stream* defaults = nullptr;
    // The flag breaks a circle: Load calls SetDefaults for an old record, and SetDefaults calls
    // Load for the shipped one.
    if (!loadingDefaults && FindDefaultRecord(header, defaults) && header.zero >= kVersion) {
        loadingDefaults = 1;
        try {
            Load(header, *defaults);
        } catch (...) {
            // Without this reset, a failed load would make later calls skip the shipped record and
            // empty the table.
            loadingDefaults = 0;
            throw;
        }
        loadingDefaults = 0;
        return 1;
    }
    keys.clear();
    UpdateMenuShortcuts(0);
    return 1;
}

int MenuStyle::Load(const SavedHeader& header, Stream& stream) {
    if (header.zero < kVersion) {
        if (loadingDefaults) {
            keys.clear();
            UpdateMenuShortcuts(0);
            return 1;
        }
        return SetDefaults();
    }
    const uint32_t count = ReadU32(stream);
    // The limit is 65535 / 6 = 10922 entries, tested before the count is used to allocate.
    if (count > kMaxEntries) ThrowError(kErrArray64K);
    // Read into a separate vector, so a stream that fails midway leaves the current table as it
    // was.
    std::vector<HotKeyDef> entries(count);
    for (HotKeyDef& e : entries) {
        e.command = ReadU16(stream);
        e.key = ReadU16(stream);
        e.modifiers = ReadU16(stream);
    }
    // A per-user file may hold any order: the lookups bisect.
    Assign(std::move(entries));
    UpdateMenuShortcuts(0);
    return 1;
}

int MenuStyle::Save(SavedHeader& header, Stream& stream) {
    // Load compares this field with kVersion to tell whether the entries can be read.
    header.zero = kVersion;
    WriteU32(stream, uint32_t(keys.size()));
    for (const HotKeyDef& e : keys) {
        WriteU16(stream, e.command);
        WriteU16(stream, e.key);
        WriteU16(stream, e.modifiers);
    }
    return 1;
}

// Works in two steps: a press only tests whether a command would take the key, and the release
// posts that command. Holding a key down therefore runs the command once. A result of 1 means the
// key belongs to a shortcut.
int TranslateHotKey(MSG* msg) {
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        HotKeyDef def;
        def.key = uint16_t(msg->wParam);
        def.modifiers = msg->message == WM_SYSKEYDOWN ? kHotAlt : 0;
        return DispatchHotKeyShift(def, 0);
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (gRemembered.key) {
            HotKeyDef def = gRemembered;
            // Cleared before the dispatch, so a second release finds nothing to repeat.
            gRemembered.key = 0;
            return DispatchHotKeyShift(def, 1);
        }
        return 0;
    default: return 0;
    }
}

// With Shift down, the shortcut with Shift is tried first and the one without it second:
// Ctrl+Shift+F5 falls back to Ctrl+F5 when no window takes the first. Shift is removed for the
// second try because a remembered key may already carry it.
int DispatchHotKeyShift(HotKeyDef def, int post) {
    def.key &= uint16_t(~0x80u);
    if (GetKeyState(VK_SHIFT) & 0x8080) {
        HotKeyDef shifted = def;
        shifted.modifiers |= kHotShift;
        if (DispatchHotKey(shifted, post)) return 1;
        def.modifiers &= uint16_t(~kHotShift);
    }
    return DispatchHotKey(def, post);
}

int DispatchHotKey(HotKeyDef def, int post) {
    // Command 0 sorts before the others, so the lookup lands on the first entry with this key and
    // these modifiers.
    def.command = 0;
    if (GetKeyState(VK_CONTROL) & 0x8080) def.modifiers |= kHotCtrl;
    // Stored before any test, so the release tries again even when the press found no taker.
    if (!post) gRemembered = def;
    if (FocusEditsText(def)) return 0;
    const std::vector<HotKeyDef>& keys = GetMenuStyle().keys;
    size_t first = GetMenuStyle().FindHotKey(def);
    if (first >= keys.size() || !SameKey(keys[first], def)) return 0;
    size_t end = first;
    while (end < keys.size() && SameKey(keys[end], def)) ++end;
    Window* modal = ModalDialog();
    // Walks from the focus up through its parents. The first window that knows one of the commands
    // decides: if the command is disabled there, the search ends and no parent is asked.
    for (HWND h = GetFocus(); h; h = GetParent(h)) {
        Window* w = Window::FromHandle(h);
        if (!w) continue;
        for (size_t i = first; i < end; ++i) {
            int state = 0;
            if (!w->CommandState(keys[i].command, &state)) continue;
            if (!(state & kHotEnabled)) return 0;
            if (post) PostMessageA(h, WM_COMMAND, keys[i].command, 1);
            return 1;
        }
        // A modal dialog is the last window asked, so shortcuts do not reach the windows behind
        // it.
        if (modal && h == modal->handle) return 0;
    }
    return 0;
}

// Returns a shared buffer that the next call overwrites, or null for a key without a name.
// Modifiers are written in the order Alt, Ctrl, Shift.
const char* GetKeyName(int key, int modifiers) {
    static char text[64];
    char name[8];
    if (key == 8) {
        strcpy(name, "Bkspace");
    } else if (key == 13) {
        strcpy(name, "Enter");
    } else if (key == 45) {
        strcpy(name, "Ins");
    } else if (key == 46) {
        strcpy(name, "Del");
    } else if (const char* named = MoveKeyName(key)) {
        // The moving keys of the shipped shortcuts (Alt+Left, Ctrl+Tab)
        // are named too: a shortcut is never listed blank.
        strcpy(name, named);
    } else if (key >= 'A' && key <= 'Z') {
        name[0] = char(key);
        name[1] = 0;
    } else if (key >= 112 && key <= 123) {
        // Key codes 112 to 123 are F1 to F12: 116 gives F5.
        snprintf(name, sizeof name, "F%d", key - 111);
    } else {
        return nullptr;
    }
    snprintf(text, sizeof text, "%s%s%s%s", (modifiers & kHotAlt) ? "Alt+" : "", (modifiers & kHotCtrl) ? "Ctrl+" : "",
             (modifiers & kHotShift) ? "Shift+" : "", name);
    return text;
}

// A command with several shortcuts shows the first in table order, the one with the lowest key
// code.
const char* GetHotKeyText(int command) {
    for (const HotKeyDef& e : GetMenuStyle().keys)
        if (e.command == command) return GetKeyName(e.key, e.modifiers);
    return nullptr;
}
