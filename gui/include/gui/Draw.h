// Drawing helpers of the library: redraw locks and paint observers, cursor
// and icon cells, the lines and 3-D frames of rectangles, the border of
// child controls, XOR feedback for splitters and drag frames, and the
// packed two-value forms of a few context calls.
#pragma once

#include "platform/gdi.h"
#include "platform/wintypes.h"

class Window;

// Redrawing of a window off while the lock lives. Only the outermost lock of
// a window turns it back on and, with repaint, invalidates it once (without
// erasing).
enum class Repaint { No, Yes };
class RedrawLock {
public:
    explicit RedrawLock(Window* window, Repaint repaint = Repaint::Yes);
    ~RedrawLock();
    RedrawLock(const RedrawLock&) = delete;
    RedrawLock& operator=(const RedrawLock&) = delete;

private:
    RedrawLock* next;  // the lock taken before this one
    Window* window;
    Repaint repaint;
};

// Told 0 before and 1 after each WM_PAINT of a library window.
class DisplayDraw {
public:
    DisplayDraw();
    DisplayDraw(const DisplayDraw&) = delete;
    DisplayDraw& operator=(const DisplayDraw&) = delete;
    virtual void OnDisplayDraw(int phase) = 0;
    virtual ~DisplayDraw();

    DisplayDraw* next = nullptr;
};
void NotifyDisplayDraw(int phase);

// A cursor or icon loaded on first use and kept.
struct ResourceCell {
    void* handle;  // null until loaded
    int id;
};
// LoadCursorA from the resource library, else the program; null when absent.
HCURSOR LoadCursorCached(ResourceCell& cell);
// LoadIconA from the QZM library, else the program.
HICON LoadIconCached(ResourceCell& cell);
// The program's cursors 1-7 and 10-14 (10: help mode); other ids null.
HCURSOR ProgramCursor(int id);

// |rings| rings of a 3-D frame: rings > 0 inside the rectangle (which
// shrinks), < 0 outside (it grows), 0 or 0x80000000 none. Top and left use
// the shadow pen when sunken, the highlight pen when raised; bottom and
// right the other. With fill the result is filled with the button face.
enum class Sunken { No, Yes };
enum class Fill { No, Yes };
void DrawFrame3D(HDC dc, RECT* r, int rings, Sunken sunken, Fill fill);
// The 2-pixel sunken border just outside a visible child control, drawn on
// its owner's context when the control grown by 2 meets the update
// rectangle (owner client coordinates; null: everything).
void DrawChildBorder(HDC ownerDc, HWND child, const RECT* update);

// XOR feedback on the screen (drawn twice it is gone). Rectangles are in
// screen coordinates.
void XorRect(int x, int y, int width, int height);
// Four half-frame-wide bands just outside the rectangle.
void XorFrame(const RECT& r);
// A band SM_CYFRAME high centred on client y across the client width / one
// SM_CXFRAME wide centred on client x down the client height.
void XorHorzLine(HWND hwnd, int y);
void XorVertLine(HWND hwnd, int x);

// Two 16-bit values in one int: high word y or height, low word x or width.
inline int PackPair(int low, int high) {
    return static_cast<int>((static_cast<uint32_t>(high & 0xFFFF) << 16) | static_cast<uint32_t>(low & 0xFFFF));
}
int GetTextExtent(HDC dc, const char* text, int count);
int MoveTo(HDC dc, int x, int y);  // the previous position
