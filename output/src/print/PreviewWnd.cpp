// The page view of the preview: the paper fitted into the window or at its
// real size with scroll bars, the rendered page area on it, and the keys,
// bars, wheel and clicks that move or zoom it.
#include <algorithm>

#include "gui/Draw.h"
#include "gui/MessageLoop.h"
#include "output/print/PrintJob.h"
#include "print/PrintPreview.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "platform/sysmetrics.h"

namespace {

// The view has two states, told apart by zoomed: the sheet fitted into the window, or at real
// size. paper holds the sheet in window pixels and text the printed area relative to it. FitPage
// and ZoomAt compute both and drop the rendered bitmap, whose size no longer matches. At real size
// LayoutZoomed settles the bars and the overflow, ClampScroll keeps paper within that overflow,
// and keys, wheel and bars end in ScrollHorz or ScrollVert. Paint composes the picture from these
// fields.
constexpr int kScale = 1000;

// Falls back to 96 when the device reports nothing usable, so callers may divide by the result.
int ScreenPixels(int index) {
    HDC screen = GetDC(nullptr);
    const int n = GetDeviceCaps(screen, index);
    ReleaseDC(nullptr, screen);
    return n > 0 ? n : 96;
}

}  // namespace

PreviewDlg::PreviewWnd::PreviewWnd(PreviewDlg* dialog_, PrintJob& job_)
    : ChildWindow(dialog_, 0, kViewId), dialog(dialog_), job(job_) {}

// The result is relative to the sheet's corner, so scrolling need not recompute it; Paint adds
// paper.left and paper.top. With the sheet from -250 to 8250 and drawn 850 pixels wide, a text
// edge at 750 lands at 1000 * 850 / 8500 = 100.
void PreviewDlg::PreviewWnd::MapTextRect() {
    const RECT& p = job.paperRect;
    const int pw = std::max(1, int(p.right - p.left)), ph = std::max(1, int(p.bottom - p.top));
    const int w = paper.right - paper.left, h = paper.bottom - paper.top;
    text.left = MulDiv(job.textRect.left - p.left, w, pw);
    text.right = MulDiv(job.textRect.right - p.left, w, pw);
    text.top = MulDiv(job.textRect.top - p.top, h, ph);
    text.bottom = MulDiv(job.textRect.bottom - p.top, h, ph);
}

void PreviewDlg::PreviewWnd::FitPage() {
    // Cleared before the bars go: hiding them can resize the window and bring control to OnResize,
    // which would lay out a zoomed page.
    zoomed = 0;
    overflowX = overflowY = 0;
    ShowHorzScroll(0);
    ShowVertScroll(0);
    RECT client;
    // Read after the bars are hidden, so that the fit uses the area they covered.
    GetClientRect(handle, &client);
    clientWidth = client.right;
    clientHeight = client.bottom;
    const RECT& p = job.paperRect;
    const int pw = std::max(1, int(p.right - p.left)), ph = std::max(1, int(p.bottom - p.top));
    const int dpiX = ScreenPixels(LOGPIXELSX), dpiY = ScreenPixels(LOGPIXELSY);
    // The height is tried first and the width takes over if the sheet is too wide. With equal
    // resolutions both ways, an 8500 x 11000 sheet in an 800 x 1110 window gives 1100 x 850, too
    // wide, and so becomes 790 wide and 1022 high.
    int h = std::max(1, clientHeight - 10);
    int w = MulDiv(MulDiv(h, pw, ph), dpiY, dpiX);
    if (w >= clientWidth - 10) {
        w = std::max(1, clientWidth - 10);
        h = MulDiv(MulDiv(w, ph, pw), dpiX, dpiY);
    }
    paper.left = (clientWidth - w) / 2;
    paper.top = (clientHeight - h) / 2;
    paper.right = paper.left + w;
    paper.bottom = paper.top + h;
    DropBitmap();
    MapTextRect();
    Invalidate(nullptr, 0);
}

