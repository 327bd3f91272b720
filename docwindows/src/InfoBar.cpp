// The information bar above a document window's panes, its tip and popup.
#include "docwindows/InfoBar.h"

#include "docwindows/DocWindow.h"

#include <algorithm>
#include <vector>

#include "core/Resources.h"
#include "core/VirtualText.h"
#include "gui/Controls.h"
#include "gui/Gdi.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "gui/SysFont.h"
#include "gui/ToolbarCombo.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/ToolBars.h"
#include "shell/ToolsStyle.h"

namespace infobar {

// Shows a text beside a command button and opens floating windows when the pointer rests on
// either. AtWnd copies its text when constructed; Paint lays out both parts and records in
// overflow whether the text fits. OnIdle polls the pointer and, after a delay, creates the tip
// over the button or, if the text overflows, the popup over the text. It destroys them again when
// the pointer or the focus leaves. Releasing the mouse on the button posts the command to the main
// frame.
constexpr int kFontStyle = 2;

// Falls back to a stock font, so callers can select the result without testing it; it is not
// theirs to delete.
HFONT BarFont() {
    SysFont* font = DisplayStyles().Style(kFontStyle);
    return font && font->handle ? font->handle : HFONT(GetStockObject(DEFAULT_GUI_FONT));
}

// The height text needs word-wrapped in width.
int WrappedHeight(HDC dc, const std::string& text, int width) {
    // A width of zero or less is measured as 1. DT_CALCRECT draws nothing and moves r.bottom to
    // the height needed.
    RECT r{0, 0, std::max(width, 1), 1000};
    DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK);
    return r.bottom - r.top;
}

void FillInfo(HDC dc, const RECT& r) { FillRect(dc, &r, SysColorBrush(COLOR_INFOBK).handle); }

// LineTo leaves out its end point, so x1 is one past the last pixel: passing the client's right
// edge fills the row.
void Line(HDC dc, HPEN pen, int x0, int y0, int x1, int y1) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
}

// Two lines: from the bottom-left up and across with the first pen, down
// and back with the second.
void FrameLines(HDC dc, RECT f, HPEN first, HPEN second) {
    // For a rectangle 0, 0, 10, 6 the first pen goes (0,5), (0,0), (9,0) and the second on to
    // (9,5) and back to (0,5). As LineTo omits the end point, the corner (9,0) takes the second
    // pen and (0,5) keeps the first.
    HGDIOBJ old = SelectObject(dc, first);
    MoveToEx(dc, f.left, f.bottom - 1, nullptr);
    LineTo(dc, f.left, f.top);
    LineTo(dc, f.right - 1, f.top);
    SelectObject(dc, second);
    LineTo(dc, f.right - 1, f.bottom - 1);
    LineTo(dc, f.left, f.bottom - 1);
    SelectObject(dc, old);
}

}  // namespace infobar
using namespace infobar;

// ---- AtTipWnd ----

RECT AtTipWnd::Place(POINT p, int cx, int cy, int sw, int sh) {
    // The window (from x - 1, cx + 11 wide) keeps 2 pixels from the right.
    int x = p.x + 10;
    // With sw 1024, cx 100 and the pointer at 1000, x becomes 912: the window starts at 911, is
    // 111 wide and ends at 1022.
    if (x - 1 + cx + 11 > sw - 2) x = sw - 2 - (cx + 11) + 1;
    int y = p.y + 20;
    // Near the bottom the tip goes above the pointer rather than off the screen.
    if (y + cy + 6 > sh) y = p.y - (cy + 6) - 2;
    // The last two members are width and height, not right and bottom; AtPopupWnd passes Make a
    // rectangle of the same form.
    return RECT{x - 1, y, cx + 11, cy + 6};
}

// The unused int selects a constructor that creates no window, so AtPopupWnd can work out its own
// rectangle before calling Make.
AtTipWnd::AtTipWnd(AtWnd* bar_, int) : ChildWindow(nullptr, 0, 0), bar(bar_) { style = WS_POPUP | WS_BORDER; }

