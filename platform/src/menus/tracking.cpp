// The menu loop: TrackPopupMenu and the menu bar entered with the mouse or
// the keyboard. One loop at a time, on the calling thread; it takes the
// keyboard and mouse messages from the queue itself and dispatches the rest.
//
// The loop's state is a stack of levels: level 0 is the tracked popup or the
// window's bar, each further level a submenu opened from the selected item
// of the level below. Every popup level has its own window of class
// "#32768", shown without activation and painted from the level's state.
#include <algorithm>

#include "controls/Controls.h"
#include "menus/Menu.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "window/Manager.h"

namespace platform::menu {

namespace {

constexpr char kPopupClass[] = "#32768";

struct Level {
    HMENU menu = nullptr;
    HWND window = nullptr;  // null for the bar
    int selected = -1;
};

struct Tracker {
    HWND owner = nullptr;  // gets the notifications and the command
    UINT flags = 0;        // TPM_ flags
    bool bar = false;      // level 0 is the owner's bar
    bool notify = true;
    std::vector<Level> levels;
    bool done = false;
    bool chose = false;
    UINT_PTR chosen = 0;
    HWND sysTarget = nullptr;  // a system-menu command goes to this window
};

Tracker* current = nullptr;

// Alt pressed and released with no other key between opens the bar, as
// does F10 (without Shift, which asks for a context menu). The count of
// key presses taken from the queue tells whether another key came between,
// even one a control took without passing it on.
bool altDown = false;
bool f10Down = false;
unsigned pressMark = 0;

LRESULT Notify(Tracker& t, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!t.notify || !IsWindow(t.owner)) return 0;
    return SendMessageA(t.owner, msg, wParam, lParam);
}

Menu* MenuOf(const Level& l) { return Get(l.menu); }

bool Selectable(const Item& i) { return !IsSeparator(i); }

// The item rectangles of a level on the screen.
std::vector<RECT> ScreenRects(const Tracker& t, const Level& l) {
    Menu* m = MenuOf(l);
    if (!m) return {};
    std::vector<RECT> rects;
    POINT o{0, 0};
    if (!l.window) {
        RECT w;
        GetWindowRect(t.owner, &w);
        o = POINT{w.left, w.top};
        rects = LayoutBar(*m, BarRect(t.owner));
    } else {
        ClientToScreen(l.window, &o);
        rects = LayoutPopup(*m).items;
    }
    for (RECT& r : rects) OffsetRect(&r, o.x, o.y);
    return rects;
}

void Redraw(Tracker& t, const Level& l) {
    if (l.window)
        InvalidateRect(l.window, nullptr, FALSE);
    else
        DrawMenuBar(t.owner);
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (current)
            for (const Level& l : current->levels)
                if (l.window == hwnd)
                    if (Menu* m = MenuOf(l)) PaintPopup(dc, *m, l.selected);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_CANCELMODE: EndMenu(); break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void EnsureClass() {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, kPopupClass, &wc)) return;
    wc = WNDCLASSA{};
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = PopupProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupClass;
    RegisterClassA(&wc);
}

// The system menu's states follow its window's.
void UpdateSystemMenu(Menu& m) {
    if (!m.systemOf || !IsWindow(m.systemOf)) return;
    bool zoomed = IsZoomed(m.systemOf), iconic = IsIconic(m.systemOf);
    DWORD style = static_cast<DWORD>(GetWindowLongA(m.systemOf, GWL_STYLE));
    auto set = [&](UINT id, bool enabled) { EnableMenuItem(m.handle, id, enabled ? MF_ENABLED : MF_GRAYED); };
    set(SC_RESTORE, zoomed || iconic);
    set(SC_MOVE, !zoomed);
    set(SC_SIZE, !zoomed && !iconic && (style & WS_THICKFRAME));
    set(SC_MINIMIZE, !iconic && (style & WS_MINIMIZEBOX));
    set(SC_MAXIMIZE, !zoomed && (style & WS_MAXIMIZEBOX));
}

