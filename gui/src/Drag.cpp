// Press and drag: tracking a held left button, then dragging an item over
// the windows under the cursor.
#include <cstdlib>

#include "GuiState.h"
#include "gui/ShellServices.h"
#include "gui/Window.h"
#include "platform/input.h"

namespace gui_state {

// Runs a press-and-drag as a small state machine over one Capture shared by all windows: idle,
// tracking a held button, then dragging. TrackMouse gets the messages and moves the state; a long
// enough hold or travel leads through MouseRepeatTick to BeginDrag, and a drop, a refusal or a
// cancel leads back to idle. The source is consulted through OnMouseRepeat and the window under
// the cursor through OnDragOver. The state is cleared before capture is released, since releasing
// it sends a message straight back into the window code.
Capture& Drag() {
    static Capture capture;
    return capture;
}

Timings& MouseTimings() {
    static Timings timings;
    return timings;
}

// These are copies, so a change in the system settings shows only after another call. With a
// double-click time of 500 ms the hold is 1500 ms; a double-click width of 4 gives a drag distance
// of 8.
void ReadMouseTimings() {
    Timings& t = MouseTimings();
    t.holdDelay = 3 * GetDoubleClickTime();
    t.dragCx = 2 * GetSystemMetrics(SM_CXDOUBLECLK);
    t.dragCy = 2 * GetSystemMetrics(SM_CYDOUBLECLK);
}

// Drops the drag if it points at this window, so no later message calls through a stale pointer.
// Neither side gets a callback.
void ForgetDragWindow(Window* window) {
    Capture& c = Drag();
    if (c.mode == kNone || (c.source != window && c.target != window)) return;
    const bool wasSource = c.source == window;
    c.source = c.target = nullptr;
    c.mode = kNone;
    if (wasSource) ReleaseCapture();
}

}  // namespace gui_state

namespace {

using gui_state::Capture;
using gui_state::Drag;

constexpr UINT_PTR kHoldTimer = 1;
constexpr UINT_PTR kScrollTimer = 66;  // inside-source drags: the source scrolls
constexpr UINT kScrollPeriod = 100;

POINT ToClient(Window* w, POINT screen) {
    if (w && w->handle) ScreenToClient(w->handle, &screen);
    return screen;
}

void SetDragCursor(int allowed) {
    HCURSOR c = allowed ? DropCursor : NoDropCursor;
    if (!c) c = LoadCursorA(nullptr, allowed ? IDC_ARROW : IDC_NO);
    SetCursor(c);
}

// The target's answer for the cursor at a screen point.
int AskTarget(Window* target, int phase, POINT screen) {
    // With no object under the cursor the answer is 0, which shows the no-drop cursor.
    if (!target) return 0;
    POINT p = ToClient(target, screen);
    // Phase 0 enters a target, 2 moves within it, 1 leaves it and 3 offers the drop.
    return target->OnDragOver(Drag().item, phase, p.x, p.y);
}

Window* ObjectAt(POINT screen) { return Window::FromHandle(WindowFromPoint(screen)); }

POINT CursorPoint() {
    POINT p{0, 0};
    GetCursorPos(&p);
    return p;
}

}  // namespace

// Reached by the hold timer or by enough travel, whichever comes first, so the timer is stopped
// here. The source answers with a drag request, or with 0 to give up tracking.
void Window::MouseRepeatTick() {
    Capture& c = Drag();
    if (handle) KillTimer(handle, kHoldTimer);
    if (int request = OnMouseRepeat(1, c.pressX, c.pressY)) {
        BeginDrag(static_cast<uint32_t>(request));
        return;
    }
    c.mode = gui_state::kNone;
    c.source = nullptr;
    ReleaseCapture();
}

void Window::BeginDrag(uint32_t request) {
    Capture& c = Drag();
    // The low 31 bits name the item and the top bit keeps the drag within the source: 0x80000005
    // is item 5, inside only.
    c.item = request & 0x7FFFFFFF;
    c.insideSource = (request & 0x80000000u) != 0;
    if (handle) ::SetCapture(handle);
    c.mode = gui_state::kDragging;
    c.source = this;
    const POINT at = CursorPoint();
    c.target = c.insideSource ? this : ObjectAt(at);
    SetDragCursor(AskTarget(c.target, 0, at));
    if (c.insideSource && handle) SetTimer(handle, kScrollTimer, kScrollPeriod, nullptr);
}

// Abandons a press or a drag. The pointers are copied and the state cleared before the callbacks,
// so one that re-enters finds nothing in progress. The target hears a leave, then the source hears
// code 3, where a completed drop gives it code 2.
void Window::EndMouseTracking() {
    Capture& c = Drag();
    if (c.mode == gui_state::kNone) return;
    Window* source = c.source;
    Window* target = c.target;
    const bool dragging = c.mode == gui_state::kDragging;
    c.mode = gui_state::kNone;
    c.source = c.target = nullptr;
    if (dragging) {
        if (target) target->OnDragOver(c.item, 1, 0, 0);
        if (source) source->OnMouseRepeat(3, 0, 0);
        if (c.insideSource && source && source->handle) KillTimer(source->handle, kScrollTimer);
    } else if (source && source->handle) {
        KillTimer(source->handle, kHoldTimer);
    }
    ReleaseCapture();
}

