// The screen as the drawing layer sees it: its size, and the contexts of
// CreateDCA("DISPLAY"), which draw on the desktop's bitmap.
#include "gdi/Dc.h"
#include "window/Manager.h"

namespace platform::win {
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
        panes.push_back(ScreenPane{w->backing, POINT{-w->rect.left, -w->rect.top}, shown});
    }
    auto own = win::DesktopBitmap();
    Region rest(own->Bounds());
    rest.Subtract(covered);
    panes.push_back(ScreenPane{own, POINT{0, 0}, rest});
    return panes;
}

}  // namespace platform::gdi
