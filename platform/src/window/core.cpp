// The window manager instance, window lookup and procedure calls, class
// registration and the atom table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window/Manager.h"

namespace platform::win {

namespace {

// Builds the single window manager on first use and gives window calls their common ground:
// handles become windows, procedures are entered through one counted gate, and names become keys.
// Classes, atoms and property names are compared without case in Windows-1251, through keys that
// also cover integer atoms and their "#n" spelling. Registering a named class takes a reference in
// the same atom table that registered messages draw their numbers from, and unregistering gives it
// back. All state sits in the Manager that M() returns, and failures are reported through
// SetLastError.
unsigned char FoldChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDF) return c + 32;  // А-Я
    // Ё lies outside the А-Я block and its lower case is 16 higher, not 32, so it needs a case of
    // its own.
    if (c == 0xA8) return 0xB8;                  // Ё
    return c;
}

// "#123" names integer atom 123.
bool IntegerName(const char* name, WORD* value) {
    if (name[0] != '#' || name[1] == 0) return false;
    unsigned long v = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Testing inside the loop keeps v small however many digits follow: it is at most 65535
        // before the next digit, so it cannot overflow. "#65535" passes, "#65536" fails, and value
        // is left unwritten on failure.
        if (v > 0xFFFF) return false;
    }
    *value = static_cast<WORD>(v);
    return true;
}

}  // namespace

// Runs before M() has its pointer set, so nothing here may call M(); it works on its own members
// instead. The desktop it makes is the root of the window tree: its parent stays null, which is
// what ends the upward walks.
Manager::Manager() {
    backend = MakeX11Backend();
    if (!backend) backend = MakeHeadlessBackend();
    auto cls = std::make_unique<WindowClass>();
    cls->name = "#32769";
    cls->proc = DefWindowProcA;
    cls->system = true;
    auto desk = std::make_unique<Window>();
    desk->handle = reinterpret_cast<HWND>(nextHandle);
    nextHandle += 2;
    // A raw pointer taken before cls is moved into the list stays good, because moving a
    // unique_ptr does not move the object.
    desk->cls = cls.get();
    desk->proc = DefWindowProcA;
    desk->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    SIZE s = backend->ScreenSize();
    desk->rect = RECT{0, 0, s.cx, s.cy};
    desk->client = desk->rect;
    desktop = desk.get();
    windows[reinterpret_cast<uintptr_t>(desk->handle)] = std::move(desk);
    classes.push_back(std::move(cls));
}

void AddServiceHooks(const ServiceHooks& hooks) { M().serviceHooks.push_back(hooks); }

Manager& M() {
    // Never destroyed: window procedures may run from static destructors.
    static Manager* manager = nullptr;
    if (!manager) {
        // The pointer is set before the classes are registered, so calls to M() made during
        // registration find the manager and do not build a second one.
        manager = new Manager();
        RegisterStandardClasses();  // needs M() itself
    }
    return *manager;
}

Window* Get(HWND hwnd) {
    if (!hwnd) return nullptr;
    Manager& m = M();
    auto it = m.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == m.windows.end() ? nullptr : it->second.get();
}