// A popup window for menu at a screen point, kept on the screen: when it
// doesn't fit at `at` it goes to `alternative` on that axis.
HWND ShowPopup(Tracker& t, HMENU menu, POINT at, POINT alternative) {
    EnsureClass();
    Menu* m = Get(menu);
    SIZE s = LayoutPopup(*m).size;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int x = at.x, y = at.y;
    if (x + s.cx > sw) x = alternative.x;
    if (y + s.cy > sh) y = alternative.y;
    x = std::clamp<int>(x, 0, std::max<int>(0, sw - s.cx));
    y = std::clamp<int>(y, 0, std::max<int>(0, sh - s.cy));
    HWND w = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP, x, y, s.cx, s.cy, t.owner,
                             nullptr, nullptr, nullptr);
    if (w) ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

void MenuSelect(Tracker& t, size_t level, bool byMouse) {
    const Level& l = t.levels[level];
    Menu* m = MenuOf(l);
    if (!m || l.selected < 0) return;
    const Item& i = m->items[static_cast<size_t>(l.selected)];
    UINT flags = (i.flags & 0xFFFF & ~MF_HILITE) | MF_HILITE | (i.sub ? UINT{MF_POPUP} : 0u) |
                 (byMouse ? UINT{MF_MOUSESELECT} : 0u) | (m->systemOf ? UINT{MF_SYSMENU} : 0u);
    UINT id = i.sub ? static_cast<UINT>(l.selected) : static_cast<UINT>(i.id);
    Notify(t, WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(m->handle));
}

void CloseDeeper(Tracker& t, size_t keep) {
    while (t.levels.size() > keep + 1) {
        HWND w = t.levels.back().window;
        t.levels.pop_back();
        if (w) DestroyWindow(w);
    }
}

void Select(Tracker& t, size_t level, int index, bool byMouse) {
    if (level >= t.levels.size()) return;
    Level& l = t.levels[level];
    if (l.selected == index) {
        CloseDeeper(t, level);
        return;
    }
    CloseDeeper(t, level);
    l.selected = index;
    Redraw(t, l);
    MenuSelect(t, level, byMouse);
}

// Moves the selection of a level to the next selectable item in a
// direction (+1 / -1), wrapping; from none it starts at an end.
void Step(Tracker& t, size_t level, int direction) {
    Menu* m = MenuOf(t.levels[level]);
    if (!m || m->items.empty()) return;
    int n = static_cast<int>(m->items.size());
    int k = t.levels[level].selected;
    for (int tries = 0; tries < n; ++tries) {
        k = k < 0 ? (direction > 0 ? 0 : n - 1) : (k + direction + n) % n;
        if (Selectable(m->items[static_cast<size_t>(k)])) {
            Select(t, level, k, false);
            return;
        }
    }
}

// A popup opened from the keyboard starts on its first item that can be
// chosen (a disabled Undo is not offered first); with none, on its first.
void SelectFirstEnabled(Tracker& t, size_t level) {
    Menu* m = MenuOf(t.levels[level]);
    if (!m) return;
    for (size_t k = 0; k < m->items.size(); ++k)
        if (Selectable(m->items[k]) && !IsDisabled(m->items[k])) {
            Select(t, level, static_cast<int>(k), false);
            return;
        }
    Step(t, level, +1);
}

