// Device contexts as the window manager hands them out (GetDC, GetWindowDC,
// BeginPaint): a bitmap, the origin of logical (0, 0) in it and the part
// drawing may reach. The drawing layer adds its own state (selected
// objects, colours, mapping) and draws through DcOf.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/wintypes.h"
#include "window/Bitmap.h"
#include "window/Region.h"

namespace platform::win {

struct DeviceContext {
    enum class Kind { Client, Window, Paint };
    std::shared_ptr<Bitmap> bitmap;  // kept alive while the context lives
    POINT origin{};                  // bitmap position of logical (0, 0)
    Region clip;                     // bitmap coordinates
    HWND window = nullptr;           // null for the screen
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
