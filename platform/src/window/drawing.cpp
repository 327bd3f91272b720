// The screen as the drawing layer sees it: its size, the contexts of
// CreateDCA("DISPLAY"), and the bitmaps that show each part of it.
#include "gdi/Dc.h"
#include "window/Manager.h"

namespace platform::win {
// Shows the screen to the drawing layer as panes: one for each visible top-level window with a
// backing bitmap, front to back, then the desktop's own bitmap for what is left. The clips do not
// overlap, so ScreenImage can copy the panes in any order.
std::shared_ptr<Bitmap> DesktopBitmap();  // paint.cpp
}

namespace platform::gdi {

using win::DeviceContext;
using win::M;

SIZE ScreenSize() { return M().backend->ScreenSize(); }

HDC CreateScreenDc() {
    HDC handle = win::MakeDC(nullptr, DeviceContext::Kind::Client);
    win::DcOf(handle)->role = Dc::Role::Display;
    return handle;
}

bool DeleteScreenDc(HDC handle) {
    DeviceContext* dc = win::DcOf(handle);
    // Only contexts marked by CreateScreenDc are erased; a window's context is refused.
    if (!dc || dc->role != Dc::Role::Display) return false;
    M().dcs.erase(reinterpret_cast<uintptr_t>(handle));
    return true;
}

std::vector<ScreenPane> ScreenPanes() {
    std::vector<ScreenPane> panes;
    win::Window* desktop = M().desktop;
    Region covered;
    for (win::Window* w : desktop->children) {
        if (!(w->style & WS_VISIBLE) || !w->backing) continue;
        Region shown(w->rect);
        shown.Subtract(covered);
        covered.Add(w->rect);
        shown.Offset(-w->rect.left, -w->rect.top);
        // Adding origin turns screen into bitmap coordinates: with a window at 100, screen x 130
        // is column 30. The clip is already in bitmap coordinates.
        panes.push_back(ScreenPane{w->backing, POINT{-w->rect.left, -w->rect.top}, shown});
    }
    auto own = win::DesktopBitmap();
    Region rest(own->Bounds());
    rest.Subtract(covered);
    panes.push_back(ScreenPane{own, POINT{0, 0}, rest});
    return panes;
}

std::shared_ptr<Bitmap> ScreenImage(const RECT& part, POINT* out) {
    SIZE screen = ScreenSize();
    RECT r = Intersection(part, RECT{0, 0, screen.cx, screen.cy});
    if (Empty(r)) r = RECT{0, 0, 0, 0};
    auto image = std::make_shared<Bitmap>(r.right - r.left, r.bottom - r.top, 0xFF000000u);
    *out = POINT{r.left, r.top};
    if (Empty(r)) return image;
    for (const ScreenPane& pane : ScreenPanes()) {
        Region shown = pane.clip;
        shown.Intersect(Offset(r, pane.origin.x, pane.origin.y));
        for (const RECT& c : shown.Rects())
            for (int y = c.top; y < c.bottom; ++y) {
                // Undoes the pane offset, then subtracts the image corner: bitmap column 30 of a
                // window at 100, in an image starting at 120, lands in column 10.
                uint32_t* row = image->Row(y - pane.origin.y - r.top);
                for (int x = c.left; x < c.right; ++x) row[x - pane.origin.x - r.left] = pane.bitmap->Pixel(x, y);
            }
    }
    return image;
}

}  // namespace platform::gdi