Window* GetOrFail(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Recording comes before the procedure runs, so a message is recorded ahead of those its handler
// sends. The window may be dead when this returns; callers that go on using it check `alive`.
LRESULT Call(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    Manager& m = M();
    if (!w->alive) return 0;
    m.backend->Record(MSG{w->handle, msg, wParam, lParam, GetTickCount(), m.cursorPos});
    // The destructor lowers the count on every way out, exceptions included. While the count is
    // above zero FlushGraveyard frees nothing, so w outlives its own destruction inside the
    // procedure.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m.callDepth);
    return w->proc(w->handle, msg, wParam, lParam);
}

// Climbs until the parent is the desktop. The desktop itself, having no parent, is returned
// unchanged.
Window* Root(Window* w) {
    while (w->parent && w->parent != M().desktop) w = w->parent;
    return w;
}

// A window counts as its own descendant; a null on either side gives false.
bool IsDescendant(const Window* ancestor, const Window* w) {
    for (; w; w = w->parent)
        if (w == ancestor) return true;
    return false;
}

// The desktop's own style is not looked at. A chain that ends without reaching the desktop, or a
// null w, counts as not visible.
bool Visible(const Window* w) {
    const Window* desk = M().desktop;
    for (; w && w != desk; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return w == desk;
}

void FlushGraveyard() {
    Manager& m = M();
    if (m.callDepth == 0) m.graveyard.clear();
}

std::string Fold(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(FoldChar(static_cast<unsigned char>(c)));
    return out;
}

// A string atom yields the folded text it stands for, so a class can be found by its name or by
// the atom RegisterClassA returned. With 0xC001 standing for "Edit", both give "edit"; an atom not
// in the table gives "#49153".
std::string NameKey(const char* name) {
    WORD n;
    if (IS_INTRESOURCE(name)) {
        n = LOWORD(reinterpret_cast<uintptr_t>(name));
        auto it = M().atoms.find(n);
        if (n >= 0xC000 && it != M().atoms.end()) return Fold(it->second.name);
        return "#" + std::to_string(n);
    }
    if (IntegerName(name, &n)) return "#" + std::to_string(n);
    return Fold(name);
}

// Both sides go through NameKey, so integer 123, "#123" and "#0123" meet in one key. The owning
// instance plays no part in the match.
WindowClass* FindClass(const char* name) {
    if (!name) return nullptr;
    std::string key = NameKey(name);
    for (auto& c : M().classes)
        if (NameKey(c->name.c_str()) == key) return c.get();
    return nullptr;
}

}  // namespace platform::win

using namespace platform::win;

// ---- Atoms ----

ATOM AddAtomA(const char* name) {
    Manager& m = M();
    WORD n;
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The pointer test must come first: an integer atom is not an address, and IntegerName would
    // read through it.
    if (IS_INTRESOURCE(name) || IntegerName(name, &n)) {
        n = IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<uintptr_t>(name)) : n;
        // Integer atoms run from 1 to 0xBFFF and are returned as they are, with no table entry and
        // no reference count.
        if (n == 0 || n >= 0xC000) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return n;
    }
    if (!*name || std::strlen(name) > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = Fold(name);
    // A name already present in any case gains a reference and keeps the spelling it was first
    // added with.
    for (auto& [atom, entry] : m.atoms)
        if (Fold(entry.name) == key) {
            ++entry.refs;
            return atom;
        }
    // The counter is wider than ATOM because a 16-bit one would wrap after 0xFFFF and never end
    // the loop. The lowest free number is taken, so the number of a deleted atom can be given out
    // again.
    for (unsigned a = 0xC000; a <= 0xFFFF; ++a)
        if (!m.atoms.count(static_cast<ATOM>(a))) {
            m.atoms[static_cast<ATOM>(a)] = Manager::AtomEntry{name, 1};
            return static_cast<ATOM>(a);
        }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

ATOM FindAtomA(const char* name) {
    WORD n;
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (IS_INTRESOURCE(name)) return LOWORD(reinterpret_cast<uintptr_t>(name));
    if (IntegerName(name, &n)) return n;
    std::string key = Fold(name);
    // Finding an atom adds no reference, so it must not be paired with DeleteAtom.
    for (auto& [atom, entry] : M().atoms)
        if (Fold(entry.name) == key) return atom;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}

// Returns 0 on success and the atom itself on failure. A name added twice needs two deletions
// before its entry goes.
ATOM DeleteAtom(ATOM atom) {
    if (atom < 0xC000) return 0;
    Manager& m = M();
    auto it = m.atoms.find(atom);
    if (it == m.atoms.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    if (--it->second.refs == 0) m.atoms.erase(it);
    return 0;
}

UINT GetAtomNameA(ATOM atom, char* buffer, int bufferMax) {
    std::string name;
    if (atom == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (atom < 0xC000) {
        name = "#" + std::to_string(atom);
    } else {
        auto it = M().atoms.find(atom);
        if (it == M().atoms.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        name = it->second.name;
    }
    if (!buffer || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One byte is kept for the terminator, and the count returned leaves it out: "hello" into 4
    // bytes gives "hel" and 3.
    size_t n = std::min(name.size(), static_cast<size_t>(bufferMax - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

UINT RegisterWindowMessageA(const char* name) {
    // Registered messages share the atom table, as they do on Win32; they are
    // never deleted.
    if (!name || IS_INTRESOURCE(name) || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ATOM a = AddAtomA(name);
    // A name such as "#123" comes back as an integer atom, which lies below the range of
    // registered messages, so it is answered with 0.
    return a >= 0xC000 ? a : 0;
}

// ---- Classes ----

ATOM RegisterClassA(const WNDCLASSA* wc) {
    Manager& m = M();
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_unique<WindowClass>();
    if (IS_INTRESOURCE(wc->lpszClassName)) {
        cls->name = NameKey(wc->lpszClassName);
        cls->atom = LOWORD(reinterpret_cast<uintptr_t>(wc->lpszClassName));
    } else {
        cls->name = wc->lpszClassName;
        cls->atom = AddAtomA(wc->lpszClassName);
        // Nothing has been added to the list yet, so the unfinished class is simply freed;
        // AddAtomA has set the error.
        if (!cls->atom) return 0;
    }
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->clsExtra = wc->cbClsExtra;
    cls->wndExtra = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    // A menu name is copied, so the caller's string need not outlive the call; an integer id is
    // kept as the pointer value it came in.
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        cls->menuName = wc->lpszMenuName;
        cls->menuId = nullptr;
    } else {
        cls->menuId = wc->lpszMenuName;
    }
    cls->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    // Read before the move, which leaves cls null.
    ATOM atom = cls->atom;
    m.classes.push_back(std::move(cls));
    return atom;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    Manager& m = M();
    WindowClass* cls = FindClass(className);
    if (!cls || cls->system) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // Destroyed windows waiting to be freed may still point at the class.
    for (auto& w : m.graveyard)
        if (w->cls == cls) w->cls = nullptr;
    // Gives back the reference taken at registration; integer atoms below 0xC000 hold none.
    if (cls->atom >= 0xC000) DeleteAtom(cls->atom);
    for (auto it = m.classes.begin(); it != m.classes.end(); ++it)
        if (it->get() == cls) {
            m.classes.erase(it);
            break;
        }
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, const char* className, WNDCLASSA* wc) {
    WindowClass* cls = FindClass(className);
    if (!cls || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->cbClsExtra = cls->clsExtra;
    wc->cbWndExtra = cls->wndExtra;
    wc->hInstance = cls->instance;
    wc->hIcon = cls->icon;
    wc->hCursor = cls->cursor;
    wc->hbrBackground = cls->background;
    // The menu name and class name handed out point into the class itself, so they are good only
    // until it is unregistered.
    wc->lpszMenuName = cls->menuName.empty() ? cls->menuId : cls->menuName.c_str();
    wc->lpszClassName = cls->name.c_str();
    return TRUE;
}

int GetClassNameA(HWND hwnd, char* buffer, int bufferMax) {
    Window* w = GetOrFail(hwnd);
    if (!w || !buffer || bufferMax <= 0) return 0;
    size_t n = std::min(w->cls->name.size(), static_cast<size_t>(bufferMax - 1));
    std::memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

namespace {
// The whole value must fit, not just its first byte: with 16 extra bytes and an 8-byte value,
// index 8 is the last accepted. Negative indexes that matched no field end here too.
bool ExtraSlot(std::vector<uint8_t>& extra, int index, size_t size) {
    if (index < 0 || static_cast<size_t>(index) + size > extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    return true;
}
}  // namespace

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
    Window* w = GetOrFail(hwnd);
    if (!w) return 0;
    WindowClass* c = w->cls;
    switch (index) {
    case GCL_MENUNAME: return reinterpret_cast<ULONG_PTR>(c->menuName.empty() ? c->menuId : c->menuName.c_str());
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c->background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c->cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c->icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c->iconSmall);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c->instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c->wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c->clsExtra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
    case GCL_STYLE: return c->style;
    case GCW_ATOM: return c->atom;
    }
    ULONG_PTR v = 0;
    if (!ExtraSlot(c->extra, index, sizeof v)) return 0;
    // Copied bytewise because the index may be any byte offset, not just an aligned one.
    std::memcpy(&v, &c->extra[static_cast<size_t>(index)], sizeof v);
    return v;
}
