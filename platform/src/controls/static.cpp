// The STATIC class: labels, icons, and filled or framed rectangles. A
// static passes the mouse to the window beneath it unless SS_NOTIFY.
#include "controls/Controls.h"
#include "controls/Draw.h"
#include "platform/input.h"
#include "platform/paint.h"

namespace platform::ctl {

namespace {

// Paints a label, icon, rectangle or frame, chosen by the SS_TYPEMASK part of the window style.
// StaticProc attaches a StaticState at WM_NCCREATE and deletes it at WM_NCDESTROY; the style is
// read from the window each time it is needed. The text is not held here: the default procedure
// stores it and PaintText reads it back through WindowText. Swapping the icon hands the old handle
// to the sender and destroys nothing.
struct StaticState : ControlState {
    HICON icon = nullptr;  // SS_ICON
};

StaticState* StaticOf(HWND hwnd) { return StateAs<StaticState>(hwnd); }
DWORD StaticStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }

UINT TextFormat(DWORD style) {
    UINT format = DT_EXPANDTABS | ((style & SS_NOPREFIX) ? UINT{DT_NOPREFIX} : 0);
    // The types are numbers within the mask, not separate flags: SS_SIMPLE (0x0B) contains the bit
    // of SS_CENTER (0x01), so they must be compared whole. SS_LEFT, which is 0, falls to the last
    // return and wraps.
    switch (style & SS_TYPEMASK) {
    case SS_CENTER: return format | DT_CENTER | DT_WORDBREAK;
    case SS_RIGHT: return format | DT_RIGHT | DT_WORDBREAK;
    case SS_SIMPLE: return format | DT_SINGLELINE;
    case SS_LEFTNOWORDWRAP: return format;
    }
    return format | DT_WORDBREAK;
}

void PaintText(HWND hwnd, HDC dc, const RECT& client) {
    HBRUSH brush = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
    // WM_ERASEBKGND is answered without drawing, so the whole client area has to be filled here
    // before the text goes on.
    FillRect(dc, &client, brush);
    DrawLabel(dc, FontOf(hwnd), WindowText(hwnd), client, TextFormat(StaticStyle(hwnd)), !IsWindowEnabled(hwnd));
}

void PaintStatic(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd, &client);
    DWORD style = StaticStyle(hwnd);
    switch (style & SS_TYPEMASK) {
    case SS_BLACKRECT: FillSolid(dc, client, COLOR_WINDOWFRAME); break;
    case SS_GRAYRECT: FillSolid(dc, client, COLOR_BTNSHADOW); break;
    case SS_WHITERECT: FillSolid(dc, client, COLOR_WINDOW); break;
    case SS_BLACKFRAME: FrameSolid(dc, client, COLOR_WINDOWFRAME); break;
    case SS_GRAYFRAME: FrameSolid(dc, client, COLOR_BTNSHADOW); break;
    case SS_WHITEFRAME: FrameSolid(dc, client, COLOR_WINDOW); break;
    case SS_ICON: {
        HBRUSH brush = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &client, brush);
        if (HICON icon = StaticOf(hwnd)->icon) DrawIcon(dc, 0, 0, icon);
        break;
    }
    default: PaintText(hwnd, dc, client); break;
    }
    // Drawn last, because the fills above cover the whole client area and would hide the edge.
    if (style & SS_SUNKEN) DrawEdgeThin(dc, client, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    EndPaint(hwnd, &ps);
}

LRESULT OnSetIcon(HWND hwnd, HICON icon) {
    StaticState* s = StaticOf(hwnd);
    HICON old = s->icon;
    s->icon = icon;
    // An icon static takes the size of the system icon. Other types store the handle but keep
    // their size, and clearing the icon with null also leaves the size as it was.
    if (icon && (StaticStyle(hwnd) & SS_TYPEMASK) == SS_ICON)
        SetWindowPos(hwnd, nullptr, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A new icon may leave the window size unchanged, so the repaint is asked for explicitly.
    InvalidateRect(hwnd, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) AttachState(hwnd, new StaticState);
    if (!StaticOf(hwnd)) return DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result;
    if (CommonMessage(hwnd, msg, wParam, lParam, &result)) return result;
    switch (msg) {
    case WM_NCDESTROY: DeleteState(hwnd); break;
    case WM_NCHITTEST: return (StaticStyle(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT: PaintStatic(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT: {
        // The default procedure must store the new text first, since the repaint reads it from the
        // window.
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case STM_SETICON: return OnSetIcon(hwnd, reinterpret_cast<HICON>(wParam));
    case STM_GETICON: return reinterpret_cast<LRESULT>(StaticOf(hwnd)->icon);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterStaticClass() {
    WNDCLASSA wc{};
    wc.style = CS_PARENTDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = StaticProc;
    wc.cbWndExtra = kStateBytes;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_STATICA;
    RegisterClassA(&wc);
}

}  // namespace platform::ctl