// Opens the submenu of the selected item of a level.
bool OpenSub(Tracker& t, size_t level, bool selectFirst) {
    CloseDeeper(t, level);
    Level& l = t.levels[level];
    Menu* m = MenuOf(l);
    if (!m || l.selected < 0) return false;
    const Item& item = m->items[static_cast<size_t>(l.selected)];
    Menu* sub = item.sub ? Get(item.sub) : nullptr;
    if (!sub || IsDisabled(item)) return false;
    HMENU subHandle = sub->handle;
    int position = l.selected;
    UpdateSystemMenu(*sub);
    Notify(t, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(subHandle), MAKELPARAM(position, sub->systemOf ? 1 : 0));
    if (t.done || !(sub = Get(subHandle)) || sub->items.empty()) return false;
    std::vector<RECT> rects = ScreenRects(t, t.levels[level]);
    if (static_cast<size_t>(position) >= rects.size()) return false;  // the owner changed the menu
    RECT r = rects[static_cast<size_t>(position)];
    SIZE s = LayoutPopup(*sub).size;
    POINT at, alternative;
    if (!t.levels[level].window) {
        at = POINT{r.left, r.bottom};
        alternative = POINT{r.left, r.top - s.cy};
    } else {
        RECT pw;
        GetWindowRect(t.levels[level].window, &pw);
        at = POINT{pw.right - 3, r.top - 3};
        alternative = POINT{pw.left - s.cx + 3, r.top - 3};
    }
    HWND w = ShowPopup(t, subHandle, at, alternative);
    if (!w) return false;
    t.levels.push_back(Level{subHandle, w, -1});
    if (selectFirst) SelectFirstEnabled(t, t.levels.size() - 1);
    return true;
}

// The window whose system menu holds the bar's picture items.
HWND SystemMenuWindow(const Menu& m) {
    for (const Item& i : m.items)
        if (Menu* s = i.sub ? Get(i.sub) : nullptr)
            if (s->systemOf) return s->systemOf;
    return nullptr;
}

void Choose(Tracker& t, size_t level, int index, bool byMouse) {
    Menu* m = MenuOf(t.levels[level]);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return;
    Select(t, level, index, byMouse);
    // The owner may have changed the menu while told of the selection.
    m = MenuOf(t.levels[level]);
    if (!m || static_cast<size_t>(index) >= m->items.size()) return;
    const Item& i = m->items[static_cast<size_t>(index)];
    if (i.sub) {
        OpenSub(t, level, !byMouse);
        return;
    }
    if (IsSeparator(i)) return;
    if (IsDisabled(i)) {
        // A click on a grey item closes the menu: it answers, with nothing.
        if (byMouse) t.done = true;
        return;
    }
    t.chose = true;
    t.chosen = i.id;
    if (m->systemOf)
        t.sysTarget = m->systemOf;
    else if ((i.flags & MF_BITMAP) && reinterpret_cast<uintptr_t>(i.bitmap) < 16 && !t.levels[level].window)
        t.sysTarget = SystemMenuWindow(*m);  // the buttons of a maximised MDI child
    t.done = true;
}

// The level and item under a screen point, deepest level first.
bool Hit(const Tracker& t, POINT pt, size_t* level, int* index) {
    for (size_t k = t.levels.size(); k-- > 0;) {
        const Level& l = t.levels[k];
        std::vector<RECT> rects = ScreenRects(t, l);
        for (size_t i = 0; i < rects.size(); ++i)
            if (PtInRect(&rects[i], pt)) {
                *level = k;
                *index = static_cast<int>(i);
                return true;
            }
        if (l.window) {
            RECT w;
            GetWindowRect(l.window, &w);
            if (PtInRect(&w, pt)) {
                *level = k;
                *index = -1;
                return true;
            }
        }
    }
    return false;
}

void Mnemonic(Tracker& t, unsigned char ch) {
    size_t level = t.levels.size() - 1;
    Level& l = t.levels[level];
    Menu* m = MenuOf(l);
    if (!m) return;
    unsigned char want = platform::ctl::Upper1251(ch);
    std::vector<int> matches;
    for (size_t k = 0; k < m->items.size(); ++k)
        if (Selectable(m->items[k]) && platform::ctl::MnemonicOf(m->items[k].text) == want)
            matches.push_back(static_cast<int>(k));
    if (matches.size() == 1) {
        Choose(t, level, matches[0], false);
        return;
    }
    if (matches.size() > 1) {
        auto next = std::upper_bound(matches.begin(), matches.end(), l.selected);
        Select(t, level, next == matches.end() ? matches[0] : *next, false);
        return;
    }
    UINT kind = (l.window ? UINT{MF_POPUP} : 0u) | (m->systemOf ? UINT{MF_SYSMENU} : 0u);
    LRESULT r = Notify(t, WM_MENUCHAR, MAKEWPARAM(ch, kind), reinterpret_cast<LPARAM>(l.menu));
    switch (HIWORD(r)) {
    case MNC_EXECUTE: Choose(t, level, LOWORD(r), false); return;
    case MNC_SELECT: Select(t, level, LOWORD(r), false); return;
    case MNC_CLOSE: t.done = true; return;
    }
    MessageBeep(0);
}

