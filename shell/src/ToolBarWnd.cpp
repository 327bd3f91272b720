// ToolBarWnd: the window of one toolbar, docked or floating, drawing its buttons and controls, hit tests, button
// states and drag feedback.
#include <algorithm>
#include <cstdlib>

#include "core/Error.h"
#include "gui/Bitmap.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/MainWindow.h"
#include "shell/ToolBars.h"
#include "shell/ToolsStyle.h"

namespace {

// Draws one row of toolbar items and turns mouse input into commands or into a drag of the whole
// toolbar. HitTest, ButtonLeft, UpdateStates and Paint walk the items with the same start and the
// same widths, so a change to one must be made in the others. A press on a button is remembered
// and posts its command to parentWindow on release; a press beside the buttons starts a drag,
// which SetDragState leads from waiting to moving. ToolBarPopup adds its own frame and caption and
// feeds presses there into the same drag.
constexpr UINT_PTR kDragTimer = 2;

// Drag globals: one toolbar drag at a time (the capture sees to it).
POINT gDragPress{0, 0};
// Screen position of the pointer less the press point in client coordinates, which is where the
// client corner of the dragged window would land.
POINT gDragLast{0, 0};
// The rectangle last drawn with XorFrame. The same one has to be drawn again to remove it, so it
// must not change while gDragFrameShown is set.
RECT gDragFrame{0, 0, 0, 0};
bool gDragFrameShown = false;

int CellWidth() {
    int w, h;
    ToolBarCellSize(&w, &h);
    return w;
}

// Width of a button: a picture cell and 5 pixels around it, so 21 for a cell 16 wide.
int ButtonA() { return CellWidth() + 5; }

void Line(HDC dc, int x1, int y1, int x2, int y2, int colour) {
    // Both end points belong to the line, in whichever order they come, so 1 is added to the
    // larger ones.
    FillSysRect(dc, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1, colour);
}

// Takes the drag frame off in phase 0 and puts it back in phase 1, so that whatever is drawn in
// between does not paint over half of an inverted frame. The flag makes a repeated phase do
// nothing, where a second XOR would undo the first.
class DragObserver : public DisplayDraw {
public:
    void OnDisplayDraw(int phase) override {
        if (phase == 0 && gDragFrameShown) {
            XorFrame(gDragFrame);
            gDragFrameShown = false;
        } else if (phase == 1 && !gDragFrameShown) {
            XorFrame(gDragFrame);
            gDragFrameShown = true;
        }
    }
};

}  // namespace

ToolBarWnd::ToolBarWnd(ToolBarDef* toolbar_, Window* parent)
    : ChildWindow(nullptr, 0, 0), toolbar(toolbar_), parentWindow(parent) {
    style = WS_CHILD;
    background = &SysColorBrush(COLOR_BTNFACE);
}

ToolBarWnd::~ToolBarWnd() {
    // The manager must not keep a pointer to a window that is gone.
    if (ToolBars* m = TheToolBars(); m && m->hotWindow == this) m->hotWindow = nullptr;
    // Each drag state other than 0 has a message hook added, which must go before the object does.
    // A frame still on screen is removed by drawing it once more.
    if (dragState) {
        RemoveMessageHook(this);
        if (gDragFrameShown) {
            XorFrame(gDragFrame);
            gDragFrameShown = false;
        }
    }
    if (handle && GetCapture() == handle) ReleaseCapture();
    if (handle) ::DestroyWindow(handle);
}

void ToolBarWnd::Create(const RECT& rect, HWND parent) {
    RECT r = rect;
    // The height comes from the button size, whatever bottom the caller passed.
    r.bottom = ToolBarButtonHeight();
    CreateHandle(0, r, parent, nullptr);
}

