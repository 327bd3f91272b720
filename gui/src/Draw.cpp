// The library's drawing helpers: RedrawLock and DisplayDraw observers, cached cursors and icons, and the lines and
// 3-D frames of raised and sunken edges.
#include "gui/Draw.h"

#include <cstring>

#include "core/Resources.h"
#include "gui/Gdi.h"
#include "gui/Window.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/modules.h"
#include "platform/window.h"

namespace {

// Keeps two intrusive lists, one of redraw locks and one of paint observers, whose nodes are the
// objects themselves: constructors push at the head and destructors unlink. The cursor and icon
// helpers load a resource on first use and store its handle in the caller's cell. The frame code
// builds on Ring, which draws one pixel-wide ring and leaves the rectangle ready for the next, so
// DrawFrame3D and DrawChildBorder just repeat it. The XOR helpers paint straight on the screen,
// and a second identical call restores what was there.
constinit RedrawLock* lockHead = nullptr;
constinit DisplayDraw* drawHead = nullptr;

}  // namespace

// ---- Redraw locks and paint observers ----

RedrawLock::RedrawLock(Window* window_, Repaint repaint_) : next(lockHead), window(window_), repaint(repaint_) {
    // Drawing goes off with each lock, even when another one already holds the window; the
    // destructor counts on the list to know when to turn it on again.
    if (window && window->handle) window->HandleMessage(WM_SETREDRAW, FALSE, 0);
    lockHead = this;
}

RedrawLock::~RedrawLock() {
    // Walking by the address of the link lets the head and inner nodes be unlinked alike, and
    // locks may end in any order.
    for (RedrawLock** link = &lockHead; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
    if (!window || !window->handle) return;
    // This lock is already off the list, so a match here is another lock on the same window, and
    // drawing must stay off until that one ends.
    for (RedrawLock* l = lockHead; l; l = l->next)
        if (l->window == window) return;
    window->HandleMessage(WM_SETREDRAW, TRUE, 0);
    // The flag of the last lock to go decides whether the window is invalidated.
    if (repaint == Repaint::Yes) window->Invalidate(nullptr, 0);
}

DisplayDraw::DisplayDraw() : next(drawHead) { drawHead = this; }

DisplayDraw::~DisplayDraw() {
    for (DisplayDraw** link = &drawHead; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            return;
        }
    }
}

void NotifyDisplayDraw(int phase) {
    // The newest observer is called first. The link is read after the call, so an observer must
    // not destroy itself inside OnDisplayDraw.
    for (DisplayDraw* d = drawHead; d; d = d->next) d->OnDisplayDraw(phase);
}

// ---- Cursor and icon cells ----

HCURSOR LoadCursorCached(ResourceCell& cell) {
    // The main resource library is tried first, then the program's own module. A failed load
    // leaves the cell null, so the next call tries again.
    if (!cell.handle && MainResourceLibrary())
        cell.handle = LoadCursorA(reinterpret_cast<HINSTANCE>(MainResourceLibrary()), MAKEINTRESOURCEA(cell.id));
    if (!cell.handle) cell.handle = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(cell.id));
    return static_cast<HCURSOR>(cell.handle);
}

HICON LoadIconCached(ResourceCell& cell) {
    if (!cell.handle && ResDllLibrary())
        cell.handle = LoadIconA(reinterpret_cast<HINSTANCE>(ResDllLibrary()), MAKEINTRESOURCEA(cell.id));
    if (!cell.handle) cell.handle = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(cell.id));
    return static_cast<HICON>(cell.handle);
}

// Answers for the ids 1 to 7 and 10 to 14 and gives null for others. The table is static and
// walked by reference, so a loaded handle stays in its cell.
HCURSOR ProgramCursor(int id) {
    static ResourceCell cells[] = {{nullptr, 1},  {nullptr, 2},  {nullptr, 3},  {nullptr, 4},
                                   {nullptr, 5},  {nullptr, 6},  {nullptr, 7},  {nullptr, 10},
                                   {nullptr, 11}, {nullptr, 12}, {nullptr, 13}, {nullptr, 14}};
    for (ResourceCell& c : cells)
        if (c.id == id) return LoadCursorCached(c);
    return nullptr;
}

// ---- Lines and frames ----

namespace {

// Where a ring is drawn: inner rings on the rectangle's edge, moving it
// inwards; outer rings just outside it.
enum class Side { Outer, Inner };

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// One ring: top and left in the first pen, bottom and right in the second,
// which also takes the top-right and bottom-left corners.
void Ring(HDC dc, RECT* r, Side side, HPEN topLeft, HPEN bottomRight) {
    // An outer ring grows the rectangle before drawing and an inner one shrinks it after, so
    // repeated calls nest without overlap.
    if (side == Side::Outer) *r = RECT{r->left - 1, r->top - 1, r->right + 1, r->bottom + 1};
    HGDIOBJ old = SelectObject(dc, topLeft);
    Line(dc, r->left, r->top, r->right, r->top);
    Line(dc, r->left, r->top, r->left, r->bottom);
    SelectObject(dc, bottomRight);
    // LineTo leaves out its end point, and right and bottom are exclusive. For {0,0,10,10} the
    // bottom line is at y = 9 and covers x = 0 to 9.
    Line(dc, r->left, r->bottom - 1, r->right, r->bottom - 1);
    Line(dc, r->right - 1, r->top, r->right - 1, r->bottom);
    SelectObject(dc, old);
    if (side == Side::Inner) *r = RECT{r->left + 1, r->top + 1, r->right - 1, r->bottom - 1};
}

}  // namespace

