// The size/move loop: a modal loop holding the capture that moves or sizes
// the window as the mouse goes (the whole window, not an outline), between
// WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE. Each step is offered first as
// WM_MOVING / WM_SIZING, whose handler may change the rectangle.
#include <algorithm>

#include "window/NonClient.h"

namespace platform::win {

namespace {

constexpr int kKeyStep = 8;  // pixels an arrow key moves the mouse

bool SizesLeft(WPARAM e) { return e == WMSZ_LEFT || e == WMSZ_TOPLEFT || e == WMSZ_BOTTOMLEFT; }
bool SizesRight(WPARAM e) { return e == WMSZ_RIGHT || e == WMSZ_TOPRIGHT || e == WMSZ_BOTTOMRIGHT; }
bool SizesTop(WPARAM e) { return e == WMSZ_TOP || e == WMSZ_TOPLEFT || e == WMSZ_TOPRIGHT; }
bool SizesBottom(WPARAM e) { return e == WMSZ_BOTTOM || e == WMSZ_BOTTOMLEFT || e == WMSZ_BOTTOMRIGHT; }

struct Loop {
    HWND hwnd;
    bool move;
    WPARAM edge;  // sizing: the WMSZ_ edge, 0 until the keyboard picks one
    RECT start;   // window rectangle, parent's client coordinates
    POINT grab;   // where the mouse was when the edge or the move began
    RECT area;    // where the mouse may go (screen)
    MINMAXINFO mmi;
    POINT cursor{};  // where the loop has the mouse

    POINT Clamp(POINT p) const {
        p.x = std::clamp<LONG>(p.x, area.left, std::max(area.left, area.right - 1));
        p.y = std::clamp<LONG>(p.y, area.top, std::max(area.top, area.bottom - 1));
        return p;
    }

    // Puts the window where the mouse at p asks.
    void Follow(POINT p) {
        Window* w = Get(hwnd);
        if (!w) return;
        p = Clamp(p);
        int dx = p.x - grab.x, dy = p.y - grab.y;
        RECT r = start;
        if (move) {
            OffsetRect(&r, dx, dy);
            SendMessageA(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
        } else {
            if (!edge) return;
            int minW = mmi.ptMinTrackSize.x, maxW = std::max(minW, static_cast<int>(mmi.ptMaxTrackSize.x));
            int minH = mmi.ptMinTrackSize.y, maxH = std::max(minH, static_cast<int>(mmi.ptMaxTrackSize.y));
            // The edge follows the mouse; the opposite one stays.
            if (SizesLeft(edge)) r.left = r.right - std::clamp(Width(start) - dx, minW, maxW);
            if (SizesRight(edge)) r.right = r.left + std::clamp(Width(start) + dx, minW, maxW);
            if (SizesTop(edge)) r.top = r.bottom - std::clamp(Height(start) - dy, minH, maxH);
            if (SizesBottom(edge)) r.bottom = r.top + std::clamp(Height(start) + dy, minH, maxH);
            SendMessageA(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&r));
        }
        if (!(w = Get(hwnd))) return;
        if (EqualRect(&r, &w->rect)) return;
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (move ? UINT{SWP_NOSIZE} : 0u);
        SetWindowPos(hwnd, nullptr, r.left, r.top, Width(r), Height(r), flags);
    }