AtTipWnd::AtTipWnd(AtWnd* bar_) : AtTipWnd(bar_, 0) {
    // Ampersands are dropped before measuring, so the width matches what is drawn and DrawTextA
    // finds no prefix to underline.
    for (const char* s = LoadResString(AtWnd::kTipText); *s; ++s)
        if (*s != '&') tipText += *s;
    SIZE extent{0, 0};
    {
        WindowDC dc(nullptr, nullptr);
        HGDIOBJ old = SelectObject(dc.dc, BarFont());
        GetTextExtentPoint32A(dc.dc, tipText.c_str(), int(tipText.size()), &extent);
        SelectObject(dc.dc, old);
    }
    POINT p{0, 0};
    GetCursorPos(&p);
    Make(Place(p, extent.cx, extent.cy, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
}

void AtTipWnd::Make(const RECT& rect) {
    text = tipText.c_str();
    CreateHandle(0, rect, bar->handle, nullptr);
    // The hook lets PreTranslate see keys meant for other windows, as the tip itself is never
    // given the focus when shown.
    AddMessageHook(this);
}

AtTipWnd::~AtTipWnd() {
    RemoveMessageHook(this);
    DestroyWindow();
}

LRESULT AtTipWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A click on the tip is swallowed without activating it, so the focus stays where OnIdle needs
    // it.
    if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATEANDEAT;
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

void AtTipWnd::Paint(HDC dc, const RECT&) {
    RECT r;
    GetClientRect(handle, &r);
    FillInfo(dc, r);
    HGDIOBJ old = SelectObject(dc, BarFont());
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    DrawTextA(dc, tipText.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SetTextColor(dc, colour);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
}

int AtTipWnd::PreTranslate(MSG* msg, int* handled, int fromHook) {
    // A key hides the window but leaves the object alive. OnIdle creates a tip only when there is
    // none, so it does not come back until the pointer has left and returned.
    if (fromHook && handle && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) {
        RemoveMessageHook(this);
        ShowWindow(handle, SW_HIDE);
    }
    return ChildWindow::PreTranslate(msg, handled, fromHook);
}

// ---- AtPopupWnd ----

AtPopupWnd::AtPopupWnd(AtWnd* bar_) : AtTipWnd(bar_, 0) {
    RECT b;
    GetWindowRect(bar->handle, &b);
    // Screen coordinates that lay the popup over the bar's text. With a 16 pixel picture, left is
    // 36 from the bar's edge and the window starts at 34, where Paint's text rectangle begins (5 +
    // 16 + 4 + 7 + 2).
    const int left = b.left + AtWnd::PictureWidth() + 20, top = b.top + 5, right = b.right - 11;
    int height = 0;
    {
        WindowDC dc(nullptr, nullptr);
        HGDIOBJ old = SelectObject(dc.dc, BarFont());
        height = std::min(WrappedHeight(dc.dc, bar->text, right - left), 1000);
        SelectObject(dc.dc, old);
    }
    // Two pixels of margin are added on each side of the measured text; Paint insets by the same
    // amount at the left and top.
    Make(RECT{left - 2, top - 2, right - left + 4, height + 4});
}

void AtPopupWnd::Paint(HDC dc, const RECT&) {
    RECT r;
    GetClientRect(handle, &r);
    FillInfo(dc, r);
    r.left += 2, r.top += 2, r.right -= 2;
    HGDIOBJ old = SelectObject(dc, BarFont());
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    DrawTextA(dc, bar->text.c_str(), -1, &r, DT_WORDBREAK);
    SetTextColor(dc, colour);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
}

// ---- AtWnd ----

AtWnd::AtWnd(Window* owner_, VirtualText& source) : ChildWindow(owner_, 0, 0) {
    const uint32_t n = source.Size();
    std::vector<char> bytes(n);
    source.Seek(0);
    if (n) source.Read(bytes.data(), n, MustFill::No);
    // The text ends at the first zero byte: a, b, 0, c gives length 2. Without a zero all n bytes
    // are taken, and an empty source gives an empty text.
    text.assign(bytes.data(), std::find(bytes.begin(), bytes.end(), '\0') - bytes.begin());
}

AtWnd::~AtWnd() {
    // The floating windows go first: they were created with this window's handle, and the popup
    // draws from this object's text.
    tip.reset();
    popup.reset();
    DestroyWindow();
}

int AtWnd::PictureWidth() {
    int w = 16, h = 16;
    ToolBarCellSize(&w, &h);
    return w;
}

RECT AtWnd::IconRect() {
    RECT c{0, 0, 0, 0};
    if (handle) GetClientRect(handle, &c);
    return RECT{c.left + 5, c.top + 2, c.left + 5 + PictureWidth() + 4, c.bottom - 3};
}

bool AtWnd::OnIcon(int x, int y) {
    RECT c{0, 0, 0, 0};
    if (handle) GetClientRect(handle, &c);
    // Without a window the rectangle is zero, and y cannot be at least 2 and at most -2, so the
    // answer is false.
    return x >= c.left + 5 && x <= c.left + PictureWidth() + 9 && y >= c.top + 2 && y <= c.bottom - 2;
}

bool AtWnd::OnText(int x, int y) {
    RECT c{0, 0, 0, 0};
    if (handle) GetClientRect(handle, &c);
    // With a 16 pixel picture the icon ends at x = 25 and the text begins after 28, so no point
    // hits both.
    return x > c.left + PictureWidth() + 12 && x < c.right - 8 && y > c.top + 2 && y < c.bottom - 2;
}

RECT AtWnd::TextFrame() {
    RECT c{0, 0, 0, 0};
    if (handle) GetClientRect(handle, &c);
    const RECT icon = IconRect();
    // The frame stays at least 5 pixels wide however narrow the bar gets, since the right edge is
    // no less than icon.right + 12 and the left is icon.right + 7.
    return RECT{icon.right + 7, c.top + 2, std::max(c.right - 8, icon.right + 12), c.bottom - 5};
}

void AtWnd::GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) {
    // The minimum and maximum heights are then set to one value, which fixes the bar's height
    // while the base keeps its say over the widths.
    ChildWindow::GetMinMaxInfo(minW, minH, maxW, maxH);
    *minH = *maxH = ToolBarButtonHeight() + 2;
}

int AtWnd::OnIdle() {
    // Both windows are dropped unless this pass finds a reason to keep them, so losing the focus
    // or starting to customize the toolbars closes them too.
    bool dropTip = true, dropPopup = true;
    int nowHover = 0;
    bool focused = false;
    // The focus counts when it is in the owner or in a window nested below it, so the parents are
    // climbed until one matches.
    if (owner && owner->handle)
        for (HWND h = GetFocus(); h && !focused; h = GetParent(h)) focused = h == owner->handle;
    if (AppActive() && Shell().MainWindow() && !IsCustomizingToolbars() && handle && focused) {
        POINT p{0, 0};
        GetCursorPos(&p);
        ScreenToClient(handle, &p);
        const uint32_t now = GetTickCount();
        if (OnIcon(p.x, p.y)) {
            nowHover = 1;
            dropTip = false;
            if (!tip) {
                // Zero means no wait has begun: the first pass sets the deadline, a later one
                // creates the tip. The signed difference survives the tick counter's wrap: now
                // 0xFFFFFFF0 against a deadline of 0x10 gives -32, not yet due.
                if (!tipDue) tipDue = now + kTipDelay;
                else if (int32_t(now - tipDue) >= 0) {
                    tip = std::make_unique<AtTipWnd>(this);
                    // Shown without activation; taking the focus from the owner would make the
                    // next pass drop the tip.
                    ShowWindow(tip->handle, SW_SHOWNOACTIVATE);
                }
            }
        }
        // Uses the overflow found by the last Paint: a text that fits needs no popup.
        if (OnText(p.x, p.y) && overflow) {
            dropPopup = false;
            if (!popup) {
                if (!popupDue) popupDue = now + kPopupDelay;
                else if (int32_t(now - popupDue) >= 0) {
                    popup = std::make_unique<AtPopupWnd>(this);
                    ShowWindow(popup->handle, SW_SHOWNOACTIVATE);
                }
            }
        }
    }
    if (nowHover != hover) {
        hover = nowHover;
        if (handle) Invalidate(nullptr, 0);
    }
    if (dropTip) {
        // Leaving the icon clears the deadline, so the full delay runs again next time.
        tipDue = 0;
        tip.reset();
    }
    if (dropPopup) {
        popupDue = 0;
        popup.reset();
    }
    return 0;
}

void AtWnd::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    const RECT icon = IconRect();
    switch (msg) {
    case WM_LBUTTONDOWN:
        if (OnIcon(x, y)) {
            pressed = 1;
            // With the capture, moves outside the window still arrive, so leaving the icon is
            // noticed.
            SetCapture(handle);
            InvalidateRect(handle, &icon, FALSE);
        }
        break;
    case WM_MOUSEMOVE:
        // Leaving the icon cancels the press for good; coming back with the button still down does
        // not restore it.
        if (pressed && !OnIcon(x, y)) {
            ReleaseCapture();
            pressed = 0;
            InvalidateRect(handle, &icon, FALSE);
        }
        break;
    case WM_LBUTTONUP:
        if (pressed) {
            ReleaseCapture();
            pressed = 0;
            InvalidateRect(handle, &icon, FALSE);
            // Posted rather than sent, so the command runs after this mouse message is finished.
            if (MDIframe* frame = Shell().MainWindow(); frame && frame->handle)
                PostMessageA(frame->handle, WM_COMMAND, kCommand, 0);
        }
        break;
    case WM_RBUTTONUP: return;
    default: break;
    }
    ChildWindow::OnMouse(msg, keys, x, y);
}

void AtWnd::Paint(HDC dc, const RECT& update) {
    RECT c;
    GetClientRect(handle, &c);
    FillRect(dc, &c, SysColorBrush(COLOR_BTNFACE).handle);

    const RECT icon = IconRect();
    int cell = -1;
    ToolBars* manager = TheToolBars();
    DisPicture* picture = manager ? ToolPicture(manager, kCommand, &cell) : nullptr;
    // The pressed look takes precedence over the hover look.
    DrawToolButton(dc, icon, picture, cell, pressed ? 1 : hover ? 0x8000 : 0, 0);

    RECT f = TextFrame();
    FrameLines(dc, f, SysColorPen(COLOR_BTNSHADOW).handle, SysColorPen(COLOR_BTNHIGHLIGHT).handle);
    RECT inner{f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
    FrameLines(dc, inner, SysColorPen(COLOR_3DDKSHADOW).handle, SysColorPen(COLOR_3DLIGHT).handle);
    const RECT margin{f.left + 2, f.top + 2, f.right - 2, f.bottom - 2};
    FillInfo(dc, margin);

    // The text goes inside the two border lines, over the margin.
    const RECT r{f.left + 2, f.top + 2, f.right - 2, f.bottom - 2};
    {
        HGDIOBJ old = SelectObject(dc, BarFont());
        // Kept for OnIdle, and measured at each paint because it depends on the current width and
        // height.
        overflow = WrappedHeight(dc, text, r.right - r.left) > r.bottom - r.top ? 1 : 0;
        SelectObject(dc, old);
    }
    // Text that fits is centred vertically; overflowing text starts at the top, so its first lines
    // stay visible. A rectangle without area is skipped.
    if (r.right > r.left && r.bottom > r.top)
        DrawLabelText(dc, update, r, text.c_str(), kLabelWordWrap | (overflow ? 0 : kLabelMiddle),
                      SysColorBrush(COLOR_INFOBK).handle, kFontStyle, GetSysColor(COLOR_INFOTEXT), 0);

    Line(dc, SysColorPen(COLOR_BTNSHADOW).handle, c.left, c.bottom - 2, c.right, c.bottom - 2);
    Line(dc, SysColorPen(COLOR_3DDKSHADOW).handle, c.left, c.bottom - 1, c.right, c.bottom - 1);
}

// ---- The document window's bar ----

ChildObject* DocWindow::CreateInfoBar() {
    VirtualText* info = form ? form->GetTemplateText() : nullptr;
    // The bar copies the text while it is constructed and does not keep the source. The new object
    // is handed to the caller; ResetInfoBar deletes the one in header.
    return info ? new AtWnd(this, *info) : nullptr;
}

void DocWindow::ResetInfoBar() {
    delete header;
    header = nullptr;
    headerHeight = 0;
    // The complement is computed as an int, so the cast cuts it back to 16 bits; the other bits of
    // splitWord are kept.
    splitWord &= uint16_t(~kHeaderAbsent);
}