// Index of the item at a client point, or -1 on the gripper, a gap, a separator or past the end. A
// disabled button also gives -1 unless withDisabled is set; a control is found either way. With
// buttons 21 wide the first starts at 21 / 4 + 9 = 14 and covers 14 to 34, pixel 35 is the gap,
// and the second starts at 36.
int ToolBarWnd::HitTest(int x, int y, int withDisabled) {
    RECT client;
    GetClientRect(handle, &client);
    if (y < 1 || y > client.bottom - 1) return -1;
    const int a = ButtonA();
    int cx = a / 4 + 9;
    for (size_t i = 0; i < toolbar->items.size() && x >= cx; ++i) {
        const uint16_t item = toolbar->items[i];
        // Separators and placeholders are whole values, not commands with flags, so they are
        // compared before the command bits are masked out. A placeholder takes no room.
        if (item == kToolSeparator) {
            cx += 8;
            continue;
        }
        if (item == kToolPlaceholder) continue;
        if (ToolBarCtl* c = ToolBarCtl::Find(item & kToolCommandBits)) {
            cx += c->GetWidth();
            if (x < cx) return int(i);
        } else {
            cx += a;
            if (x < cx) return (item & kToolDisabled) && !withDisabled ? -1 : int(i);
        }
        cx += 1;
    }
    return -1;
}

// With next set, the result is where the item after n begins. For a button, a separator and a
// button, each button 21 wide, item 2 starts at 14 + 22 + 8 = 44.
int ToolBarWnd::ButtonLeft(int n, int next) {
    const int a = ButtonA();
    int x = a / 4 + 9;
    for (int i = 0; i < int(toolbar->items.size()) && i < n + (next ? 1 : 0); ++i) {
        const uint16_t item = toolbar->items[size_t(i)];
        if (item == kToolSeparator) x += 8;
        else if (item == kToolPlaceholder) continue;
        else if (ToolBarCtl* c = ToolBarCtl::Find(item & kToolCommandBits)) x += c->GetWidth() + 1;
        else x += a + 1;
    }
    return x;
}

void ToolBarWnd::InvalidateButton(int n) {
    // An index of -1 is ignored, so callers may pass an empty pressedIndex.
    if (!handle || n < 0 || n >= int(toolbar->items.size())) return;
    RECT client;
    GetClientRect(handle, &client);
    const int left = ButtonLeft(n, 0);
    const uint16_t item = toolbar->items[size_t(n)];
    RECT r{left - 1, 2, left + ButtonA(), client.bottom - 1};
    if (ToolBarCtl* c = ToolBarCtl::Find(item & kToolCommandBits)) r.right = left + c->GetWidth() + 2;
    InvalidateRect(handle, &r, FALSE);
}

void ToolBarWnd::UpdateStates() {
    RECT client;
    GetClientRect(handle, &client);
    const int a = ButtonA();
    int x = a / 4 + 9;
    // A reference, because the new flags are written back into the toolbar's own item, where
    // HitTest and Paint read them.
    for (uint16_t& item : toolbar->items) {
        if (item == kToolSeparator) {
            x += 8;
            continue;
        }
        if (item == kToolPlaceholder) continue;
        const int id = item & kToolCommandBits;
        if (ToolBarCtl* c = ToolBarCtl::Find(id)) {
            const int w = c->GetWidth();
            if (c->UpdateState()) {
                RECT r{x, 2, x + w, client.bottom - 1};
                InvalidateRect(handle, &r, FALSE);
            }
            x += w + 1;
            continue;
        }
        const int state = FocusChainState(id);
        uint16_t now = uint16_t(id);
        // Bit 1 of the state means enabled and bit 2 checked; a negative state counts as disabled.
        // State 3 gives the bare command with kToolCheckedItem, state 0 the command with
        // kToolDisabled. Only an item whose flags differ is repainted.
        if (state < 0 || !(state & 1)) now |= kToolDisabled;
        if (state > 0 && (state & 2)) now |= kToolCheckedItem;
        if (now != item) {
            RECT r{x, 2, x + a, client.bottom - 1};
            InvalidateRect(handle, &r, FALSE);
            item = now;
        }
        x += a + 1;
    }
}