// Moves along the bar and opens the new item's popup when one was open.
void StepBar(Tracker& t, int direction) {
    bool wasOpen = t.levels.size() > 1;
    Step(t, 0, direction);
    if (wasOpen) OpenSub(t, 0, true);
}

void Key(Tracker& t, const MSG& msg) {
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
        unsigned char ch = static_cast<unsigned char>(msg.wParam);
        if (ch >= ' ') Mnemonic(t, ch);
        return;
    }
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
    size_t level = t.levels.size() - 1;
    bool onBar = t.bar && level == 0;
    int selected = t.levels[level].selected;
    switch (msg.wParam) {
    case VK_UP:
    case VK_DOWN:
        if (onBar)
            OpenSub(t, 0, true);
        else
            Step(t, level, msg.wParam == VK_DOWN ? +1 : -1);
        return;
    case VK_HOME:
    case VK_END:
        t.levels[level].selected = -1;
        Step(t, level, msg.wParam == VK_HOME ? +1 : -1);
        return;
    case VK_LEFT:
        if (onBar || (t.bar && level == 1))
            StepBar(t, -1);
        else if (level > 0)
            CloseDeeper(t, level - 1);
        return;
    case VK_RIGHT:
        if (!onBar && selected >= 0 && MenuOf(t.levels[level]) &&
            static_cast<size_t>(selected) < MenuOf(t.levels[level])->items.size() &&
            MenuOf(t.levels[level])->items[static_cast<size_t>(selected)].sub)
            OpenSub(t, level, true);
        else if (t.bar)
            StepBar(t, +1);
        return;
    case VK_RETURN:
        if (selected >= 0) Choose(t, level, selected, false);
        return;
    case VK_ESCAPE:
        if (level == 0)
            t.done = true;
        else
            CloseDeeper(t, level - 1);
        return;
    case VK_MENU:
    case VK_F10: t.done = true; return;
    }
    TranslateMessage(&msg);  // characters come back as WM_CHAR / WM_SYSCHAR
}

void Mouse(Tracker& t, const MSG& msg) {
    UINT kind = msg.message;
    bool down = kind == WM_LBUTTONDOWN || kind == WM_RBUTTONDOWN || kind == WM_LBUTTONDBLCLK ||
                kind == WM_RBUTTONDBLCLK || kind == WM_NCLBUTTONDOWN || kind == WM_NCRBUTTONDOWN;
    bool up = kind == WM_LBUTTONUP || kind == WM_NCLBUTTONUP ||
              ((kind == WM_RBUTTONUP || kind == WM_NCRBUTTONUP) && (t.flags & TPM_RIGHTBUTTON));
    bool move = kind == WM_MOUSEMOVE || kind == WM_NCMOUSEMOVE;
    size_t level = 0;
    int index = -1;
    bool hit = Hit(t, msg.pt, &level, &index);
    if (down) {
        if (!hit) {
            t.done = true;
            return;
        }
        if (index < 0) return;
        if (t.bar && level == 0 && index == t.levels[0].selected && t.levels.size() > 1) {
            t.done = true;  // a second press on the open bar item closes the menu
            return;
        }
        Select(t, level, index, true);
        OpenSub(t, level, false);
        return;
    }
    if (!hit || index < 0) return;
    Menu* m = MenuOf(t.levels[level]);
    if (!m || static_cast<size_t>(index) >= m->items.size()) return;
    bool opens = m->items[static_cast<size_t>(index)].sub != nullptr;
    if (up) {
        if (!opens) Choose(t, level, index, true);
        return;
    }
    if (move) {
        bool barLevel = t.bar && level == 0;
        // On the bar the mouse only moves between items while a popup is open.
        if (barLevel && t.levels.size() == 1) return;
        if (t.levels[level].selected == index) return;
        Select(t, level, index, true);
        if (opens) OpenSub(t, level, false);
    }
}

