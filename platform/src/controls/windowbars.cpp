// The scroll bars of windows with WS_HSCROLL / WS_VSCROLL (painted after the
// default frame, tracked from the default WM_NCLBUTTONDOWN) and the
// scroll-bar functions of scrollbars.h, which pass SB_CTL on to the control.
// A window's bars are kept in a table by handle until it is destroyed.
#include <algorithm>
#include <unordered_map>

#include "controls/Controls.h"
#include "controls/Draw.h"
#include "controls/ScrollBar.h"
#include "platform/paint.h"
#include "window/Manager.h"

namespace platform::ctl {

namespace {

// Gives ordinary windows their standard scroll bars and routes the scroll-bar functions. The
// values live in Table(), one WindowBars per handle, while the WS_HSCROLL and WS_VSCROLL style
// bits decide whether a bar is visible, so a hidden bar keeps its range and position.
// SetScrollInfo applies new values, lets ShowAsNeeded switch the style bit, then redraws the
// frame; painting and tracking read the same entry. With SB_CTL the calls become SBM_ messages,
// except that ShowScrollBar shows or hides the control's window.
struct WindowBars {
    ScrollBarInfo bars[2];                                 // SB_HORZ, SB_VERT
    BarPart pressed[2] = {BarPart::None, BarPart::None};  // drawn pushed while tracked
};

std::unordered_map<HWND, WindowBars>& Table() {
    static std::unordered_map<HWND, WindowBars> table;
    return table;
}

// The pointer stays valid while other windows are added, since unordered_map does not move its
// elements when it grows; erasing the entry ends it.
WindowBars* BarsOf(HWND hwnd, bool create) {
    auto& table = Table();
    auto it = table.find(hwnd);
    if (it != table.end()) return &it->second;
    return create ? &table[hwnd] : nullptr;
}

// SB_HORZ (0) and SB_VERT (1) index the two-element arrays directly. SB_CTL (2) and SB_BOTH (3)
// would run past the end, so the functions taking a bar number check it first.
bool ValidBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }
DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// Repaints the frame (where the bars are) without touching the client.
void RedrawFrame(HWND hwnd) {
    RECT none{0, 0, 0, 0};
    RedrawWindow(hwnd, &none, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
}

// The bar in window coordinates; empty when the window is gone.
RECT BarRect(HWND hwnd, int bar) {
    win::Window* w = win::Get(hwnd);
    if (!w) return RECT{};
    win::NonClient nc = win::LayoutNonClient(w, win::Width(w->rect), win::Height(w->rect));
    return bar == SB_VERT ? nc.vscroll : nc.hscroll;
}

// A standard bar shows itself when its range needs scrolling and goes when
// it no longer does (unless asked to stay, disabled).
void ShowAsNeeded(HWND hwnd, int bar, const ScrollBarInfo& info, bool keep) {
    bool has = GetWindowLongA(hwnd, GWL_STYLE) & StyleBit(bar);
    // ShowScrollBar lays the frame out again, so it is called only when visibility really changes.
    // The keep flag holds back hiding, not showing.
    if (info.Scrollable() && !has) ShowScrollBar(hwnd, bar, TRUE);
    if (!info.Scrollable() && has && !keep) ShowScrollBar(hwnd, bar, FALSE);
}

void Track(HWND hwnd, int hit, POINT screen) {
    int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
    BarTracker t;
    t.hwnd = hwnd;
    t.vertical = bar == SB_VERT;
    t.info = [hwnd, bar]() -> ScrollBarInfo* { return IsWindow(hwnd) ? &BarsOf(hwnd, true)->bars[bar] : nullptr; };
    // TrackBar gets its point in client coordinates, so the bar must be given in them too. With
    // the client area at (4, 23) in the window, a bar whose corner is (200, 23) moves to (196, 0).
    t.rect = [hwnd, bar] {
        RECT r = BarRect(hwnd, bar);
        win::Window* w = win::Get(hwnd);
        return w ? win::Offset(r, -w->client.left, -w->client.top) : RECT{};
    };
    t.report = [hwnd, bar](WORD code, int pos) {
        // A zero lParam marks the window's own bar; a scroll bar control puts its handle there.
        SendMessageA(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
    };
    t.redraw = [hwnd, bar](BarPart pressed) {
        if (!IsWindow(hwnd)) return;
        BarsOf(hwnd, true)->pressed[bar] = pressed;
        RedrawFrame(hwnd);
    };
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    TrackBar(t, p);
}

}  // namespace

void PaintWindowBars(HWND hwnd, HDC dc) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    if (!(style & (WS_HSCROLL | WS_VSCROLL))) return;
    // Creates the entry if need be: a window made with the style bit may be painted before any
    // scroll function was called for it, and then shows default values.
    WindowBars* bars = BarsOf(hwnd, true);
    for (int bar : {SB_HORZ, SB_VERT}) {
        if (!(style & StyleBit(bar))) continue;
        const ScrollBarInfo& info = bars->bars[bar];
        BarLayout layout = LayoutBar(BarRect(hwnd, bar), bar == SB_VERT, info, info.tracking ? info.trackPos : info.pos);
        PaintBar(dc, layout, info, bars->pressed[bar], IsWindowEnabled(hwnd), GetSysColorBrush(COLOR_SCROLLBAR));
    }
    // Two bars leave a square corner that belongs to neither. With the vertical bar at (184, 0,
    // 200, 84) and the horizontal one at (0, 84, 184, 100), the fill covers (184, 84, 200, 100).
    if ((style & WS_HSCROLL) && (style & WS_VSCROLL)) {
        RECT v = BarRect(hwnd, SB_VERT), h = BarRect(hwnd, SB_HORZ);
        FillSolid(dc, RECT{v.left, h.top, v.right, h.bottom}, COLOR_BTNFACE);
    }
}

bool WindowBarsDefault(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Returning false leaves the message to the default handling. For these messages wParam is the
    // hit-test code and lParam a screen position, which Track converts.
    if ((msg != WM_NCLBUTTONDOWN && msg != WM_NCLBUTTONDBLCLK) || (wParam != HTVSCROLL && wParam != HTHSCROLL))
        return false;
    Track(hwnd, static_cast<int>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    *result = 0;
    return true;
}

void ForgetWindowBars(HWND hwnd) {
    // A null handle empties the table. Descendants go with their ancestor, and IsChild finds them
    // through the parent links, so this must run while those links still exist.
    std::erase_if(Table(), [hwnd](const auto& entry) { return !hwnd || entry.first == hwnd || IsChild(hwnd, entry.first); });
}

}  // namespace platform::ctl

using namespace platform::ctl;

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    if (!info || !IsWindow(hwnd)) return 0;
    if (bar == SB_CTL)
        return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    if (!ValidBar(bar)) return 0;
    ScrollBarInfo& b = BarsOf(hwnd, true)->bars[bar];
    b.Apply(*info);
    // Only range and page decide whether there is anything to scroll, so a plain position change
    // skips this. It comes after Apply because it judges the new values.
    if (info->fMask & (SIF_RANGE | SIF_PAGE)) ShowAsNeeded(hwnd, bar, b, info->fMask & SIF_DISABLENOSCROLL);
    if (redraw) RedrawFrame(hwnd);
    return b.pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    if (!info || !IsWindow(hwnd)) return FALSE;
    if (bar == SB_CTL) return static_cast<BOOL>(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    if (!ValidBar(bar)) return FALSE;
    WindowBars* bars = BarsOf(hwnd, false);
    // A window that has the bar but no entry yet answers with default values; with neither bar nor
    // entry the call fails.
    if (!bars && !(GetWindowLongA(hwnd, GWL_STYLE) & StyleBit(bar))) return FALSE;
    (bars ? bars->bars[bar] : ScrollBarInfo{}).Fill(info);
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    if (bar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
    // SetScrollInfo answers with the new position, so the former one has to be read first.
    SCROLLINFO old{sizeof old, SIF_POS, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &old)) old.nPos = 0;
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
    if (bar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_GETPOS, 0, 0));
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    if (!IsWindow(hwnd)) return FALSE;
    if (bar == SB_CTL) {
        // A negative minimum survives the trip: -5 is sign-extended into WPARAM and cut back to
        // int by ScrollBarProc.
        SendMessageA(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(min), max);
        return TRUE;
    }
    SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    // The answer of SetScrollInfo is a position, where 0 is a proper value, so success is judged
    // by the bar number.
    return ValidBar(bar);
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
    if (bar == SB_CTL) {
        SendMessageA(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(min), reinterpret_cast<LPARAM>(max));
        return IsWindow(hwnd);
    }
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
    if (min) *min = si.nMin;
    if (max) *max = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!IsWindow(hwnd)) return FALSE;
    if (bar == SB_CTL) {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    DWORD bits = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : ValidBar(bar) ? StyleBit(bar) : 0;
    if (!bits) return FALSE;
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    DWORD wanted = show ? (style | bits) : (style & ~bits);
    if (wanted == style) return TRUE;
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wanted));
    // Changing the style bit does not move the client area by itself; SWP_FRAMECHANGED has the
    // frame recalculated so that the bar gains or gives up its strip.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}