void ToolBarWnd::Paint(HDC dc, const RECT& update) {
    RECT client;
    GetClientRect(handle, &client);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0) return;
    // Everything is drawn into a bitmap first and copied in one go, so the bar does not flicker.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    FillRect(memory, &client, SysColorBrush(COLOR_BTNFACE).handle);
    const int h = height - 1;
    // The gripper: two raised bars.
    for (int left : {1, 5}) {
        Line(memory, left, h - 2, left, 1, COLOR_BTNHIGHLIGHT);
        Line(memory, left, 1, left + 2, 1, COLOR_BTNHIGHLIGHT);
        Line(memory, left + 2, 1, left + 2, h - 1, COLOR_BTNSHADOW);
        Line(memory, left, h - 1, left + 2, h - 1, COLOR_BTNSHADOW);
    }
    ToolBars* manager = TheToolBars();
    const int a = ButtonA();
    int x = a / 4 + 9;
    for (size_t i = 0; i < toolbar->items.size(); ++i) {
        const uint16_t item = toolbar->items[i];
        if (item == kToolSeparator) {
            Line(memory, x + 3, 2, x + 3, h - 3, COLOR_BTNSHADOW);
            Line(memory, x + 4, 2, x + 4, h - 3, COLOR_BTNHIGHLIGHT);
            x += 8;
            continue;
        }
        if (item == kToolPlaceholder) continue;
        const int id = item & kToolCommandBits;
        const bool hot = manager && manager->hotWindow == this && manager->hotIndex == int(i);
        if (ToolBarCtl* c = ToolBarCtl::Find(id)) {
            const int w = c->GetWidth();
            // Items outside the update rectangle are skipped and stay blank in the bitmap, yet the
            // final copy covers the whole bar. This relies on dc being clipped to the update
            // region, as a DC from BeginPaint is.
            if (x < update.right && x + w > update.left) c->Draw(memory, x, hot ? 0x8000 : 0);
            x += w + 1;
            continue;
        }
        if (x < update.right && x + a > update.left) {
            // One state is chosen, the first that applies: disabled, pressed, checked, then hot. A
            // checked button under the pointer is therefore drawn as checked.
            const int state = (item & kToolDisabled) ? kToolDisabled
                              : pressedIndex == int(i)     ? 1
                              : (item & kToolCheckedItem)  ? kToolCheckedItem
                              : hot                        ? 0x8000
                                                           : 0;
            int cell = -1;
            DisPicture* picture = ToolPicture(manager, id, &cell);
            DrawToolButton(memory, RECT{x, 2, x + a, h - 1}, picture, cell, state, 0);
        }
        x += a + 1;
    }
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    // The bitmap has to be out of the memory DC before it can be deleted.
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// State 0 is no drag, 1 a press that may become one, 2 a drag with its frame on screen. What the
// old state set up is taken down before the new one starts, so a call with any state from any
// other leaves one hook at most and no stray timer or frame. Asking for the current state does
// nothing.
void ToolBarWnd::SetDragState(int state) {
    if (state == dragState) return;
    if (dragState == 1) {
        RemoveMessageHook(this);
        KillTimer(handle, kDragTimer);
    } else if (dragState == 2) {
        RemoveMessageHook(this);
        DragFeedback(0);
        observer.reset();
    }
    dragState = state;
    if (state == 1) {
        AddMessageHook(this);
        // Holding the button still also starts the drag, after three double-click times: 1500 ms
        // when that time is 500.
        SetTimer(handle, kDragTimer, 3 * GetDoubleClickTime(), nullptr);
    } else if (state == 2) {
        AddMessageHook(this);
        DragFeedback(1);
        observer = std::make_unique<DragObserver>();
    }
}

// With draw 0 it removes the frame, otherwise it draws one for the present pointer position. A
// visible frame must be removed first, since drawing overwrites gDragFrame and the old one could
// no longer be erased.
void ToolBarWnd::DragFeedback(int draw) {
    if (!draw) {
        if (gDragFrameShown) XorFrame(gDragFrame);
        gDragFrameShown = false;
        return;
    }
    POINT p;
    GetCursorPos(&p);
    gDragLast = POINT{p.x - gDragPress.x, p.y - gDragPress.y};
    // The toolbars' owner decides where the bar would land, and the frame shows that rectangle.
    toolbar->owner->DropRect(gDragLast.x, gDragLast.y, &gDragFrame, toolbar);
    XorFrame(gDragFrame);
    gDragFrameShown = true;
}

// Gives up a drag or a press without posting a command or dropping the toolbar. The button is
// invalidated while pressedIndex still names it, and the capture goes last, when no press is left
// to react to its loss.
void ToolBarWnd::OnCancelMode() {
    SetDragState(0);
    if (pressedControl) pressedControl->ResetPressed();
    if (pressedIndex >= 0) InvalidateButton(pressedIndex);
    pressedIndex = -1;
    pressedControl = nullptr;
    if (GetCapture() == handle) ReleaseCapture();
}

