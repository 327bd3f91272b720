// The few drawing wrappers the window base needs: the observer list of
// system changes, brushes of system colours, redraw locks, paint observers
// and the text colour of a display style.
//
// These hold the least the window base relies on; the drawing wrappers of the
// library (fonts of the display styles, pens, cached metrics, cursor cells)
// grow them.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/wintypes.h"

class Window;

// Told of changes of the system: 21 colours (WM_SYSCOLORCHANGE), 26 settings
// (WM_WININICHANGE), 29 fonts (WM_FONTCHANGE), 20480 the short date format.
// The constructor links the object at the head of one global list, the
// destructor unlinks it.
class SysObject {
public:
    SysObject();
    SysObject(const SysObject&) = delete;
    SysObject& operator=(const SysObject&) = delete;
    virtual void OnSysChange(int code) = 0;
    virtual ~SysObject();

    SysObject* next = nullptr;  // the object linked before this one
};
// Calls OnSysChange of every listed object, newest first.
void NotifySysObjects(int code);

constexpr int kSysColorsChanged = 21;
constexpr int kSettingsChanged = 26;
constexpr int kFontsChanged = 29;
constexpr int kDateFormatChanged = 20480;

// An owned brush; the destructor deletes it.
class Brush {
public:
    explicit Brush(HBRUSH brush = nullptr) : handle(brush) {}
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    virtual ~Brush();

    HBRUSH handle;  // owned
};

// A solid brush of a system colour, rebuilt when the colours change.
class SysColor : public Brush, public SysObject {
public:
    explicit SysColor(int index);
    void OnSysChange(int code) override;

    COLORREF colour;  // the colour of the brush
    int index;        // COLOR_ index
};
// The brush of COLOR_WINDOW that windows without a background of their own
// erase with.
SysColor& WindowColor();

// Redrawing of a window off while the lock lives; the outermost lock of a
// window turns it back on and, with repaint, invalidates the window once.
class RedrawLock {
public:
    explicit RedrawLock(Window* window, int repaint = 1);
    ~RedrawLock();
    RedrawLock(const RedrawLock&) = delete;
    RedrawLock& operator=(const RedrawLock&) = delete;

private:
    RedrawLock* next;  // the lock taken before this one
    Window* window;
    int repaint;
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

// The text colour of display style number (1-based). Until the display
// styles exist every style draws in the button-text colour.
COLORREF StyleTextColor(int styleNumber);