bool IsMouse(UINT msg) {
    return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
}

HWND TopWindow(const Tracker& t) {
    for (const Level& l : t.levels)
        if (l.window) return l.window;
    return t.owner;
}

void Loop(Tracker& t) {
    HWND captor = t.levels[0].window ? t.levels[0].window : t.owner;
    SetCapture(captor);
    while (!t.done) {
        if (!IsWindow(t.owner)) break;
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Notify(t, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(TopWindow(t)));
            if (t.done) break;
            // Nothing can ever arrive: leave rather than wait for ever.
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && !WaitMessage()) break;
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
            Key(t, msg);
        else if (IsMouse(msg.message))
            Mouse(t, msg);
        else
            DispatchMessageA(&msg);
    }
    if (GetCapture() == captor) ReleaseCapture();
}

// Closes every level and tells the owner the loop is over.
void Finish(Tracker& t, bool popupMenu) {
    CloseDeeper(t, 0);
    HWND first = t.levels.empty() ? nullptr : t.levels[0].window;
    t.levels.clear();
    if (first) DestroyWindow(first);
    current = nullptr;
    if (t.bar && IsWindow(t.owner)) DrawMenuBar(t.owner);
    Notify(t, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    Notify(t, WM_EXITMENULOOP, popupMenu ? TRUE : FALSE, 0);
}

void Deliver(const Tracker& t) {
    if (!t.chose || !t.notify) return;
    if (t.sysTarget && IsWindow(t.sysTarget))
        PostMessageA(t.sysTarget, WM_SYSCOMMAND, t.chosen, 0);
    else if (IsWindow(t.owner))
        PostMessageA(t.owner, WM_COMMAND, MAKEWPARAM(t.chosen, 0), 0);
}

// Enters the bar of hwnd with item `start` selected (-1: the first), its
// popup open when `open`.
void TrackBar(HWND hwnd, int start, bool open, bool byMouse) {
    HMENU bar = GetMenu(hwnd);
    Menu* m = Get(bar);
    if (!m || current || m->items.empty()) return;
    Tracker t;
    t.owner = hwnd;
    t.bar = true;
    t.levels.push_back(Level{bar, nullptr, -1});
    current = &t;
    Notify(t, WM_ENTERMENULOOP, FALSE, 0);
    Notify(t, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    m = Get(bar);
    if (m && !m->items.empty() && !t.done) {
        if (start >= 0 && static_cast<size_t>(start) < m->items.size())
            Select(t, 0, start, byMouse);
        else
            Step(t, 0, +1);
        int selected = t.levels[0].selected;
        Menu* now = Get(bar);  // the owner may have changed it meanwhile
        if (open && selected >= 0 && !t.done && now && static_cast<size_t>(selected) < now->items.size()) {
            if (now->items[static_cast<size_t>(selected)].sub)
                OpenSub(t, 0, !byMouse);
            else if (!byMouse)
                Choose(t, 0, selected, false);
        }
        Loop(t);
    }
    Finish(t, false);
    Deliver(t);
}

int BarItemAt(HWND hwnd, POINT screen) {
    Menu* m = Get(GetMenu(hwnd));
    if (!m) return -1;
    RECT w;
    GetWindowRect(hwnd, &w);
    POINT p{screen.x - w.left, screen.y - w.top};
    std::vector<RECT> rects = LayoutBar(*m, BarRect(hwnd));
    for (size_t k = 0; k < rects.size(); ++k)
        if (PtInRect(&rects[k], p)) return static_cast<int>(k);
    return -1;
}

void KeyMenu(HWND hwnd, unsigned char ch) {
    HMENU bar = GetMenu(hwnd);
    Menu* m = Get(bar);
    if (!m) {
        if (ch) MessageBeep(0);
        return;
    }
    if (!ch) {
        TrackBar(hwnd, -1, false, false);
        return;
    }
    unsigned char want = platform::ctl::Upper1251(ch);
    for (size_t k = 0; k < m->items.size(); ++k)
        if (!IsSeparator(m->items[k]) && platform::ctl::MnemonicOf(m->items[k].text) == want) {
            TrackBar(hwnd, static_cast<int>(k), true, false);
            return;
        }
    LRESULT r = SendMessageA(hwnd, WM_MENUCHAR, MAKEWPARAM(ch, 0), reinterpret_cast<LPARAM>(bar));
    if (HIWORD(r) == MNC_EXECUTE || HIWORD(r) == MNC_SELECT) {
        TrackBar(hwnd, LOWORD(r), HIWORD(r) == MNC_EXECUTE, false);
        return;
    }
    if (HIWORD(r) != MNC_CLOSE) MessageBeep(0);
}

}  // namespace

bool Tracking() { return current != nullptr; }

int BarSelection(HWND hwnd) {
    if (!current || !current->bar || current->owner != hwnd || current->levels.empty()) return -1;
    return current->levels[0].selected;
}

bool DefaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (msg) {
    case WM_NCLBUTTONDOWN:
        if (wParam != HTMENU || !GetMenu(hwnd)) return false;
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
        *result = 0;
        return true;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MOUSEMENU) {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            int item = BarItemAt(hwnd, pt);
            if (item >= 0) TrackBar(hwnd, item, true, true);
            *result = 0;
            return true;
        }
        if ((wParam & 0xFFF0) == SC_KEYMENU) {
            KeyMenu(hwnd, static_cast<unsigned char>(lParam));
            *result = 0;
            return true;
        }
        return false;
    case WM_SYSKEYDOWN:
        altDown = wParam == VK_MENU;
        f10Down = wParam == VK_F10 && !(GetKeyState(VK_SHIFT) & 0x8000);
        pressMark = platform::win::M().keyDowns;
        return false;
    case WM_SYSKEYUP:
        if (((wParam == VK_MENU && altDown) || (wParam == VK_F10 && f10Down)) &&
            platform::win::M().keyDowns == pressMark) {
            altDown = f10Down = false;
            HWND root = GetAncestor(hwnd, GA_ROOT);
            SendMessageA(root ? root : hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
            *result = 0;
            return true;
        }
        return false;
    case WM_CANCELMODE: EndMenu(); return false;
    }
    return false;
}

}  // namespace platform::menu

