// Geometry and placement: coordinates, the non-client layout and hit test,
// SetWindowPos with its messages, showing, minimizing and maximizing.
#include <algorithm>

#include "window/Manager.h"
#include "window/NonClient.h"

namespace platform::win {

namespace {

// The first match wins, so a sizing frame outranks a dialog frame. WS_CAPTION contains the
// WS_DLGFRAME bit, so a plain captioned window gets the dialog frame width, not the thin border.
int FrameWidth(DWORD style, DWORD exStyle) {
    if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

// Carves the window from the outside in, with (0,0) at its own top left corner: frame, caption,
// menu, sunken edges, scroll bars. What is left of r becomes the client. Parts the styles don't
// ask for stay empty, and InRect finds no point in them.
NonClient NcLayout(DWORD style, DWORD exStyle, bool menu, bool minimized, int width, int height) {
    NonClient nc{};
    RECT r{0, 0, width, height};
    nc.frame = FrameWidth(style, exStyle);
    InflateRect(&r, -nc.frame, -nc.frame);
    // WS_CAPTION is two bits, one of them WS_BORDER. A plain nonzero test would give a caption to
    // a window that has only a border.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        nc.caption = RECT{r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYCAPTION)};
        r.top = nc.caption.bottom;
    }
    if (minimized) {
        // A minimized window is its caption: no client area.
        nc.client = RECT{r.left, r.top, r.left, r.top};
        return nc;
    }
    if (menu) {
        nc.menu = RECT{r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYMENU)};
        r.top = nc.menu.bottom;
    }
    int edge = ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
    InflateRect(&r, -edge, -edge);
    bool v = style & WS_VSCROLL, h = style & WS_HSCROLL;
    int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // With both bars, each stops short of the shared corner. For r = {0,0,100,80} and bars 16
    // wide, the vertical bar is {84,0,100,64}, the horizontal one {0,64,84,80}, and the client
    // keeps 84 by 64.
    if (v) nc.vscroll = RECT{r.right - cx, r.top, r.right, r.bottom - (h ? cy : 0)};
    if (h) nc.hscroll = RECT{r.left, r.bottom - cy, r.right - (v ? cx : 0), r.bottom};
    if (v) r.right -= cx;
    if (h) r.bottom -= cy;
    // A window can be smaller than its own frame. With width 4 and frame 8, left is 8 and right is
    // -4; left is clamped to 4 and right then raised to 4, giving an empty client instead of an
    // inverted one. Left and top must be settled first.
    r.left = std::clamp<LONG>(r.left, 0, std::max(width, 0));
    r.top = std::clamp<LONG>(r.top, 0, std::max(height, 0));
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    nc.client = r;
    return nc;
}

// As in Win32, the id of a WS_CHILD window is a control identifier, so a nonzero value says
// nothing about a menu there.
bool HasMenu(const Window* w) { return !(w->style & WS_CHILD) && w->id != 0; }

// Right and bottom are excluded, so neighbouring parts share no pixel and an empty rectangle
// contains no point.
bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Moves w in its parent's Z order; answers whether its place changed.
bool Reorder(Window* w, HWND after) {
    // Index 0 is the top of the Z order. The window must have a parent and be in its list, since
    // the result of the find is used unchecked.
    auto& sib = w->parent->children;
    auto it = std::find(sib.begin(), sib.end(), w);
    size_t old = static_cast<size_t>(it - sib.begin());
    size_t pos = old;
    // HWND_TOP is the null handle, so a caller passing nullptr asks for the top unless
    // SWP_NOZORDER keeps it from getting here. The topmost bit is updated even if the position
    // turns out the same.
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        pos = 0;
        if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    } else if (after == HWND_BOTTOM) {
        pos = sib.size() - 1;
    } else {
        Window* a = Get(after);
        // A sibling that is gone, has another parent or is w itself leaves the order as it was.
        if (!a || a->parent != w->parent || a == w) return false;
        auto ai = std::find(sib.begin(), sib.end(), a);
        pos = static_cast<size_t>(ai - sib.begin());
        // pos counts places after w has been erased. In [A,B,C,D], putting D after A gives 0,
        // raised to 1: [A,D,B,C]. Putting A after C keeps 2, because C itself slides down to index
        // 1: [B,C,A,D].
        if (pos < old) ++pos;  // just below a
    }
    if (pos == old) return false;
    sib.erase(sib.begin() + static_cast<long>(old));
    sib.insert(sib.begin() + static_cast<long>(pos), w);
    return true;
}

}  // namespace