void PreviewDlg::PreviewWnd::ZoomAt(int x, int y) {
    ShowHorzScroll(0);
    ShowVertScroll(0);
    zoomed = 1;
    const RECT& p = job.paperRect;
    const int pw = std::max(1, int(p.right - p.left)), ph = std::max(1, int(p.bottom - p.top));
    // The job measures paper in thousandths of an inch: 8500 at 96 pixels per inch is 816 pixels.
    const int w = std::max(1, MulDiv(pw, ScreenPixels(LOGPIXELSX), 1000));
    const int h = std::max(1, MulDiv(ph, ScreenPixels(LOGPIXELSY), 1000));
    const int oldW = std::max(1, int(paper.right - paper.left)), oldH = std::max(1, int(paper.bottom - paper.top));
    // Keeps the clicked spot of the page under the mouse. A click at 300 on a sheet from 100 to
    // 500 is halfway across; at a width of 816 the left edge goes to 300 - 408 = -108, and 300 is
    // still halfway. LayoutZoomed may then centre or clamp the sheet.
    paper.left = x - MulDiv(x - paper.left, w, oldW);
    paper.top = y - MulDiv(y - paper.top, h, oldH);
    paper.right = paper.left + w;
    paper.bottom = paper.top + h;
    overflowX = overflowY = 0;
    MapTextRect();
    // At least 1, so that a line step still moves the page when the scaled cell rounds to 0.
    stepY = std::max(1, MulDiv(job.cellHeight, w, pw));
    stepX = std::max(1, MulDiv(job.cellWidth, h, ph));
    LayoutZoomed();
    DropBitmap();
    Invalidate(nullptr, 0);
}

void PreviewDlg::PreviewWnd::LayoutZoomed() {
    // Showing a bar narrows the other direction: settle in a few rounds.
    for (int round = 0; round < 3; ++round) {
        RECT client;
        GetClientRect(handle, &client);
        clientWidth = client.right;
        clientHeight = client.bottom;
        const int w = paper.right - paper.left, h = paper.bottom - paper.top;
        if (w + kBorder < clientWidth) {
            overflowX = 0;
            paper.left = (clientWidth - w) / 2;
            paper.right = paper.left + w;
            ShowHorzScroll(0);
        } else {
            // The part of sheet and border that the window cannot show; ClampScroll uses it as the
            // scroll range.
            overflowX = w + kBorder - clientWidth;
            // The thumb's share of the bar, out of kScale: a 400 pixel window on a 1000 pixel
            // extent gives 400.
            SetHorzPage(MulDiv(kScale, clientWidth, w + kBorder));
            ShowHorzScroll(1);
        }
        if (h + kBorder < clientHeight) {
            overflowY = 0;
            paper.top = (clientHeight - h) / 2;
            paper.bottom = paper.top + h;
            ShowVertScroll(0);
        } else {
            overflowY = h + kBorder - clientHeight;
            SetVertPage(MulDiv(kScale, clientHeight, h + kBorder));
            ShowVertScroll(1);
        }
        GetClientRect(handle, &client);
        if (client.right == clientWidth && client.bottom == clientHeight) break;
    }
    // Done after the rounds, because the range depends on the final overflow and on which bars are
    // shown.
    ClampScroll();
    Invalidate(nullptr, 0);
}

// A direction without overflow is left alone, which keeps its centring and avoids dividing by zero
// or clamping to an inverted range.
void PreviewDlg::PreviewWnd::ClampScroll() {
    const int w = paper.right - paper.left, h = paper.bottom - paper.top;
    if (overflowX > 0) {
        // With an overflow of 300 the left edge runs from 2 down to -298, and the bar from 0 to
        // kScale; -148 puts the thumb at 500.
        paper.left = std::clamp(int(paper.left), 2 - overflowX, 2);
        paper.right = paper.left + w;
        SetHorzPos(MulDiv(kScale, 2 - paper.left, overflowX));
    }
    if (overflowY > 0) {
        paper.top = std::clamp(int(paper.top), 2 - overflowY, 2);
        paper.bottom = paper.top + h;
        SetVertPos(MulDiv(kScale, 2 - paper.top, overflowY));
    }
}