using namespace platform::menu;

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    Menu* m = GetOrFail(menu);
    if (!m) return FALSE;
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (current) {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    Tracker t;
    t.owner = owner;
    t.flags = flags;
    t.notify = !(flags & TPM_NONOTIFY);
    current = &t;
    Notify(t, WM_ENTERMENULOOP, TRUE, 0);
    Notify(t, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    if ((m = Get(menu))) UpdateSystemMenu(*m);
    Notify(t, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, m && m->systemOf ? 1 : 0));
    m = Get(menu);
    if (m && !m->items.empty() && IsWindow(owner) && !t.done) {
        SIZE s = LayoutPopup(*m).size;
        if (flags & TPM_RIGHTALIGN)
            x -= s.cx;
        else if (flags & TPM_CENTERALIGN)
            x -= s.cx / 2;
        if (flags & TPM_BOTTOMALIGN)
            y -= s.cy;
        else if (flags & TPM_VCENTERALIGN)
            y -= s.cy / 2;
        if (HWND w = ShowPopup(t, menu, POINT{x, y}, POINT{x - s.cx, y - s.cy})) {
            t.levels.push_back(Level{menu, w, -1});
            Loop(t);
        }
    }
    Finish(t, true);
    if (flags & TPM_RETURNCMD) return t.chose ? static_cast<BOOL>(t.chosen) : 0;
    Deliver(t);
    return t.chose ? TRUE : FALSE;
}

BOOL EndMenu() {
    if (current) current->done = true;
    return TRUE;
}
