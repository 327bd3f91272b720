// The default dispatcher: Win32 messages into the virtual operations.
#include <algorithm>

#include "GuiState.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/SysFont.h"
#include "gui/MDIframe.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "gui/Window.h"
#include "platform/bitmaps.h"
#include "platform/input.h"
#include "platform/paint.h"

// Turns Win32 messages into calls on a window's virtual operations, and hands most of what they
// leave over to DefaultProc. Drag tracking sees a message first, then the wheel, then the plain
// mouse messages, and the switch takes the rest. Keys, commands, painting, size limits and list
// colours go through helpers, where an operation can use up a key or command before DefaultProc
// gets it. The current popup and the size-move flag live in gui_state, shared between windows. An
// operation may destroy its window, so several paths test handle again before going on.
LRESULT Window::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (TrackMouse(msg, wParam, lParam, &result)) return result;
    if (OnWheelMessage(msg, wParam, lParam)) return 1;
    // The wheel message lies just past this range, so a wheel turn that OnWheel declines ends in
    // DefaultProc. Coordinates are sign-extended because a window holding the capture can get
    // positions left of or above its client area.
    if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) {
        OnMouse(msg, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 1;
    }
    switch (msg) {
    case WM_DESTROY:
        OnDestroy();
        return DefaultProc(msg, wParam, lParam);
    case WM_SIZE: {
        LRESULT r = DefaultProc(msg, wParam, lParam);
        // A minimised window, or one with no width or height, has no area to lay out.
        if (wParam != SIZE_MINIMIZED && LOWORD(lParam) && HIWORD(lParam) && !SuppressResize) OnResize();
        return r;
    }
    case WM_SETFOCUS:
        OnSetFocus();
        return DefaultProc(msg, wParam, lParam);
    case WM_KILLFOCUS:
        OnKillFocus();
        return DefaultProc(msg, wParam, lParam);
    case WM_CANCELMODE:
        OnCancelMode();
        return DefaultProc(msg, wParam, lParam);
    case WM_PAINT:
        PaintMessage();
        return DefaultProc(msg, wParam, lParam);
    case WM_ERASEBKGND: {
        // An iconic window gets the icon form of the erase message, so the default handling can
        // fill behind the icon.
        if (IsIconic(handle)) return DefaultProc(WM_ICONERASEBKGND, wParam, lParam);
        RECT client;
        GetClientRect(handle, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, (background ? background : &WindowColor())->handle);
        return 1;
    }
    case WM_SETCURSOR:
        if (HelpMode()) {
            // An lParam of 1 is HTCLIENT with no mouse message: the frame picks the cursor as if
            // the mouse were over its client area.
            if (MDIframe* frame = Shell().MainWindow()) frame->HandleMessage(WM_SETCURSOR, 0, 1);
        } else if (LOWORD(lParam) == HTCLIENT && cursor) {
            ::SetCursor(cursor);
        } else {
            DefaultProc(msg, wParam, lParam);
        }
        return 1;
    case WM_GETMINMAXINFO: return MinMaxInfo(wParam, lParam);
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
        // These messages reach the parent with the control's id in wParam; they are passed down so
        // that the control's own object measures and draws it.
        HWND control = GetDlgItem(handle, static_cast<int>(wParam));
        if (Window* w = FromHandle(control)) return w->HandleMessage(msg, wParam, lParam);
        return DefaultProc(msg, wParam, lParam);
    }
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(icon ? icon : LoadIconA(nullptr, IDI_APPLICATION));
    case WM_NCDESTROY: {
        // This is the last message a window receives, so the object stays attached until the
        // default handling is over.
        LRESULT r = DefaultProc(msg, wParam, lParam);
        Attach(nullptr);
        return r;
    }
    case WM_NCHITTEST:
        // A transparent hit sends the mouse on to a window of the same thread underneath.
        if (HelpMode()) return HTTRANSPARENT;
        return DefaultProc(msg, wParam, lParam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR: return KeyMessage(msg, wParam, lParam);
    case WM_COMMAND: return RouteCommand(wParam, lParam);
    case WM_SYSCOMMAND: return OnSysCommand(wParam, lParam);
    case WM_ENTERIDLE:
        // A modal dialog runs its own message loop, so idle work is driven from here. An idle menu
        // falls through to the menu cases instead.
        if (wParam == MSGF_DIALOGBOX) {
            RunIdleHandlers();
            return DefaultProc(msg, wParam, lParam);
        }
        [[fallthrough]];
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_MENUCHAR: {
        LRESULT r = DefaultProc(msg, wParam, lParam);
        if (gui_state::currentPopup)
            gui_state::currentPopup->OnInitMenu(msg, wParam, lParam);
        else
            Shell().MainMenusInitMenu(msg, wParam, lParam);
        return r;
    }
    case WM_CTLCOLORLISTBOX: return ListBoxColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CTLCOLOREDIT:
        // A popup control talks to its top-level owner, which knows nothing
        // of its colours: the control's object answers for itself.
        if (Window* control = FromHandle(reinterpret_cast<HWND>(lParam));
            control && control != this && !(GetWindowLongA(control->handle, GWL_STYLE) & WS_CHILD))
            if (intptr_t brush = control->Notify(kPopupColours, static_cast<intptr_t>(wParam), 0)) return brush;
        // A zero brush from the control means it has no colours to give, and the default ones
        // apply.
        return DefaultProc(msg, wParam, lParam);
    case WM_CAPTURECHANGED:
        gui_state::inSizeMove = 0;
        return DefaultProc(msg, wParam, lParam);
    case WM_ENTERSIZEMOVE:
        if (!IsIconic(handle)) gui_state::inSizeMove = 1;
        return DefaultProc(msg, wParam, lParam);
    case WM_EXITSIZEMOVE:
        if (!IsIconic(handle)) {
            // The flag drops first, so the postponed layout runs with the size-move over.
            gui_state::inSizeMove = 0;
            RunDeferredLayout();
        }
        return DefaultProc(msg, wParam, lParam);
    default: return DefaultProc(msg, wParam, lParam);
    }
}

