// Window rectangles in settings records: four i16 values read and written, scaled to the present screen.
#include "gui/SavedRect.h"

#include <algorithm>

#include "core/StreamInts.h"
#include "gui/ShellServices.h"
#include "platform/gdi.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"

// Brings a stored window rectangle back onto the present screen. ReadRect16 takes four signed
// 16-bit values in the order WriteRect16 stores them and passes them here. Both axes are first
// scaled by present over saved screen size, then limited so that the window keeps a minimum size
// and a reachable position. Scaling has to come first because the limits are in present pixels.
void ScaleSavedRect(RECT& r, int mainWindow) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    int ws = 0, hs = 0;
    Shell().SavedScreenSize(&ws, &hs);
    auto scale = [](LONG& v, int now, int saved) {
        // A value of 400 saved on a screen 800 wide becomes 512 on one 1024 wide.
        if (v != CW_USEDEFAULT) v = MulDiv(v, now, saved);
    };
    if (ws) scale(r.left, w, ws), scale(r.right, w, ws);
    if (hs) scale(r.top, h, hs), scale(r.bottom, h, hs);

    // A centre left of the screen: the window starts at the left edge with
    // its width kept; a centre above it: at the top (below).
    if (r.left != CW_USEDEFAULT && int64_t(r.left) + r.right < 0) {
        const LONG width = r.right - r.left;
        r.left = 0;
        r.right = width;
    }
    if (r.top != CW_USEDEFAULT && int64_t(r.top) + r.bottom < 0) r.top = CW_USEDEFAULT;

    const int minH = GetSystemMetrics(SM_CYMINTRACK) + GetSystemMetrics(SM_CYCAPTION);
    const int minW = GetSystemMetrics(SM_CXMINTRACK);
    const int maxH = h - GetSystemMetrics(SM_CYCAPTION) - (mainWindow ? 130 : 30);
    if (r.top < 0) r.top = 0;
    if (r.top > h - minH) r.top = h - minH;
    if (r.bottom - r.top < minH) r.bottom = r.top + minH;
    if (r.bottom - r.top > maxH) {
        const LONG oldBottom = r.bottom;
        r.bottom = maxH;
        // A height over maxH makes this sum negative, so the window ends up from 0 to maxH.
        r.top = std::max<LONG>(0, r.top + maxH - oldBottom);
    }
    // The system chooses the place then, and the sums below would overflow on this value.
    if (r.left == CW_USEDEFAULT) return;
    if (r.left > w - minW) r.left = w - minW;
    if (r.right - r.left < minW) r.right = r.left + minW;
    if (r.right > r.left + w) r.right = r.left + w;
    if (r.right < minW) {
        r.left += minW - r.right;
        r.right = minW;
    }
}

void ReadRect16(RECT& rect, Stream& stream) {
    rect.left = int16_t(ReadU16(stream));
    rect.top = int16_t(ReadU16(stream));
    rect.right = int16_t(ReadU16(stream));
    rect.bottom = int16_t(ReadU16(stream));
    ScaleSavedRect(rect, 0);
}

void WriteRect16(const RECT& rect, Stream& stream) {
    WriteU16(stream, uint16_t(rect.left));
    WriteU16(stream, uint16_t(rect.top));
    WriteU16(stream, uint16_t(rect.right));
    WriteU16(stream, uint16_t(rect.bottom));
}
