// The BUTTON class: push buttons, check boxes, radio buttons and group
// boxes. One press is tracked at a time, by the mouse (captured until the
// release) or by Space (until its release); releasing over the button
// clicks it.
#include <algorithm>
#include <vector>

#include "controls/Controls.h"
#include "controls/Draw.h"
#include "platform/input.h"
#include "platform/paint.h"

namespace platform::ctl {

namespace {

// Keeps the state of one button and turns mouse, Space and BM_ messages into pushes, check changes
// and BN_ notifications. ButtonProc attaches the state at WM_NCCREATE, frees it at WM_NCDESTROY
// and hands each message to a small handler. A tracked press sets mouseDown or spaceDown,
// SetPushed changes the look, and the release calls Click if the button is still drawn pushed.
// Click updates the check mark for the automatic kinds and then notifies the parent. The kind is
// read from the window style each time, so a style change takes effect at once.
struct ButtonState : ControlState {
    int check = BST_UNCHECKED;
    bool pushed = false;    // drawn pushed (BST_PUSHED)
    bool focused = false;
    bool mouseDown = false;  // a mouse press is being tracked
    bool spaceDown = false;  // a Space press is being tracked
};

ButtonState* ButtonOf(HWND hwnd) { return StateAs<ButtonState>(hwnd); }
DWORD ButtonKind(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK; }
bool IsRadio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool IsCheck(DWORD kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}

// Repaints on a real change only, so repeated mouse moves over the button cost nothing. No erase
// is asked for, since WM_ERASEBKGND does nothing here.
void SetPushed(HWND hwnd, bool pushed) {
    ButtonState* s = ButtonOf(hwnd);
    if (s->pushed == pushed) return;
    s->pushed = pushed;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void SetCheck(HWND hwnd, int check) {
    ButtonState* s = ButtonOf(hwnd);
    DWORD kind = ButtonKind(hwnd);
    if (!IsRadio(kind) && !IsCheck(kind)) return;
    // Kinds with two states can't show the third, so it is stored as checked.
    if (kind != BS_3STATE && kind != BS_AUTO3STATE && check == BST_INDETERMINATE) check = BST_CHECKED;
    // A checked radio button is its group's tab stop.
    if (IsRadio(kind)) {
        LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        LONG wanted = check ? (style | WS_TABSTOP) : (style & ~static_cast<LONG>(WS_TABSTOP));
        if (wanted != style) SetWindowLongA(hwnd, GWL_STYLE, wanted);
    }
    // Comes after the tab stop update, so setting the same check again still puts the style right.
    if (s->check == check) return;
    s->check = check;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The siblings of hwnd in its group: from the nearest WS_GROUP sibling at
// or before it to the one before the next WS_GROUP sibling.
std::vector<HWND> GroupOf(HWND hwnd) {
    std::vector<HWND> all;
    // Collects the siblings in z-order, which is also the order in which WS_GROUP divides them.
    for (HWND c = GetWindow(GetParent(hwnd), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
    size_t at = 0;
    while (at < all.size() && all[at] != hwnd) ++at;
    size_t first = at;
    while (first > 0 && !(GetWindowLongA(all[first], GWL_STYLE) & WS_GROUP)) --first;
    // The end is exclusive. For siblings A (WS_GROUP), B, C, D (WS_GROUP) and hwnd C, first stops
    // at 0 and last at 3, giving A, B and C.
    size_t last = at + 1;
    while (last < all.size() && !(GetWindowLongA(all[last], GWL_STYLE) & WS_GROUP)) ++last;
    return std::vector<HWND>(all.begin() + static_cast<long>(first), all.begin() + static_cast<long>(last));
}

void Click(HWND hwnd) {
    ButtonState* s = ButtonOf(hwnd);
    switch (ButtonKind(hwnd)) {
    case BS_AUTOCHECKBOX: SetCheck(hwnd, s->check ? BST_UNCHECKED : BST_CHECKED); break;
    // Cycles unchecked, checked, indeterminate and back: 0, 1, 2, 0.
    case BS_AUTO3STATE: SetCheck(hwnd, (s->check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
        // The siblings may be of other classes, where the same style bits mean something else, so
        // each is first asked by WM_GETDLGCODE whether it is a radio button.
        for (HWND other : GroupOf(hwnd))
            if (other != hwnd && SendMessageA(other, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON &&
                (GetWindowLongA(other, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
        SetCheck(hwnd, BST_CHECKED);
        break;
    }
    // Sent last, so the parent reads the new check state and may destroy the button. The kinds
    // that are not automatic get just this notice, and their check is left to the parent.
    NotifyParent(hwnd, BN_CLICKED);
}

// ---- Handlers ----

LRESULT OnGetDlgCode(HWND hwnd) {
    switch (ButtonKind(hwnd)) {
    case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    // Answers as a static control, because a group box takes no input.
    case BS_GROUPBOX: return DLGC_STATIC;
    }
    return DLGC_BUTTON;
}

void PressButton(HWND hwnd) {
    ButtonState* s = ButtonOf(hwnd);
    if (ButtonKind(hwnd) == BS_GROUPBOX) return;
    if (GetFocus() != hwnd) SetFocus(hwnd);
    // SetFocus runs other handlers, which may destroy this window and with it the state s points
    // to.
    if (!IsWindow(hwnd)) return;
    s->mouseDown = true;
    SetCapture(hwnd);
    SetPushed(hwnd, true);
}

void ButtonMouseMove(HWND hwnd, LPARAM lParam) {
    ButtonState* s = ButtonOf(hwnd);
    if (!s->mouseDown) return;
    RECT client;
    GetClientRect(hwnd, &client);
    // Sliding off the button lifts it and sliding back pushes it again; OnRelease reads this to
    // decide whether to click.
    SetPushed(hwnd, PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
}

void OnRelease(HWND hwnd) {
    ButtonState* s = ButtonOf(hwnd);
    if (!s->mouseDown) return;
    // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise look like a lost
    // press to OnCaptureLost.
    s->mouseDown = false;
    // Read before SetPushed clears it, as it tells whether the mouse was over the button.
    bool inside = s->pushed;
    SetPushed(hwnd, false);
    if (GetCapture() == hwnd) ReleaseCapture();
    if (inside && IsWindow(hwnd)) Click(hwnd);
}

void OnDoubleClick(HWND hwnd) {
    DWORD kind = ButtonKind(hwnd);
    // These buttons report the second press instead of tracking it, so its release does nothing.
    // For the others it is an ordinary press, and two fast clicks count as two.
    if (IsRadio(kind) || (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY)) {
        NotifyParent(hwnd, BN_DOUBLECLICKED);
        return;
    }
    PressButton(hwnd);
}

// Something else took the mouse: the press is dropped without a click.
void OnCaptureLost(HWND hwnd) {
    ButtonState* s = ButtonOf(hwnd);
    if (!s->mouseDown) return;
    s->mouseDown = false;
    SetPushed(hwnd, false);
}

void OnKey(HWND hwnd, UINT msg, WPARAM key, LPARAM lParam) {
    ButtonState* s = ButtonOf(hwnd);
    if (key != VK_SPACE || ButtonKind(hwnd) == BS_GROUPBOX) return;
    if (msg == WM_KEYDOWN) {
        // Bit 30 of lParam is set when the key was already down.
        if (lParam & (1 << 30) || s->mouseDown) return;  // auto-repeat, or the mouse has it
        s->spaceDown = true;
        SetPushed(hwnd, true);
    } else if (s->spaceDown) {
        s->spaceDown = false;
        bool pushed = s->pushed;
        SetPushed(hwnd, false);
        if (pushed) Click(hwnd);
    }
}

void OnFocus(HWND hwnd, bool gained) {
    ButtonState* s = ButtonOf(hwnd);
    s->focused = gained;
    if (!gained) {
        // Losing the focus abandons a Space press without a click, since the key's release will go
        // elsewhere. A mouse press goes on, as it depends on the capture.
        s->spaceDown = false;
        if (!s->mouseDown) SetPushed(hwnd, false);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT OnSetStyle(HWND hwnd, WPARAM style, LPARAM redraw) {
    LONG old = GetWindowLongA(hwnd, GWL_STYLE);
    // Replaces the low 16 bits, which hold the button styles, and keeps the window styles above
    // them: 0x50010000 with style 1 becomes 0x50010001.
    LONG neu = (old & ~0xFFFF) | static_cast<LONG>(style & 0xFFFF);
    if (neu != old) SetWindowLongA(hwnd, GWL_STYLE, neu);
    if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

void OnClick(HWND hwnd) {
    // As a press and release of the mouse.
    if (!IsWindowEnabled(hwnd) || ButtonKind(hwnd) == BS_GROUPBOX) return;
    // Neither the focus nor the capture is taken, so unlike a mouse press this can't be cancelled
    // halfway.
    SetPushed(hwnd, true);
    SetPushed(hwnd, false);
    Click(hwnd);
}

// ---- Painting ----

void PaintPush(HWND hwnd, HDC dc, const RECT& client) {
    ButtonState* s = ButtonOf(hwnd);
    ControlColors(hwnd, dc, WM_CTLCOLORBTN);
    RECT r = client;
    bool isDefault = ButtonKind(hwnd) == BS_DEFPUSHBUTTON;
    // The default button's dark frame takes one pixel on each side, and the rest is drawn inside
    // it.
    if (isDefault) {
        FrameSolid(dc, r, COLOR_WINDOWFRAME);
        InflateRect(&r, -1, -1);
    }
    FillSolid(dc, r, COLOR_BTNFACE);
    if (s->pushed) {
        FrameSolid(dc, r, COLOR_BTNSHADOW);
    } else {
        DrawEdge3D(dc, r, Edge::Raised);
    }
    RECT text = r;
    InflateRect(&text, -2, -2);
    if (s->pushed) OffsetRect(&text, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawLabel(dc, FontOf(hwnd), WindowText(hwnd), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
              !IsWindowEnabled(hwnd));
    if (s->focused) {
        // Measured from r, not from text, so the focus rectangle stays put while the label shifts
        // with the push.
        RECT focus = r;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

void PaintCheckOrRadio(HWND hwnd, HDC dc, const RECT& client, bool radio) {
    ButtonState* s = ButtonOf(hwnd);
    HBRUSH brush = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &client, brush);
    bool enabled = IsWindowEnabled(hwnd);
    int size = 13;
    // Centres the 13-pixel box: a client height of 20 puts it 3 pixels down.
    int top = client.top + (client.bottom - client.top - size) / 2;
    RECT box{client.left, top, client.left + size, top + size};
    if (radio)
        DrawRadio(dc, box, s->check != 0, s->pushed, enabled);
    else
        DrawCheckBox(dc, box, s->check, s->pushed, enabled);
    std::string text = WindowText(hwnd);
    RECT label{box.right + 4, client.top, client.right, client.bottom};
    DrawLabel(dc, FontOf(hwnd), text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, !enabled);
    if (s->focused && !text.empty()) {
        SIZE extent = MeasureLabel(dc, FontOf(hwnd), text, label.right - label.left, DT_LEFT | DT_SINGLELINE);
        int y = client.top + (client.bottom - client.top - extent.cy) / 2;
        RECT focus{label.left - 1, y - 1, std::min<LONG>(label.left + extent.cx + 1, client.right), y + extent.cy + 1};
        DrawFocusRect(dc, &focus);
    }
}

void PaintGroupBox(HWND hwnd, HDC dc, const RECT& client) {
    HBRUSH brush = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
    std::string text = WindowText(hwnd);
    SIZE extent = MeasureLabel(dc, FontOf(hwnd), text, client.right - client.left, DT_LEFT | DT_SINGLELINE);
    // The frame's top line runs through the middle of the caption's height.
    int lineY = client.top + extent.cy / 2;
    // An etched frame: a shadow line with a highlight line inside it.
    RECT outer{client.left, lineY, client.right - 1, client.bottom - 1};
    FrameSolid(dc, outer, COLOR_BTNSHADOW);
    RECT inner{client.left + 1, lineY + 1, client.right, client.bottom};
    DrawEdgeThin(dc, inner, COLOR_BTNHIGHLIGHT, COLOR_BTNHIGHLIGHT);
    if (text.empty()) return;
    RECT label{client.left + 8, client.top, std::min<LONG>(client.left + 8 + extent.cx + 4, client.right), client.top + extent.cy};
    // Covers the frame line behind the caption. For a text 40 wide the gap runs from 8 to 52 and
    // the text starts at 10, leaving 2 pixels on each side.
    FillRect(dc, &label, brush);
    label.left += 2;
    DrawLabel(dc, FontOf(hwnd), text, label, DT_LEFT | DT_SINGLELINE, !IsWindowEnabled(hwnd));
}

void PaintButton(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd, &client);
    DWORD kind = ButtonKind(hwnd);
    if (kind == BS_GROUPBOX)
        PaintGroupBox(hwnd, dc, client);
    else if (IsRadio(kind))
        PaintCheckOrRadio(hwnd, dc, client, true);
    else if (IsCheck(kind))
        PaintCheckOrRadio(hwnd, dc, client, false);
    else
        PaintPush(hwnd, dc, client);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) AttachState(hwnd, new ButtonState);
    // Messages that arrive before WM_NCCREATE or after the state is deleted get the default
    // handling.
    if (!ButtonOf(hwnd)) return DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result;
    if (CommonMessage(hwnd, msg, wParam, lParam, &result)) return result;
    switch (msg) {
    case WM_NCDESTROY: DeleteState(hwnd); break;
    case WM_GETDLGCODE: return OnGetDlgCode(hwnd);
    case WM_NCHITTEST:
        // Lets the mouse through to the controls that the group box surrounds.
        if (ButtonKind(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
        break;
    case WM_PAINT: PaintButton(hwnd); return 0;
    // Claims the background as erased, as the painting is left to WM_PAINT; this avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_LBUTTONDOWN: PressButton(hwnd); return 0;
    case WM_LBUTTONDBLCLK: OnDoubleClick(hwnd); return 0;
    case WM_MOUSEMOVE: ButtonMouseMove(hwnd, lParam); return 0;
    case WM_LBUTTONUP: OnRelease(hwnd); return 0;
    case WM_CAPTURECHANGED: OnCaptureLost(hwnd); return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            OnKey(hwnd, msg, wParam, lParam);
            return 0;
        }
        break;
    case WM_SETFOCUS: OnFocus(hwnd, true); return 0;
    case WM_KILLFOCUS: OnFocus(hwnd, false); return 0;
    case BM_GETCHECK: return ButtonOf(hwnd)->check;
    case BM_SETCHECK: SetCheck(hwnd, static_cast<int>(wParam)); return 0;
    case BM_GETSTATE: {
        ButtonState* s = ButtonOf(hwnd);
        // The check value shares the result with the flags: checked and pushed gives 1 | 4 = 5.
        return s->check | (s->pushed ? LRESULT{BST_PUSHED} : 0) | (s->focused ? LRESULT{BST_FOCUS} : 0);
    }
    // Changes the look without starting a press, so a later release doesn't click.
    case BM_SETSTATE: SetPushed(hwnd, wParam != 0); return 0;
    case BM_SETSTYLE: return OnSetStyle(hwnd, wParam, lParam);
    case BM_CLICK: OnClick(hwnd); return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterButtonClass() {
    WNDCLASSA wc{};
    // Without CS_DBLCLKS the second press of a double click would come as WM_LBUTTONDOWN and
    // OnDoubleClick would not run.
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = ButtonProc;
    wc.cbWndExtra = kStateBytes;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_BUTTONA;
    RegisterClassA(&wc);
}

}  // namespace platform::ctl