// BeginPaint and EndPaint validate the update region, so the DefaultProc call that follows in
// HandleMessage finds nothing left to paint. BeginPaint can also send WM_ERASEBKGND, which
// re-enters HandleMessage before Paint runs.
void Window::PaintMessage() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle, &ps);
    NotifyDisplayDraw(0);
    if (IsIconic(handle)) {
        PaintIcon(dc, ps.rcPaint);
    } else {
        Paint(dc, ps.rcPaint);
        // Child objects are drawn after the window's own content and in list order, so a later one
        // covers an earlier one where they overlap.
        for (ChildObject* c = childObjects; c; c = c->next) c->Paint(dc, &ps.rcPaint);
    }
    EndPaint(handle, &ps);
    NotifyDisplayDraw(1);
}

// The track sizes are the window's; GetMinMaxInfo works in client sizes.
LRESULT Window::MinMaxInfo(WPARAM wParam, LPARAM lParam) {
    LRESULT r = DefaultProc(WM_GETMINMAXINFO, wParam, lParam);
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    RECT window, client;
    GetWindowRect(handle, &window);
    GetClientRect(handle, &client);
    // Borders and caption are the difference between the two rectangles. A window 816 wide with a
    // client area 800 wide gives frameW 16; a minimum client width of 200 then goes back to
    // Windows as 216.
    const int frameW = (window.right - window.left) - (client.right - client.left);
    const int frameH = (window.bottom - window.top) - (client.bottom - client.top);
    int minW = info->ptMinTrackSize.x - frameW, minH = info->ptMinTrackSize.y - frameH;
    int maxW = info->ptMaxTrackSize.x - frameW, maxH = info->ptMaxTrackSize.y - frameH;
    // The limits go in already filled, so an override may change just some of them; the others
    // come back out as they were.
    GetMinMaxInfo(&minW, &minH, &maxW, &maxH);
    info->ptMinTrackSize = POINT{minW + frameW, minH + frameH};
    info->ptMaxTrackSize = POINT{maxW + frameW, maxH + frameH};
    return r;
}

// The handlers take the key by pointer: setting it to zero uses it up, and another value replaces
// it for DefaultProc. The result is 0 either way.
LRESULT Window::KeyMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A key left over goes on as one key, whatever the repeat count.
    const LPARAM once = (lParam & ~LPARAM(0xFFFF)) | 1;
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const bool up = msg == WM_KEYUP || msg == WM_SYSKEYUP;
        // Bit 15 marks a release, so one handler serves both directions: 0x70 going down arrives
        // as 0x70, going up as 0x8070. The bit is stripped again before the key goes on.
        unsigned key = static_cast<unsigned>(wParam) | (up ? 0x8000u : 0u);
        if (msg == WM_KEYDOWN || msg == WM_KEYUP)
            OnKeyDown(&key);
        else
            OnSysKeyDown(&key);
        key &= ~0x8000u;
        if (key && handle) DefaultProc(msg, key, once);
        return 0;
    }
    default: {  // WM_CHAR, WM_SYSCHAR
        // Each repeat is a separate character: a count of 3 calls the handler three times, with
        // the key reloaded each time. A count of 0 still counts as one, and the loop stops if a
        // handler destroys the window.
        const int repeat = std::max(1, static_cast<int>(lParam & 0xFFFF));
        for (int i = 0; i < repeat && handle; ++i) {
            unsigned key = static_cast<unsigned>(wParam);
            if (msg == WM_CHAR)
                OnChar(&key);
            else
                OnSysChar(&key);
            if (key && handle) DefaultProc(msg, key, once);
        }
        return 0;
    }
    }
}

