// Keyboard and mouse input: injection, the keyboard layouts, turning input
// into window messages, focus, activation, capture, cursor and caret.
#include <algorithm>
#include <cstdlib>

#include "gdi/Icons.h"
#include "print/Print.h"
#include "window/Manager.h"

namespace platform::win {

namespace {

// The Russian typewriter layout over the US key positions: lower-case
// Windows-1251 letters.
int RussianLetter(UINT vk) {
    // Keys that carry no letter give 0, and CharForKey then goes on to digits and punctuation.
    switch (vk) {
    case 'Q': return 0xE9;  // й
    case 'W': return 0xF6;  // ц
    case 'E': return 0xF3;  // у
    case 'R': return 0xEA;  // к
    case 'T': return 0xE5;  // е
    case 'Y': return 0xED;  // н
    case 'U': return 0xE3;  // г
    case 'I': return 0xF8;  // ш
    case 'O': return 0xF9;  // щ
    case 'P': return 0xE7;  // з
    case VK_OEM_4: return 0xF5;  // х
    case VK_OEM_6: return 0xFA;  // ъ
    case 'A': return 0xF4;  // ф
    case 'S': return 0xFB;  // ы
    case 'D': return 0xE2;  // в
    case 'F': return 0xE0;  // а
    case 'G': return 0xEF;  // п
    case 'H': return 0xF0;  // р
    case 'J': return 0xEE;  // о
    case 'K': return 0xEB;  // л
    case 'L': return 0xE4;  // д
    case VK_OEM_1: return 0xE6;  // ж
    case VK_OEM_7: return 0xFD;  // э
    case 'Z': return 0xFF;  // я
    case 'X': return 0xF7;  // ч
    case 'C': return 0xF1;  // с
    case 'V': return 0xEC;  // м
    case 'B': return 0xE8;  // и
    case 'N': return 0xF2;  // т
    case 'M': return 0xFC;  // ь
    case VK_OEM_COMMA: return 0xE1;   // б
    case VK_OEM_PERIOD: return 0xFE;  // ю
    case VK_OEM_3: return 0xB8;       // ё
    }
    return 0;
}

// Capitals lie 0x20 below the small letters (0xE9 becomes 0xC9), except for the pair 0xB8 and
// 0xA8, which lies outside the main block.
int UpperCyrillic(int c) { return c == 0xB8 ? 0xA8 : c - 0x20; }

// US punctuation keys: plain and shifted.
bool LatinPunct(UINT vk, bool shift, int* ch) {
    static const struct {
        UINT vk;
        char plain, shifted;
    } keys[] = {{VK_OEM_1, ';', ':'},   {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
                {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},  {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
                {VK_OEM_5, '\\', '|'},  {VK_OEM_6, ']', '}'},   {VK_OEM_7, '\'', '"'},    {0xE2, '\\', '|'}};
    for (const auto& k : keys)
        if (k.vk == vk) {
            *ch = shift ? k.shifted : k.plain;
            return true;
        }
    return false;
}

// The result becomes bit 24 of a key message's lParam, which separates these keys from their
// twins, such as the arrows on the numeric keypad.
bool Extended(UINT vk) {
    switch (vk) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_DIVIDE:
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_APPS:
    case VK_LWIN:
    case VK_RWIN: return true;
    }
    return false;
}

// Bit 0x80 means down and bit 1 is the toggle, flipped only when the key goes from up to down, so
// autorepeat does not switch Caps Lock back and forth. From 0x00, press, repeat and release give
// 0x81, 0x81, 0x01; the next press gives 0x80.
void Press(BYTE& state, bool down) {
    if (down) {
        if (!(state & 0x80)) state ^= 1;
        state |= 0x80;
    } else {
        state &= static_cast<BYTE>(~0x80);
    }
}

// Appends a window after its children, so the deepest come first and the window itself is the
// fallback. Hidden and disabled children are skipped, which leaves the point to their parent, and
// a point on the frame does not reach children at all.
void Collect(Window* w, POINT pt, std::vector<HWND>& out) {
    POINT co = ClientOrigin(w);
    RECT client = Offset(ClientLocal(w), co.x, co.y);
    if (PtInRect(&client, pt)) {
        for (Window* c : w->children) {
            if (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
            POINT o = WindowOrigin(c);
            RECT r{o.x, o.y, o.x + Width(c->rect), o.y + Height(c->rect)};
            if (PtInRect(&r, pt)) Collect(c, pt, out);
        }
    }
    out.push_back(w->handle);
}

struct SystemCursor {
    WORD id;
};
const SystemCursor kCursors[] = {{32512}, {32513}, {32514}, {32515}, {32516}, {32642}, {32643},
                                 {32644}, {32645}, {32646}, {32648}, {32649}, {32650}, {32651}};

// The address of the table entry serves as the handle, so the same name gives the same handle each
// time.
HCURSOR SystemCursorHandle(const char* name) {
    WORD id = LOWORD(reinterpret_cast<uintptr_t>(name));
    for (const SystemCursor& c : kCursors)
        if (c.id == id) return reinterpret_cast<HCURSOR>(const_cast<SystemCursor*>(&c));
    return nullptr;
}

}  // namespace

// Returns the character code, or -1 if the key makes none. The key states use the format of Press:
// 0x80 for down, 1 for toggled.
int CharForKey(UINT vk, const BYTE* keys, Layout layout) {
    bool shift = keys[VK_SHIFT] & 0x80, caps = keys[VK_CAPITAL] & 1;
    bool ctrl = keys[VK_CONTROL] & 0x80, alt = keys[VK_MENU] & 0x80;
    if (ctrl && alt) return -1;
    if (ctrl) {
        // Ctrl with a letter gives its place in the alphabet: Ctrl+A is 1 and Ctrl+Z is 26.
        if (vk >= 'A' && vk <= 'Z') return static_cast<int>(vk - 'A' + 1);
        switch (vk) {
        case VK_OEM_4: return 27;
        case VK_OEM_5: return 28;
        case VK_OEM_6: return 29;
        case VK_RETURN: return 10;
        case VK_BACK: return 127;
        case VK_SPACE: return ' ';
        case VK_CANCEL: return 3;
        }
        return -1;
    }
    switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return ' ';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DIVIDE: return '/';
    case VK_DECIMAL: return layout == Layout::Russian ? ',' : '.';
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<int>('0' + vk - VK_NUMPAD0);
    // Shift and Caps Lock cancel each other out. This is for letters; digits and punctuation look
    // at Shift alone.
    bool upper = shift != caps;
    if (layout == Layout::Russian) {
        if (int c = RussianLetter(vk)) return upper ? UpperCyrillic(c) : c;
        // Shift+3 gives 0xB9, which is negative where char is signed; the mask keeps it from being
        // returned as a negative number.
        if (vk >= '0' && vk <= '9') return shift ? ")!\"\xB9;%:?*("[vk - '0'] & 0xFF : static_cast<int>(vk);
        switch (vk) {
        case VK_OEM_2: return shift ? ',' : '.';
        case VK_OEM_5: return shift ? '/' : '\\';
        case VK_OEM_MINUS: return shift ? '_' : '-';
        case VK_OEM_PLUS: return shift ? '+' : '=';
        }
        return -1;
    }
    if (vk >= 'A' && vk <= 'Z') return upper ? static_cast<int>(vk) : static_cast<int>(vk + 32);
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<int>(vk);
    int ch;
    if (LatinPunct(vk, shift, &ch)) return ch;
    return -1;
}

// Updates asyncKeys at once and queues the event. syncKeys follows only when ResolveInput commits
// it, so GetAsyncKeyState can run ahead of GetKeyState.
void InjectKey(UINT vk, bool down, int repeat, int ch) {
    Manager& m = M();
    vk &= 0xFF;
    // Must be read before Press changes the state, as it supplies the "was already down" bit of
    // lParam.
    bool wasDown = m.asyncKeys[vk] & 0x80;
    Press(m.asyncKeys[vk], down);
    bool alt = m.asyncKeys[VK_MENU] & 0x80, ctrl = m.asyncKeys[VK_CONTROL] & 0x80;
    InputEvent e{InputEvent::Kind::Key};
    e.vk = vk;
    // Alt is tested by key code as well: when Alt itself is released its state is already up, yet
    // the message is still a system key.
    e.sys = vk == VK_F10 || vk == VK_MENU || (alt && !ctrl);
    int count = down ? std::clamp(repeat, 1, 0xFFFF) : 1;
    // Bit 30 tells the earlier state and bit 31 a release. For a plain letter the first press
    // gives 0x00000001, an autorepeat 0x40000001 and the release 0xC0000001.
    DWORD lp = static_cast<DWORD>(count) | (Extended(vk) ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
               ((down ? wasDown : true) ? 1u << 30 : 0) | (down ? 0 : 1u << 31);
    e.lParam = static_cast<LPARAM>(lp);
    e.repeat = count;
    // A character supplied by the caller wins over the layout. The choice is made now, with the
    // modifiers held at this moment, not when the message is read.
    e.ch = down ? (ch >= 0 ? ch : CharForKey(vk, m.asyncKeys, m.layout)) : -1;
    e.pt = m.cursorPos;
    e.time = GetTickCount();
    m.input.push_back(e);
}

void InjectMouse(InputEvent::Kind kind, UINT vk, POINT pt, int wheel) {
    Manager& m = M();
    SIZE s = m.backend->ScreenSize();
    pt.x = std::clamp<LONG>(pt.x, 0, s.cx - 1);
    pt.y = std::clamp<LONG>(pt.y, 0, s.cy - 1);
    if (m.clipOn) {
        // The right edge is exclusive: a clip from 10 to 50 allows 10 to 49. The inner max keeps
        // the bounds in order for an empty clip, which pins the pointer to its left edge.
        pt.x = std::clamp<LONG>(pt.x, m.clip.left, std::max(m.clip.left, m.clip.right - 1));
        pt.y = std::clamp<LONG>(pt.y, m.clip.top, std::max(m.clip.top, m.clip.bottom - 1));
    }
    m.cursorPos = pt;
    if (kind == InputEvent::Kind::MouseDown || kind == InputEvent::Kind::MouseUp)
        Press(m.asyncKeys[vk], kind == InputEvent::Kind::MouseDown);
    InputEvent e{kind};
    e.vk = vk;
    e.pt = pt;
    e.wheel = wheel;
    static const struct {
        UINT vk;
        WPARAM flag;
    } flags[] = {{VK_LBUTTON, MK_LBUTTON}, {VK_RBUTTON, MK_RBUTTON}, {VK_MBUTTON, MK_MBUTTON},
                 {VK_SHIFT, MK_SHIFT},     {VK_CONTROL, MK_CONTROL}};
    // Runs after Press, so a button-down event includes its own button among the flags and a
    // button-up does not.
    for (const auto& f : flags)
        if (m.asyncKeys[f.vk] & 0x80) e.keys |= f.flag;
    e.time = GetTickCount();
    m.input.push_back(e);
}

// Finds the window that gets mouse input at a screen point. The hit code and the disabled flag
// come back through the pointers; null means no window took the point.
Window* WindowAt(POINT pt, int* hit, bool* disabled) {
    Manager& m = M();
    *hit = HTNOWHERE;
    *disabled = false;
    // Handles are copied because WM_NCHITTEST runs window procedures, which may destroy or reorder
    // the children while the loop is going.
    std::vector<HWND> tops;
    for (Window* t : m.desktop->children) tops.push_back(t->handle);
    for (HWND th : tops) {
        Window* t = Get(th);
        if (!t || !(t->style & WS_VISIBLE)) continue;
        POINT o = WindowOrigin(t);
        RECT r{o.x, o.y, o.x + Width(t->rect), o.y + Height(t->rect)};
        if (!PtInRect(&r, pt)) continue;
        // A disabled top-level window stops the search, so nothing beneath it gets the click.
        if (t->style & WS_DISABLED) {
            *disabled = true;
            *hit = HTERROR;
            return t;
        }
        // Deepest first; a window answering HTTRANSPARENT passes the point to
        // what lies beneath it.
        std::vector<HWND> candidates;
        Collect(t, pt, candidates);
        for (HWND h : candidates) {
            Window* w = Get(h);
            if (!w) continue;
            int code = static_cast<int>(Call(w, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)));
            // A window that was destroyed while answering cannot be the target; the next candidate
            // is asked.
            if (!Get(h)) continue;
            if (code != HTTRANSPARENT) {
                *hit = code;
                return w;
            }
        }
    }
    return nullptr;
}

// Turns a queued event into a message, and returns false if there is none to deliver. Without
// commit it is a look ahead: key states, clicks and activation stay as they are, though
// WM_NCHITTEST may still be sent.
bool ResolveInput(const InputEvent& e, MSG* out, bool commit) {
    Manager& m = M();
    using K = InputEvent::Kind;
    if (e.kind == K::Key) {
        bool up = static_cast<DWORD>(e.lParam) & (1u << 31);
        Window* target = Get(m.focus);
        // Each up message is numbered one above its down message: WM_KEYDOWN is 0x100 and WM_KEYUP
        // 0x101.
        UINT msg = (e.sys ? WM_SYSKEYDOWN : WM_KEYDOWN) + (up ? 1 : 0);
        if (!target) {
            // Without a focus the active window gets the keys as system keys.
            target = Get(m.active);
            if (!target) return false;
            msg = up ? WM_SYSKEYUP : WM_SYSKEYDOWN;
        }
        *out = MSG{target->handle, msg, e.vk, e.lParam, e.time, e.pt};
        if (commit) {
            Press(m.syncKeys[e.vk], !up);
            if (!up) ++m.keyDowns;
            if (!up && e.ch >= 0) {
                // Keeps the character chosen at injection together with its message. The list
                // holds 32 entries at most, dropping the oldest.
                m.translated.push_back(TranslatedKey{*out, e.ch});
                if (m.translated.size() > 32) m.translated.pop_front();
            }
        }
        return true;
    }
    // The wheel goes to the focus, or else to the active window, not to the window under the
    // pointer. Its coordinates stay those of the screen.
    if (e.kind == K::Wheel) {
        Window* target = Get(m.focus);
        if (!target) target = Get(m.active);
        if (!target) return false;
        *out = MSG{target->handle, WM_MOUSEWHEEL, MAKEWPARAM(e.keys, e.wheel), MAKELPARAM(e.pt.x, e.pt.y), e.time,
                   e.pt};
        return true;
    }
    UINT base = WM_MOUSEMOVE;
    if (e.kind != K::MouseMove) {
        base = e.vk == VK_LBUTTON ? WM_LBUTTONDOWN : e.vk == VK_RBUTTON ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        if (e.kind == K::MouseUp) ++base;
    }
    Window* target;
    int hit = HTCLIENT;
    bool disabled = false;
    Window* captor = Get(m.capture);
    // A capture skips the hit test, so hit stays HTCLIENT and the captor gets client messages even
    // for points outside it.
    if (captor) {
        target = captor;
    } else {
        target = WindowAt(e.pt, &hit, &disabled);
        if (!target) return false;
    }
    HWND th = target->handle;
    if (disabled) {
        if (commit) {
            // The button state still follows the event although no message comes of it; otherwise
            // GetKeyState would miss the change.
            if (e.kind != K::MouseMove) Press(m.syncKeys[e.vk], e.kind == K::MouseDown);
            Call(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(th), MAKELPARAM(HTERROR, base));
        }
        return false;
    }
    bool client = captor || hit == HTCLIENT;
    UINT msg = base;
    bool dbl = false;
    if (e.kind == K::MouseDown) {
        const LastClick& lc = m.lastClick;
        int cx = GetSystemMetrics(SM_CXDOUBLECLK), cy = GetSystemMetrics(SM_CYDOUBLECLK);
        // Double clicks on the frame need no CS_DBLCLKS; in the client area the class must ask for
        // them.
        bool classAllows = !client || (target->cls && (target->cls->style & CS_DBLCLKS));
        dbl = lc.valid && lc.vk == e.vk && lc.hwnd == th && e.time - lc.time <= m.doubleClickTime &&
              std::abs(e.pt.x - lc.pt.x) <= cx / 2 && std::abs(e.pt.y - lc.pt.y) <= cy / 2 && classAllows;
        // The double-click message is two above the press: WM_LBUTTONDOWN 0x201 becomes
        // WM_LBUTTONDBLCLK 0x203.
        if (dbl) msg += 2;
    }
    WPARAM wp = e.keys;
    LPARAM lp = MAKELPARAM(e.pt.x, e.pt.y);
    if (client) {
        POINT o = ClientOrigin(target);
        // Under capture these can be negative: a pointer at 90 with the client at 100 gives -10,
        // so readers must take the halves as signed.
        lp = MAKELPARAM(e.pt.x - o.x, e.pt.y - o.y);
    } else {
        // The frame messages run parallel to the client ones, so the distance from WM_MOUSEMOVE is
        // kept: 0x201 becomes 0xA1. wParam then carries the hit code in place of the key flags.
        msg = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        wp = static_cast<WPARAM>(hit);
    }
    *out = MSG{th, msg, wp, lp, e.time, e.pt};
    if (!commit) return true;
    if (e.kind != K::MouseMove) Press(m.syncKeys[e.vk], e.kind == K::MouseDown);
    if (e.kind == K::MouseDown) {
        // A double click ends the pair: the next press starts a new one.
        if (dbl)
            m.lastClick.valid = false;
        else
            m.lastClick = LastClick{true, e.vk, e.time, e.pt, th};
    }
    bool eat = false;
    if (!captor) {
        if (e.kind == K::MouseDown) {
            Window* root = Root(target);
            HWND rh = root->handle;
            // Activation comes before the press is delivered, and the window may refuse it. The
            // two ANDEAT answers drop the press itself, whether or not the window is activated.
            if (rh != m.active) {
                LRESULT r = Call(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(rh), MAKELPARAM(hit, base));
                if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && Get(rh)) ActivateWindow(root, WA_CLICKACTIVE);
                eat = r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT;
            }
        }
        if (Get(th)) Call(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(th), MAKELPARAM(hit, base));
    }
    // The message is also dropped if its window was destroyed by one of the calls above.
    return !eat && Get(th);
}

// Moves the activation to w, or away from all windows if w is null. The old window is told first,
// then, if the application was inactive, all top-level windows, and finally the new one.
void ActivateWindow(Window* w, WPARAM how) {
    Manager& m = M();
    // Only windows without WS_CHILD take the activation (a list dropped down
    // as a child of the desktop never does).
    if (w && (w->style & WS_CHILD)) return;
    HWND neu = w ? w->handle : nullptr;
    auto toTop = [&](Window* x) {
        auto& tops = m.desktop->children;
        auto it = std::find(tops.begin(), tops.end(), x);
        if (it != tops.end() && it != tops.begin()) {
            tops.erase(it);
            tops.insert(tops.begin(), x);
        }
    };
    // An already active window is just raised, with no messages.
    if (m.active == neu) {
        if (w) toTop(w);
        return;
    }
    HWND old = m.active;
    // Set before any message goes out, so handlers see the new active window, and a handler that
    // activates another one is noticed by comparing m.active with neu.
    m.active = neu;
    if (neu && m.backend) m.backend->ActiveChanged();
    if (Window* o = Get(old)) {
        Call(o, WM_NCACTIVATE, FALSE, 0);
        if (Get(old))
            Call(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, o->state == ShowState::Minimized),
                 reinterpret_cast<LPARAM>(neu));
    }
    auto broadcastApp = [&](bool active) {
        m.appActive = active;
        std::vector<HWND> tops;
        for (Window* t : m.desktop->children) tops.push_back(t->handle);
        for (HWND h : tops)
            if (Window* t = Get(h)) Call(t, WM_ACTIVATEAPP, active, 0);
        // Printers added or removed meanwhile are told to the windows.
        if (active) platform::print::CheckPrintersWhenWatched();
    };
    if (!neu) {
        if (m.appActive) broadcastApp(false);
        // m.active is checked again because a WM_ACTIVATEAPP handler may have activated a window,
        // whose focus must then stay.
        if (m.focus && !m.active) SetFocus(nullptr);
        return;
    }
    if (!m.appActive) broadcastApp(true);
    // A handler destroyed the window or moved the activation on, so the rest of this call is out
    // of date.
    if (!Get(neu) || m.active != neu) return;
    toTop(w);
    Call(w, WM_NCACTIVATE, TRUE, 0);
    if (Get(neu) && m.active == neu)
        Call(w, WM_ACTIVATE, MAKEWPARAM(how, w->state == ShowState::Minimized), reinterpret_cast<LPARAM>(old));
}

// Hands on the activation, the focus and the capture, in that order, when w is going away. Each
// step can run handlers that destroy w, hence the checks of h between them.
void LeaveWindow(Window* w, bool destroying) {
    Manager& m = M();
    HWND h = w->handle;
    if (IsTopLevel(w) && m.active == h) {
        Window* next = nullptr;
        // When w is being destroyed, windows it owns are passed over, as they go with it.
        auto usable = [&](Window* t) {
            return t && t != w && t->alive && !t->destroying && (t->style & WS_VISIBLE) &&
                   !(t->style & (WS_DISABLED | WS_CHILD)) &&
                   !(destroying && t->owner == w);
        };
        if (usable(w->owner)) {
            next = w->owner;
        } else {
            for (Window* t : m.desktop->children)
                if (usable(t)) {
                    next = t;
                    break;
                }
        }
        ActivateWindow(next, WA_ACTIVE);
        if (!Get(h)) return;
    }
    Window* f = Get(m.focus);
    if (f && IsDescendant(w, f)) {
        // A child's focus falls back to its parent, unless the parent is being destroyed too or w
        // is top-level; then nothing keeps it.
        bool toParent = !IsTopLevel(w) && !w->parent->destroying;
        SetFocus(toParent ? w->parent->handle : nullptr);
        if (!Get(h)) return;
    }
    Window* c = Get(m.capture);
    if (c && IsDescendant(w, c)) ReleaseCapture();
}

void CaretWindowGone(HWND hwnd) {
    Manager& m = M();
    if (m.caret.owner == hwnd) m.caret = Caret{};
}

}  // namespace platform::win

