// Device contexts as the window manager hands them out (GetDC, GetWindowDC,
// BeginPaint): a drawing-layer context (gdi/Dc.h) whose bitmap, origin of
// device (0, 0) and clip the window manager sets, so that every drawing
// call works on it; the manager adds which window it belongs to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "gdi/Bitmap.h"
#include "gdi/Dc.h"
#include "gdi/Region.h"
#include "platform/wintypes.h"

namespace platform::win {

// The window manager works on the drawing layer's pixels and pixel sets.
using gdi::ArgbOf;
using gdi::Bitmap;
using gdi::Empty;
using gdi::Intersection;
using gdi::Offset;
using gdi::Region;

// Inherited: bitmap (kept alive while the context lives), origin (bitmap
// position of device (0, 0)) and clip (bitmap coordinates).
struct DeviceContext : gdi::Dc {
    enum class Kind { Client, Window, Paint };
    HWND window = nullptr;  // null for the screen
    Kind kind = Kind::Client;
};

// The context behind a handle; null for a handle that is not a live one.
DeviceContext* DcOf(HDC dc);
// Fills a rectangle in logical coordinates, clipped.
void FillDc(DeviceContext& dc, const RECT& logical, uint32_t argb);
// The colour of a class background brush: (HBRUSH)(COLOR_x + 1), or what
// the drawing layer's resolver says of a brush it made.
bool BrushArgb(HBRUSH brush, uint32_t* argb);
void SetBrushResolver(std::function<bool(HBRUSH, uint32_t*)> resolver);

}  // namespace platform::win