void PreviewDlg::PreviewWnd::ScrollHorz(int left) {
    const int before = paper.left;
    const int w = paper.right - paper.left;
    paper.left = left;
    paper.right = left + w;
    ClampScroll();
    // The distance the clamp allowed, not the one asked for: at the end of the range it is 0 and
    // nothing is repainted.
    const int d = paper.left - before;
    if (!d) return;
    // A move of a full window leaves no pixels to reuse; a shorter one shifts the picture and
    // invalidates just the uncovered strip.
    if (std::abs(d) >= clientWidth) Invalidate(nullptr, 0);
    else ScrollWindowEx(handle, d, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
}

void PreviewDlg::PreviewWnd::ScrollVert(int top) {
    const int before = paper.top;
    const int h = paper.bottom - paper.top;
    paper.top = top;
    paper.bottom = top + h;
    ClampScroll();
    const int d = paper.top - before;
    if (!d) return;
    if (std::abs(d) >= clientHeight) Invalidate(nullptr, 0);
    else ScrollWindowEx(handle, 0, d, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
}

void PreviewDlg::PreviewWnd::OnResize() {
    if (!handle) return;
    // While the user drags the frame the layout is put off, so the page is not fitted again at
    // each step.
    if (InSizeMove()) {
        DeferLayout(this);
        return;
    }
    // The real size does not depend on the window, so the bitmap is kept and just the bars and the
    // position are settled.
    if (zoomed) {
        LayoutZoomed();
        return;
    }
    RECT client;
    GetClientRect(handle, &client);
    // The bars hidden by the fitting resize the window once more.
    if (client.right == clientWidth && client.bottom == clientHeight && bitmap) return;
    FitPage();
}

// A larger coordinate moves the sheet down or right, that is, back towards its start. A page step
// keeps one line step in view: 600 pixels of window with a step of 16 move 584.
int PreviewDlg::PreviewWnd::ScrollKey(unsigned key) {
    const int x = paper.left, y = paper.top;
    switch (key) {
    case VK_PRIOR: ScrollVert(y + clientHeight - stepY); break;
    case VK_NEXT: ScrollVert(y + stepY - clientHeight); break;
    // End and Home are the sideways page steps here, not jumps to the edges.
    case VK_END: ScrollHorz(x + stepX - clientWidth); break;
    case VK_HOME: ScrollHorz(x + clientWidth - stepX); break;
    case VK_LEFT: ScrollHorz(x + stepX); break;
    case VK_UP: ScrollVert(y + stepY); break;
    case VK_RIGHT: ScrollHorz(x - stepX); break;
    case VK_DOWN: ScrollVert(y - stepY); break;
    default: return 0;
    }
    // Paints the uncovered strip at once, so that a held key does not run ahead of the picture.
    UpdateWindow(handle);
    return 1;
}

void PreviewDlg::PreviewWnd::OnKeyDown(unsigned* key) {
    if (*key == VK_ESCAPE) {
        // Esc closes the preview, as its close button does.
        PostMessageA(dialog->handle, WM_COMMAND, WPARAM(kClose), 0);
        *key = 0;
        return;
    }
    // At real size the page keys scroll; on a fitted page they turn to the previous or next one. A
    // key set to 0 counts as used, and the rest go to the base class.
    if (zoomed) {
        if (ScrollKey(*key)) *key = 0;
    } else if (*key == VK_PRIOR || *key == VK_NEXT) {
        SendMessageA(dialog->handle, WM_COMMAND, WPARAM(*key == VK_PRIOR ? kPrevious : kNext), 0);
        *key = 0;
    }
    if (*key) ChildWindow::OnKeyDown(key);
}

void PreviewDlg::PreviewWnd::ScrollBarMessage(bool vertical, int code, int thumb) {
    unsigned key = 0;
    switch (code) {
    case SB_LINEUP: key = vertical ? VK_UP : VK_LEFT; break;
    case SB_LINEDOWN: key = vertical ? VK_DOWN : VK_RIGHT; break;
    // ScrollKey takes Home and End as horizontal page steps, so the horizontal bar borrows them.
    case SB_PAGEUP: key = vertical ? VK_PRIOR : VK_HOME; break;
    case SB_PAGEDOWN: key = vertical ? VK_NEXT : VK_END; break;
    case SB_THUMBPOSITION:
        // The inverse of ClampScroll: thumb 500 with an overflow of 300 gives 2 - 150 = -148.
        if (vertical) ScrollVert(2 - MulDiv(thumb, overflowY, kScale));
        else ScrollHorz(2 - MulDiv(thumb, overflowX, kScale));
        return;
    default: return;
    }
    if (zoomed) ScrollKey(key);
}

int PreviewDlg::PreviewWnd::OnWheel(int lines) {
    // Returning 0 reports the wheel as unused when there is nothing to scroll vertically.
    if (!zoomed || overflowY <= 0) return 0;
    ScrollVert(paper.top - lines * stepY);
    return 1;
}

void PreviewDlg::PreviewWnd::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    POINT at{x, y};
    if (msg == WM_LBUTTONUP && PtInRect(&paper, at)) {
        if (zoomed) FitPage();
        else ZoomAt(x, y);
        // The mouse has not moved, so the cursor for the new state must be set here.
        SetCursorNow();
        return;
    }
    ChildWindow::OnMouse(msg, keys, x, y);
}

void PreviewDlg::PreviewWnd::SetCursorNow() {
    POINT at;
    GetCursorPos(&at);
    ScreenToClient(handle, &at);
    static ResourceCell fit{nullptr, kFitCursor}, zoom{nullptr, kZoomCursor};
    HCURSOR c = nullptr;
    // Without a rendered bitmap the view is still waiting for its page.
    if (!bitmap) c = LoadCursorA(nullptr, IDC_WAIT);
    else if (PtInRect(&paper, at)) c = LoadCursorCached(zoomed ? zoom : fit);
    ::SetCursor(c ? c : LoadCursorA(nullptr, IDC_ARROW));
}

LRESULT PreviewDlg::PreviewWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // Paint covers the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursorNow();
            // Ends the processing here; otherwise the default handling would put the class cursor
            // back.
            return 1;
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        ScrollBarMessage(msg == WM_VSCROLL, LOWORD(wParam), int(int16_t(HIWORD(wParam))));
        return 0;
    // Without this the dialog's keyboard handling would take arrows, Enter and Esc before
    // OnKeyDown.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
    default: break;
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

void PreviewDlg::PreviewWnd::Paint(HDC dc, const RECT&) {
    RECT client;
    GetClientRect(handle, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    // Drawn off screen first: the paper never flickers through grey.
    HDC memory = CreateCompatibleDC(dc);
    // Made from the window's context: a fresh memory context holds a monochrome bitmap, and one
    // compatible with it would have no colours.
    HBITMAP canvas = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, canvas);
    FillRect(memory, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
    FillRect(memory, &paper, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (bitmap && bitmap->handle) {
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ was = SelectObject(source, bitmap->handle);
        // Copied pixel for pixel without stretching, which is why a change of scale has to drop
        // the bitmap.
        BitBlt(memory, paper.left + text.left, paper.top + text.top, bitmap->frameWidth, bitmap->height, source, 0, 0,
               SRCCOPY);
        SelectObject(source, was);
        DeleteDC(source);
    }
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // One pixel outside the sheet, so the frame covers no part of the page.
    RECT frame{paper.left - 1, paper.top - 1, paper.right + 1, paper.bottom + 1};
    for (RECT edge : {RECT{frame.left, frame.top, frame.right, frame.top + 1},
                      RECT{frame.left, frame.bottom - 1, frame.right, frame.bottom},
                      RECT{frame.left, frame.top, frame.left + 1, frame.bottom},
                      RECT{frame.right - 1, frame.top, frame.right, frame.bottom}})
        FillRect(memory, &edge, black);
    RECT right{frame.right, frame.top + kShadow, frame.right + kShadow, frame.bottom + kShadow};
    RECT bottom{frame.left + kShadow, frame.bottom, frame.right + kShadow, frame.bottom + kShadow};
    FillRect(memory, &right, black);
    FillRect(memory, &bottom, black);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // A bitmap still selected into a context cannot be deleted, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(canvas);
    DeleteDC(memory);
}
