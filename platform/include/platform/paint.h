// Painting protocol: invalid regions, WM_PAINT with BeginPaint/EndPaint,
// scrolling and window device contexts.
//
// Each window keeps the invalid part of its client area as a list of
// rectangles. InvalidateRect adds to it (and to the overlapped children of a
// window without WS_CLIPCHILDREN); the queue hands out WM_PAINT while a
// visible window with redrawing on has an invalid part or a frame to paint.
// BeginPaint sends WM_NCPAINT when the frame is due, then WM_ERASEBKGND when
// erasing was asked, validates, and answers a device context clipped to the
// invalid part. WM_SETREDRAW FALSE holds all painting of a window and its
// children until WM_SETREDRAW TRUE.
//
// A device context draws into the backing bitmap of the window's top-level
// window with the client (or, from GetWindowDC, the window) origin, clipped
// to what of the window is visible: its ancestors' client areas, the
// siblings above it when it has WS_CLIPSIBLINGS, and its own children when it
// has WS_CLIPCHILDREN.
#pragma once

#include "platform/types.h"
#include "platform/wintypes.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;  // TRUE when WM_ERASEBKGND did not erase
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// Null rect: the whole client area. Null hwnd: every top-level window.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// Sends WM_PAINT at once to the window and then its children when they have
// something to paint.
BOOL UpdateWindow(HWND hwnd);

enum : UINT {
    RDW_INVALIDATE = 0x0001,
    RDW_INTERNALPAINT = 0x0002,
    RDW_ERASE = 0x0004,
    RDW_VALIDATE = 0x0008,
    RDW_NOINTERNALPAINT = 0x0010,
    RDW_NOERASE = 0x0020,
    RDW_NOCHILDREN = 0x0040,
    RDW_ALLCHILDREN = 0x0080,
    RDW_UPDATENOW = 0x0100,
    RDW_ERASENOW = 0x0200,
    RDW_FRAME = 0x0400,
    RDW_NOFRAME = 0x0800,
};
// Regions are not supported yet: region must be null.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);

// Moves the pixels of the client area (or of scrollRect) by dx, dy within
// clipRect and invalidates exactly what the move uncovers (and what was
// moved in from a hidden part); the invalid part moves with the pixels. With
// no scrollRect the child windows move too.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect);
enum : UINT { SW_SCROLLCHILDREN = 0x0001, SW_INVALIDATE = 0x0002, SW_ERASE = 0x0004 };
// Regions are not supported yet: updateRegion must be null. Answers the
// kind of the uncovered area (1 null, 2 simple, 3 complex).
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, HRGN updateRegion,
                   RECT* updateRect, UINT flags);

// Device contexts of a window's client area (GetDC) or whole window
// (GetWindowDC); a null hwnd gives the screen. Every one is given back with
// ReleaseDC.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
