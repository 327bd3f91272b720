// HeaderWnd, the splash window shown while the configuration and the database load, with the progress marks and the
// version text the About box shows too.
#include "shell/Splash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/Bitmap.h"
#include "gui/MessageLoop.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/modules.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"

#ifndef TAVRIX_VERSION
#define TAVRIX_VERSION "0.0.0.0"
#endif

namespace {

HeaderWnd* gSplash = nullptr;

SIZE PictureSize(HBITMAP bitmap) {
    BITMAP info{};
    // A null bitmap or a failed query gives 0 by 0, so callers need no check of their own.
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

}  // namespace

const char* VersionText() {
    static char text[64];
    if (!text[0]) snprintf(text, sizeof text, "%s (%d bit)", TAVRIX_VERSION, static_cast<int>(sizeof(void*) * 8));
    return text;
}

// The result's right and bottom hold width and height, not edges. A 1920 by 1080 screen, a 400 by
// 300 picture and text 16 high give left 760, top 381, width 402 and height 320.
RECT SplashPlacement(int screenW, int screenH, int pictureW, int pictureH, int textH) {
    return RECT{(screenW - pictureW) / 2, (screenH - pictureH - textH - 2) / 2, pictureW + 2, pictureH + textH + 4};
}

int SplashMarkCount(int w, int h, int versionW) {
    // Marks advance by h - 4 and are h - 8 high, so a strip of 8 or less has no room for them, and
    // the division below never meets zero. With w 400, h 16 and versionW 100 the answer is 296 /
    // 12 = 24.
    if (h <= 8) return 0;
    return std::max(0, (w - versionW - 4) / (h - 4));
}

HeaderWnd* Splash() { return gSplash; }
void SetSplash(HeaderWnd* splash) { gSplash = splash; }

void DeleteSplash() {
    HeaderWnd* splash = gSplash;
    // Cleared before the delete, so Splash() already answers null while the destructor runs.
    gSplash = nullptr;
    delete splash;
}

HeaderWnd::HeaderWnd() : Window(nullptr, nullptr, WS_POPUP) {}

HeaderWnd::~HeaderWnd() {
    // Covers a splash deleted directly rather than through DeleteSplash.
    if (gSplash == this) gSplash = nullptr;
    SetModalDialog(nullptr);
    if (handle) ::DestroyWindow(handle);
    delete picture;
}

const char* HeaderWnd::ClassName() { return "TavrixPopup"; }

void HeaderWnd::Create(const RECT& rect, HWND parent) {
    HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, ClassName(), "", style, rect.left, rect.top, rect.right, rect.bottom,
                                parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) ThrowError(685, 0, ClassName());
    Attach(hwnd);
}

void HeaderWnd::OnCreate() {
    Window::OnCreate();
    HBITMAP bitmap = LoadResDllBitmap(kPicture);
    if (!bitmap) bitmap = LoadMainLibBitmap(kPicture);
    SIZE size = PictureSize(bitmap);
    if (bitmap) picture = new Bitmap(bitmap, 1, Owned::Yes);
    HDC dc = GetDC(handle);
    SIZE text{0, 0};
    GetTextExtentPoint32A(dc, VersionText(), static_cast<int>(strlen(VersionText())), &text);
    ReleaseDC(handle, dc);
    // Paint reserves this same height at the bottom of the window, so it must be set before the
    // first painting.
    stripHeight = text.cy;
    RECT place = SplashPlacement(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), size.cx, size.cy,
                                 stripHeight);
    MoveWindow(handle, place.left, place.top, place.right, place.bottom, FALSE);
}

