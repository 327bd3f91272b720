// Process-wide state shared by the sources of the window base and the
// message loop.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class MenuCfg;
class Window;

namespace gui_state {

// Press and drag.
enum CaptureMode { kNone = 0, kTracking = 1, kDragging = 2 };
struct Capture {
    int mode = kNone;
    int pressX = 0, pressY = 0;  // client point of the press
    WPARAM pressKeys = 0;
    uint32_t item = 0;       // the dragged item
    bool insideSource = false;
    Window* source = nullptr;  // the tracking or dragging window
    Window* target = nullptr;  // the current drop target
};
Capture& Drag();

// Read at start: 3 double-click times, and twice the double-click rectangle.
struct Timings {
    UINT holdDelay = 1500;
    int dragCx = 8, dragCy = 8;
};
Timings& MouseTimings();
void ReadMouseTimings();

extern MenuCfg* currentPopup;  // the tracked context menu, or null
extern POINT contextPoint;     // screen point of the last context-menu request
extern int inSizeMove;

// Ends the drag of a window that goes away.
void ForgetDragWindow(Window* window);

}  // namespace gui_state