// Positive counts draw inwards, negative ones outwards, and the caller's rectangle is changed to
// match: 2 rings on {0,0,20,20} leave {2,2,18,18}, -2 leave {-2,-2,22,22}.
void DrawFrame3D(HDC dc, RECT* r, int rings, Sunken sunken, Fill fill) {
    // The smallest int is left out because negating it would overflow.
    if (rings != 0 && rings != static_cast<int>(0x80000000u)) {
        HPEN shadow = SysColorPen(COLOR_BTNSHADOW).handle;
        HPEN light = SysColorPen(COLOR_BTNHIGHLIGHT).handle;
        HPEN first = sunken == Sunken::Yes ? shadow : light;
        HPEN second = sunken == Sunken::Yes ? light : shadow;
        Side side = rings > 0 ? Side::Inner : Side::Outer;
        for (int n = rings > 0 ? rings : -rings; n > 0; --n) Ring(dc, r, side, first, second);
    }
    if (fill == Fill::Yes) FillRect(dc, r, SysColorBrush(COLOR_BTNFACE).handle);
}

void DrawChildBorder(HDC ownerDc, HWND child, const RECT* update) {
    if (!child || !IsWindowVisible(child)) return;
    HWND owner = GetParent(child);
    RECT r;
    GetWindowRect(child, &r);
    // The window rectangle is in screen coordinates, while ownerDc draws in the parent's client
    // coordinates.
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(owner, &corners[0]);
    ScreenToClient(owner, &corners[1]);
    r = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // Two outer rings reach two pixels beyond the child, so that larger area is tested against the
    // update rectangle. A null update draws without the test.
    RECT grown{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, meet;
    if (update && !IntersectRect(&meet, &grown, update)) return;
    Ring(ownerDc, &r, Side::Outer, SysColorPen(COLOR_WINDOWFRAME).handle, SysColorPen(COLOR_BTNFACE).handle);
    Ring(ownerDc, &r, Side::Outer, SysColorPen(COLOR_BTNSHADOW).handle, SysColorPen(COLOR_BTNHIGHLIGHT).handle);
}

// ---- XOR feedback ----

void XorRect(int x, int y, int width, int height) {
    DisplayDC display;
    display.SelectBrush(CheckerBrush().handle);
    PatBlt(display.dc, x, y, width, height, PATINVERT);
}

void XorFrame(const RECT& r) {
    // Half the sizing border, rounded up: a border of 5 gives a band of 3.
    int bx = (GetSystemMetrics(SM_CXFRAME) + 1) / 2;
    int by = (GetSystemMetrics(SM_CYFRAME) + 1) / 2;
    int w = r.right - r.left, h = r.bottom - r.top;
    // The horizontal bands own the corners and the vertical ones span only the height of r. Were
    // they to overlap, the corners would be inverted twice and vanish.
    XorRect(r.left - bx, r.top - by, w + 2 * bx, by);
    XorRect(r.left - bx, r.bottom, w + 2 * bx, by);
    XorRect(r.left - bx, r.top, bx, h);
    XorRect(r.right, r.top, bx, h);
}

void XorHorzLine(HWND hwnd, int y) {
    RECT client;
    GetClientRect(hwnd, &client);
    int band = GetSystemMetrics(SM_CYFRAME);
    // The band is centred on y: with a band of 4 and y = 50 it covers 48 to 51.
    POINT p{0, y - band / 2};
    ClientToScreen(hwnd, &p);
    XorRect(p.x, p.y, client.right, band);
}

void XorVertLine(HWND hwnd, int x) {
    RECT client;
    GetClientRect(hwnd, &client);
    int band = GetSystemMetrics(SM_CXFRAME);
    POINT p{x - band / 2, 0};
    ClientToScreen(hwnd, &p);
    XorRect(p.x, p.y, band, client.bottom);
}

// ---- Packed values ----

int GetTextExtent(HDC dc, const char* text, int count) {
    SIZE s{};
    GetTextExtentPoint32A(dc, text, count, &s);
    return PackPair(s.cx, s.cy);
}

// Returns the previous pen position, packed the same way.
int MoveTo(HDC dc, int x, int y) {
    POINT p{};
    MoveToEx(dc, x, y, &p);
    return PackPair(p.x, p.y);
}
