// Rectangle helpers, system metrics and colours, message boxes and beeps.
#include <algorithm>

#include "window/Manager.h"

using namespace platform::win;

// Null on either side gives FALSE, even when both are null. Edges are compared rather than areas,
// so two empty rectangles at different places are not equal.
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// The left and top edges are inside, the right and bottom ones outside: {0,0,10,10} holds (9,9)
// but not (10,9). Two rectangles that share an edge therefore never both claim a point.
BOOL PtInRect(const RECT* rect, POINT p) {
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    *rect = Offset(*rect, dx, dy);
    return TRUE;
}

// Both sides move, so the width changes by twice dx: {10,10,20,20} with dx 2 and dy 0 becomes
// {8,10,22,20}. Negative values shrink it, and nothing stops the edges from crossing.
BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

// The result is written even when there is no overlap, so the return value tells whether it has
// any area.
BOOL IntersectRect(RECT* result, const RECT* a, const RECT* b) {
    if (!result || !a || !b) return FALSE;
    *result = Intersection(*a, *b);
    return !Empty(*result);
}

BOOL UnionRect(RECT* result, const RECT* a, const RECT* b) {
    if (!result || !a || !b) return FALSE;
    // Empty inputs are left out of the min and max below. Otherwise {0,0,0,0} joined with
    // {50,50,60,60} would stretch to {0,0,60,60}.
    if (Empty(*a) && Empty(*b)) {
        *result = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (Empty(*a)) {
        *result = *b;
    } else if (Empty(*b)) {
        *result = *a;
    } else {
        *result = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                       std::max(a->bottom, b->bottom)};
    }
    return TRUE;
}

// The screen size is read again on each call, so metrics built from it follow the backend, while
// the others are constants. An index not listed gives 0.
int GetSystemMetrics(int index) {
    SIZE s = M().backend->ScreenSize();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return s.cx;
    case SM_CYSCREEN: return s.cy;
    // The screen height less one caption of 19: 600 gives 581.
    case SM_CYFULLSCREEN: return s.cy - 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_MOUSEPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK: return 27;
    // LayoutCaption derives its buttons from this: 18 - 2 = 16 wide and at most 18 - 4 = 14 high.
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYSMCAPTION: return 15;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 24;
    case SM_CXMAXTRACK: return s.cx + 12;
    case SM_CYMAXTRACK: return s.cy + 12;
    // The extra 8 equals the SM_CXFRAME of 4 on both sides, so a screen 800 wide gives 808.
    case SM_CXMAXIMIZED: return s.cx + 8;
    case SM_CYMAXIMIZED: return s.cy + 8;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_MOUSEWHEELPRESENT: return 1;
    }
    return 0;
}

namespace {
// The classic grey scheme.
COLORREF sysColors[] = {
        RGB(192, 192, 192),  // COLOR_SCROLLBAR
        RGB(0, 128, 128),    // COLOR_BACKGROUND
        RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
        RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
        RGB(192, 192, 192),  // COLOR_MENU
        RGB(255, 255, 255),  // COLOR_WINDOW
        RGB(0, 0, 0),        // COLOR_WINDOWFRAME
        RGB(0, 0, 0),        // COLOR_MENUTEXT
        RGB(0, 0, 0),        // COLOR_WINDOWTEXT
        RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
        RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
        RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
        RGB(128, 128, 128),  // COLOR_APPWORKSPACE
        RGB(0, 0, 128),      // COLOR_HIGHLIGHT
        RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
        RGB(192, 192, 192),  // COLOR_BTNFACE
        RGB(128, 128, 128),  // COLOR_BTNSHADOW
        RGB(128, 128, 128),  // COLOR_GRAYTEXT
        RGB(0, 0, 0),        // COLOR_BTNTEXT
        RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
        RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
        RGB(0, 0, 0),        // COLOR_3DDKSHADOW
        RGB(223, 223, 223),  // COLOR_3DLIGHT
        RGB(0, 0, 0),        // COLOR_INFOTEXT
        RGB(255, 255, 225),  // COLOR_INFOBK
        RGB(192, 192, 192),  // 25: unused
        RGB(0, 0, 255),      // COLOR_HOTLIGHT
        RGB(16, 132, 208),   // COLOR_GRADIENTACTIVECAPTION
        RGB(181, 181, 181),  // COLOR_GRADIENTINACTIVECAPTION
};
// The table is indexed by the COLOR_ values, so its order matters and slot 25 has to stay as a
// filler.
constexpr int kSysColorCount = static_cast<int>(sizeof sysColors / sizeof sysColors[0]);
}  // namespace

// An index out of range gives 0, which is also black, so callers can't tell the two apart.
DWORD GetSysColor(int index) {
    if (index < 0 || index >= kSysColorCount) return 0;
    return sysColors[index];
}

// A count of zero succeeds even with null arrays. Nothing is repainted here: new colours show when
// something is next drawn with them.
BOOL SetSysColors(int count, const int* indices, const DWORD* colours) {
    if (count < 0 || (count && (!indices || !colours))) return FALSE;
    // Indices outside the table are skipped without failing the call, and the last of several
    // entries for one index wins.
    for (int i = 0; i < count; ++i)
        if (indices[i] >= 0 && indices[i] < kSysColorCount) sysColors[indices[i]] = colours[i];
    return TRUE;
}

// Null text becomes empty and a null caption becomes "Error", so the backend gets real strings in
// both places.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    return M().backend->MessageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

BOOL MessageBeep(UINT type) {
    M().backend->Beep(type);
    return TRUE;
}