LRESULT Window::RouteCommand(WPARAM wParam, LPARAM lParam) {
    // The high word is 0 for a menu and 1 for an accelerator; larger values are control
    // notifications, which stop at the test below. A button click also carries 0, so it can travel
    // on as a command.
    const int code = HIWORD(wParam), id = LOWORD(wParam);
    // The control is matched by its whole handle: the low 16 bits of two
    // handles may be equal.
    if (lParam) {
        Window* control = FromHandle(reinterpret_cast<HWND>(lParam));
        if (control && control != this && control->OnNotify(code)) return DefaultProc(WM_COMMAND, wParam, lParam);
    }
    if (code > 1) return DefaultProc(WM_COMMAND, wParam, lParam);
    if (HelpMode()) {
        // In help mode a command is explained, not carried out, and the mode ends even when no
        // topic is found.
        SetHelpMode(false);
        Shell().ResetToolBarsOnIdle(4);
        if (int topic = Shell().HelpTopicOfCommand(id)) Shell().ShowHelpTopic(topic);
        return 0;
    }
    if (wParam) {
        Window* modal = ModalDialog();
        // The command climbs from the focus window until an OnCommand accepts it. GetParent also
        // steps from a popup to its owner, so the walk must stop at a modal dialog, once the
        // dialog itself has been asked, or it would reach the windows behind.
        for (HWND h = GetFocus(); h; h = GetParent(h)) {
            if (Window* w = FromHandle(h); w && w->OnCommand(id)) return 0;
            if (modal && h == modal->handle) break;
        }
    }
    return handle ? DefaultProc(WM_COMMAND, wParam, lParam) : 0;
}

LRESULT Window::OnSysCommand(WPARAM wParam, LPARAM lParam) {
    // Unlike RouteCommand, this stays in help mode when there is no topic; the system command is
    // dropped in both cases.
    if (HelpMode()) {
        if (int topic = Shell().HelpTopicOfCommand(wParam)) {
            SetHelpMode(false);
            Shell().ShowHelpTopic(topic);
        }
        return 0;
    }
    Notify(kCloseDropDowns, 0, 0);
    // The low word holds the character typed with Alt, and is zero when Alt was pressed alone.
    // OnSysChar can zero the key to keep the menu from opening; any other change to it is not
    // passed on.
    if (wParam == SC_KEYMENU && LOWORD(lParam)) {
        unsigned key = LOWORD(lParam);
        OnSysChar(&key);
        if (!key) return 0;
    }
    return handle ? DefaultProc(WM_SYSCOMMAND, wParam, lParam) : 0;
}

LRESULT Window::ListBoxColours(HDC dc, HWND list) {
    Window* child = FromHandle(list);
    const int number = child ? child->GetStyle() : 1;
    // The list's own background wins, then this window's, then the window colour.
    SysColor* brush = child && child->background ? child->background : background ? background : &WindowColor();
    if (number) SetTextColor(dc, StyleTextColor(number));
    SetBkColor(dc, brush->colour);
    SetBkMode(dc, OPAQUE);
    // Told last, so the list can override the colours just set in the device context; the brush
    // returned stays the same.
    if (child) child->Notify(kListColours, reinterpret_cast<intptr_t>(dc), 0);
    return reinterpret_cast<LRESULT>(brush->handle);
}

// The sign is turned round: a delta of 240 gives -2, -120 gives 1 and 60 gives 0. Fractions are
// not saved for the next message, and OnWheel is called even with 0.
int Window::OnWheelMessage(UINT msg, WPARAM wParam, LPARAM) {
    // Modes 0 and 2 both take WM_MOUSEWHEEL; no separate wheel driver exists.
    if (msg != WM_MOUSEWHEEL) return 0;
    // Truncated toward zero: a part of a notch scrolls nothing.
    const int lines = static_cast<SHORT>(HIWORD(wParam)) / -WHEEL_DELTA;
    return OnWheel(lines);
}
