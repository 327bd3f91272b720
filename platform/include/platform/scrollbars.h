// Scroll bars: the SCROLLBAR control and the bars a window gets with
// WS_HSCROLL / WS_VSCROLL, drawn in its non-client area.
//
// A bar holds a range [min, max], a page and a position. With a page the
// thumb's length is in proportion to page / (max - min + 1) and the
// position runs from min to max - (page - 1); without one the thumb is
// square and the position runs to max. A bar whose range is no longer than
// its page has no thumb.
//
// The mouse: a press on an arrow reports SB_LINEUP / SB_LINEDOWN, on the
// shaft SB_PAGEUP / SB_PAGEDOWN, repeated while held (first after 200 ms,
// then every 50 ms; the page repeat stops when the thumb reaches the
// mouse); dragging the thumb reports SB_THUMBTRACK with the position under
// the mouse as it changes and SB_THUMBPOSITION with the last one at the
// release; every press ends with SB_ENDSCROLL. The bar itself never moves
// the position: the receiver calls SetScrollPos / SetScrollInfo. A control
// also takes the arrow keys, Page Up/Down, Home and End when it has the
// focus.
//
// Reports: WM_VSCROLL / WM_HSCROLL with MAKEWPARAM(code, position) (the
// position only for the two thumb codes); a control sends them to its
// parent with lParam the control, a window bar to its window with lParam 0.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

#define WC_SCROLLBARA "SCROLLBAR"

inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };
enum : WORD {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

enum : UINT {
    SIF_RANGE = 0x0001,
    SIF_PAGE = 0x0002,
    SIF_POS = 0x0004,
    SIF_DISABLENOSCROLL = 0x0008,
    SIF_TRACKPOS = 0x0010,  // GetScrollInfo: the thumb's position while dragged
    SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS,
};
struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};

// The control's messages (the functions below send them for SB_CTL, so a
// subclass sees them).
enum : UINT {
    SBM_SETPOS = 0x00E0,    // wParam position, lParam redraw; answers the old one
    SBM_GETPOS = 0x00E1,
    SBM_SETRANGE = 0x00E2,  // wParam min, lParam max
    SBM_GETRANGE = 0x00E3,  // wParam int* min, lParam int* max
    SBM_ENABLE_ARROWS = 0x00E4,
    SBM_SETRANGEREDRAW = 0x00E6,
    SBM_SETSCROLLINFO = 0x00E9,  // wParam redraw, lParam SCROLLINFO*; answers the position
    SBM_GETSCROLLINFO = 0x00EA,  // lParam SCROLLINFO*
};
enum : UINT { ESB_ENABLE_BOTH = 0, ESB_DISABLE_LTUP = 1, ESB_DISABLE_RTDN = 2, ESB_DISABLE_BOTH = 3 };

// bar: SB_HORZ or SB_VERT of a window, or SB_CTL of a SCROLLBAR control.
// The position is kept within the range. Answer the (new) position.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
// Answers the previous position.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
// Window bars (SB_HORZ, SB_VERT, SB_BOTH) add or remove the style bit and
// recompute the client area; SB_CTL shows or hides the control.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