// Climbs to the root by turns with ClientOrigin: rect is relative to the parent's client, and
// client to the window's own corner. With a parent window at (100,50) on the screen, its client at
// (8,30) and a child at (10,10), the child's origin is (118,90).
POINT WindowOrigin(const Window* w) {
    if (!w->parent) return POINT{w->rect.left, w->rect.top};
    POINT p = ClientOrigin(w->parent);
    return POINT{p.x + w->rect.left, p.y + w->rect.top};
}

POINT ClientOrigin(const Window* w) {
    POINT p = WindowOrigin(w);
    if (!w->parent) return POINT{0, 0};
    return POINT{p.x + w->client.left, p.y + w->client.top};
}

// The same sum, but it stops at the top-level window, so the result is a position within that
// window rather than on the screen. The child in the example at WindowOrigin gives (18,40).
POINT OriginInRoot(const Window* w) {
    if (!w->parent || IsTopLevel(w)) return POINT{0, 0};
    POINT p = OriginInRoot(w->parent);
    return POINT{p.x + w->parent->client.left + w->rect.left, p.y + w->parent->client.top + w->rect.top};
}

// The size is a parameter, so a layout can be worked out for a size that w->rect does not hold
// yet. State and styles are read from the window as it is now.
NonClient LayoutNonClient(const Window* w, int width, int height) {
    return NcLayout(w->style, w->exStyle, HasMenu(w), w->state == ShowState::Minimized, width, height);
}

int HitTestDefault(const Window* w, POINT screen) {
    POINT o = WindowOrigin(w);
    int x = screen.x - o.x, y = screen.y - o.y;
    int width = Width(w->rect), height = Height(w->rect);
    if (x < 0 || y < 0 || x >= width || y >= height) return HTNOWHERE;
    // The stored client is tested before the default layout. If a WM_NCCALCSIZE handler stretched
    // the client over the caption, those points count as client.
    if (InRect(w->client, x, y)) return HTCLIENT;
    NonClient nc = LayoutNonClient(w, width, height);
    if (InRect(nc.caption, x, y)) return CaptionHitTest(w, nc.caption, x, y);
    // Minimized, the frame around the caption counts as caption too.
    if (w->state == ShowState::Minimized) return HTCAPTION;
    if (InRect(nc.vscroll, x, y)) return HTVSCROLL;
    if (InRect(nc.hscroll, x, y)) return HTHSCROLL;
    if (InRect(nc.menu, x, y)) return HTMENU;
    // A maximized window has no sizing zones, so its frame falls through to HTBORDER.
    if ((w->style & WS_THICKFRAME) && w->state == ShowState::Normal) {
        // Corner zones reach along the edges by the caption height, which makes them easier to
        // grab than the frame's thickness alone. With frame 4 and corner 20, both (10,2) and
        // (2,10) are HTTOPLEFT, while (100,2) on a window 200 wide is HTTOP.
        int f = nc.frame, corner = GetSystemMetrics(SM_CYCAPTION);
        bool left = x < f, right = x >= width - f, top = y < f, bottom = y >= height - f;
        if (top || bottom) {
            if (x < corner) return top ? HTTOPLEFT : HTBOTTOMLEFT;
            if (x >= width - corner) return top ? HTTOPRIGHT : HTBOTTOMRIGHT;
            return top ? HTTOP : HTBOTTOM;
        }
        if (left || right) {
            if (y < corner) return left ? HTTOPLEFT : HTTOPRIGHT;
            if (y >= height - corner) return left ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
            return left ? HTLEFT : HTRIGHT;
        }
    }
    return HTBORDER;
}