    // The keyboard picks the edge to size: the mouse goes to its middle.
    void PickEdge(UINT vk) {
        Window* w = Get(hwnd);
        if (!w) return;
        POINT o = WindowOrigin(w);
        RECT s{o.x, o.y, o.x + Width(w->rect), o.y + Height(w->rect)};
        int cx = (s.left + s.right) / 2, cy = (s.top + s.bottom) / 2;
        switch (vk) {
        case VK_LEFT: edge = WMSZ_LEFT, grab = POINT{s.left, cy}; break;
        case VK_RIGHT: edge = WMSZ_RIGHT, grab = POINT{s.right - 1, cy}; break;
        case VK_UP: edge = WMSZ_TOP, grab = POINT{cx, s.top}; break;
        default: edge = WMSZ_BOTTOM, grab = POINT{cx, s.bottom - 1}; break;
        }
        cursor = grab;
        SetCursorPos(grab.x, grab.y);
    }
};

}  // namespace

void SizeMoveLoop(HWND hwnd, WPARAM command, LPARAM lParam) {
    Window* w = Get(hwnd);
    if (!w || w->state == ShowState::Maximized || !Visible(w)) return;
    bool move = (command & 0xFFF0) == SC_MOVE;
    if (!move && (!(w->style & WS_THICKFRAME) || w->state == ShowState::Minimized)) return;
    bool byMouse = move ? (command & 0x000F) == HTCAPTION : (command & 0x000F) != 0;
    Loop loop{hwnd, move, move ? 0 : command & 0x000F, w->rect, POINT{}, RECT{}, MINMAXINFO{}};
    if (!move && loop.edge > WMSZ_BOTTOMRIGHT) return;
    FillMinMaxInfo(w, &loop.mmi);
    if (!(w = Get(hwnd))) return;
    // A child stays where its parent's client area shows.
    if (IsTopLevel(w)) {
        SIZE s = M().backend->ScreenSize();
        loop.area = RECT{0, 0, s.cx, s.cy};
    } else {
        POINT o = ClientOrigin(w->parent);
        loop.area = RECT{o.x, o.y, o.x + Width(w->parent->client), o.y + Height(w->parent->client)};
    }
    // By the mouse the loop starts where the button went down (lParam),
    // which input queued since may have left.
    if (byMouse)
        loop.grab = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    else
        GetCursorPos(&loop.grab);
    if (!byMouse && move) {
        // From the keyboard the mouse goes to the caption's middle.
        POINT o = WindowOrigin(w);
        NonClient nc = LayoutNonClient(w, Width(w->rect), Height(w->rect));
        loop.grab = POINT{o.x + Width(w->rect) / 2, o.y + (nc.caption.top + nc.caption.bottom) / 2};
        SetCursorPos(loop.grab.x, loop.grab.y);
    }

    loop.cursor = loop.grab;
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    if (!Get(hwnd)) return;
    SetCapture(hwnd);
    bool cancel = false;
    MSG msg;
    while (Get(hwnd) && GetCapture() == hwnd) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
            break;
        }
        UINT m = msg.message;
        if (m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE) {
            loop.cursor = loop.Clamp(msg.pt);
            loop.Follow(loop.cursor);
            continue;
        }
        if (m == WM_LBUTTONUP || m == WM_RBUTTONUP || m == WM_NCLBUTTONUP) {
            if (byMouse) loop.Follow(loop.Clamp(msg.pt));
            break;
        }
        if (m == WM_LBUTTONDOWN || m == WM_NCLBUTTONDOWN) {
            if (!byMouse) break;  // a click ends the keyboard's move
            continue;
        }
        if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
            if (msg.wParam == VK_ESCAPE) {
                cancel = true;
                break;
            }
            if (msg.wParam == VK_RETURN) break;
            if (msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT || msg.wParam == VK_UP || msg.wParam == VK_DOWN) {
                if (!move && !loop.edge) {
                    loop.PickEdge(static_cast<UINT>(msg.wParam));
                    continue;
                }
                POINT& p = loop.cursor;
                p.x += msg.wParam == VK_LEFT ? -kKeyStep : msg.wParam == VK_RIGHT ? kKeyStep : 0;
                p.y += msg.wParam == VK_UP ? -kKeyStep : msg.wParam == VK_DOWN ? kKeyStep : 0;
                p = loop.Clamp(p);
                loop.Follow(p);
                SetCursorPos(p.x, p.y);  // the mouse goes along
            }
            continue;
        }
        // Other input waits; everything else (painting, timers) goes on.
        if ((m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
            (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (GetCapture() == hwnd) ReleaseCapture();
    if (!Get(hwnd)) return;
    if (cancel) {
        // Esc puts the start rectangle back before the loop is reported over.
        Window* now = Get(hwnd);
        if (!EqualRect(&now->rect, &loop.start))
            SetWindowPos(hwnd, nullptr, loop.start.left, loop.start.top, Width(loop.start), Height(loop.start),
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (Get(hwnd)) SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace platform::win