void HeaderWnd::Paint(HDC dc, const RECT&) {
    RECT rc;
    GetClientRect(handle, &rc);
    HGDIOBJ keptPen0 = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ keptBrush0 = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
    SelectObject(dc, keptBrush0);
    SelectObject(dc, keptPen0);
    // The 1 keeps the strip above the frame's bottom line.
    const int stripTop = rc.bottom - 1 - stripHeight;
    if (picture) {
        RECT place{1, 1, rc.right - 1, stripTop};
        picture->Draw(dc, place, 0, 0);
    }
    const int w = rc.right - 2, h = stripHeight;
    if (w <= 0 || h <= 0) return;
    // The strip is drawn in memory and put on the window in one go.
    HDC mem = CreateCompatibleDC(dc);
    // Made from dc, not mem: a new memory DC holds a monochrome bitmap, and one compatible with it
    // would lose the colours.
    HBITMAP strip = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ keptBitmap = SelectObject(mem, strip);
    HGDIOBJ keptFont = SelectObject(mem, GetCurrentObject(dc, OBJ_FONT));
    RECT all{0, 0, w, h};
    FillRect(mem, &all, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, GetSysColor(COLOR_WINDOWTEXT));
    SIZE version{0, 0};
    GetTextExtentPoint32A(mem, VersionText(), static_cast<int>(strlen(VersionText())), &version);
    DrawTextA(mem, VersionText(), -1, &all, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    // Reset here so that both counts stay 0 when a message takes the place of the marks.
    marksShown = marksFilled = 0;
    if (!message.empty()) {
        RECT left = all;
        left.left = 4;
        DrawTextA(mem, message.c_str(), -1, &left, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    } else {
        const int n = SplashMarkCount(w, h, version.cx);
        HGDIOBJ keptPen = SelectObject(mem, GetStockObject(BLACK_PEN));
        bool filling = true;
        for (int i = 0; i < n; ++i) {
            // Mark i is filled while its starting percentage lies below progress. With 24 marks
            // and progress 50, mark 11 starts at 45 and is filled, mark 12 starts at 50 and ends
            // the filling, so 12 are filled. Progress 0 fills none.
            if (i * 100 / n >= progress) filling = false;
            const int x = 4 + i * (h - 4);
            // A triangle pointing right: for h 16 the first has corners (4,4), (4,12) and (12,8),
            // and the next starts at x 16.
            POINT corners[3] = {{x, 4}, {x, h - 4}, {x + h - 8, 4 + (h - 8) / 2}};
            HBRUSH brush = GetSysColorBrush(filling ? COLOR_HIGHLIGHT : COLOR_WINDOW);
            HGDIOBJ keptBrush = SelectObject(mem, brush);
            Polygon(mem, corners, 3);
            SelectObject(mem, keptBrush);
            if (filling) ++marksFilled;
        }
        marksShown = n;
        SelectObject(mem, keptPen);
    }
    BitBlt(dc, 1, stripTop, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, keptFont);
    // The bitmap must leave the DC before DeleteObject, which fails on a selected one.
    SelectObject(mem, keptBitmap);
    DeleteObject(strip);
    DeleteDC(mem);
}

void HeaderWnd::SetProgress(int value) {
    progress = value;
    if (!handle) return;
    InvalidateRect(handle, nullptr, FALSE);
    // Paints at once instead of waiting for a message loop, so progress shows during long work.
    // Without a window the value is just kept for the first painting.
    UpdateWindow(handle);
}

void HeaderWnd::SetMessage(const char* text) {
    // At most 255 characters are kept. Null or empty text brings the progress marks back.
    message.assign(text ? text : "", 0, 255);
    if (!handle) return;
    InvalidateRect(handle, nullptr, FALSE);
    UpdateWindow(handle);
}

// --- About ---

AboutDlg::AboutDlg() : Dialog(kTemplate) {}

AboutDlg::~AboutDlg() { delete picture; }

void AboutDlg::OnCreate() {
    Dialog::OnCreate();
    char line[600];
    char product[256];
    // Copied out before the second string is loaded, so the line does not need both results to
    // stay valid at once.
    snprintf(product, sizeof product, "%s", LoadResString(9004));
    snprintf(line, sizeof line, "%s \"%s\"", product, LoadResString(9005));
    SetDlgItemTextA(handle, 1000, line);
    snprintf(line, sizeof line, "%s %s", LoadResString(5209), VersionText());
    SetDlgItemTextA(handle, 1001, line);
    SetWindowTextA(handle, LoadResString(9003));

    HBITMAP bitmap = LoadMainLibBitmap(1);
    if (!bitmap) bitmap = LoadResDllBitmap(1);
    if (bitmap) {
        pictureWidth = PictureSize(bitmap).cx;
        picture = new Picture(bitmap, 1, Owned::Yes);
    }
    // Widened by the picture; every control moves right with it.
    RECT w;
    GetWindowRect(handle, &w);
    MoveWindow(handle, w.left, w.top, w.right - w.left + pictureWidth, w.bottom - w.top, FALSE);
    for (HWND child = GetWindow(handle, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT c;
        GetWindowRect(child, &c);
        // GetWindowRect answers in screen coordinates while MoveWindow places a child in its
        // parent's client area, so the corner is converted before the shift.
        POINT at{c.left, c.top};
        ScreenToClient(handle, &at);
        MoveWindow(child, at.x + pictureWidth, at.y, c.right - c.left, c.bottom - c.top, FALSE);
    }
    // Centred last, once the final width is known.
    CenterWindow(handle);
}

void AboutDlg::Paint(HDC dc, const RECT& update) {
    Dialog::Paint(dc, update);
    if (!picture) return;
    RECT rc;
    GetClientRect(handle, &rc);
    // Fills the left band that OnCreate freed by moving the controls right.
    RECT strip{0, 0, pictureWidth, rc.bottom};
    picture->Draw(dc, strip, 0, kAlignCentre | kAlignMiddle);
}

void RunAboutDlg() {
    AboutDlg dialog;
    dialog.Execute();
}
