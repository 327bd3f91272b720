// The default window procedure.
#include <algorithm>
#include <cstring>

#include "window/Manager.h"
#include "window/NonClient.h"

using namespace platform::win;

namespace {

// Answers the messages a window procedure leaves to the system. DefWindowProcA offers each one
// first to the frame code, then to the service hooks in order, and last to its own switch, which
// reads or changes the Window or sends a follow-up message. Application code run on the way may
// destroy the window, so the handle is looked up again before the Window is used further. Sizes
// are limited while a position change is pending, and the finished change is split into WM_MOVE
// and WM_SIZE, so a procedure that keeps WM_WINDOWPOSCHANGED to itself gets neither from here.
LRESULT DefaultSetCursor(Window* w, WPARAM wParam, LPARAM lParam) {
    // Hit codes can be negative: HTERROR is -2 and arrives as 0xFFFE, which matches only after the
    // cast to a signed 16-bit value.
    int hit = static_cast<SHORT>(LOWORD(lParam));
    UINT mouse = HIWORD(lParam);
    if (hit == HTERROR) {
        // WindowAt reports HTERROR for a disabled top-level window. The beep is for presses, so
        // moving the pointer over such a window stays silent.
        if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) MessageBeep(0);
        return FALSE;
    }
    // A child's parent decides first.
    if ((w->style & WS_CHILD) && w->parent && w->parent != M().desktop) {
        HWND h = w->handle;
        if (Call(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (!Get(h)) return TRUE;
    }
    // Asked on behalf of a child, a parent that does not decide leaves the
    // cursor to the child.
    if (reinterpret_cast<HWND>(wParam) != w->handle) return FALSE;
    // The arrow stays for hit codes the switch does not list, such as the caption.
    const char* shape = IDC_ARROW;
    switch (hit) {
    case HTCLIENT:
        if (w->cls && w->cls->cursor) {
            SetCursor(w->cls->cursor);
            return TRUE;
        }
        // Without a class cursor the current shape is left alone, so one the program set itself
        // survives.
        return FALSE;
    case HTLEFT:
    case HTRIGHT: shape = IDC_SIZEWE; break;
    case HTTOP:
    case HTBOTTOM: shape = IDC_SIZENS; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
    }
    SetCursor(LoadCursorA(nullptr, shape));
    return TRUE;
}

LRESULT DefaultPositionChanging(Window* w, WINDOWPOS* wp) {
    bool overlapped = !(w->style & (WS_CHILD | WS_POPUP));
    if ((overlapped || (w->style & WS_THICKFRAME)) && !(wp->flags & SWP_NOSIZE) && w->state == ShowState::Normal) {
        MINMAXINFO mmi;
        FillMinMaxInfo(w, &mmi);
        // std::clamp needs a low bound no greater than the high one, so the maximum is raised to
        // the minimum first: a minimum of 112 with a maximum of 100 gives exactly 112.
        wp->cx = std::clamp<int>(wp->cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        wp->cy = std::clamp<int>(wp->cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
    }
    return 0;
}

LRESULT DefaultPositionChanged(Window* w, const WINDOWPOS* wp) {
    HWND h = w->handle;
    if (!(wp->flags & kNoClientMove)) {
        // The client rectangle is relative to the window: a window at 100 with a client offset of
        // 4 reports 104.
        Call(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
        if (!Get(h)) return 0;
    }
    // A change of state sends WM_SIZE even if the client size stayed the same, because the kind in
    // wParam is news by itself.
    if (!(wp->flags & kNoClientSize) || (wp->flags & kStateChanged)) {
        WPARAM kind = w->state == ShowState::Minimized   ? SIZE_MINIMIZED
                      : w->state == ShowState::Maximized ? SIZE_MAXIMIZED
                                                         : SIZE_RESTORED;
        Call(w, WM_SIZE, kind, MAKELPARAM(Width(w->client), Height(w->client)));
    }
    return 0;
}

// A parent that also leaves the message to DefWindowProcA passes it on in turn, so it climbs until
// someone handles it or a top-level window returns 0.
LRESULT Forward(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if ((w->style & WS_CHILD) && w->parent && w->parent != M().desktop) return Call(w->parent, msg, wParam, lParam);
    return 0;
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Manager& m = M();
    Window* w = Get(hwnd);
    if (!w) return 0;
    // The frame's own clicks and commands come before the services' hooks
    // (the menus take every SC_MOUSEMENU otherwise).
    if (LRESULT result = 0; NonClientDefault(w, msg, wParam, lParam, &result)) return result;
    if (!Get(hwnd)) return 0;
    for (size_t i = 0; i < m.serviceHooks.size(); ++i) {
        LRESULT result = 0;
        if (m.serviceHooks[i].defaultProc && m.serviceHooks[i].defaultProc(hwnd, msg, wParam, lParam, &result))
            return result;
        if (!Get(hwnd)) return 0;
    }
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The name may be a small integer packed into the pointer, which must not be read as a
        // string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return 0;
        // The layout works from the size alone, with its origin at 0,0; the result is then moved
        // back to where the incoming rectangle stood.
        NonClient nc = LayoutNonClient(w, Width(*r), Height(*r));
        *r = Offset(nc.client, r->left, r->top);
        return 0;
    }
    case WM_NCHITTEST: return HitTestDefault(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: PaintFrameDefault(w); return 0;
    case WM_NCACTIVATE:
        w->captionActive = wParam != 0;
        // Equal client and window sizes mean there is no frame to repaint.
        if (Width(w->client) != Width(w->rect) || Height(w->client) != Height(w->rect)) w->frameDue = true;
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty BeginPaint and EndPaint pair marks the area as painted; without it WM_PAINT
        // would keep coming.
        if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: return EraseDefault(w, reinterpret_cast<HDC>(wParam));
    case WM_SETREDRAW: w->redraw = wParam != 0; return 0;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // WS_CAPTION is made of two bits, so the whole mask is compared; a window with just a
        // border has one of them.
        if ((w->style & WS_CAPTION) == WS_CAPTION) w->frameDue = true;
        // A display shows the title outside the window too (task lists, tests).
        if (IsTopLevel(w) && M().backend) M().backend->TopLevelChanged(w);
        return TRUE;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0) return 0;
        // wParam counts the terminator: with room for 5, "Window" is copied as "Wind" plus the
        // zero, and 4 is returned. The zero test above keeps the subtraction from wrapping.
        size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command, so 0xF063 is still SC_CLOSE (0xF060).
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: return SendMessageA(hwnd, WM_CLOSE, 0, 0);
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessageA(Root(w)->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCHAR: {
        // Bit 29 says Alt was held. Keys sent as system keys merely because nothing has the focus
        // lack it and stop here.
        if (!(lParam & (1 << 29))) return 0;
        // Alt+- is the system menu of the MDI child holding the focus;
        // everything else (Alt+Space too) goes to the top-level window.
        Window* target = Root(w);
        if (wParam == '-')
            for (Window* a = w; a && a != M().desktop; a = a->parent)
                if (a->exStyle & WS_EX_MDICHILD) {
                    target = a;
                    break;
                }
        SendMessageA(target->handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        return 0;
    }
    case WM_MOUSEACTIVATE:
        if (LRESULT r = Forward(w, msg, wParam, lParam)) return r;
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && w->state != ShowState::Minimized) SetFocus(hwnd);
        return 0;
    case WM_SETCURSOR: return DefaultSetCursor(w, wParam, lParam);
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU: return Forward(w, msg, wParam, lParam);
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &p);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_CANCELMODE:
        // A capture held by another window is left alone.
        if (m.capture == hwnd) ReleaseCapture();
        return 0;
    case WM_WINDOWPOSCHANGING: return DefaultPositionChanging(w, reinterpret_cast<WINDOWPOS*>(lParam));
    case WM_WINDOWPOSCHANGED: return DefaultPositionChanged(w, reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN: return TRUE;
    case WM_SETICON: {
        // The reference picks the slot once for both the read and the write; the old icon goes
        // back to the sender and is not destroyed here.
        HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
        HICON old = slot;
        slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(w->cls ? w->cls->icon : nullptr);
    }
    return 0;
}
