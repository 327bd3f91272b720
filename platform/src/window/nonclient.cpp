// The caption: the small icon of the system menu, the title (cut with an
// ellipsis when long), the minimise, maximise and close buttons with their
// pressed look, and what clicks on the frame do by default.
#include "window/NonClient.h"

#include <algorithm>
#include <string>

#include "controls/Draw.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/menus.h"
#include "platform/resources.h"

namespace platform::win {

namespace {

using platform::ctl::DrawEdgeThin;
using platform::ctl::FillSolid;

// The caption button held down by the mouse; one at a time.
struct Pressed {
    // Kept as a handle, which PaintCaption compares with the window it is painting. Null means
    // that no button is held.
    HWND hwnd = nullptr;
    int hit = HTNOWHERE;
    bool down = false;  // drawn pushed: the mouse is over it
} pressed;

// Also the test for a missing part: LayoutCaption sets a part that doesn't fit to RECT{}, and the
// drawing and hit testing skip it.
bool None(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
bool In(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Either style is enough for LayoutCaption to place both boxes; the one whose style is missing is
// drawn greyed.
bool HasBoxes(const Window* w) { return w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX); }

// Minimise and maximise depend on the window's own style, close on its class. A window without a
// class can be closed.
bool ButtonEnabled(const Window* w, int hit) {
    switch (hit) {
    case HTMINBUTTON: return w->style & WS_MINIMIZEBOX;
    case HTMAXBUTTON: return w->style & WS_MAXIMIZEBOX;
    case HTCLOSE: return !(w->cls && (w->cls->style & CS_NOCLOSE));
    }
    return false;
}

// What a click on a caption button asks for.
WPARAM ButtonCommand(const Window* w, int hit) {
    // The state is read at the time of the call, so the same button restores a window that is
    // already minimised or maximised.
    switch (hit) {
    case HTMINBUTTON: return w->state == ShowState::Minimized ? SC_RESTORE : SC_MINIMIZE;
    case HTMAXBUTTON: return w->state == ShowState::Maximized ? SC_RESTORE : SC_MAXIMIZE;
    }
    return SC_CLOSE;
}

// The window's own icons come before its class's at each size, and small ones before big ones.
// PaintCaption draws whichever is found at the size of the icon part.
HICON SmallIcon(const Window* w) {
    if (w->iconSmall) return w->iconSmall;
    if (w->cls && w->cls->iconSmall) return w->cls->iconSmall;
    if (w->iconBig) return w->iconBig;
    if (w->cls && w->cls->icon) return w->cls->icon;
    return LoadIconA(nullptr, IDI_APPLICATION);
}

// Paints at once instead of marking the frame as due, so a button changes its look while
// TrackButton is still looping.
void RedrawFrame(Window* w) {
    if (Visible(w)) PaintFrameDefault(w);
}

int TextWidth(HDC dc, const std::string& text) {
    SIZE s{};
    if (!text.empty()) GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
    return s.cx;
}

// The longest start of text that fits in width followed by "...".
std::string Ellipsis(HDC dc, const std::string& text, int width) {
    if (TextWidth(dc, text) <= width) return text;
    // The test n-- > 0 lets the unsigned counter stop at zero without wrapping. "Title" is tried
    // as "Titl...", "Tit..." and so on down to "..." alone; if that is still too wide, the result
    // is empty.
    for (size_t n = text.size(); n-- > 0;) {
        std::string cut = text.substr(0, n) + "...";
        if (TextWidth(dc, cut) <= width) return cut;
    }
    return std::string();
}

enum class Glyph { Min, Max, Restore, Close };

// Glyphs are placed around the centre of r. A button {100,10,116,24} has its centre at (108,17),
// so the minimise bar is {104,19,110,21}.
void DrawGlyph(HDC dc, Glyph glyph, const RECT& r, int color) {
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    switch (glyph) {
    case Glyph::Min: FillSolid(dc, RECT{cx - 4, cy + 2, cx + 2, cy + 4}, color); break;
    case Glyph::Max:
        platform::ctl::FrameSolid(dc, RECT{cx - 5, cy - 5, cx + 4, cy + 4}, color);
        FillSolid(dc, RECT{cx - 5, cy - 4, cx + 4, cy - 3}, color);
        break;
    case Glyph::Restore:
        platform::ctl::FrameSolid(dc, RECT{cx - 2, cy - 5, cx + 4, cy + 1}, color);
        FillSolid(dc, RECT{cx - 2, cy - 4, cx + 4, cy - 3}, color);
        // The rear box is drawn first, then the area of the front one is cleared to the button
        // face. Without this the rear box's lines would show through the front one.
        FillSolid(dc, RECT{cx - 5, cy - 2, cx + 1, cy + 4}, COLOR_BTNFACE);
        platform::ctl::FrameSolid(dc, RECT{cx - 5, cy - 2, cx + 1, cy + 4}, color);
        FillSolid(dc, RECT{cx - 5, cy - 1, cx + 1, cy}, color);
        break;
    case Glyph::Close:
        // Two strokes two pixels thick.
        for (int k = -3; k <= 3; ++k) {
            // Each step of k draws a piece two wide and one high for both strokes, one going down
            // and one going up. They cross at k = 0, and together they cover 8 by 7 pixels.
            FillSolid(dc, RECT{cx + k - 1, cy + k - 1, cx + k + 1, cy + k}, color);
            FillSolid(dc, RECT{cx + k - 1, cy - k - 1, cx + k + 1, cy - k}, color);
        }
        break;
    }
}

void DrawButton(HDC dc, const RECT& r, Glyph glyph, bool down, bool enabled) {
    if (None(r)) return;
    FillSolid(dc, r, COLOR_BTNFACE);
    if (down) {
        // The darker colour is passed first for a pushed button and the lighter one first for a
        // raised button. The second ring lies one pixel inside the first.
        DrawEdgeThin(dc, r, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT);
        DrawEdgeThin(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_BTNSHADOW, COLOR_3DLIGHT);
    } else {
        DrawEdgeThin(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
        DrawEdgeThin(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    }
    // Moving all four edges by one shifts the glyph's centre by exactly one pixel, so the sign
    // sinks with the button.
    int o = down ? 1 : 0;
    RECT g{r.left + o, r.top + o, r.right + o, r.bottom + o};
    if (enabled) {
        DrawGlyph(dc, glyph, g, COLOR_BTNTEXT);
    } else {
        // Embossed, as greyed things are.
        DrawGlyph(dc, glyph, RECT{g.left + 1, g.top + 1, g.right + 1, g.bottom + 1}, COLOR_BTNHIGHLIGHT);
        // The shadow copy comes last so that it covers the highlight where they overlap, leaving a
        // light rim at the lower right.
        DrawGlyph(dc, glyph, g, COLOR_BTNSHADOW);
    }
}

// The caller owns the font. PaintCaption selects it out of the DC before deleting it.
HFONT CaptionFont() {
    LOGFONTA lf{};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    return CreateFontIndirectA(&lf);
}

// Holds a caption button down while the mouse is on it; the command goes
// out when the button is released over it.
void TrackButton(Window* w, int hit) {
    // The handle is kept because messages dispatched in the loop may destroy the window; after
    // that w would dangle, while Get(hwnd) returns null.
    HWND hwnd = w->handle;
    // A greyed button does nothing, yet NonClientDefault still reports the click as handled.
    if (!ButtonEnabled(w, hit)) return;
    // The layout is worked out anew each time, since the window may move or change size while the
    // loop runs. With the origin at (100,5), the screen point (210,15) is tested as (110,10).
    auto over = [&](POINT screen) {
        Window* now = Get(hwnd);
        if (!now) return false;
        POINT o = WindowOrigin(now);
        NonClient nc = LayoutNonClient(now, Width(now->rect), Height(now->rect));
        return CaptionHitTest(now, nc.caption, screen.x - o.x, screen.y - o.y) == hit &&
               In(nc.caption, screen.x - o.x, screen.y - o.y);
    };
    // This must be set before the redraw, because PaintCaption reads it to decide which button
    // looks pushed.
    pressed = Pressed{hwnd, hit, true};
    RedrawFrame(w);
    // Capture keeps mouse messages coming when the pointer leaves the window. Losing it to another
    // window ends the loop without a command.
    SetCapture(hwnd);
    bool chosen = false;
    POINT at{};
    MSG msg;
    while (Get(hwnd) && GetCapture() == hwnd) {
        // Zero means WM_QUIT. This loop has taken the message off the queue, so it is posted again
        // with the same exit code.
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
            break;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) {
            // msg.pt is in screen coordinates for both messages, whereas lParam is in client
            // coordinates for WM_LBUTTONUP and screen coordinates for WM_NCLBUTTONUP.
            at = msg.pt;
            chosen = over(msg.pt);
            break;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
            bool down = over(msg.pt);
            // Redraws only when the mouse crosses the button's edge, not on each move.
            if (down != pressed.down && Get(hwnd)) {
                pressed.down = down;
                RedrawFrame(Get(hwnd));
            }
            continue;
        }
        // Keys and other clicks wait while the mouse holds the button.
        if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
            (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK))
            continue;
        // Other messages, such as timers and paints, still go to their windows while the button is
        // held.
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (GetCapture() == hwnd) ReleaseCapture();
    // Cleared before the redraw so that the button comes up again, and before the command, whose
    // handler may repaint the caption or start another press.
    pressed = Pressed{};
    Window* now = Get(hwnd);
    if (!now) return;
    RedrawFrame(now);
    // Sent last because the command may destroy the window. The state is read now, so a change
    // made during the loop decides between restoring and maximising.
    if (chosen) SendMessageA(hwnd, WM_SYSCOMMAND, ButtonCommand(now, hit), MAKELPARAM(at.x, at.y));
}

// Opens the window's system menu under its icon; a choice comes back as
// WM_SYSCOMMAND.
void TrackSystemMenu(Window* w) {
    HWND hwnd = w->handle;
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    if (!sys) return;
    NonClient nc = LayoutNonClient(w, Width(w->rect), Height(w->rect));
    POINT o = WindowOrigin(w);
    // The menu hangs from the caption's lower left corner, or from the inner corner of the frame
    // when there is no caption. With the origin at (100,50) and a caption {4,4,204,23} it opens at
    // (104,73).
    int x = o.x + (None(nc.caption) ? nc.frame : nc.caption.left);
    int y = o.y + (None(nc.caption) ? nc.frame : nc.caption.bottom);
    TrackPopupMenu(sys, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, x, y, 0, hwnd, nullptr);
}

}  // namespace

// For a caption {4,4,204,23} with all parts, close is {186,6,202,20}, max {168,6,184,20}, min
// {152,6,168,20}, the icon {5,5,21,21} and the text {24,4,150,23}.
CaptionParts LayoutCaption(const Window* w, const RECT& c) {
    CaptionParts p;
    if (None(c)) return p;
    int height = Height(c);
    int bw = GetSystemMetrics(SM_CXSIZE) - 2, bh = std::min(GetSystemMetrics(SM_CYSIZE) - 4, height - 2);
    int top = c.top + (height - bh) / 2;
    int textLeft = c.left + 2, textRight = c.right - 2;
    // Without WS_SYSMENU there are no buttons and no icon, and the title gets the whole caption
    // but for two pixels at each end.
    if (w->style & WS_SYSMENU) {
        p.close = RECT{c.right - 2 - bw, top, c.right - 2, top + bh};
        textRight = p.close.left - 2;
        // The two boxes touch each other, while a gap of two pixels sets them apart from close.
        if (HasBoxes(w)) {
            p.max = RECT{p.close.left - 2 - bw, top, p.close.left - 2, top + bh};
            p.min = RECT{p.max.left - bw, top, p.max.left, top + bh};
            textRight = p.min.left - 2;
        }
        // Dialog frames have no icon; their system menu opens from the keyboard.
        if (!(w->exStyle & WS_EX_DLGMODALFRAME)) {
            int s = std::min(GetSystemMetrics(SM_CXSMICON), height);
            int iy = c.top + (height - s) / 2;
            p.icon = RECT{c.left + 1, iy, c.left + 1 + s, iy + s};
            textLeft = p.icon.right + 3;
        }
    }
    // Buttons win over the title when the caption is short.
    for (RECT* r : {&p.icon, &p.min, &p.max, &p.close})
        if (!None(*r) && (r->left < c.left || r->right > c.right)) *r = RECT{};
    // The right edge is kept from falling left of the left edge. A title without room gets zero
    // width, and PaintCaption then skips it.
    p.text = RECT{textLeft, c.top, std::max(textLeft, textRight), c.bottom};
    return p;
}

// The point and the caption are both relative to the window's corner. For a caption {4,4,204,23},
// (190,4) hits close although the drawn button starts at y = 6.
int CaptionHitTest(const Window* w, const RECT& caption, int x, int y) {
    CaptionParts p = LayoutCaption(w, caption);
    if (!In(caption, x, y)) return HTNOWHERE;
    // Buttons and the icon take the caption's whole height.
    auto column = [&](const RECT& r) { return !None(r) && x >= r.left && x < r.right; };
    if (column(p.close)) return HTCLOSE;
    if (column(p.max)) return HTMAXBUTTON;
    if (column(p.min)) return HTMINBUTTON;
    // There is no left bound, so the strip before the icon counts as icon too, as does one pixel
    // after it.
    if (!None(p.icon) && x < p.icon.right + 1) return HTSYSMENU;
    return HTCAPTION;
}

// Coordinates are relative to the window, so dc must be a whole-window DC such as
// PaintFrameDefault makes. The background goes first, since it covers the entire caption.
void PaintCaption(Window* w, HDC dc, const RECT& caption, bool active) {
    if (None(caption)) return;
    CaptionParts p = LayoutCaption(w, caption);
    FillSolid(dc, caption, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    if (!None(p.icon))
        if (HICON icon = SmallIcon(w)) DrawIconEx(dc, p.icon.left, p.icon.top, icon, Width(p.icon), Height(p.icon), 0,
                                                  nullptr, DI_NORMAL);
    if (!w->text.empty() && !None(p.text)) {
        HFONT font = CaptionFont();
        HGDIOBJ old = SelectObject(dc, font);
        // Has to follow SelectObject, because Ellipsis measures with the font that is current in
        // the DC.
        std::string shown = Ellipsis(dc, w->text, Width(p.text));
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        // Centres the line: a height of 19 and a font height of 16 give one pixel above the text.
        int y = p.text.top + (Height(p.text) - tm.tmHeight) / 2;
        ExtTextOutA(dc, p.text.left, y, ETO_CLIPPED, &p.text, shown.c_str(), static_cast<UINT>(shown.size()),
                    nullptr);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    // Both window and button must match, so other captions repainted during a press keep their
    // buttons up.
    auto down = [&](int hit) { return pressed.hwnd == w->handle && pressed.hit == hit && pressed.down; };
    bool minimized = w->state == ShowState::Minimized, maximized = w->state == ShowState::Maximized;
    // Here and for max, the glyph is chosen by the same states as in ButtonCommand, so the picture
    // agrees with what a click does.
    DrawButton(dc, p.min, minimized ? Glyph::Restore : Glyph::Min, down(HTMINBUTTON), ButtonEnabled(w, HTMINBUTTON));
    DrawButton(dc, p.max, maximized ? Glyph::Restore : Glyph::Max, down(HTMAXBUTTON), ButtonEnabled(w, HTMAXBUTTON));
    DrawButton(dc, p.close, Glyph::Close, down(HTCLOSE), ButtonEnabled(w, HTCLOSE));
}

// True means the message is dealt with and *result holds the answer, 0; false leaves it to the
// caller. Handlers of the messages sent here may destroy the window, so each case returns without
// touching w again.
bool NonClientDefault(Window* w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HWND hwnd = w->handle;
    *result = 0;
    switch (msg) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        int hit = static_cast<int>(wParam);
        // Only the caption and the icon treat a double click specially. On a button it falls
        // through to the switch and acts as another press.
        if (msg == WM_NCLBUTTONDBLCLK && hit == HTCAPTION) {
            // A double click maximises or restores.
            if (w->state == ShowState::Minimized)
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, lParam);
            else if (w->style & WS_MAXIMIZEBOX)
                SendMessageA(hwnd, WM_SYSCOMMAND, w->state == ShowState::Maximized ? SC_RESTORE : SC_MAXIMIZE,
                             lParam);
            return true;
        }
        if (msg == WM_NCLBUTTONDBLCLK && hit == HTSYSMENU) {
            if (w->style & WS_SYSMENU) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
            return true;
        }
        switch (hit) {
        // The low four bits of the command carry the hit code: SC_MOVE is 0xF010 and HTCAPTION is
        // 2, giving 0xF012.
        case HTCAPTION: SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE + WPARAM{HTCAPTION}, lParam); return true;
        case HTSYSMENU:
            if (w->style & WS_SYSMENU) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + WPARAM{HTSYSMENU}, lParam);
            return true;
        case HTMINBUTTON:
        case HTMAXBUTTON:
        case HTCLOSE: TrackButton(w, hit); return true;
        case HTLEFT:
        case HTRIGHT:
        case HTTOP:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOM:
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
            // HTLEFT to HTBOTTOMRIGHT and WMSZ_LEFT to WMSZ_BOTTOMRIGHT run in the same order, so
            // a shift converts them: HTBOTTOM, 15, becomes 15 - 10 + 1 = 6, WMSZ_BOTTOM. Without a
            // sizing frame the click is swallowed.
            if (w->style & WS_THICKFRAME)
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT) + WMSZ_LEFT, lParam);
            return true;
        }
        return false;
    }
    case WM_SYSCOMMAND:
        // The low four bits hold the hit code or sizing edge, so they are masked off before the
        // commands are compared.
        switch (wParam & 0xFFF0) {
        case SC_MOVE:
        case SC_SIZE: SizeMoveLoop(hwnd, wParam, lParam); return true;
        case SC_MOUSEMENU:
            if ((wParam & 0x000F) != HTSYSMENU) return false;
            TrackSystemMenu(w);
            return true;
        case SC_KEYMENU:
            // Alt+Space (top-level windows) and Alt+- (MDI children) open the system menu.
            if ((lParam != ' ' && lParam != '-') || !(w->style & WS_SYSMENU)) return false;
            TrackSystemMenu(w);
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace platform::win