void ToolBarWnd::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    // While toolbars are being customised the buttons are dead, and a left press only beeps.
    if (IsCustomizingToolbars()) {
        if (msg == WM_LBUTTONDOWN) MessageBeep(MB_OK);
        return;
    }
    ToolBars* manager = TheToolBars();
    // A quick second click presses again.
    if (msg == WM_LBUTTONDBLCLK) msg = WM_LBUTTONDOWN;
    switch (msg) {
    case WM_LBUTTONDOWN: {
        if (manager) manager->CloseTip(true);
        const int index = HitTest(x, y, 0);
        // Disabled buttons, separators and the gripper all count as a place to drag by. With a
        // modal dialog open no drag starts.
        if (index < 0) {
            if (!ModalDialog()) {
                gDragPress = POINT{x, y};
                SetCapture(handle);
                SetDragState(1);
            }
            return;
        }
        const uint16_t item = toolbar->items[size_t(index)];
        if (ToolBarCtl* c = ToolBarCtl::Find(item & kToolCommandBits)) {
            // Controls get x measured from their own left edge. One that returns 0 has not taken
            // the press, so nothing is captured or remembered.
            if (!c->OnMouse(WM_LBUTTONDOWN, x - ButtonLeft(index, 0), y)) return;
            pressedControl = c;
        }
        pressedIndex = index;
        SetCapture(handle);
        InvalidateButton(index);
        return;
    }
    case WM_MOUSEMOVE: {
        if (dragState == 1) {
            // The drag begins beyond twice the double-click distance: with a metric of 4, at 9
            // pixels from the press.
            if (std::abs(x - gDragPress.x) > 2 * GetSystemMetrics(SM_CXDOUBLECLK) ||
                std::abs(y - gDragPress.y) > 2 * GetSystemMetrics(SM_CYDOUBLECLK))
                SetDragState(2);
            return;
        }
        if (dragState == 2) {
            // Off at the old place, then on at the new one.
            DragFeedback(0);
            DragFeedback(1);
            return;
        }
        if (!(keys & MK_LBUTTON) || pressedIndex < 0) return;
        // Sliding off the pressed button, or a control refusing the move, drops the press for
        // good: moving back does not press it again, and the release then posts nothing.
        bool left = HitTest(x, y, 0) != pressedIndex;
        if (!left && pressedControl &&
            !pressedControl->OnMouse(WM_MOUSEMOVE, x - ButtonLeft(pressedIndex, 0), y))
            left = true;
        if (!left) return;
        if (pressedControl) pressedControl->ResetPressed();
        InvalidateButton(pressedIndex);
        pressedIndex = -1;
        pressedControl = nullptr;
        ReleaseCapture();
        return;
    }
    case WM_LBUTTONUP: {
        if (dragState == 2) {
            // The drop position is read and the frame taken off the screen before EndDrag gets to
            // work.
            const POINT last = gDragLast;
            SetDragState(0);
            toolbar->EndDrag(last.x, last.y);
        }
        SetDragState(0);
        if (GetCapture() == handle) ReleaseCapture();
        if (pressedIndex < 0) return;
        int command = 0;
        const int index = pressedIndex;
        if (pressedControl) {
            // A control reports through the command id + 2, and only when it accepts the release;
            // a plain button posts its own command.
            if (pressedControl->OnMouse(WM_LBUTTONUP, x - ButtonLeft(index, 0), y)) command = pressedControl->id + 2;
        } else {
            command = toolbar->items[size_t(index)] & kToolCommandBits;
        }
        InvalidateButton(index);
        pressedIndex = -1;
        pressedControl = nullptr;
        // The button is shown released before its command runs.
        UpdateWindow(handle);
        if (command) {
            // The state is asked again here because it may have changed since the items were last
            // updated; a command that is no longer enabled is dropped. It is posted, so this
            // handler is finished before it runs.
            const int state = FocusChainState(command);
            if (state >= 0 && (state & 1) && parentWindow && parentWindow->handle)
                PostMessageA(parentWindow->handle, WM_COMMAND, WPARAM(command), 0);
        }
        return;
    }
    case WM_RBUTTONUP:
        if (dragState) return;
        // No menu while another button is held, nor in the middle of a drag.
        if (!(keys & (MK_LBUTTON | MK_MBUTTON))) ShowContextMenu(x, y);
        return;
    default: ChildWindow::OnMouse(msg, keys, x, y);
    }
}