using namespace platform::win;

// Reads the state as of the last key or button message taken from the queue, so it matches the
// message being handled. The high bit makes the result negative while the key is down.
SHORT GetKeyState(int vk) {
    BYTE s = M().syncKeys[vk & 0xFF];
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

// Reads the state as of injection, including events still queued. The low bit stays clear here.
SHORT GetAsyncKeyState(int vk) {
    BYTE s = M().asyncKeys[vk & 0xFF];
    return static_cast<SHORT>((s & 0x80) ? 0x8000 : 0);
}

// Returns the focus held before the call, or null on failure; null is also the answer when nothing
// had the focus.
HWND SetFocus(HWND hwnd) {
    Manager& m = M();
    HWND prev = m.focus;
    if (!hwnd) {
        if (Window* o = Get(prev)) {
            m.focus = nullptr;
            Call(o, WM_KILLFOCUS, 0, 0);
        }
        return prev;
    }
    if (uint64_t id = ForeignId(hwnd)) return ForeignSetFocus(id) ? prev : nullptr;
    Window* w = GetOrFail(hwnd);
    if (!w || w == m.desktop) return nullptr;
    if (hwnd == prev) return prev;
    Window* root = Root(w);
    // The top-level window must be active first. By default its WM_ACTIVATE takes the focus for
    // itself, or a handler may already give it to hwnd, in which case there is nothing left to do.
    if (root->handle != m.active && !(root->style & WS_CHILD)) {
        ActivateWindow(root, WA_ACTIVE);
        if (!Get(hwnd)) return nullptr;
        if (m.focus == hwnd) return prev;
    }
    // Read again rather than taken from prev, since the activation may have moved the focus.
    HWND old = m.focus;
    m.focus = hwnd;
    if (Window* o = Get(old)) {
        Call(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        // If the loser's handler moved the focus elsewhere or destroyed the window, WM_SETFOCUS
        // would be untrue and is not sent.
        if (m.focus != hwnd || !Get(hwnd)) return prev;
    }
    Call(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return prev;
}

HWND GetFocus() { return M().focus; }

HWND SetActiveWindow(HWND hwnd) {
    Manager& m = M();
    HWND prev = m.active;
    Window* w = hwnd ? GetOrFail(hwnd) : nullptr;
    if (hwnd && !w) return nullptr;
    ActivateWindow(w ? Root(w) : nullptr, WA_ACTIVE);
    return prev;
}

HWND GetActiveWindow() { return M().active; }

BOOL SetForegroundWindow(HWND hwnd) {
    Window* w = GetOrFail(hwnd);
    if (!w) return FALSE;
    ActivateWindow(Root(w), WA_ACTIVE);
    return TRUE;
}

HWND SetCapture(HWND hwnd) {
    Manager& m = M();
    HWND prev = m.capture;
    Window* w = GetOrFail(hwnd);
    // An invalid handle leaves the capture as it was.
    if (!w || hwnd == prev) return prev;
    m.capture = hwnd;
    if (Window* o = Get(prev)) Call(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return prev;
}

BOOL ReleaseCapture() {
    Manager& m = M();
    HWND prev = m.capture;
    // Cleared before the message, so a handler that calls ReleaseCapture again finds no holder and
    // the calls do not recurse.
    m.capture = nullptr;
    if (Window* o = Get(prev)) Call(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return M().capture; }

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = M().cursorPos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    M().backend->PointerMoved(POINT{x, y});
    // Takes the same path as real movement, so the point is limited to the screen and the clip,
    // and the window below gets its messages.
    InjectMouse(InputEvent::Kind::MouseMove, 0, POINT{x, y}, 0);
    return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
    Manager& m = M();
    m.clipOn = rect != nullptr;
    if (rect) {
        m.clip = *rect;
        POINT p = m.cursorPos;
        // The old position is injected again on purpose: InjectMouse pulls it into the clip, which
        // must therefore be stored first.
        if (!PtInRect(rect, p)) InjectMouse(InputEvent::Kind::MouseMove, 0, p, 0);
    }
    return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
    Manager& m = M();
    if (!rect) return FALSE;
    if (m.clipOn) {
        *rect = m.clip;
    } else {
        SIZE s = m.backend->ScreenSize();
        *rect = RECT{0, 0, s.cx, s.cy};
    }
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    if (!instance && name && IS_INTRESOURCE(name))
        if (HCURSOR c = SystemCursorHandle(name)) return c;
    if (HCURSOR c = platform::gdi::LoadCursorResource(instance, name)) return c;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    Manager& m = M();
    HCURSOR prev = m.cursor;
    m.cursor = cursor;
    // The backend hears of real changes only, as WM_SETCURSOR may set the same shape on each mouse
    // move.
    if (prev != cursor) m.backend->CursorChanged(cursor);
    return prev;
}

HCURSOR GetCursor() { return M().cursor; }

UINT GetDoubleClickTime() { return M().doubleClickTime; }

// ---- Caret ----

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
    Manager& m = M();
    if (!GetOrFail(hwnd)) return FALSE;
    // Replaces any earlier caret. The hide count starts at 1, so the new one stays invisible until
    // ShowCaret; a width or height of 0 or less becomes that of a border.
    m.caret = Caret{hwnd,
                    bitmap,
                    width > 0 ? width : GetSystemMetrics(SM_CXBORDER),
                    height > 0 ? height : GetSystemMetrics(SM_CYBORDER),
                    POINT{0, 0},
                    1,
                    GetTickCount()};
    return TRUE;
}

BOOL DestroyCaret() {
    Manager& m = M();
    if (!m.caret.owner) return FALSE;
    m.caret = Caret{};
    return TRUE;
}

namespace {
bool CaretOf(HWND hwnd) {
    Manager& m = M();
    // A null window stands for whichever one owns the caret; a window that is not the owner is
    // refused.
    if (!m.caret.owner || (hwnd && hwnd != m.caret.owner)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}
}  // namespace

BOOL ShowCaret(HWND hwnd) {
    if (!CaretOf(hwnd)) return FALSE;
    Caret& c = M().caret;
    // Hiding nests: a new caret hidden twice stands at 3 and needs three calls to show. Calls
    // beyond zero are not saved up against later hides.
    if (c.hideCount > 0 && --c.hideCount == 0) c.blinkStart = GetTickCount();
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!CaretOf(hwnd)) return FALSE;
    ++M().caret.hideCount;
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!CaretOf(nullptr)) return FALSE;
    Caret& c = M().caret;
    c.pos = POINT{x, y};
    c.blinkStart = GetTickCount();  // a moved caret shows at once
    return TRUE;
}

BOOL GetCaretPos(POINT* point) {
    if (!point || !CaretOf(nullptr)) return FALSE;
    *point = M().caret.pos;
    return TRUE;
}

UINT GetCaretBlinkTime() { return M().caretBlinkTime; }

BOOL SetCaretBlinkTime(UINT milliseconds) {
    if (!milliseconds) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    M().caretBlinkTime = milliseconds;
    return TRUE;
}
