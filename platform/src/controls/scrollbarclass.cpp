// The SCROLLBAR class: a bar filling its window (SBS_VERT or horizontal)
// that reports to its parent.
#include "controls/Controls.h"
#include "controls/Draw.h"
#include "controls/ScrollBar.h"
#include "platform/input.h"
#include "platform/paint.h"

namespace platform::ctl {

namespace {

// Serves the scroll bar control: ScrollBarProc takes the messages, keeps one BarState per window
// and passes the longer jobs to handlers that fetch the state by handle through BarOf. The state
// is attached at WM_NCCREATE and deleted at WM_NCDESTROY. Keys only send scroll codes to the
// parent through Report and leave the position alone; the SBM_ messages set position and range. A
// mouse press goes to TrackBar, which reaches the state through callbacks.
struct BarState : ControlState {
    ScrollBarInfo info;
    BarPart pressed = BarPart::None;
    BarState() { info.max = 0; }  // a new control has an empty range
};

BarState* BarOf(HWND hwnd) { return StateAs<BarState>(hwnd); }
bool Vertical(HWND hwnd) { return GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT; }

RECT ClientOf(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return r;
}

void Report(HWND hwnd, WORD code, int pos) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    // Only the low 16 bits of pos fit beside the code in wParam: 70000 reaches the parent as 4464.
    // The handle in lParam tells the parent which control is scrolling.
    SendMessageA(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                 reinterpret_cast<LPARAM>(hwnd));
}

void Redraw(HWND hwnd, BOOL redraw) {
    if (redraw) InvalidateRect(hwnd, nullptr, FALSE);
}

// ---- Handlers ----

void PaintBar(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    BarState* s = BarOf(hwnd);
    const ScrollBarInfo& info = s->info;
    HBRUSH shaft = ControlColors(hwnd, dc, WM_CTLCOLORSCROLLBAR);
    BarLayout layout = LayoutBar(ClientOf(hwnd), Vertical(hwnd), info, info.tracking ? info.trackPos : info.pos);
    PaintBar(dc, layout, info, s->pressed, IsWindowEnabled(hwnd), shaft);
    EndPaint(hwnd, &ps);
}

void PressBar(HWND hwnd, LPARAM lParam) {
    if (GetWindowLongA(hwnd, GWL_STYLE) & WS_TABSTOP) SetFocus(hwnd);
    // SetFocus sends messages to the windows losing and gaining the focus, and their handlers may
    // destroy this bar.
    if (!IsWindow(hwnd)) return;
    BarTracker t;
    t.hwnd = hwnd;
    t.vertical = Vertical(hwnd);
    // The state is looked up afresh at each call, not held as a pointer, because a report runs the
    // parent's code, which may destroy the bar in the middle of tracking.
    t.info = [hwnd]() -> ScrollBarInfo* {
        BarState* s = IsWindow(hwnd) ? BarOf(hwnd) : nullptr;
        return s ? &s->info : nullptr;
    };
    t.rect = [hwnd] { return ClientOf(hwnd); };
    t.report = [hwnd](WORD code, int pos) { Report(hwnd, code, pos); };
    t.redraw = [hwnd](BarPart pressed) {
        if (BarState* s = IsWindow(hwnd) ? BarOf(hwnd) : nullptr) {
            s->pressed = pressed;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
    };
    TrackBar(t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

void BarKeyDown(HWND hwnd, WPARAM key) {
    WORD code;
    switch (key) {
    case VK_UP:
    // SB_LINEUP and SB_LINELEFT are the same number, as are the other vertical and horizontal
    // pairs, so one code serves both directions.
    case VK_LEFT: code = SB_LINEUP; break;
    case VK_DOWN:
    case VK_RIGHT: code = SB_LINEDOWN; break;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: return;
    }
    Report(hwnd, code, 0);
    // The parent may have destroyed the bar while handling the first report.
    if (IsWindow(hwnd)) Report(hwnd, SB_ENDSCROLL, 0);
}

LRESULT OnSetPos(HWND hwnd, int pos, BOOL redraw) {
    ScrollBarInfo& info = BarOf(hwnd)->info;
    // Saved before Apply, since info refers to the live state and the caller is owed the former
    // position.
    int old = info.pos;
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    info.Apply(si);
    if (info.pos != old) Redraw(hwnd, redraw);
    return old;
}

LRESULT OnSetRange(HWND hwnd, int min, int max, BOOL redraw) {
    SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
    BarOf(hwnd)->info.Apply(si);
    Redraw(hwnd, redraw);
    // Read after Apply, so the answer includes any shift the new range gave the position.
    return BarOf(hwnd)->info.pos;
}

LRESULT OnSetInfo(HWND hwnd, BOOL redraw, const SCROLLINFO* si) {
    if (!si) return 0;
    BarOf(hwnd)->info.Apply(*si);
    Redraw(hwnd, redraw);
    return BarOf(hwnd)->info.pos;
}

LRESULT OnGetInfo(HWND hwnd, SCROLLINFO* si) {
    if (!si) return FALSE;
    BarOf(hwnd)->info.Fill(si);
    return TRUE;
}

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) AttachState(hwnd, new BarState);
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no state and take the
    // default path. The cases below can therefore use BarOf without a null check.
    if (!BarOf(hwnd)) return DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result;
    if (CommonMessage(hwnd, msg, wParam, lParam, &result)) return result;
    switch (msg) {
    case WM_NCDESTROY: DeleteState(hwnd); break;
    // Keeps the dialog manager from using the arrow keys to move the focus, so that they reach
    // BarKeyDown.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_PAINT: PaintBar(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS a quick second press arrives as a double click; unless it counted as a
    // press, fast clicking on an arrow would lose every other step.
    case WM_LBUTTONDBLCLK: PressBar(hwnd, lParam); return 0;
    case WM_KEYDOWN: BarKeyDown(hwnd, wParam); return 0;
    case SBM_SETPOS: return OnSetPos(hwnd, static_cast<int>(wParam), static_cast<BOOL>(lParam));
    case SBM_GETPOS: return BarOf(hwnd)->info.pos;
    case SBM_SETRANGE: return OnSetRange(hwnd, static_cast<int>(wParam), static_cast<int>(lParam), FALSE);
    case SBM_SETRANGEREDRAW: return OnSetRange(hwnd, static_cast<int>(wParam), static_cast<int>(lParam), TRUE);
    case SBM_GETRANGE:
        if (auto* min = reinterpret_cast<int*>(wParam)) *min = BarOf(hwnd)->info.min;
        if (auto* max = reinterpret_cast<int*>(lParam)) *max = BarOf(hwnd)->info.max;
        return 0;
    case SBM_ENABLE_ARROWS:
        BarOf(hwnd)->info.disabledArrows = static_cast<UINT>(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case SBM_SETSCROLLINFO:
        return OnSetInfo(hwnd, static_cast<BOOL>(wParam), reinterpret_cast<const SCROLLINFO*>(lParam));
    case SBM_GETSCROLLINFO: return OnGetInfo(hwnd, reinterpret_cast<SCROLLINFO*>(lParam));
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterScrollBarClass() {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = ScrollBarProc;
    wc.cbWndExtra = kStateBytes;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_SCROLLBARA;
    RegisterClassA(&wc);
}

}  // namespace platform::ctl