// Returning true swallows the message, with the answer in result; false lets HandleMessage carry
// on with it, even if the state has changed here.
bool Window::TrackMouse(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    Capture& c = Drag();
    switch (c.mode) {
    case gui_state::kNone:
        if (msg == WM_LBUTTONDOWN) {
            c.pressKeys = wParam;
            c.pressX = LOWORD(lParam);
            c.pressY = HIWORD(lParam);
            // The source may decline with 0. Either way the press still goes on to OnMouse.
            if (OnMouseRepeat(0, c.pressX, c.pressY) && handle) {
                ::SetCapture(handle);
                c.mode = gui_state::kTracking;
                c.source = this;
                SetTimer(handle, kHoldTimer, gui_state::MouseTimings().holdDelay, nullptr);
            }
        }
        return false;
    case gui_state::kTracking: {
        if (c.source != this) return false;
        // Let go before the hold or distance was reached: this was an ordinary click, and the
        // release goes on as one.
        if (msg == WM_LBUTTONUP || msg == WM_CANCELMODE) {
            c.mode = gui_state::kNone;
            c.source = nullptr;
            KillTimer(handle, kHoldTimer);
            ReleaseCapture();
            return false;
        }
        const bool held = msg == WM_TIMER && wParam == kHoldTimer;
        // The distance must be exceeded: with dragCx 8 and a press at x 100, the drag starts at
        // 109 or 91, not at 108.
        const bool moved = msg == WM_MOUSEMOVE && (wParam & MK_LBUTTON) &&
                           (std::abs(GET_X_LPARAM(lParam) - c.pressX) > gui_state::MouseTimings().dragCx ||
                            std::abs(GET_Y_LPARAM(lParam) - c.pressY) > gui_state::MouseTimings().dragCy);
        if (held || moved) MouseRepeatTick();
        return false;
    }
    default: break;
    }
    // Dragging: every window swallows keys; the mouse goes to the source,
    // which holds the capture.
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) {
        // Tested before the source check because the focus, and so Escape, may be in another
        // window.
        if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) EndMouseTracking();
        *result = 0;
        return true;
    }
    if (c.source != this) return false;
    switch (msg) {
    case WM_MOUSEMOVE: {
        const POINT at = CursorPoint();
        int phase = 2;
        if (!c.insideSource) {
            Window* now = ObjectAt(at);
            if (now != c.target) {
                // The old target is told of the leave before the new one is entered, so at most
                // one window shows drop feedback.
                if (c.target) c.target->OnDragOver(c.item, 1, 0, 0);
                c.target = now;
                phase = 0;
            }
        }
        SetDragCursor(AskTarget(c.target, phase, at));
        *result = 0;
        return true;
    }
    case WM_TIMER:
        if (wParam != kScrollTimer) return false;
        if (c.target && c.target->handle) {
            const POINT at = CursorPoint();
            POINT p = ToClient(c.target, at);
            RECT client;
            GetClientRect(c.target->handle, &client);
            // A mouse at rest sends no moves, so the timer repeats the query while the cursor is
            // outside the client area, which lets the source keep scrolling.
            if (!PtInRect(&client, p)) SetDragCursor(c.target->OnDragOver(c.item, 2, p.x, p.y));
        }
        *result = 0;
        return true;
    case WM_LBUTTONUP: {
        Window* target = c.target;
        // The drop itself happens in this query; a zero answer refuses it and turns the release
        // into a cancel.
        if (!target || !AskTarget(target, 3, CursorPoint())) {
            EndMouseTracking();
            return false;  // goes on as a plain release
        }
        c.mode = gui_state::kNone;
        c.source = c.target = nullptr;
        target->OnDragOver(c.item, 1, 0, 0);
        OnMouseRepeat(2, LOWORD(lParam), HIWORD(lParam));
        if (c.insideSource && handle) KillTimer(handle, kScrollTimer);
        ReleaseCapture();
        *result = 0;
        return true;
    }
    // Not swallowed, so OnCancelMode still runs.
    case WM_CANCELMODE: EndMouseTracking(); return false;
    case WM_HELP: {
        const POINT at = CursorPoint();
        POINT p = ToClient(this, at);
        HWND under = handle ? ChildWindowFromPoint(handle, p) : nullptr;
        Shell().ContextHelp(under ? under : handle, at);
        *result = 1;
        return true;
    }
    default:
        // Other buttons are swallowed during a drag and do not reach OnMouse.
        if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) {
            *result = 0;
            return true;
        }
        return false;
    }
}