// Asks the window for its client through WM_NCCALCSIZE. newRect is in the parent's coordinates,
// and the result is relative to the window's own corner. At creation there is no earlier position,
// so the short form with a single RECT is sent.
RECT CalcClient(Window* w, const RECT& newRect, bool creating) {
    RECT r = newRect;
    if (creating) {
        Call(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    } else {
        WINDOWPOS pos{w->handle, nullptr, newRect.left, newRect.top, Width(newRect), Height(newRect), 0};
        // The handler gets the proposed window, the old window and the old client, all in the
        // parent's coordinates, hence the offset on w->client. Just the first rectangle is read
        // back, and the message's result is ignored.
        NCCALCSIZE_PARAMS p{{newRect, w->rect, Offset(w->client, w->rect.left, w->rect.top)}, &pos};
        Call(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
        r = p.rgrc[0];
    }
    // Keep the client inside the window whatever the handler answered.
    r = Offset(r, -newRect.left, -newRect.top);
    RECT bounds{0, 0, Width(newRect), Height(newRect)};
    // std::clamp needs its lower bound not to exceed the upper one, so newRect must not have a
    // negative size; SetPosition sees to that. Right and bottom are bounded by the left and top
    // just clamped, so the client can't turn inside out.
    r.left = std::clamp(r.left, bounds.left, bounds.right);
    r.top = std::clamp(r.top, bounds.top, bounds.bottom);
    r.right = std::clamp(r.right, r.left, bounds.right);
    r.bottom = std::clamp(r.bottom, r.top, bounds.bottom);
    return r;
}

// Fills in the defaults, then lets the window overwrite them through WM_GETMINMAXINFO. That
// handler may destroy the window, so a caller must check before going on.
void FillMinMaxInfo(Window* w, MINMAXINFO* info) {
    Manager& m = M();
    SIZE area = m.backend->ScreenSize();
    if (!IsTopLevel(w)) area = SIZE{Width(w->parent->client), Height(w->parent->client)};
    int f = FrameWidth(w->style, w->exStyle);
    info->ptReserved = POINT{0, 0};
    // Maximized, the frame lies just outside the parent's client area.
    info->ptMaxSize = POINT{area.cx + 2 * f, area.cy + 2 * f};
    // In an 800 by 600 area with a frame of 4, the defaults are 808 by 608 at (-4,-4).
    info->ptMaxPosition = POINT{-f, -f};
    info->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info->ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    Call(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(info));
}

// Moves, sizes, Z order changes, showing and hiding all end here. Handlers run at several points
// and may destroy the window. The result is false if that happens before the new place is stored,
// and true afterwards.
bool SetPosition(Window* w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Manager& m = M();
    HWND hwnd = w->handle;
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    // Ignored arguments are replaced by the current values, so the handler sees real numbers and
    // newRect can be built without looking at the flags again.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = Width(w->rect);
        wp.cy = Height(w->rect);
    }
    if (!(flags & SWP_NOSENDCHANGING)) {
        Call(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!Get(hwnd)) return false;
    }
    // The handler may have edited the flags as well as the place, so both are taken from wp from
    // here on. A negative size becomes 0.
    flags = wp.flags;
    RECT newRect{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    // The old state is read after WM_WINDOWPOSCHANGING, so a nested move made by that handler is
    // not counted again as part of this one.
    RECT oldRect = w->rect;
    RECT oldClient = Offset(w->client, oldRect.left, oldRect.top);
    bool wasVisible = Visible(w);
    bool sized = Width(newRect) != Width(oldRect) || Height(newRect) != Height(oldRect);
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    RECT client = w->client;
    // A plain move keeps the client, since it is relative to the window's corner. The answer waits
    // in a local until the handle is checked, so rect and client are stored together.
    if (sized || (flags & SWP_FRAMECHANGED)) {
        client = CalcClient(w, newRect, false);
        if (!Get(hwnd)) return false;
    }
    w->rect = newRect;
    w->client = client;
    // The restore rectangle follows the window in the normal state alone; moving it while
    // minimized or maximized must not overwrite the place to return to.
    if (w->state == ShowState::Normal) w->normal = newRect;
    bool zChanged = !(flags & SWP_NOZORDER) && Reorder(w, wp.hwndInsertAfter);
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    bool nowVisible = Visible(w);
    if (IsTopLevel(w)) {
        // The bitmap gets its new size before the backend hears of the change and before anything
        // is invalidated.
        if (sized) w->backing->Resize(Width(newRect), Height(newRect), 0xFFFFFFFF);
        m.backend->TopLevelChanged(w);
    }
    // A top-level window keeps its pixels in its own bitmap wherever it goes;
    // a child's pixels live in its parent's and must be painted again.
    bool top = IsTopLevel(w);
    bool changed = (!top && (moved || zChanged)) || sized || (flags & SWP_FRAMECHANGED) || wasVisible != nowVisible;
    if (changed && !(flags & SWP_NOREDRAW)) {
        // The area left behind is exposed in the parent, using the old rectangle because w->rect
        // has already changed. The window then repaints itself with its children if it is visible.
        if (wasVisible && (moved || sized || !nowVisible)) Expose(w->parent, oldRect);
        if (nowVisible) Invalidate(w, nullptr, true, true, Children::All);
    }
    if (top && !(flags & SWP_NOACTIVATE) && nowVisible && !(w->style & WS_DISABLED))
        ActivateWindow(w, WA_ACTIVE);
    // Activation can run handlers too, so the window may be gone. The change itself was made,
    // hence true.
    if (!Get(hwnd)) return true;
    RECT newClient = Offset(w->client, w->rect.left, w->rect.top);
    // Tells the receiver which parts of the client stayed the same, compared in the parent's
    // coordinates. A move by (5,0) keeps the size but shifts the origin, so kNoClientSize is added
    // and kNoClientMove is not.
    if (Width(newClient) == Width(oldClient) && Height(newClient) == Height(oldClient)) flags |= kNoClientSize;
    if (newClient.left == oldClient.left && newClient.top == oldClient.top) flags |= kNoClientMove;
    // The place is read afresh because activation may have moved the window. The message goes out
    // even if nothing changed.
    wp = WINDOWPOS{hwnd, wp.hwndInsertAfter, w->rect.left, w->rect.top, Width(w->rect), Height(w->rect), flags};
    Call(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return true;
}

bool ChangeState(Window* w, ShowState state, UINT flags) {
    // Nothing to switch, but the flags may still show, hide or activate the window.
    if (w->state == state) return SetPosition(w, nullptr, 0, 0, 0, 0, flags | SWP_NOMOVE | SWP_NOSIZE);
    Manager& m = M();
    // Saved on leaving the normal state only. Going from maximized to minimized keeps the older
    // rectangle, not the maximized one.
    if (w->state == ShowState::Normal) w->normal = w->rect;
    RECT target = w->normal;
    if (state == ShowState::Minimized) {
        // Lets SW_RESTORE bring a minimized window back to maximized.
        w->restoreMaximized = w->state == ShowState::Maximized;
        int bottom = IsTopLevel(w) ? m.backend->ScreenSize().cy : Height(w->parent->client);
        // The bottom left corner of the parent area: with a height of 600 and SM_CYMINIMIZED of
        // 24, it spans 576 to 600.
        target = RECT{0, bottom - GetSystemMetrics(SM_CYMINIMIZED), GetSystemMetrics(SM_CXMINIMIZED), bottom};
    } else if (state == ShowState::Maximized) {
        MINMAXINFO mmi;
        FillMinMaxInfo(w, &mmi);
        // The WM_GETMINMAXINFO handler may have destroyed the window; state and style are still
        // untouched here.
        if (!w->alive) return false;
        target = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                      mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
    }
    // The state must be set before SetPosition. LayoutNonClient reads it, and with the old Normal
    // value SetPosition would store the minimized or maximized rectangle as the one to restore.
    w->state = state;
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    if (state == ShowState::Minimized) w->style |= WS_MINIMIZE;
    if (state == ShowState::Maximized) w->style |= WS_MAXIMIZE;
    // ShowWindow passes SWP_NOMOVE and SWP_NOSIZE, which would cancel the target, so they are
    // removed. SWP_FRAMECHANGED has the client recomputed even if the size happens to match.
    return SetPosition(w, nullptr, target.left, target.top, Width(target), Height(target),
                       (flags & ~(SWP_NOMOVE | SWP_NOSIZE)) | SWP_FRAMECHANGED | kStateChanged);
}

}  // namespace platform::win

using namespace platform::win;

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = GetOrFail(hwnd);
    if (!w || !rect) return FALSE;
    POINT o = WindowOrigin(w);
    *rect = RECT{o.x, o.y, o.x + Width(w->rect), o.y + Height(w->rect)};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = GetOrFail(hwnd);
    if (!w || !rect) return FALSE;
    *rect = ClientLocal(w);
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    Window* w = GetOrFail(hwnd);
    if (!w || !point) return FALSE;
    POINT o = ClientOrigin(w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    Window* w = GetOrFail(hwnd);
    if (!w || !point) return FALSE;
    POINT o = ClientOrigin(w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// A null window stands for the screen, with origin (0,0). From a client at (100,50) to one at
// (30,20), the shift is (70,30), so (5,5) becomes (75,35).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from) {
        Window* w = GetOrFail(from);
        if (!w) return 0;
        a = ClientOrigin(w);
    }
    if (to) {
        Window* w = GetOrFail(to);
        if (!w) return 0;
        b = ClientOrigin(w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // A result of 0 is also the valid shift (0,0). Clearing the error lets a caller tell it from
    // the 0 returned for a bad window.
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(dx, dy);
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    const int big = 10000;
    // Lays out a window large enough that no clamping occurs and measures its margins. With a
    // frame of 4 and a caption of 20, the client is {4,24,9996,9996}, so {0,0,300,200} grows to
    // {-4,-24,304,204}. Scroll bars are left out, as Win32 does not count them here.
    NonClient nc = NcLayout(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle, menu, false, big, big);
    rect->left -= nc.client.left;
    rect->top -= nc.client.top;
    rect->right += big - nc.client.right;
    rect->bottom += big - nc.client.bottom;
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
    if (uint64_t id = ForeignId(hwnd)) return ForeignShowWindow(id, cmdShow);
    Window* w = GetOrFail(hwnd);
    if (!w || w == M().desktop) return FALSE;
    // The result is the window's own earlier WS_VISIBLE bit, not a sign of success.
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = true, activate = true;
    ShowState target = w->state;
    switch (cmdShow) {
    case SW_HIDE: show = activate = false; break;
    case SW_SHOWMINIMIZED: target = ShowState::Minimized; break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        target = ShowState::Minimized;
        activate = false;
        break;
    case SW_SHOWMAXIMIZED: target = ShowState::Maximized; break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: activate = false; break;
    case SW_SHOW: break;
    case SW_RESTORE:
        // restoreMaximized keeps its value after the window leaves the minimized state, so it
        // counts only while the window is minimized.
        target = w->state == ShowState::Minimized && w->restoreMaximized ? ShowState::Maximized : ShowState::Normal;
        break;
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT: target = ShowState::Normal; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    if (!show && !was) return FALSE;
    // WM_SHOWWINDOW is sent on a change of visibility alone; maximizing a window already shown
    // sends none.
    if (show != static_cast<bool>(was)) {
        Call(w, WM_SHOWWINDOW, show, 0);
        if (!Get(hwnd)) return was;
    }
    if (!show) {
        // Done before SetPosition clears WS_VISIBLE. The handle is looked up again because the
        // window may not outlive the call.
        LeaveWindow(w, false);
        if (!Get(hwnd)) return was;
    }
    // SWP_NOZORDER is needed because the null insertAfter passed below would otherwise mean
    // HWND_TOP.
    UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    if (!activate || (w->style & WS_CHILD)) flags |= SWP_NOACTIVATE;
    if (target != w->state)
        ChangeState(w, target, flags);
    else
        SetPosition(w, nullptr, 0, 0, 0, 0, flags);
    return was;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = GetOrFail(hwnd);
    if (!w || w == M().desktop) return FALSE;
    return SetPosition(w, nullptr, x, y, width, height,
                       SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (uint64_t id = ForeignId(hwnd)) return ForeignSetWindowPos(id, insertAfter, flags);
    Window* w = GetOrFail(hwnd);
    if (!w || w == M().desktop) return FALSE;
    // Only the documented flags come from callers.
    flags &= 0x07FF;
    if (flags & SWP_SHOWWINDOW) {
        if (!(w->style & WS_VISIBLE)) {
            Call(w, WM_SHOWWINDOW, TRUE, 0);
            if (!Get(hwnd)) return FALSE;
        }
    } else if (flags & SWP_HIDEWINDOW) {
        if (!(w->style & WS_VISIBLE)) {
            // Hiding a hidden window sends no message, but the rest of the request, such as a
            // move, still goes through.
            flags &= ~SWP_HIDEWINDOW;
        } else {
            Call(w, WM_SHOWWINDOW, FALSE, 0);
            if (!Get(hwnd)) return FALSE;
            LeaveWindow(w, false);
            if (!Get(hwnd)) return FALSE;
        }
    }
    if (w->style & WS_CHILD) flags |= SWP_NOACTIVATE;
    return SetPosition(w, insertAfter, x, y, cx, cy, flags);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    Window* w = GetOrFail(hwnd);
    if (!w || !placement) return FALSE;
    placement->length = sizeof *placement;
    placement->flags = w->restoreMaximized && w->state == ShowState::Minimized ? static_cast<UINT>(WPF_RESTORETOMAXIMIZED) : 0u;
    placement->showCmd = w->state == ShowState::Minimized   ? SW_SHOWMINIMIZED
                         : w->state == ShowState::Maximized ? SW_SHOWMAXIMIZED
                                                            : SW_SHOWNORMAL;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    // In the other two states rect holds the minimized or maximized place, so the saved rectangle
    // is reported.
    placement->rcNormalPosition = w->state == ShowState::Normal ? w->rect : w->normal;
    return TRUE;
}

HWND WindowFromPoint(POINT screenPoint) {
    int hit;
    bool disabled;
    Window* w = WindowAt(screenPoint, &hit, &disabled);
    return w && !disabled ? w->handle : nullptr;
}

HWND ChildWindowFromPointEx(HWND parent, POINT clientPoint, UINT flags) {
    Window* p = GetOrFail(parent);
    if (!p) return nullptr;
    RECT client = ClientLocal(p);
    if (!PtInRect(&client, clientPoint)) return nullptr;
    // Direct children are tried from the top of the Z order down. Their rect is already in the
    // parent's client coordinates, so the point needs no conversion. A point inside the client
    // that hits no child gives the parent; one outside gives null.
    for (Window* c : p->children) {
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
        if (PtInRect(&c->rect, clientPoint)) return c->handle;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT clientPoint) {
    // CWP_ALL skips nothing, so hidden and disabled children are found too.
    return ChildWindowFromPointEx(parent, clientPoint, CWP_ALL);
}