MenuCfg* ToolBarWnd::GetContextMenu(int, int) { return toolbar->owner->GetToolbarsMenu(); }

int ToolBarWnd::HelpTopic(POINT* point) {
    POINT p = *point;
    ScreenToClient(handle, &p);
    // Disabled buttons are included, so they can be asked about as well. A command without a topic
    // of its own gives its id as the topic, and a point off the items gives the main window's
    // topic.
    const int index = HitTest(p.x, p.y, 1);
    if (index < 0) return MainWindow::kHelpTopic;
    const int id = toolbar->items[size_t(index)] & kToolCommandBits;
    const int topic = Shell().HelpTopicOfCommand(WPARAM(id));
    return topic ? topic : id;
}

LRESULT ToolBarWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // In help mode these messages are looked at first, so a click asks for help rather than
    // pressing a button. A click the main window does not take goes on to the normal handling.
    if (HelpMode()) {
        switch (msg) {
        case WM_NCLBUTTONDOWN:
        case WM_LBUTTONDOWN: {
            POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
            // Non-client messages carry screen coordinates already; client ones are converted to
            // match.
            if (msg == WM_LBUTTONDOWN) ClientToScreen(handle, &p);
            if (MainWindow* main = TheMainWindow(); main && main->HelpModeClick(p)) return 0;
            break;
        }
        case WM_NCRBUTTONDOWN:
        case WM_RBUTTONDOWN:
            SetHelpMode(false);
            if (ToolBars* m = TheToolBars()) m->ResetOnIdle(255);
            return 0;
        case WM_SETCURSOR:
            // The main window answers for the cursor, so the toolbar shows the same one while help
            // mode lasts.
            if (MainWindow* main = TheMainWindow(); main && main->handle)
                return SendMessageA(main->handle, msg, wParam, lParam);
            break;
        default: break;
        }
    }
    switch (msg) {
    // Paint fills the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return DefWindowProcA(handle, msg, wParam, lParam);
    case kToolCloseList:
        if (ToolBars* m = TheToolBars()) m->ActivateControl(int(wParam), nullptr);
        return 0;
    // Takes a screen point and returns the command there, disabled ones included, or 0 where there
    // is none.
    case kToolCommandAt: {
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        ScreenToClient(handle, &p);
        const int index = HitTest(p.x, p.y, 1);
        return index < 0 ? 0 : LRESULT(toolbar->items[size_t(index)] & kToolCommandBits);
    }
    case WM_TIMER:
        if (wParam == kDragTimer) {
            // A Windows timer repeats, so it is stopped at its first tick. The drag starts only if
            // the press is still waiting and the button still down.
            KillTimer(handle, kDragTimer);
            if (dragState == 1 && (GetKeyState(VK_LBUTTON) & 0x8080)) SetDragState(2);
            return 0;
        }
        break;
    default: break;
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

// ---- The floating toolbar ----

void ToolBarPopup::Create(const RECT& rect, HWND parent) {
    // Replaces the child style set by the ToolBarWnd constructor. The rectangle is used whole
    // here, height included.
    style = WS_POPUP;
    CreateHandle(WS_EX_TOOLWINDOW, rect, parent, nullptr);
    // The frame is ours only once the handle is bound: measured again.
    SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

LRESULT ToolBarPopup::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    const int hs = ToolCaptionHeight();
    switch (msg) {
    case WM_MOUSEACTIVATE:
        // MA_NOACTIVATE keeps a click from activating the floating bar. If the program is in the
        // background, the focus goes to the modal dialog, or else the main window, so that a click
        // still brings the program forward.
        if (!AppActive()) {
            if (Window* modal = ModalDialog(); modal && modal->handle) ::SetFocus(modal->handle);
            else if (MainWindow* main = TheMainWindow(); main && main->handle) ::SetFocus(main->handle);
        }
        return MA_NOACTIVATE;
    case WM_NCCALCSIZE: {
        // With wParam set, lParam points to NCCALCSIZE_PARAMS, whose first rectangle is the new
        // window; otherwise to a plain RECT.
        auto* rect = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        // Copied because DefWindowProc changes the rectangle in place. The client area leaves 2
        // pixels on each side and the caption at the top: with hs = 14, a window of 100, 100, 300,
        // 150 gets the client 102, 116, 298, 148.
        const RECT window = *rect;
        const LRESULT r = DefWindowProcA(handle, msg, wParam, lParam);
        *rect = RECT{window.left + 2, window.top + hs + 2, window.right - 2, window.bottom - 2};
        return r;
    }
    case WM_NCHITTEST: {
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        RECT client;
        GetClientRect(handle, &client);
        MapWindowPoints(handle, nullptr, reinterpret_cast<POINT*>(&client), 2);
        // Whatever is not client area counts as caption, the edges too, so the window can be
        // dragged by its frame but not resized.
        return PtInRect(&client, p) ? HTCLIENT : HTCAPTION;
    }
    case WM_NCPAINT: {
        // The window DC has its origin at the window's corner, so the frame is drawn from 0, 0.
        // Returning 0 without the default handling keeps Windows from drawing its own frame over
        // it.
        HDC dc = GetWindowDC(handle);
        RECT w;
        GetWindowRect(handle, &w);
        const int width = w.right - w.left, height = w.bottom - w.top;
        // A raised two-pixel frame.
        FillSysRect(dc, 0, 0, width, 1, COLOR_BTNFACE);
        FillSysRect(dc, 0, 0, 1, height, COLOR_BTNFACE);
        FillSysRect(dc, 0, height - 1, width, height, COLOR_WINDOWTEXT);
        FillSysRect(dc, width - 1, 0, width, height, COLOR_WINDOWTEXT);
        FillSysRect(dc, 1, 1, width - 1, 2, COLOR_BTNHIGHLIGHT);
        FillSysRect(dc, 1, 1, 2, height - 1, COLOR_BTNHIGHLIGHT);
        FillSysRect(dc, 1, height - 2, width - 1, height - 1, COLOR_BTNSHADOW);
        FillSysRect(dc, width - 2, 1, width - 1, height - 1, COLOR_BTNSHADOW);
        // The caption, ringed by the face colour.
        FillSysRect(dc, 2, 2, width - 2, hs + 2, COLOR_BTNFACE);
        const bool active = AppActive();
        RECT caption{3, 3, width - 3, 3 + hs - 1};
        FillRect(dc, &caption, SysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION).handle);
        MDIframe* main = Shell().MainWindow();
        // Without a main window the DC's own font is used, and there is nothing to put back later.
        HGDIOBJ old = main ? SelectObject(dc, main->SmallCaptionFont()) : nullptr;
        const int mode = SetBkMode(dc, TRANSPARENT);
        const COLORREF colour = SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        DrawTextA(dc, toolbar->name.c_str(), -1, &caption, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        SetTextColor(dc, colour);
        SetBkMode(dc, mode);
        if (old) SelectObject(dc, old);
        ReleaseDC(handle, dc);
        return 0;
    }
    case WM_NCLBUTTONDOWN: {
        if (HelpMode()) break;
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        ScreenToClient(handle, &p);
        // The press is kept in client coordinates as for a docked bar, so y is negative in the
        // caption: with hs = 14, a press 8 pixels below the window's top gives -8. Returning 0
        // keeps Windows from starting its own move of the window.
        gDragPress = p;
        SetCapture(handle);
        SetDragState(1);
        return 0;
    }
    default: break;
    }
    return ToolBarWnd::HandleMessage(msg, wParam, lParam);
}

int ToolBarPopup::PreTranslate(MSG* msg, int*, int) {
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return 1;
    default: return 0;
    }
}

// A picture of the command's own comes first and is always cell 0; otherwise the cell is looked up
// in the shared strip. The picture stays with the manager, so callers must not delete it.
DisPicture* ToolPicture(ToolBars* manager, int id, int* cell) {
    *cell = -1;
    if (!manager) return nullptr;
    if (ToolBarPict* own = manager->FindPicture(id); own && own->picture) {
        *cell = 0;
        return own->picture.get();
    }
    *cell = manager->PictureIndex(id);
    try {
        return manager->Strip();
    } catch (const Error&) {
        // A strip that cannot be loaded gives null instead of an Error thrown through Paint. cell
        // may be set even then, so the picture is what to test.
        return nullptr;
    }
}
